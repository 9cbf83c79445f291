// The output step on a queue of captured pages made by hand: which pages are exported and
// listed, what is left alone, and what the user is told when a copy cannot be made. Then the
// printer set-up after the dialog, and the form's font and orientation as the run sets them up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "assembly/frame.h"
#include "assembly/working_data.h"
#include "host/host.h"
#include "layout/invoice_form.h"
#include "platform/report/report.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/window_system.h"
#include "procedure/destinations.h"
#include "assembly/form_bindings.h"
#include "procedure/page_queue.h"
#include "refhost/kel55/host_variables.h"

namespace {

namespace fs = std::filesystem;
using fvn::host::KEL;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fvn27-out-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    refhost::ResetHostVariables();
    fvn::host::Platform().UI = FVN_UI_BATCH;
    fvn::host::Platform().PREVIEW_ANSWER = FVN_PREVIEW_CLOSE;
    KEL().DESTINO = "MetaFile";
    KEL().TMPFILE = (dir_ / "FAC").string() + "   ";
    windows_ = fvn::ui::OpenWindowSystem(fvn::ui::Backend::kBatch);
    frame_.ui = windows_.get();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Captured pages with these contents, in order ("" makes an empty page file).
  void Capture(const std::vector<std::string>& contents) {
    fs::create_directories(dir_ / "pages");
    int k = 0;
    for (const auto& c : contents) {
      const fs::path p = dir_ / "pages" / ("page-" + std::to_string(++k) + ".wmf");
      std::ofstream(p, std::ios::binary) << c;
      frame_.preview_pages.Append(p.string());
    }
  }

  std::string RunOutput() {
    fvn::procedure::PageQueue queue(frame_);
    fvn::windows::PrintPreviewClass preview;
    ::testing::internal::CaptureStderr();
    fvn::procedure::Output(frame_, queue, preview);
    return ::testing::internal::GetCapturedStderr();
  }

  fs::path dir_;
  fvn::assembly::Frame frame_;
  std::unique_ptr<fvn::ui::WindowSystem> windows_;
};

TEST_F(Output, AnEmptyPageIsSkippedWithoutAGapInTheNumbers) {
  Capture({"one", "", "three", "four", "five"});
  const std::string told = RunOutput();
  EXPECT_EQ(told, "");
  EXPECT_EQ(Read(dir_ / "FAC001.wmf"), "one");
  EXPECT_EQ(Read(dir_ / "FAC002.wmf"), "three");
  EXPECT_EQ(Read(dir_ / "FAC004.wmf"), "five");
  EXPECT_FALSE(fs::exists(dir_ / "FAC005.wmf"));
  const std::string base = (dir_ / "FAC").string();
  EXPECT_EQ(Read(dir_ / "FAC.wsy"),
            "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()\n" + base +
                "001.wmf\n" + base + "002.wmf\n" + base + "003.wmf\n" + base + "004.wmf\n");
}

TEST_F(Output, WithNoQualifyingPageAnOldPageListStays) {
  std::ofstream(dir_ / "FAC.wsy") << "old list\n";
  Capture({"", ""});
  RunOutput();
  EXPECT_EQ(Read(dir_ / "FAC.wsy"), "old list\n");
  EXPECT_FALSE(fs::exists(dir_ / "FAC001.wmf"));
}

TEST_F(Output, AFailedPageUsesUpItsNumberAndIsNotListed) {
  Capture({"one", "two", "three", "four"});
  // A folder stands at the second page's name: that page cannot be exported, and the pages
  // after it go on with the next numbers instead of retrying the blocked one.
  fs::create_directories(dir_ / "FAC002.wmf");
  const std::string told = RunOutput();
  const std::string base = (dir_ / "FAC").string();
  EXPECT_EQ(told, "Imprimir: No se pudo copiar la página 2 a " + base +
                      "002.wmf: «Is a directory»\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "FAC002.wmf"));
  EXPECT_EQ(Read(dir_ / "FAC003.wmf"), "three");
  EXPECT_EQ(Read(dir_ / "FAC004.wmf"), "four");
  EXPECT_EQ(Read(dir_ / "FAC.wsy"),
            "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()\n" + base +
                "001.wmf\n" + base + "003.wmf\n" + base + "004.wmf\n");
}

TEST_F(Output, MoreThanNineHundredNinetyNinePagesTakeMoreDigits) {
  KEL().TMPFILE = (dir_ / "F").string();
  EXPECT_EQ(fvn::procedure::MetafileName(7), (dir_ / "F007.wmf").string());
  EXPECT_EQ(fvn::procedure::MetafileName(999), (dir_ / "F999.wmf").string());
  EXPECT_EQ(fvn::procedure::MetafileName(1000), (dir_ / "F1000.wmf").string());
}

TEST_F(Output, OtherDestinationsExportNothing) {
  KEL().DESTINO = "Archivo";
  Capture({"one"});
  RunOutput();
  EXPECT_FALSE(fs::exists(dir_ / "FAC001.wmf"));
  EXPECT_FALSE(fs::exists(dir_ / "FAC.wsy"));
}

}  // namespace

