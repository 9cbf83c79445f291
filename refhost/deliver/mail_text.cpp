// The message texts: template fields, addresses and header values.
#include "refhost/deliver/mail_text.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace refhost::deliver {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the longest run of digits of TEXT starts and how long it is (the first of equal length).
std::pair<size_t, size_t> LongestDigits(const std::string& text) {
  size_t best_at = text.size(), best_len = 0;
  for (size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j - i > best_len) {
      best_at = i;
      best_len = j - i;
    }
    i = j;
  }
  return {best_at, best_len};
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

bool LocalPartChar(char c) {
  return IsAlnum(c) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string NumberOf(const std::string& factura) {
  const auto [at, len] = LongestDigits(factura);
  return len == 0 ? std::string() : factura.substr(at, len);
}

std::string PrefixOf(const std::string& factura) {
  const auto [at, len] = LongestDigits(factura);
  std::string out;
  for (size_t i = 0; i < (len == 0 ? factura.size() : at); ++i)
    if (IsAlnum(factura[i]) || static_cast<unsigned char>(factura[i]) >= 0x80) out += factura[i];
  return out;
}

std::string FillTemplate(const std::string& templ, const InvoiceFields& f) {
  const std::array<std::pair<std::string_view, std::string>, 7> values = {{
      {"factura", f.factura},
      {"numero", NumberOf(f.factura)},
      {"prefijo", PrefixOf(f.factura)},
      {"nit", f.nit},
      {"anio", f.anio},
      {"mes", f.mes},
      {"dia", f.dia},
  }};
  std::string out;
  for (size_t i = 0; i < templ.size();) {
    if (templ[i] == '{') {
      const size_t close = templ.find('}', i);
      if (close != std::string::npos) {
        const std::string_view name(templ.data() + i + 1, close - i - 1);
        bool replaced = false;
        for (const auto& [key, value] : values) {
          if (key == name) {
            out += value;
            replaced = true;
            break;
          }
        }
        if (replaced) {
          i = close + 1;
          continue;
        }
      }
    }
    out += templ[i++];
  }
  return out;
}

std::vector<std::string> SplitAddresses(const std::string& field) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i == field.size() || field[i] == ';' || field[i] == ',') {
      std::string piece = Trim(std::string_view(field).substr(start, i - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return out;
}

bool WellFormedAddress(const std::string& address) {
  const size_t at = address.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.size() > 254)
    return false;
  const std::string_view local(address.data(), at);
  const std::string_view domain(address.data() + at + 1, address.size() - at - 1);
  if (local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i] == '.') {
      if (local[i + 1] == '.') return false;
    } else if (!LocalPartChar(local[i])) {
      return false;
    }
  }
  int labels = 0;
  size_t start = 0;
  for (size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && domain[i] != '.') {
      if (!IsAlnum(domain[i]) && domain[i] != '-') return false;
      continue;
    }
    const std::string_view label = domain.substr(start, i - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    ++labels;
    start = i + 1;
  }
  return labels >= 2;
}

std::string HeaderValue(const std::string& value) {
  std::string clean;
  bool ascii = true;
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
    if (u >= 0x80) ascii = false;
    clean += c;
  }
  if (ascii) return clean;
  // Encoded words of at most 45 bytes each (60 characters of base64), never cutting a
  // character's bytes apart.
  std::string out;
  size_t i = 0;
  while (i < clean.size()) {
    size_t end = std::min(clean.size(), i + 45);
    while (end < clean.size() && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += " ";
    out += "=?UTF-8?B?" + Base64(std::string_view(clean).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string DateHeader(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

}  // namespace refhost::deliver
