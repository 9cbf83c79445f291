// Field tables of the host's records and the conversion of database values into them.
#include "refhost/dq55/record_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/text/fixed_text.h"
#include "platform/text/cp1252.h"
#include "platform/text/dates.h"
#include "refhost/dq55/time_zone.h"

namespace refhost::dq55 {
namespace {

#define DQ55_TEXT(REC, F) \
  FieldDesc { #F, FieldKind::kText, offsetof(REC, F), sizeof(REC::F) }
#define DQ55_FIELD(REC, F, KIND) \
  FieldDesc { #F, KIND, offsetof(REC, F), 0 }

constexpr FieldDesc kFct[] = {
    DQ55_TEXT(DqFct, CNSFCT),
    DQ55_TEXT(DqFct, TERCERO),
    DQ55_TEXT(DqFct, N_FACTURA),
    DQ55_FIELD(DqFct, F_FACTURA, FieldKind::kDate),
    DQ55_FIELD(DqFct, F_VENCE, FieldKind::kDate),
    DQ55_FIELD(DqFct, PLAZO, FieldKind::kLong),
    DQ55_TEXT(DqFct, OBSERVACIONES),
    DQ55_TEXT(DqFct, CONCEPTO),
    DQ55_TEXT(DqFct, CUFE),
    DQ55_TEXT(DqFct, H_FACTURA),
    DQ55_TEXT(DqFct, MEDIO_PAGO),
};
constexpr FieldDesc kFcti[] = {
    DQ55_TEXT(DqFcti, CNSFCT),
    DQ55_TEXT(DqFcti, IMPUTACION),
    DQ55_FIELD(DqFcti, VALOR, FieldKind::kReal),
    DQ55_TEXT(DqFcti, NATURALEZA),
    DQ55_FIELD(DqFcti, TASA, FieldKind::kReal),
    DQ55_TEXT(DqFcti, IND_OMITE),
};
constexpr FieldDesc kPro[] = {
    DQ55_TEXT(DqPro, CODIGO),    DQ55_TEXT(DqPro, RAZONSOCIAL), DQ55_TEXT(DqPro, NIT),
    DQ55_TEXT(DqPro, DIRECCION), DQ55_TEXT(DqPro, CIUDAD),      DQ55_TEXT(DqPro, TELEFONOS),
};
constexpr FieldDesc kCiu[] = {DQ55_TEXT(DqCiu, CODIGO), DQ55_TEXT(DqCiu, NOMBRE)};
constexpr FieldDesc kIpf[] = {
    DQ55_TEXT(DqIpf, CIA),        DQ55_TEXT(DqIpf, IMPUTACION), DQ55_TEXT(DqIpf, DESCRIPCION),
    DQ55_TEXT(DqIpf, INDCPTORET), DQ55_TEXT(DqIpf, IND_APLICA), DQ55_TEXT(DqIpf, PYG),
};
constexpr FieldDesc kVgsd[] = {
    DQ55_TEXT(DqVgsd, TABLA),
    DQ55_TEXT(DqVgsd, CODIGO),
    DQ55_TEXT(DqVgsd, VARIABLE),
    DQ55_TEXT(DqVgsd, VALOR),
};
constexpr FieldDesc kOther[] = {DQ55_TEXT(DqOther, CODIGO), DQ55_TEXT(DqOther, DESCRIPCION)};

#undef DQ55_TEXT
#undef DQ55_FIELD

constexpr RecordDesc kRecords[] = {
    {DQ_FCT, "FCT", sizeof(DqFct), kFct},       {DQ_FCTI, "FCTI", sizeof(DqFcti), kFcti},
    {DQ_PRO, "PRO", sizeof(DqPro), kPro},       {DQ_CIU, "CIU", sizeof(DqCiu), kCiu},
    {DQ_IPF, "IPF", sizeof(DqIpf), kIpf},       {DQ_VGSD, "VGSD", sizeof(DqVgsd), kVgsd},
    {DQ_RET, "RET", sizeof(DqOther), kOther},   {DQ_GCSS, "GCSS", sizeof(DqOther), kOther},
    {DQ_DTS, "DTS", sizeof(DqOther), kOther},   {DQ_WDUM, "WDUM", sizeof(DqOther), kOther},
    {DQ_TRFI, "TRFI", sizeof(DqOther), kOther},
};

// How many bytes at the start of S are ASCII.
std::size_t AsciiPrefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  out += s.substr(0, kShown);
  if (s.size() > kShown) out += "...";
  out += "'";
  return out;
}

// The shortest text that reads back as the same double, as a text field shows a number.
std::string NumberText(const Cell& cell) {
  char buf[64];
  auto r = cell.kind == Cell::Kind::kInteger ? std::to_chars(buf, buf + sizeof buf, cell.integer)
                                             : std::to_chars(buf, buf + sizeof buf, cell.real);
  return std::string(buf, r.ptr);
}

bool ParseReal(std::string_view text, double* out) {
  std::string_view s = TrimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseLong(std::string_view text, int64_t* out) {
  std::string_view s = TrimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  *out = v;
  return true;
}

bool StoreLong(int32_t* dst, const Cell& cell, std::string* why) {
  int64_t v = 0;
  switch (cell.kind) {
    case Cell::Kind::kNull:
      *dst = 0;
      return true;
    case Cell::Kind::kInteger:
      v = cell.integer;
      break;
    case Cell::Kind::kReal:
      if (!std::isfinite(cell.real) || cell.real != std::trunc(cell.real) ||
          std::fabs(cell.real) > 4e9) {
        *why = NumberText(cell) + " is no whole number";
        return false;
      }
      v = static_cast<int64_t>(cell.real);
      break;
    case Cell::Kind::kText:
      if (!ParseLong(cell.text, &v)) {
        double d = 0;
        // "30.0" from a numeric column still names a whole number.
        if (!ParseReal(cell.text, &d) || d != std::trunc(d) || std::fabs(d) > 4e9) {
          *why = Quoted(cell.text) + " is no whole number";
          return false;
        }
        v = static_cast<int64_t>(d);
      }
      break;
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    *why = std::to_string(v) + " is out of range";
    return false;
  }
  *dst = static_cast<int32_t>(v);
  return true;
}

bool StoreReal(double* dst, const Cell& cell, std::string* why) {
  switch (cell.kind) {
    case Cell::Kind::kNull:
      *dst = 0;
      return true;
    case Cell::Kind::kInteger:
      *dst = static_cast<double>(cell.integer);
      return true;
    case Cell::Kind::kReal:
      if (!std::isfinite(cell.real)) {
        *why = "the value is no finite number";
        return false;
      }
      *dst = cell.real;
      return true;
    case Cell::Kind::kText:
      if (!ParseReal(cell.text, dst)) {
        *why = Quoted(cell.text) + " is no number";
        return false;
      }
      return true;
  }
  return false;
}

bool StoreDate(int32_t* dst, const Cell& cell, std::string* why) {
  switch (cell.kind) {
    case Cell::Kind::kNull:
      *dst = 0;
      return true;
    case Cell::Kind::kText: {
      // A moment with an offset is the day it is in the company's zone.
      int32_t day = LocalDayOfMoment(cell.text);
      if (day == 0) day = ParseIsoDate(cell.text);
      if (day == 0) {
        *why = Quoted(cell.text) + " is no date (YYYY-MM-DD, years 1 to 9999)";
        return false;
      }
      *dst = day;
      return true;
    }
    default:
      *why = NumberText(cell) + " is no date (YYYY-MM-DD, years 1 to 9999)";
      return false;
  }
}

void StoreText(char* dst, std::size_t capacity, const Cell& cell) {
  std::string cp;
  switch (cell.kind) {
    case Cell::Kind::kNull:
      break;
    case Cell::Kind::kText: {
      // Each character gives one byte of Windows-1252: converted straight into the field, as
      // far as it reaches.
      const std::size_t n = fvn::text::Utf8ToCp1252Into(cell.text, dst, capacity - 1);
      dst[n] = '\0';
      return;
    }
    default:
      cp = NumberText(cell);
      break;
  }
  const std::size_t n = cp.size() < capacity - 1 ? cp.size() : capacity - 1;
  std::memcpy(dst, cp.data(), n);
  dst[n] = '\0';
}

}  // namespace

const RecordDesc* DescribeTable(DqTable table) {
  for (const RecordDesc& r : kRecords)
    if (r.table == table) return &r;
  return nullptr;
}

const FieldDesc* FindField(const RecordDesc& record, std::string_view name) {
  for (const FieldDesc& f : record.fields)
    if (fvn::SameTextNoCase(f.name, name) && std::strlen(f.name) == name.size()) return &f;
  return nullptr;
}

int32_t ParseIsoDate(std::string_view s) {
  auto digits = [&](std::size_t at, std::size_t n, int* out) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
  };
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return 0;
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, &y) || !digits(5, 2, &m) || !digits(8, 2, &d)) return 0;
  // A timestamp's date part counts; anything else after the date (" BC") does not.
  if (s.size() > 10 &&
      !((s[10] == ' ' || s[10] == 'T') && s.size() > 11 && s[11] >= '0' && s[11] <= '9'))
    return 0;
  return fvn::text::DayNumberFromYmd(y, m, d);
}

bool StoreCell(void* record, const FieldDesc& field, const Cell& cell, std::string* why) {
  char* at = static_cast<char*>(record) + field.offset;
  switch (field.kind) {
    case FieldKind::kText:
      StoreText(at, field.capacity, cell);
      return true;
    case FieldKind::kLong: {
      int32_t v = 0;
      if (!StoreLong(&v, cell, why)) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case FieldKind::kReal: {
      double v = 0;
      if (!StoreReal(&v, cell, why)) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
    case FieldKind::kDate: {
      int32_t v = 0;
      if (!StoreDate(&v, cell, why)) return false;
      std::memcpy(at, &v, sizeof v);
      return true;
    }
  }
  return false;
}

std::string FieldTextUtf8(const void* record, const FieldDesc& field) {
  std::string out;
  FieldTextUtf8(record, field, &out);
  return out;
}

void FieldTextUtf8(const void* record, const FieldDesc& field, std::string* out) {
  const char* at = static_cast<const char*>(record) + field.offset;
  const std::string_view text(at, strnlen(at, field.capacity));
  if (AsciiPrefix(text) == text.size())
    out->assign(text);  // ASCII reads the same in both
  else
    *out = fvn::text::Cp1252ToUtf8(text);
}

}  // namespace refhost::dq55
