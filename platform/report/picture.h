// Display pictures: how a variable string turns its value into printed text.
//   sN / SN     text: the first N bytes of the value, trailing blanks removed
//   d6.         date: dd.mm.yyyy; day number 0 ("no date") prints blank
//   N(w.d)b     number, w characters wide, d decimals, thousands grouped with commas, a negative
//               value in parentheses; "b": blank when the value rounds to zero
//   Nw.d[b]     the same without a sign position: a negative value gets a leading minus
// Letter case of s/S and n/N makes no difference. The formatted text carries no padding blanks;
// the filler aligns it in the control's box.
// Rounding is half away from zero on the exact value of the double, so 0.125 prints 0.13 and
// 2.675 (held as 2.67499999...) prints 2.67. A value that rounds to zero prints without a sign.
// A number whose text is longer than the picture's width, and NaN or infinity, print as a row of
// '#' as wide as the picture; a date outside years 1..9999 prints as ten '#'.
#ifndef FVN27_PLATFORM_REPORT_PICTURE_H
#define FVN27_PLATFORM_REPORT_PICTURE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/report/binding.h"

namespace fvn::report {

struct Picture {
  enum class Kind : uint8_t { kText, kDate, kNumber };
  Kind kind = Kind::kText;
  int width = 0;            // characters: text length, 10 for dates, the numeric width
  int decimals = 0;         // numbers
  bool parens = false;      // numbers: negative values in parentheses
  bool blank_zero = false;  // numbers: blank when zero
};

// Parses PICTURE; false when it is not one of the forms above.
bool ParsePicture(std::string_view picture, Picture* out);

// The typed pieces. Each appends to OUT (cleared first) so a caller can reuse its buffer.
void FormatText(const Picture& picture, std::string_view value, std::string* out);
void FormatDate(int32_t day_number, std::string* out);
void FormatNumber(const Picture& picture, double value, std::string* out);

// VALUE read through its reference and formatted with PICTURE. A text under a numeric picture is
// read as a number (its leading decimal number, 0 when there is none); a number under a text
// picture is written in plain decimal first (reals with their decimals, trailing zeros removed).
void FormatValue(const Picture& picture, const VarRef& value, std::string* out);

// Convenience form: an unparsable picture gives an empty text.
std::string FormatPicture(std::string_view picture, const VarRef& value);

}  // namespace fvn::report

#endif  // FVN27_PLATFORM_REPORT_PICTURE_H
