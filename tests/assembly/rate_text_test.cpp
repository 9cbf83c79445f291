// The IVA rate text: shortest round-trip digits in fixed notation, " %", at most 9 bytes.
#include "assembly/rate_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace fvn::assembly {
namespace {

struct RateCase {
  double rate;
  const char* text;
};

TEST(RateText, PlainDecimalCutToNineBytes) {
  const RateCase cases[] = {
      {16, "16 %"},
      {7.5, "7.5 %"},
      {0.1, "0.1 %"},
      {19.25, "19.25 %"},
      {0, "0 %"},
      {-0.0, "0 %"},
      {-16, "-16 %"},
      {100, "100 %"},
      {1234567, "1234567 %"},
      {12345678, "12345678 "},  // the " %" no longer fits
      {1.0 / 3, "0.3333333"},
      {1e-7, "0.0000001"},
      {1e300, "100000000"},
      {1e22, "100000000"},
      {std::numeric_limits<double>::denorm_min(), "0.0000000"},
      {std::numeric_limits<double>::quiet_NaN(), "? %"},
      {std::numeric_limits<double>::infinity(), "? %"},
      {-std::numeric_limits<double>::infinity(), "? %"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(RateText(c.rate), c.text);
  }
}

TEST(RateText, ShortRatesReadBackExactly) {
  for (const double rate : {0.07, 2.3, 16.0, 4.35, 0.001, 99.99, 8.125}) {
    SCOPED_TRACE(rate);
    const std::string text = RateText(rate);
    ASSERT_EQ(text.substr(text.size() - 2), " %");
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), rate);
  }
}

}  // namespace
}  // namespace fvn::assembly
