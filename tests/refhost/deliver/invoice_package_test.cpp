// The electronic invoice's package: the annex's names from the company's NIT, the provider's
// code, the year and the invoice number; the ZIP read back by Python's zipfile, which shares no
// code with libzip, entry by entry and byte for byte.
#include "refhost/deliver/invoice_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"

namespace refhost::deliver {
namespace {

TEST(InvoicePackageTest, AnnexNames) {
  struct Case {
    const char* nit;
    const char* provider;
    const char* year;
    const char* number;
    const char* stem;
  } cases[] = {
      {"900.000.001 - 1", "000", "2026", "0001001", "090000000100026000003e9"},
      {"800123456-7", "123", "2027", "255", "080012345612327000000ff"},
      {"830999000", "", "2026", "4294967296", "08309990000002600000000"},  // 16^8 wraps to 0
      {"1-9", "7", "26", "", "00000000010072600000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nit);
    EXPECT_EQ(AnnexStem(c.nit, c.provider, c.year, c.number), c.stem);
  }
  const PackageNames names = NamesFor("090000000100026000003e9");
  EXPECT_EQ(names.zip, "z090000000100026000003e9.zip");
  EXPECT_EQ(names.xml, "ad090000000100026000003e9.xml");
  EXPECT_EQ(names.pdf, "ad090000000100026000003e9.pdf");
}

TEST(InvoicePackageTest, TheZipHoldsThePdfAndTheXmlByteForByte) {
  char tmpl[] = "/tmp/fvn27-package-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::string pdf = "%PDF-1.4\n";
  for (int i = 0; i < 20000; ++i) pdf += static_cast<char>((i * 7919) & 0xFF);
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AttachedDocument>"
                          "Facturaci\xC3\xB3n</AttachedDocument>";
  const PackageNames names = NamesFor("090000000100026000003e9");
  std::string error;
  const auto zip = MakePackage(names, pdf, xml, &error);
  ASSERT_TRUE(zip) << error;
  { std::ofstream(dir + "/p.zip", std::ios::binary) << *zip; }
  const auto listed = fvn_test::RunProgram(
      "/usr/bin/python3",
      {"-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
             "print(' '.join(i.filename for i in z.infolist())); z.extractall(sys.argv[2])",
       dir + "/p.zip", dir + "/x"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, names.pdf + " " + names.xml + "\n");
  EXPECT_EQ(fvn_test::ReadFile(dir + "/x/" + names.pdf), pdf);
  EXPECT_EQ(fvn_test::ReadFile(dir + "/x/" + names.xml), xml);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace refhost::deliver
