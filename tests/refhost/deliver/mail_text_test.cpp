// The texts of a delivery message: template fields, which addresses pass, and header values
// that no data can break into two headers.
#include "refhost/deliver/mail_text.h"

#include <gtest/gtest.h>

namespace refhost::deliver {
namespace {

TEST(MailTextTest, NumberAndPrefixOfAnInvoiceNumber) {
  struct Case {
    const char* factura;
    const char* numero;
    const char* prefijo;
  } cases[] = {
      {"FV-0001001", "0001001", "FV"},
      {"FV1005B", "1005", "FV"},
      {"SETP990000001", "990000001", "SETP"},
      {"12-345", "345", "12"},       // the longest run, not the first
      {"A1B22C", "22", "A1B"},
      {"SIN", "", "SIN"},            // no digits: no number, all of it the prefix
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factura);
    EXPECT_EQ(NumberOf(c.factura), c.numero);
    EXPECT_EQ(PrefixOf(c.factura), c.prefijo);
  }
}

TEST(MailTextTest, TemplateFieldsAreReplacedAndOtherBracesKept) {
  const InvoiceFields f{"FV-0001001", "800.123.456-7", "2026", "12", "05"};
  EXPECT_EQ(FillTemplate("Factura {factura} ({prefijo} {numero}) de {anio}-{mes}-{dia}, NIT {nit}", f),
            "Factura FV-0001001 (FV 0001001) de 2026-12-05, NIT 800.123.456-7");
  EXPECT_EQ(FillTemplate("{otro} {factura", f), "{otro} {factura");
}

TEST(MailTextTest, AddressesAreSplitOnSemicolons) {
  EXPECT_EQ(SplitAddresses(" a@x.co ; b@y.co;;c@z.co ,d@w.co "),
            (std::vector<std::string>{"a@x.co", "b@y.co", "c@z.co", "d@w.co"}));
  EXPECT_TRUE(SplitAddresses(" ; ").empty());
}

TEST(MailTextTest, OnlyPlainAddressesPass) {
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {
      {"compras@empresa.com.co", true},
      {"juan.perez+facturas@mail.example.org", true},
      {"o'neil@x.co", true},
      {"sin-arroba.co", false},
      {"juan@@x.co", false},
      {"@x.co", false},
      {"juan@", false},
      {"juan@localhost", false},     // a domain of one label
      {"juan..perez@x.co", false},
      {".juan@x.co", false},
      {"juan perez@x.co", false},
      {"juan@x.co\r\nBcc: otro@y.co", false},  // would add a header or a recipient
      {"<juan@x.co>", false},
      {"juan@x.co>\r\nRCPT TO:<otro@y.co", false},
      {"juan@-x.co", false},
      {"\"juan\"@x.co", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(WellFormedAddress(c.address), c.ok);
  }
}

TEST(MailTextTest, HeaderValuesStayOnOneLine) {
  EXPECT_EQ(HeaderValue("Factura FV1\r\nBcc: otro@y.co"), "Factura FV1  Bcc: otro@y.co");
  // Beyond ASCII: encoded words, none holding a line break, each a whole number of characters.
  const std::string encoded = HeaderValue("Facturaci\xC3\xB3n FV1 \xE2\x80\x94 se\xC3\xB1or "
                                          "cliente de la compa\xC3\xB1\xC3\xAD" "a");
  EXPECT_EQ(encoded.rfind("=?UTF-8?B?", 0), 0u) << encoded;
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(HeaderValue("Facturaci\xC3\xB3n"), "=?UTF-8?B?RmFjdHVyYWNpw7Nu?=");
}

TEST(MailTextTest, DateIsInUtc) {
  EXPECT_EQ(DateHeader(1798976040), "Sun, 03 Jan 2027 11:34:00 +0000");
}

}  // namespace
}  // namespace refhost::deliver
