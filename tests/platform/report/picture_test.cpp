// Every picture of the invoice form against positive, negative, zero, large, rounding and
// non-finite values, and the pictures that must not parse.
#include "platform/report/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/text/dates.h"

namespace fvn::report {
namespace {

struct NumberCase {
  const char* picture;
  double value;
  const char* expected;
};

TEST(PictureTest, Numbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase cases[] = {
      // item amount: parentheses, blank when zero
      {"N(21.2)b", 1234.5, "1,234.50"},
      {"N(21.2)b", -1234.5, "(1,234.50)"},
      {"N(21.2)b", 0.0, ""},
      {"N(21.2)b", 0.004, ""},
      {"N(21.2)b", -0.004, ""},
      {"N(21.2)b", 0.005, "0.01"},
      {"N(21.2)b", 1234567.891, "1,234,567.89"},
      {"N(21.2)b", 999.995, "1,000.00"},  // held as 999.99500000000000454...
      {"N(21.2)b", 0.125, "0.13"},        // an exact tie goes away from zero
      {"N(21.2)b", -0.125, "(0.13)"},
      {"N(21.2)b", 2.675, "2.67"},                              // held as 2.67499999999999982236...
      {"N(21.2)b", 1.005, "1.00"},                              // held as 1.00499999999999989341...
      {"N(21.2)b", 12345678901234.0, "12,345,678,901,234.00"},  // 21 characters: fits
      {"N(21.2)b", 123456789012345.0, "#####################"},
      {"N(21.2)b", -12345678901234.0, "#####################"},  // 23 with its parentheses
      {"N(21.2)b", 1e300, "#####################"},
      {"N(21.2)b", nan, "#####################"},
      {"N(21.2)b", -inf, "#####################"},
      // subtotal: zero prints
      {"N(21.2)", 0.0, "0.00"},
      {"N(21.2)", -0.0, "0.00"},
      {"N(21.2)", -0.001, "0.00"},
      {"N(21.2)", -5.0, "(5.00)"},
      {"N(21.2)", 100.0, "100.00"},
      {"N(21.2)", 1000.0, "1,000.00"},
      // total: no sign position, a leading minus
      {"N21.2", 0.0, "0.00"},
      {"N21.2", -1234.5, "-1,234.50"},
      {"N21.2", 1e6, "1,000,000.00"},
      {"N21.2", 999999.999, "1,000,000.00"},
      {"N21.2", inf, "#####################"},
      // IVA and withholdings
      {"N15.2b", 0.0, ""},
      {"N15.2b", 190.0, "190.00"},
      {"N15.2b", -19.0, "-19.00"},
      {"N15.2b", 999999999.99, "999,999,999.99"},
      {"N15.2b", -999999999.99, "-999,999,999.99"},
      {"N15.2b", 1e12, "###############"},
      {"N15.2b", nan, "###############"},
      {"n15.2b", 1500.25, "1,500.25"},
      {"n15.2b", 0.0, ""},
      {"n15.2b", -0.5, "-0.50"},
      // grammar beyond the form: no decimals
      {"N9", 1234567.5, "1,234,568"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
    EXPECT_EQ(FormatPicture(c.picture, Bind(c.value)), c.expected);
  }
}

TEST(PictureTest, Texts) {
  FixedText<12> fixed;
  fixed = "Hello World";
  EXPECT_EQ(FormatPicture("s5", Bind(fixed)), "Hello");
  EXPECT_EQ(FormatPicture("S60", Bind(fixed)), "Hello World");  // padding blanks dropped
  fixed = "Hi";
  EXPECT_EQ(FormatPicture("s12", Bind(fixed)), "Hi");
  fixed = "  indented";
  EXPECT_EQ(FormatPicture("s12", Bind(fixed)), "  indented");
  fixed = "ab   cd";
  EXPECT_EQ(FormatPicture("s4", Bind(fixed)), "ab");  // cut, then trailing blanks removed

  FixedText<200> long_name;
  long_name = std::string(200, 'X');
  EXPECT_EQ(FormatPicture("s60", Bind(long_name)), std::string(60, 'X'));

  ZText<20> z;
  z = "Sociedad \xC1gil";  // Windows-1252 bytes pass through untouched
  EXPECT_EQ(FormatPicture("s14", Bind(z)), "Sociedad \xC1gil");
  EXPECT_EQ(FormatPicture("s10", Bind(z)), "Sociedad \xC1");
  z.Clear();
  EXPECT_EQ(FormatPicture("s10", Bind(z)), "");
  // A buffer that lost its terminator is read to its capacity only.
  ZText<4> broken;
  std::memcpy(broken.bytes, "ABCD", 4);
  EXPECT_EQ(FormatPicture("s10", Bind(broken)), "ABCD");
}

TEST(PictureTest, Dates) {
  int32_t day = text::DayNumberFromYmd(2004, 3, 5);
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "05.03.2004");
  day = text::DayNumberFromYmd(2004, 12, 31);
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "31.12.2004");
  day = text::DayNumberFromYmd(1, 1, 1);
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "01.01.0001");
  day = 0;
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "");
  day = -7;
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "##########");
  day = 99999999;
  EXPECT_EQ(FormatPicture("d6.", BindDate(day)), "##########");
}