namespace {

using fvn::host::Platform;

TEST(PrinterSetUp, DiscoSavesTheDeviceAndSwitchesToTheGenericPrinterIntoTheFile) {
  struct Case {
    const char* destination;
    bool redirected;
  };
  for (const Case& c : {Case{"Disco", true}, Case{"Disco    ", true}, Case{"disco", false},
                        Case{"MetaFile", false}, Case{"", false}}) {
    SCOPED_TRACE(c.destination);
    refhost::ResetHostVariables();
    Platform().PRINTER = "Oficina";
    KEL().DESTINO = c.destination;
    KEL().GENPRINT = "PDF";
    KEL().TMPFILE = "/tmp/fvn27-out/FACTURAS.pdf  ";
    KEL().NCOPIAS = 3;
    fvn::procedure::PrinterSetUp();
    EXPECT_EQ(Platform().COPIES, 3);
    if (c.redirected) {
      EXPECT_EQ(KEL().SAVPRINTER.Str(), "Oficina");
      EXPECT_EQ(Platform().PRINTER.Str(), "PDF");
      EXPECT_EQ(Platform().PRINT_TO_FILE, 1);
      EXPECT_EQ(Platform().PRINT_FILE.Str(), "/tmp/fvn27-out/FACTURAS.pdf");
    } else {
      EXPECT_TRUE(KEL().SAVPRINTER.IsBlank());
      EXPECT_EQ(Platform().PRINTER.Str(), "Oficina");
      EXPECT_EQ(Platform().PRINT_TO_FILE, 0);
      EXPECT_EQ(Platform().PRINT_FILE.Str(), "");
    }
  }
}

// The invoice form set up as the procedure sets it up, filled with ITEMS item lines and the
// other bands once; its pages (one for a single item line, two from 24 on).
std::vector<fvn::report::Page> SetUpAndFill(int items = 1) {
  struct Sink : fvn::report::PageSink {
    std::vector<fvn::report::Page> pages;
    void PageFinished(const fvn::report::Page& p) override { pages.push_back(p); }
  } sink;
  fvn::assembly::Loc loc;
  loc.Reset();
  fvn::report::Report form(fvn::layout::InvoiceForm());
  std::string error;
  EXPECT_TRUE(form.Open(fvn::assembly::FormBindings(loc), &error)) << error;
  fvn::assembly::Frame frame;
  frame.report = &form;
  fvn::procedure::PageQueue pages(frame);  // not started: no capture
  fvn::procedure::FormSetUp(frame, pages);
  form.SetPageSink(&sink);
  for (int k = 0; k < items; ++k) form.PrintBand(fvn::layout::kBandDetail1);
  form.PrintBand(fvn::layout::kBandConcepto);
  form.PrintBand(fvn::layout::kBandTotales);
  form.PrintBand(fvn::layout::kBandElectronicInvoice);  // the form's last elements
  form.Close();
  EXPECT_FALSE(sink.pages.empty());
  return sink.pages;
}

// The font the form gives element NUMBER.
fvn::report::Font FormFont(int number) {
  for (const auto& band : fvn::layout::InvoiceForm().bands)
    for (const auto& control : band.controls)
      if (control.number == number) return control.font;
  ADD_FAILURE() << "no element " << number;
  return {};
}

bool OwnFont(int number) {
  for (const auto& band : fvn::layout::InvoiceForm().bands)
    for (const auto& control : band.controls)
      if (control.number == number) return control.own_font;
  return false;
}

TEST(FormSetUp, TheFontOverrideReachesEveryElementOnlyWhenChosen) {
  struct Case {
    const char* name;
    uint8_t slcfont;
    int32_t style;
    bool overridden;
    bool italic;
  };
  const Case cases[] = {
      {"no override", 0, 700 | FVN_FONTSTYLE_ITALIC, false, false},
      {"bold italic", 1, 700 | FVN_FONTSTYLE_ITALIC, true, true},
      {"no weight given is regular", 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refhost::ResetHostVariables();
    KEL().SLCFONT = c.slcfont;
    KEL().TYPEFACE = "Garamond";
    KEL().FONTSIZE = 12;
    KEL().FONTSTYLE = c.style;
    KEL().FONTCOLOR = 0x00800000;
    // Two pages, so that the texts of an invoice of several pages are there too.
    const std::vector<fvn::report::Page> pages = SetUpAndFill(30);
    ASSERT_EQ(pages.size(), 2u);
    bool last_seen = false;
    for (const auto& page : pages) {
      for (const auto& t : page.texts) {
        SCOPED_TRACE(t.number);
        last_seen |= t.number == fvn::layout::InvoiceForm().HighestElement();
        // The electronic band's texts keep their own fonts: its code must stay on its line.
        const fvn::report::Font want =
            c.overridden && !OwnFont(t.number) ? fvn::report::Font{"Garamond", 12, (c.style & 0xFFF) == 0 ? 400 : 700,
                                             c.italic, 0x00800000}
                         : FormFont(t.number);
        EXPECT_EQ(t.font, want);
      }
      EXPECT_FALSE(page.landscape);
    }
    EXPECT_TRUE(last_seen) << "the form's last element is not on the pages";
  }
}

TEST(FormSetUp, LandscapeTurnsThePaper) {
  refhost::ResetHostVariables();
  KEL().LANDSCAPE = 1;
  const fvn::report::Page page = SetUpAndFill().front();
  EXPECT_TRUE(page.landscape);
  EXPECT_EQ(page.width, 11000);
  EXPECT_EQ(page.height, 8500);
}

}  // namespace
