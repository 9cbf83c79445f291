// Display pictures: parsing and formatting. Numbers are rounded on their exact value, so the
// result never depends on how a library rounds ties: in whole-number arithmetic for the values
// and decimals an invoice has, otherwise on the exact decimal expansion that printf gives.
#include "platform/report/picture.h"

#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/text/dates.h"

namespace fvn::report {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal digits at P[*i..]; false when there are none or the value is absurd.
bool ReadInt(std::string_view p, std::size_t* i, int* out) {
  const std::size_t start = *i;
  int v = 0;
  while (*i < p.size() && IsDigit(p[*i])) {
    v = v * 10 + (p[*i] - '0');
    if (v > 1000) return false;
    ++*i;
  }
  *out = v;
  return *i > start;
}

// Powers of ten that fit 64 bits: 10^0 to 10^19.
constexpr std::array<uint64_t, 20> kTen = [] {
  std::array<uint64_t, 20> t{};
  uint64_t v = 1;
  for (uint64_t& p : t) {
    p = v;
    v *= 10;  // wraps after the last one, unused
  }
  return t;
}();

// GCC's and Clang's 128-bit integer, which ISO C++ lacks; __extension__ says it is meant.
__extension__ typedef unsigned __int128 Uint128;

// The same rounding in whole numbers where they are exact: MAGNITUDE is M * 2^E with M below
// 2^53, so MAGNITUDE * 10^DECIMALS is M * 10^DECIMALS (below 2^117) shifted right by -E bits,
// rounded up when the bits shifted out are at least one half. False when the value or the
// decimals are out of that range (very large, very small or many decimals).
bool RoundedDigitsExact(double magnitude, int decimals, std::string* int_part,
                        std::string* frac_part) {
  if (decimals < 0 || decimals > 19 || !(magnitude < 9007199254740992.0)) return false;
  Uint128 scaled = 0;
  if (magnitude > 0) {
    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);  // positive: no sign bit
    if (biased == 0) return false;                    // subnormal: far too small
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 1075 - biased;  // magnitude = m / 2^shift
    if (shift < 0 || shift > 120) return false;
    const Uint128 n = static_cast<Uint128>(m) * kTen[decimals];
    scaled = n >> shift;
    if (shift > 0 && ((n >> (shift - 1)) & 1) != 0) ++scaled;  // the first bit out is a half
  }
  // At most 2^53: the magnitude is below it.
  const auto whole = static_cast<uint64_t>(scaled / kTen[decimals]);
  const auto decimal = static_cast<uint64_t>(scaled % kTen[decimals]);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, whole);
  int_part->assign(buf, r.ptr);
  frac_part->assign(static_cast<std::size_t>(decimals), '0');
  if (decimals > 0) {
    r = std::to_chars(buf, buf + sizeof buf, decimal);
    const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    std::memcpy(frac_part->data() + (static_cast<std::size_t>(decimals) - n), buf, n);
  }
  return true;
}

// The magnitude of VALUE with DECIMALS decimals, rounded half away from zero: integer digits in
// *INT_PART, decimal digits in *FRAC_PART.
void RoundedDigits(double magnitude, int decimals, std::string* int_part, std::string* frac_part) {
  if (RoundedDigitsExact(magnitude, decimals, int_part, frac_part)) return;
  // Twenty digits beyond the last kept one decide the rounding, except when printf's own
  // rounding may have turned ...4999 into ...5000: then the exact expansion decides (a double
  // has at most 1074 fractional digits).
  char small[400];
  std::string big;
  const char* s = small;
  int n = std::snprintf(small, sizeof small, "%.*f", decimals + 20, magnitude);
  if (n < 0 || n >= static_cast<int>(sizeof small)) {
    big.resize(1500);
    n = std::snprintf(big.data(), big.size(), "%.*f", decimals + 20, magnitude);
    s = big.c_str();
  }
  const char* dot = std::strchr(s, '.');
  const char* next = dot + 1 + decimals;  // first dropped digit
  bool ambiguous = *next == '5';
  for (const char* q = next + 1; ambiguous && *q; ++q) ambiguous = *q == '0';
  if (ambiguous) {
    big.resize(1500);
    std::snprintf(big.data(), big.size(), "%.1100f", magnitude);
    s = big.c_str();
    dot = std::strchr(s, '.');
    next = dot + 1 + decimals;
  }
  int_part->assign(s, dot);
  frac_part->assign(dot + 1, decimals);
  if (*next < '5') return;
  // Carry from the last kept digit leftwards.
  for (int k = decimals - 1; k >= 0; --k) {
    if ((*frac_part)[k] != '9') {
      ++(*frac_part)[k];
      return;
    }
    (*frac_part)[k] = '0';
  }
  for (int k = static_cast<int>(int_part->size()) - 1; k >= 0; --k) {
    if ((*int_part)[k] != '9') {
      ++(*int_part)[k];
      return;
    }
    (*int_part)[k] = '0';
  }
  int_part->insert(int_part->begin(), '1');
}

