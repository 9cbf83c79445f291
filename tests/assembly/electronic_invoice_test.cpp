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
