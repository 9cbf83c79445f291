// The PDF writer's fixed part: what the pages show in the same place is drawn once, as a form
// object, and every page still looks exactly as it does when each page draws everything itself
// (pdftoppm's pixels compared byte for byte), including pages that lack part of what the others
// share, pages whose own elements lie over or under it, copies with their marks, and filled
// boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/output/page_placement.h"
#include "platform/output/pdf_writer.h"
#include "platform/output/wmf_writer.h"
#include "tests/platform/output/output_fixture.h"

namespace fvn::output {
namespace {

using testing::MakeFont;
using testing::MakeText;
using testing::RunCommand;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PdfFixedPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDir();
    logo_ = dir_ + "/logo.png";
    testing::MakeLogo(logo_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The invoice-like page with what page K shows of its own: its sheet number and an amount.
  report::Page Page(int k) {
    report::Page page = testing::SyntheticPage(logo_);
    page.texts.push_back(
        MakeText(900, 500, 10000, "Hoja " + std::to_string(k), MakeFont("Arial", 12, 700)));
    auto amount = MakeText(901, 6000, 9000, std::to_string(1234 * k) + ",50",
                           MakeFont("Garamond", 10, 400));
    amount.align = report::Align::kRight;
    page.texts.push_back(amount);
    return page;
  }

  // The PAGES as one PDF at PATH, the whole sequence once for each of MARKS (copy K marked with
  // MARKS[K]), with the fixed part drawn once or not.
  void Write(const std::vector<report::Page>& pages, const std::vector<report::PageMark>& marks,
             bool reuse, const std::string& path, const std::string& batch = "") {
    std::vector<std::string> wmfs;
    for (size_t i = 0; i < pages.size(); ++i) {
      wmfs.push_back(dir_ + "/page-" + std::to_string(i) + ".wmf");
      std::string error;
      ASSERT_TRUE(WriteWmf(pages[i], wmfs.back(), &error)) << error;
    }
    PdfWriter writer(path);
    writer.ReuseFixedPart(reuse);
    if (!batch.empty()) writer.LearnFixedPartWith(batch);
    for (const report::PageMark& mark : marks) {
      for (const std::string& wmf : wmfs) {
        WmfPage page;
        std::string error;
        ASSERT_TRUE(ReadWmf(wmf, &page, &error)) << error;
        AddMark(mark, &page);
        ASSERT_TRUE(writer.AddPage(page)) << writer.error();
      }
    }
    ASSERT_TRUE(writer.Finish()) << writer.error();
  }

  // Writes PAGES with and without the fixed part and expects every page of the two to render
  // to the same pixels; the one with the fixed part is left at dir_/with.pdf.
  void ExpectSamePixels(const std::vector<report::Page>& pages,
                        const std::vector<report::PageMark>& marks) {
    const std::string with = dir_ + "/with.pdf", without = dir_ + "/without.pdf";
    Write(pages, marks, true, with);
    Write(pages, marks, false, without);
    ExpectSameRendering(with, without, pages.size() * marks.size());
  }

  // Every one of the COUNT pages of the PDFs A and B renders to the same pixels.
  void ExpectSameRendering(const std::string& a, const std::string& b, size_t count) {
    ASSERT_EQ(RunCommand("pdftoppm -r 100 " + a + " " + dir_ + "/render-a"), 0);
    ASSERT_EQ(RunCommand("pdftoppm -r 100 " + b + " " + dir_ + "/render-b"), 0);
    for (size_t p = 1; p <= count; ++p) {
      std::string number = std::to_string(p);
      if (count >= 10 && p < 10) number = "0" + number;
      const std::string pa = Slurp(dir_ + "/render-a-" + number + ".ppm");
      const std::string pb = Slurp(dir_ + "/render-b-" + number + ".ppm");
      ASSERT_FALSE(pb.empty()) << "page " << p;
      EXPECT_TRUE(pa == pb) << "page " << p << " differs";
    }
  }

  // The form objects' streams of PDF, as stored.
  static std::vector<std::string> FormStreams(const std::string& pdf) {
    const std::string data = Slurp(pdf);
    std::vector<std::string> streams;
    for (size_t at = 0; (at = data.find("/Subtype /Form", at)) != std::string::npos;) {
      const size_t start = data.find(">>\nstream\n", at), end = data.find("\nendstream", at);
      if (start == std::string::npos || end == std::string::npos) break;
      streams.push_back(data.substr(start, end - start));
      at = end;
    }
    return streams;
  }

  // The bytes of the streams with no entries of their own (the pages' contents and the fonts'
  // Unicode maps), as stored.
  static long ContentBytes(const std::string& pdf) {
    const std::string data = Slurp(pdf);
    const std::regex plain("/Length ([0-9]+) /Filter /FlateDecode >>");
    long total = 0;
    for (std::sregex_iterator it(data.begin(), data.end(), plain), end; it != end; ++it)
      total += std::stol((*it)[1]);
    return total;
  }

  static int Forms(const std::string& pdf) {
    const std::string data = Slurp(pdf);
    int n = 0;
    for (size_t at = 0; (at = data.find("/Subtype /Form", at)) != std::string::npos; ++at) ++n;
    return n;
  }

  std::string dir_, logo_;
};

TEST_F(PdfFixedPartTest, WhatThePagesShareIsDrawnOnceAndEveryPageLooksAsBefore) {
  FVN27_REQUIRE_TOOL("pdftoppm");
  std::vector<report::Page> pages;
  for (int k = 1; k <= 6; ++k) pages.push_back(Page(k));
  ExpectSamePixels(pages, {report::PageMark{}});
  const std::string with = dir_ + "/with.pdf", without = dir_ + "/without.pdf";
  EXPECT_EQ(Forms(with), 1);
  EXPECT_EQ(Forms(without), 0);
  // Five of the six pages draw the form instead of the ninety texts, two rules and the logo.
  EXPECT_LT(ContentBytes(with) * 2, ContentBytes(without))
      << ContentBytes(with) << " against " << ContentBytes(without);
}

TEST_F(PdfFixedPartTest, PagesThatLackPartOfItOrComeNearItLookAsBefore) {
  FVN27_REQUIRE_TOOL("pdftoppm");
  std::vector<report::Page> pages = {Page(1), Page(2), Page(3)};
  // Without a text all the others show.
  pages.push_back(Page(4));
  pages.back().texts.erase(pages.back().texts.begin());
  // A text of its own under the logo (texts are drawn before bitmaps, so the logo hides it).
  pages.push_back(Page(5));
  pages.back().texts.push_back(MakeText(902, 400, 700, "OCULTO", MakeFont("Arial", 20, 700)));
  // A blue text of its own across the red rule, which is drawn over it.
  pages.push_back(Page(6));
  auto blue = MakeText(903, 5000, 3440, "ENCIMA DE LA REGLA", MakeFont("Arial", 14, 700));
  blue.font.color = 0x00FF0000;
  pages.back().texts.push_back(blue);
  // A green rule of its own under the logo.
  pages.push_back(Page(7));
  pages.back().lines.push_back({100, 900, 2000, 900, 60, 0x0000FF00, 0});
  // The modules of a code, filled boxes that each page draws last.
  pages.push_back(Page(8));
  for (int i = 0; i < 6; ++i) pages.back().boxes.push_back({6000 + 100 * i, 9500, 60, 60, 0, 0});
  pages.push_back(Page(9));
  // Every page again as each copy, the first marked ORIGINAL and the second COPIA.
  report::PageMark original{7800, 300, report::Align::kRight, MakeFont("Arial", 14, 700),
                            "ORIGINAL"};
  report::PageMark copy = original;
  copy.text = "COPIA";
  ExpectSamePixels(pages, {original, copy});
  EXPECT_GE(Forms(dir_ + "/with.pdf"), 2);  // the marks differ between the copies
}

// The parts of a batch learn the fixed part together: a part written after another one has
// ended draws the form that one learnt, from its first page on and with the same bytes (which
// the join keeps once), and its pages look as they do drawn whole; a part of another batch
// learns its own.
TEST_F(PdfFixedPartTest, APartOfABatchDrawsTheFormAnEarlierPartLearnt) {
  FVN27_REQUIRE_TOOL("pdftoppm");
  const std::vector<report::Page> first = {Page(1), Page(2), Page(3)};
  const std::vector<report::Page> later = {Page(4), Page(5), Page(6)};
  const std::string a = dir_ + "/a.pdf", b = dir_ + "/b.pdf", other = dir_ + "/other.pdf";
  Write(first, {report::PageMark{}}, true, a, dir_ + "/batch");
  Write(later, {report::PageMark{}}, true, b, dir_ + "/batch");
  Write(later, {report::PageMark{}}, true, other, dir_ + "/another batch");
  Write(later, {report::PageMark{}}, false, dir_ + "/whole.pdf");
  ASSERT_EQ(FormStreams(a).size(), 1u);
  EXPECT_EQ(FormStreams(b), FormStreams(a));
  // The other batch's first page draws everything itself, as a document's first page does;
  // the rest of the two documents is the same.
  EXPECT_LT(ContentBytes(b), ContentBytes(other))
      << ContentBytes(b) << " against " << ContentBytes(other);
  ExpectSameRendering(b, dir_ + "/whole.pdf", later.size());
}

}  // namespace
}  // namespace fvn::output