// The value of a text read as a number: its leading decimal number, 0 when there is none.
double TextAsNumber(std::string_view s) {
  const std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

std::string_view TextOf(const VarRef& v) {
  const char* p = static_cast<const char*>(v.ptr);
  if (v.kind == VarRef::Kind::kFixed) return {p, v.size};
  return {p, strnlen(p, v.size)};
}

}  // namespace

bool ParsePicture(std::string_view p, Picture* out) {
  Picture pic;
  if (p.empty()) return false;
  const char c = p[0];
  std::size_t i = 1;
  if (c == 's' || c == 'S') {
    pic.kind = Picture::Kind::kText;
    if (!ReadInt(p, &i, &pic.width) || i != p.size()) return false;
  } else if (p == "d6." || p == "D6.") {
    pic.kind = Picture::Kind::kDate;
    pic.width = 10;
  } else if (c == 'n' || c == 'N') {
    pic.kind = Picture::Kind::kNumber;
    if (i < p.size() && p[i] == '(') {
      pic.parens = true;
      ++i;
    }
    if (!ReadInt(p, &i, &pic.width) || pic.width == 0) return false;
    if (i < p.size() && p[i] == '.') {
      ++i;
      if (!ReadInt(p, &i, &pic.decimals)) return false;
    }
    if (pic.parens) {
      if (i >= p.size() || p[i] != ')') return false;
      ++i;
    }
    if (i < p.size() && (p[i] == 'b' || p[i] == 'B')) {
      pic.blank_zero = true;
      ++i;
    }
    if (i != p.size() || pic.decimals >= pic.width) return false;
  } else {
    return false;
  }
  *out = pic;
  return true;
}

void FormatText(const Picture& picture, std::string_view value, std::string* out) {
  out->assign(Clip(value.substr(0, static_cast<std::size_t>(picture.width))));
}

void FormatDate(int32_t day_number, std::string* out) {
  out->clear();
  if (day_number == 0) return;
  int y = 0, m = 0, d = 0;
  text::YmdFromDayNumber(day_number, &y, &m, &d);
  if (y == 0) {
    out->assign(10, '#');
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  out->assign(buf);
}

void FormatNumber(const Picture& picture, double value, std::string* out) {
  out->clear();
  if (!std::isfinite(value)) {
    out->assign(static_cast<std::size_t>(picture.width), '#');
    return;
  }
  std::string int_part, frac_part;
  RoundedDigits(std::fabs(value), picture.decimals, &int_part, &frac_part);
  const bool zero = int_part.find_first_not_of('0') == std::string::npos &&
                    frac_part.find_first_not_of('0') == std::string::npos;
  if (zero && picture.blank_zero) return;
  const bool negative = value < 0 && !zero;
  if (negative) out->push_back(picture.parens ? '(' : '-');
  // Thousands grouped with commas.
  const std::size_t lead = int_part.size() % 3 == 0 ? 3 : int_part.size() % 3;
  for (std::size_t k = 0; k < int_part.size(); ++k) {
    if (k >= lead && (k - lead) % 3 == 0) out->push_back(',');
    out->push_back(int_part[k]);
  }
  if (picture.decimals > 0) {
    out->push_back('.');
    out->append(frac_part);
  }
  if (negative && picture.parens) out->push_back(')');
  if (static_cast<int>(out->size()) > picture.width)
    out->assign(static_cast<std::size_t>(picture.width), '#');
}

void FormatValue(const Picture& picture, const VarRef& value, std::string* out) {
  using K = VarRef::Kind;
  out->clear();
  if (value.ptr == nullptr) return;
  const bool is_text = value.kind == K::kFixed || value.kind == K::kZText;
  double number = 0;
  int32_t whole = 0;
  if (value.kind == K::kReal) {
    number = *static_cast<const double*>(value.ptr);
  } else if (!is_text) {
    whole = *static_cast<const int32_t*>(value.ptr);
    number = whole;
  }
  switch (picture.kind) {
    case Picture::Kind::kText:
      if (is_text) {
        FormatText(picture, TextOf(value), out);
      } else {
        char buf[64];
        if (value.kind == K::kReal)
          std::snprintf(buf, sizeof buf, "%.15g", number);
        else
          std::snprintf(buf, sizeof buf, "%d", static_cast<int>(whole));
        FormatText(picture, buf, out);
      }
      return;
    case Picture::Kind::kDate:
      if (is_text) number = TextAsNumber(Clip(TextOf(value)));
      if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) {
        out->assign(10, '#');
        return;
      }
      FormatDate(static_cast<int32_t>(number), out);
      return;
    case Picture::Kind::kNumber:
      if (is_text) number = TextAsNumber(Clip(TextOf(value)));
      FormatNumber(picture, number, out);
      return;
  }
}

std::string FormatPicture(std::string_view picture, const VarRef& value) {
  std::string out;
  Picture pic;
  if (ParsePicture(picture, &pic)) FormatValue(pic, value, &out);
  return out;
}

}  // namespace fvn::report
