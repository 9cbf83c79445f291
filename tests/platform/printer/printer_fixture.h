// What the printer tests share: a folder of their own, small synthetic pages written as WMF by
// the real writer, the page count of a PDF as pdfinfo reads it, and a scoped environment.
#ifndef FVN27_TESTS_PLATFORM_PRINTER_PRINTER_FIXTURE_H
#define FVN27_TESTS_PLATFORM_PRINTER_PRINTER_FIXTURE_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fvn::printer::testing {

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value);
  ~EnvVar();
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // COUNT pages, each with its number in a text and a rule, as WMF files in the folder.
  std::vector<std::string> Pages(int count);

  std::string dir_;
};

// The page count pdfinfo reports for PATH; -1 when it cannot read it as a PDF.
int PdfPages(const std::string& path);

}  // namespace fvn::printer::testing

#endif  // FVN27_TESTS_PLATFORM_PRINTER_PRINTER_FIXTURE_H
