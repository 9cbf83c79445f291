// RateText: std::to_chars in fixed format without a precision gives the shortest digits that
// round-trip, which is exactly the plain decimal text a rate needs, and never an exponent.
#include "assembly/rate_text.h"

#include <charconv>
#include <cmath>

namespace fvn::assembly {

std::string RateText(double rate) {
  std::string text;
  if (!std::isfinite(rate)) {
    text.assign(1, '?');
  } else {
    if (rate == 0.0) rate = 0.0;  // negative zero prints as "0"
    // The longest fixed form of a double: 309 integer digits (DBL_MAX) or "-0." and 767
    // significant decimals of the smallest subnormal; 1100 holds either with room to spare.
    char digits[1100];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, rate, std::chars_format::fixed);
    text.assign(digits, result.ec == std::errc() ? result.ptr : digits);
    if (text.empty()) text.assign(1, '?');
  }
  text += " %";
  if (text.size() > kRateTextMax) text.resize(kRateTextMax);
  return text;
}

}  // namespace fvn::assembly
