// Rounding of a double to the nearest whole number, halves away from zero: what std::lround
// gives, without its call into the maths library, for the page writer's thousands of values a
// page.
#ifndef FVN27_PLATFORM_OUTPUT_ROUNDING_H
#define FVN27_PLATFORM_OUTPUT_ROUNDING_H

#include <cmath>

namespace fvn::output {

// std::lround(V) for every V. Below 2^52 in magnitude the fraction V - trunc(V) is exact, so the
// comparison with one half decides as lround does; larger values, infinities and NaN (already
// whole, or lround's own business) go to std::lround.
inline long RoundHalfAway(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return std::lround(v);
  const long whole = static_cast<long>(v);  // towards zero
  const double fraction = v - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_ROUNDING_H
