// O_LETRAS: the wording of whole numbers, the shortened "UN", "DE" after whole millions, the
// extremes of a LONG, and the property the payment-terms text relies on: no "P" before the
// currency word.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/fvn27_host.h"
#include "host/host.h"

namespace {

struct Case {
  int32_t number;
  const char* words;
};

TEST(NumberInWords, Table) {
  const Case cases[] = {
      {0, "CERO PESOS M/CTE"},
      {1, "UN PESO M/CTE"},
      {2, "DOS PESOS M/CTE"},
      {16, "DIECISEIS PESOS M/CTE"},
      {21, "VEINTIUN PESOS M/CTE"},
      {30, "TREINTA PESOS M/CTE"},
      {31, "TREINTA Y UN PESOS M/CTE"},
      {45, "CUARENTA Y CINCO PESOS M/CTE"},
      {90, "NOVENTA PESOS M/CTE"},
      {100, "CIEN PESOS M/CTE"},
      {101, "CIENTO UN PESOS M/CTE"},
      {115, "CIENTO QUINCE PESOS M/CTE"},
      {500, "QUINIENTOS PESOS M/CTE"},
      {999, "NOVECIENTOS NOVENTA Y NUEVE PESOS M/CTE"},
      {1000, "MIL PESOS M/CTE"},
      {1001, "MIL UN PESOS M/CTE"},
      {2000, "DOS MIL PESOS M/CTE"},
      {21000, "VEINTIUN MIL PESOS M/CTE"},
      {100000, "CIEN MIL PESOS M/CTE"},
      {101000, "CIENTO UN MIL PESOS M/CTE"},
      {1000000, "UN MILLON DE PESOS M/CTE"},
      {1000001, "UN MILLON UN PESOS M/CTE"},
      {1500000, "UN MILLON QUINIENTOS MIL PESOS M/CTE"},
      {2000000, "DOS MILLONES DE PESOS M/CTE"},
      {21000000, "VEINTIUN MILLONES DE PESOS M/CTE"},
      {1000000000, "MIL MILLONES DE PESOS M/CTE"},
      {INT32_MAX,
       "DOS MIL CIENTO CUARENTA Y SIETE MILLONES CUATROCIENTOS OCHENTA Y TRES MIL SEISCIENTOS "
       "CUARENTA Y SIETE PESOS M/CTE"},
      {-1, "MENOS UN PESO M/CTE"},
      {-30, "MENOS TREINTA PESOS M/CTE"},
      {INT32_MIN,
       "MENOS DOS MIL CIENTO CUARENTA Y SIETE MILLONES CUATROCIENTOS OCHENTA Y TRES MIL "
       "SEISCIENTOS CUARENTA Y OCHO PESOS M/CTE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(fvn::host::NumberInWords(c.number), c.words);
  }
}

// The payment-terms text keeps what stands before the first "P", so that "P" must be the one of
// the currency word, whatever the number.
TEST(NumberInWords, TheFirstPIsTheCurrencyWord) {
  auto check = [](int32_t n) {
    const std::string words = fvn::host::NumberInWords(n);
    const size_t p = words.find('P');
    ASSERT_NE(p, std::string::npos) << n;
    EXPECT_EQ(words.compare(p, 4, "PESO"), 0) << n << ": " << words;
    EXPECT_EQ(words[p - 1], ' ') << n;
  };
  for (int32_t n = -1000; n <= 100000; ++n) check(n);
  for (int64_t n = 100000; n <= INT32_MAX; n = n * 7 + 12345) check(static_cast<int32_t>(n));
}

TEST(NumberInWords, ACutAnswerStillTellsItsLength) {
  char small[8];
  const size_t n = O_LETRAS(small, sizeof small, 30);
  EXPECT_EQ(n, std::string("TREINTA PESOS M/CTE").size());
  EXPECT_STREQ(small, "TREINTA");
  EXPECT_EQ(O_LETRAS(nullptr, 0, 30), n);
}

}  // namespace
