// Arbitrary picture strings and values through the display pictures. Input: one byte choosing
// the variable's type (fixed text, zero-terminated text, real, date, long), the picture up to the
// first NUL byte, then the value's bytes. Besides the sanitizers, every result is checked
// against what the picture promises: never wider than the picture, a text cut from the value,
// a date that reads back as the same day, a number that reads back within its rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/binding.h"
#include "platform/report/picture.h"
#include "platform/text/dates.h"

namespace {

using fvn::report::Picture;
using fvn::report::VarRef;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckText(const Picture& pic, std::string_view value, const std::string& out) {
  Check(static_cast<int>(out.size()) <= pic.width);
  Check(value.substr(0, out.size()) == out);
  Check(out.empty() || out.back() != ' ');
}

void CheckDate(int32_t day, const std::string& out) {
  if (day == 0) {
    Check(out.empty());
    return;
  }
  Check(out.size() == 10);
  if (out == "##########") {
    Check(day < 1 || day > fvn::text::DayNumberFromYmd(9999, 12, 31));
    return;
  }
  Check(out[2] == '.' && out[5] == '.');
  const int d = std::atoi(out.substr(0, 2).c_str());
  const int m = std::atoi(out.substr(3, 2).c_str());
  const int y = std::atoi(out.substr(6, 4).c_str());
  Check(fvn::text::DayNumberFromYmd(y, m, d) == day);
}

// The layout of a formatted number: an optional sign, digits grouped by commas in threes, a point
// and exactly the picture's decimals, a closing parenthesis when it opened with one.
void CheckNumber(const Picture& pic, double value, const std::string& out) {
  Check(static_cast<int>(out.size()) <= pic.width);
  if (out.empty()) {
    Check(pic.blank_zero);
    return;
  }
  if (out.find_first_not_of('#') == std::string::npos) {
    Check(static_cast<int>(out.size()) == pic.width);
    return;
  }
  Check(std::isfinite(value));
  std::string_view s = out;
  bool negative = false;
  if (s.front() == '(' || s.front() == '-') {
    Check((s.front() == '(') == pic.parens);
    if (pic.parens) {
      Check(s.back() == ')');
      s.remove_suffix(1);
    }
    s.remove_prefix(1);
    negative = true;
  }
  const std::size_t point = s.find('.');
  const std::string_view int_part = s.substr(0, point);
  if (pic.decimals > 0) {
    Check(point != std::string_view::npos);
    Check(static_cast<int>(s.size() - point - 1) == pic.decimals);
  } else {
    Check(point == std::string_view::npos);
  }
  std::string digits;
  for (std::size_t k = 0; k < int_part.size(); ++k) {
    // Every fourth character from the right is a comma.
    const bool comma_place = (int_part.size() - k) % 4 == 0;
    Check((int_part[k] == ',') == comma_place);
    if (!comma_place) digits += int_part[k];
  }
  Check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
  if (point != std::string_view::npos) {
    const std::string_view frac = s.substr(point + 1);
    Check(frac.find_first_not_of("0123456789") == std::string_view::npos);
    digits += '.';
    digits += frac;
  }
  const bool zero = digits.find_first_of("123456789") == std::string::npos;
  Check(negative == (value < 0 && !zero));
  if (pic.blank_zero) Check(!zero);
  const double magnitude = std::strtod(digits.c_str(), nullptr);
  const double back = negative ? -magnitude : magnitude;
  const double step = std::pow(10.0, -pic.decimals);
  // Half a step of the last decimal, plus the error of reading the printed digits back.
  const double tolerance = 0.5 * step * (1 + 1e-9) + std::fabs(value) * 1e-15;
  Check(std::fabs(back - value) <= tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const std::size_t rest_size = size - 1;
  const std::size_t nul = std::string_view(rest, rest_size).find('\0');
  const std::string picture(rest, nul == std::string_view::npos ? rest_size : nul);
  const std::string_view value_bytes = nul == std::string_view::npos
                                           ? std::string_view()
                                           : std::string_view(rest + nul + 1, rest_size - nul - 1);
  Picture pic;
  const bool parsed = fvn::report::ParsePicture(picture, &pic);

  // Each value lives in exactly the storage its type has, so a read past it is caught.
  std::vector<char> text(value_bytes.begin(), value_bytes.end());
  char raw[sizeof(double)] = {};
  std::copy_n(value_bytes.begin(), std::min(value_bytes.size(), sizeof raw), raw);
  double real;
  int32_t whole;
  std::memcpy(&real, raw, sizeof real);
  std::memcpy(&whole, raw, sizeof whole);
  VarRef ref;
  switch (kind) {
    case 0:
      if (text.empty()) return 0;
      ref = {VarRef::Kind::kFixed, text.data(), text.size()};
      break;
    case 1:
      text.push_back('\0');
      ref = {VarRef::Kind::kZText, text.data(), text.size()};
      break;
    case 2:
      ref = fvn::report::Bind(real);
      break;
    case 3:
      ref = fvn::report::BindDate(whole);
      break;
    default:
      ref = fvn::report::BindLong(whole);
      break;
  }
  const std::string out = fvn::report::FormatPicture(picture, ref);
  if (!parsed) {
    Check(out.empty());
    return 0;
  }
  const std::string_view as_text =
      kind == 0 ? std::string_view(text.data(), text.size())
                : std::string_view(text.data(), kind == 1 ? std::strlen(text.data()) : 0);
  switch (pic.kind) {
    case Picture::Kind::kText:
      if (kind <= 1)
        CheckText(pic, as_text, out);
      else
        Check(static_cast<int>(out.size()) <= pic.width);
      break;
    case Picture::Kind::kDate:
      if (kind == 3)
        CheckDate(whole, out);
      else
        Check(out.empty() || out.size() == 10);
      break;
    case Picture::Kind::kNumber:
      if (kind == 2)
        CheckNumber(pic, real, out);
      else if (kind == 4 || kind == 3)
        CheckNumber(pic, whole, out);
      else
        Check(static_cast<int>(out.size()) <= pic.width);
      break;
  }
  return 0;
}
