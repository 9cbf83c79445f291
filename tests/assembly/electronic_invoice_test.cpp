// The electronic invoice's code and QR text: the tax authority's own worked example as the
// reference vector of the formula, and the normalisations of its inputs (time of issue, tax ids,
// amounts as printed). The code computed from real invoices is checked end to end in
// tests/e2e/electronic_invoice_test.cpp against an independent SHA-384.
#include "assembly/electronic_invoice.h"

#include <gtest/gtest.h>

namespace fvn::assembly {
namespace {

// The worked example of the technical annex for electronic invoicing (version 1.8).
CufeFields AnnexExample() {
  CufeFields x;
  x.number = "323200000129";
  x.date = "2019-01-16";
  x.time = NormalizeIssueTime("10:53:10-05");
  x.subtotal = CufeAmount(1500000);
  x.iva = CufeAmount(285000);
  x.total = CufeAmount(1785000);
  x.issuer_nit = TaxIdDigits("700085371");
  x.customer_id = TaxIdDigits("800199436");
  x.technical_key = "693ff6f2a553c3646a063436fd4dd9ded0311471";
  x.environment = "1";
  return x;
}

TEST(CufeTest, TheAnnexExampleGivesItsPublishedCode) {
  const CufeFields x = AnnexExample();
  EXPECT_EQ(CufeInput(x),
            "3232000001292019-01-1610:53:10-05:001500000.0001285000.00040.00030.001785000.00"
            "700085371800199436693ff6f2a553c3646a063436fd4dd9ded03114711");
  EXPECT_EQ(Sha384Hex(CufeInput(x)),
            "8bb918b19ba22a694f1da11c643b5e9de39adf60311cf179179e9b33381030bcd4c3c3f156c506ed59"
            "08f9276f5bd9b4");
}

TEST(CufeTest, TheQrTextHoldsOneItemALineAndEndsWithTheQueryAddress) {
  const CufeFields x = AnnexExample();
  EXPECT_EQ(QrText(x, "abc123", "https://example.test/q?documentkey="),
            "NumFac: 323200000129\n"
            "FecFac: 2019-01-16\n"
            "HorFac: 10:53:10-05:00\n"
            "NitFac: 700085371\n"
            "DocAdq: 800199436\n"
            "ValFac: 1500000.00\n"
            "ValIva: 285000.00\n"
            "ValOtroIm: 0.00\n"
            "ValTolFac: 1785000.00\n"
            "CUFE: abc123\n"
            "QRCode: https://example.test/q?documentkey=abc123");
}

TEST(CufeTest, TimesOfIssueAreNormalised) {
  const struct {
    const char* stored;
    const char* printed;
  } cases[] = {
      {"10:53:10-05:00", "10:53:10-05:00"},
      {"10:53:10-05", "10:53:10-05:00"},  // as PostgreSQL writes a time with time zone
      {"10:53:10", "10:53:10-05:00"},     // no offset: Colombian time
      {" 10:53:10-0500 ", "10:53:10-05:00"},
      {"10:53:10.25-05", "10:53:10-05:00"},
      // other offsets are the same instant in Colombian time
      {"23:59:59+01:30", "17:29:59-05:00"},
      {"14:12:44+00:00", "09:12:44-05:00"},
      {"14:12:44Z", "09:12:44-05:00"},
      {"", ""},
      {"   ", ""},
      {"24:00:00", ""},
      {"10:60:00", ""},
      {"10:53", ""},
      {"10:53:10 -05", ""},
      {"10:53:10-5", ""},
      {"mediodia", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(NormalizeIssueTime(c.stored), c.printed);
  }
}

TEST(CufeTest, AnOffsetThatCrossesMidnightMovesTheDate) {
  const struct {
    const char* stored;
    const char* time;
    int day_shift;
  } cases[] = {
      {"02:00:00Z", "21:00:00-05:00", -1},       // the evening before in Colombia
      {"23:30:00-10:00", "04:30:00-05:00", 1},   // the next morning
      {"00:00:00-05:00", "00:00:00-05:00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const IssueTime t = ParseIssueTime(c.stored);
    EXPECT_EQ(t.state, IssueTime::State::kOk);
    EXPECT_EQ(t.time, c.time);
    EXPECT_EQ(t.day_shift, c.day_shift);
  }
  EXPECT_EQ(ParseIssueTime("").state, IssueTime::State::kMissing);
  EXPECT_EQ(ParseIssueTime("9:12:44").state, IssueTime::State::kMalformed);
}

TEST(ElectronicSettings, TheChecksASettingsCheckCalls) {
  const std::string hab = "https://catalogo-vpfe-hab.dian.gov.co/document/searchqr?documentkey=";
  const struct {
    const char* environment;
    const char* prefix;
    std::string url;
    const char* problem;  // a word of the one problem told, "" none
  } cases[] = {
      {"1", "", "", ""},
      {" 2", "FV", hab, ""},                       // trimmed
      {"3", "FV", "", "Fct:FE_Ambiente \"3\""},
      {"", "", "", "Fct:FE_Ambiente"},
      {"1", "FV-1", "", "Fct:FE_Prefijo"},          // no separator in a prefix
      {"1", "ABCDE", "", "Fct:FE_Prefijo"},         // up to 4
      {"1", "", "https://x.test/" + std::string(200, 'a'), "Fct:FE_UrlQR de 215"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + "|" + c.prefix + "|" + c.url.substr(0, 20));
    const auto problems = ElectronicSettingsProblems(c.environment, c.prefix, c.url);
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
  }
}

TEST(ElectronicSettings, TheNumberIsThePrefixAndANumberOfTheRange) {
  const struct {
    const char* number;
    const char* prefix;
    bool inside;
  } cases[] = {
      {"FV1001", "FV", true},        {"FV5000", "FV", true},
      {"FV-0001001", "FV", false},   {"FV1005B", "FV", false},
      {"FV0001001", "FV", true},     {"FV999", "FV", false},
      {"FV5001", "FV", false},       {"1001", "", true},
      {"FV1001", "", false},         {"FE1001", "FV", false},
      {"FV", "FV", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(InAuthorisedNumbering(c.number, c.prefix, "00000000001001", "00000000005000"),
              c.inside);
  }
  EXPECT_TRUE(IsCufe(std::string(48, 'a') + std::string(48, 'F')));
  EXPECT_FALSE(IsCufe("PENDIENTE"));
  EXPECT_FALSE(IsCufe(std::string(95, 'a') + "g"));
  EXPECT_FALSE(IsCufe(std::string(48, 'a') + "\n" + std::string(47, 'a')));
}

TEST(CufeTest, TaxIdsKeepTheDigitsBeforeTheirCheckDigit) {
  const struct {
    const char* nit;
    const char* digits;
  } cases[] = {
      {"900.123.456 - 7", "900123456"},
      {"800123456-7", "800123456"},
      {"800199436", "800199436"},   // no check digit given
      {"1-2-3", "12"},              // the last "-" separates the check digit
      {"CC 71.234.567", "71234567"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nit);
    EXPECT_EQ(TaxIdDigits(c.nit), c.digits);
  }
}

TEST(CufeTest, AmountsHaveTwoDecimalsAndNoSeparators) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1785000, "1785000.00"}, {0, "0.00"},          {-0.0, "0.00"},   {-0.004, "0.00"},
      {-12.5, "-12.50"},       {0.125, "0.13"},      {2.675, "2.67"},  // as the form rounds
      {1234567.891, "1234567.89"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CufeAmount(c.value), c.text);
  }
}

}  // namespace
}  // namespace fvn::assembly