TEST(PictureTest, ValuesOfAnotherTypeAreConverted) {
  ZText<16> amount;
  amount = "1234.5";
  EXPECT_EQ(FormatPicture("N(21.2)", Bind(amount)), "1,234.50");
  amount = "abc";
  EXPECT_EQ(FormatPicture("N(21.2)b", Bind(amount)), "");
  const double real = 1234.5;
  EXPECT_EQ(FormatPicture("s10", Bind(real)), "1234.5");
  const int32_t whole = -42;
  EXPECT_EQ(FormatPicture("s2", BindLong(whole)), "-4");
  EXPECT_EQ(FormatPicture("N15.2b", BindLong(whole)), "-42.00");
}

TEST(PictureTest, ParseAndReject) {
  Picture p;
  ASSERT_TRUE(ParsePicture("N(21.2)b", &p));
  EXPECT_EQ(p.kind, Picture::Kind::kNumber);
  EXPECT_EQ(p.width, 21);
  EXPECT_EQ(p.decimals, 2);
  EXPECT_TRUE(p.parens);
  EXPECT_TRUE(p.blank_zero);
  ASSERT_TRUE(ParsePicture("d6.", &p));
  EXPECT_EQ(p.width, 10);
  ASSERT_TRUE(ParsePicture("S100", &p));
  EXPECT_EQ(p.kind, Picture::Kind::kText);
  EXPECT_EQ(p.width, 100);
  for (const char* bad :
       {"", "x5", "s", "s5x", "N(21.2b", "N21.2)", "N21.2x", "N2.2", "N(.2)", "d6", "d8.", "N0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParsePicture(bad, &p));
    const double v = 1;
    EXPECT_EQ(FormatPicture(bad, Bind(v)), "");
  }
}

// Against the double's exact decimal expansion, rounded by hand half away from zero: exact ties
// (halves, quarters, ... at the last kept decimal), their neighbours, and values of every
// magnitude an amount may have and beyond, with 0 to 6 decimals. The thousands' commas are
// left out of the comparison.
TEST(PictureTest, NumbersRoundOnTheExactValueOfTheDouble) {
  auto exact = [](double v, int decimals) {
    static char buf[1500];
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(v));
    std::string s(buf);
    const std::size_t dot = s.find('.');
    std::string kept = s.substr(0, dot) + s.substr(dot + 1, static_cast<std::size_t>(decimals));
    if (s[dot + 1 + static_cast<std::size_t>(decimals)] >= '5') {
      std::size_t k = kept.size();
      while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
      if (k == 0)
        kept.insert(kept.begin(), '1');
      else
        ++kept[k - 1];
    }
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string out = v < 0 && !zero ? "-" : "";
    out += kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) out += "." + kept.substr(kept.size() - static_cast<std::size_t>(decimals));
    return out;
  };
  std::mt19937_64 random(27);
  std::vector<double> values = {0.0,           -0.0,          0.5,
                                2.5,           -2.5,          4503599627370495.5,
                                9007199254740991.0, 9007199254740992.0, 1e17 + 0.5,
                                3e-21,         1e-30,         std::numeric_limits<double>::min()};
  for (int i = 0; i < 4000; ++i) {
    const int bits = 1 + static_cast<int>(random() % 10);
    const double tie = std::ldexp(static_cast<double>(random() % 2000000001) - 1e9, -bits);
    values.push_back(tie);
    values.push_back(std::nextafter(tie, -1e300));
    values.push_back(std::nextafter(tie, 1e300));
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-22, 18)(random));
    values.push_back(random() % 2 ? magnitude : -magnitude);
    values.push_back(std::round(magnitude * 100) / 100);  // an amount in cents
  }
  std::string out;
  for (double v : values) {
    for (int decimals = 0; decimals <= 6; ++decimals) {
      Picture picture;
      ASSERT_TRUE(ParsePicture("N40." + std::to_string(decimals), &picture));
      FormatNumber(picture, v, &out);
      std::erase(out, ',');
      const std::string want = exact(v, decimals);
      ASSERT_EQ(out, want.size() <= 40 ? want : std::string(40, '#'))
          << std::hexfloat << v << " with " << decimals << " decimals";
    }
  }
}

}  // namespace
}  // namespace fvn::report
