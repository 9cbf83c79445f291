// One PDF printed in parts (--jobs, and print --part with join) against the same selection
// printed by one call: every page drawn the same, one font program per face, and (with --jobs)
// about the same size. A month of invoices of the benchmark's data, so that each part shows codes the others
// do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;
namespace fs = std::filesystem;

// The bytes of the objects of PDF whose text (up to its stream, if any) holds WHAT, and how
// many there are.
struct Objects {
  size_t count = 0;
  size_t bytes = 0;
};
Objects ObjectsWith(const std::string& pdf, const std::string& what) {
  Objects found;
  for (size_t at = 0; (at = pdf.find(" 0 obj\n", at)) != std::string::npos;) {
    const size_t start = pdf.rfind('\n', at) + 1;
    const size_t end = pdf.find("endobj\n", at);
    if (end == std::string::npos) break;
    const size_t stream = pdf.find("stream\n", at);
    const size_t text_end = stream != std::string::npos && stream < end ? stream : end;
    if (pdf.substr(at, text_end - at).find(what) != std::string::npos) {
      ++found.count;
      found.bytes += end + 7 - start;
    }
    at = end + 7;
  }
  return found;
}

// The streams of the objects of PDF whose text holds WHAT, each as its bytes stand in the file.
std::vector<std::string> StreamsWith(const std::string& pdf, const std::string& what) {
  std::vector<std::string> streams;
  for (size_t at = 0; (at = pdf.find(what, at)) != std::string::npos;) {
    const size_t start = pdf.find(">>\nstream\n", at), end = pdf.find("\nendstream", at);
    if (start == std::string::npos || end == std::string::npos || end < start) break;
    streams.push_back(pdf.substr(start, end - start));
    at = end;
  }
  return streams;
}

TEST(JoinedPdf, PartsShareOneFontProgramPerFaceAndShowThePagesOfOneCall) {
  e2e::Workspace ws;
  const std::string db = ws.Path("month.db");
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/python3",
                                 {FVN27_SOURCE_DIR "/bench/generate.py", db, "-n", "300"})
                .status,
            0);
  auto args = [&](const std::string& pdf, std::vector<std::string> more) {
    std::vector<std::string> a = {
        "print", "--db",      db,      "--all",     "--destination", "Disco", "--generic-printer",
        "PDF",   "--preview", "print", "--tmpfile", ws.Path(pdf)};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const auto one = RunHost(args("one.pdf", {"--jobs", "1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  const auto four = RunHost(args("four.pdf", {"--jobs", "4"}));
  ASSERT_EQ(four.status, 0) << four.err;
  const std::string one_pdf = e2e::ReadFile(ws.Path("one.pdf"));
  const std::string four_pdf = e2e::ReadFile(ws.Path("four.pdf"));

  // One program per face, as one call embeds.
  const size_t programs = ObjectsWith(one_pdf, "/FontFile").count;
  EXPECT_EQ(programs, 3u);
  EXPECT_EQ(ObjectsWith(four_pdf, "/FontFile").count, programs);
  EXPECT_EQ(ObjectsWith(four_pdf, "/Subtype /Image").count,
            ObjectsWith(one_pdf, "/Subtype /Image").count);
  // A fixed part of the form that two parts found alike is drawn by one form object.
  std::vector<std::string> forms = StreamsWith(four_pdf, "/Subtype /Form");
  std::sort(forms.begin(), forms.end());
  EXPECT_EQ(std::adjacent_find(forms.begin(), forms.end()), forms.end())
      << "two forms of " << forms.size() << " are the same";
  const auto check = fvn_test::RunProgram("/usr/bin/qpdf", {"--check", ws.Path("four.pdf")});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  // Within 2 % of one call's size: the parts learn the form's fixed part together, so they draw
  // it with the forms one call would.
  const double one_size = static_cast<double>(one_pdf.size());
  const double four_size = static_cast<double>(four_pdf.size());
  EXPECT_LT(std::abs(four_size - one_size), 0.02 * one_size)
      << "one call " << one_pdf.size() << " bytes, in parts " << four_pdf.size();

  // The same parts printed as a run over several machines and joined. Those parts are
  // separate processes, each learning the fixed part from its own pages, so the document is
  // not the --jobs 4 one byte for byte; it has the same fonts and draws the same pages.
  for (const char* k : {"1/4", "2/4", "3/4", "4/4"}) {
    const auto part = RunHost(args("net.pdf", {"--part", k}));
    ASSERT_EQ(part.status, 0) << part.err;
  }
  const auto joined = RunHost({"join", "--tmpfile", ws.Path("net.pdf"), "--destination", "Disco",
                               "--generic-printer", "PDF", "--preview", "print"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(ObjectsWith(e2e::ReadFile(ws.Path("net.pdf")), "/FontFile").count, programs);

  // Every page as a reader draws it.
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/pdftoppm",
                                 {"-r", "24", "-png", ws.Path("one.pdf"), ws.Path("r1")})
                .status,
            0);
  for (const char* joined_pdf : {"four", "net"}) {
    SCOPED_TRACE(joined_pdf);
    const std::string prefix = std::string(joined_pdf) + "-r";
    ASSERT_EQ(fvn_test::RunProgram("/usr/bin/pdftoppm",
                                   {"-r", "24", "-png", ws.Path(std::string(joined_pdf) + ".pdf"),
                                    ws.Path(prefix)})
                  .status,
              0);
    int pages = 0, differ = 0;
    for (const std::string& page : e2e::Files(ws.dir(), "r1-")) {
      ++pages;
      const std::string twin = ws.Path(prefix + "-" + fs::path(page).filename().string().substr(3));
      if (e2e::ReadFile(twin) != e2e::ReadFile(page)) {
        ADD_FAILURE() << twin << " differs from " << page;
        if (++differ == 5) break;
      }
    }
    EXPECT_EQ(pages, 300);
  }
}

// A face's file that changed between the parts and the join (the same size, other bytes in
// its outlines) is not cut again: each part keeps the font it embedded, and the joined document
// still shows every page as one call did before the change.
TEST(JoinedPdf, AFaceFileChangedBeforeTheJoinLeavesEachPartItsOwnFont) {
  e2e::Workspace ws;
  const std::string db = ws.Path("month.db");
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/python3",
                                 {FVN27_SOURCE_DIR "/bench/generate.py", db, "-n", "40"})
                .status,
            0);
  // The faces of a data folder of the test's own, so that one of them can change.
  fs::create_directories(ws.Path("data"));
  fs::copy(FVN27_SOURCE_DIR "/fonts", ws.Path("data/fonts"), fs::copy_options::recursive);
  const std::string face = ws.Path("data/fonts/vendor/eb-garamond/EBGaramond_700Bold.ttf");
  ASSERT_TRUE(fs::exists(face));
  auto args = [&](const std::string& pdf, std::vector<std::string> more) {
    std::vector<std::string> a = {"print",
                                  "--db",
                                  db,
                                  "--all",
                                  "--destination",
                                  "Disco",
                                  "--generic-printer",
                                  "PDF",
                                  "--preview",
                                  "print",
                                  "--tmpfile",
                                  ws.Path(pdf),
                                  "--data-dir",
                                  ws.Path("data")};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const auto one = RunHost(args("one.pdf", {"--jobs", "1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* k : {"1/2", "2/2"}) {
    const auto part = RunHost(args("net.pdf", {"--part", k}));
    ASSERT_EQ(part.status, 0) << part.err;
  }
  // The outlines of the face scrambled in place: its glyf table's bytes turned over.
  std::string font = e2e::ReadFile(face);
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(font[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(font[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(font[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(font[at + 3]));
  };
  const size_t tables =
      static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  size_t glyf = 0, glyf_size = 0;
  for (size_t t = 0; t < tables; ++t)
    if (font.compare(12 + 16 * t, 4, "glyf") == 0) {
      glyf = u32(12 + 16 * t + 8);
      glyf_size = u32(12 + 16 * t + 12);
    }
  ASSERT_GT(glyf_size, 0u);
  ASSERT_LE(glyf + glyf_size, font.size());
  std::reverse(font.begin() + static_cast<std::ptrdiff_t>(glyf),
               font.begin() + static_cast<std::ptrdiff_t>(glyf + glyf_size));
  {
    std::ofstream out(face, std::ios::binary | std::ios::trunc);
    out << font;
  }
  const auto joined = RunHost({"join", "--tmpfile", ws.Path("net.pdf"), "--destination", "Disco",
                               "--generic-printer", "PDF", "--preview", "print"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  const std::string net = e2e::ReadFile(ws.Path("net.pdf"));
  EXPECT_EQ(ObjectsWith(net, "/FontFile").count,
            ObjectsWith(e2e::ReadFile(ws.Path("one.pdf")), "/FontFile").count + 1);
  const auto check = fvn_test::RunProgram("/usr/bin/qpdf", {"--check", ws.Path("net.pdf")});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/pdftoppm",
                                 {"-r", "24", "-png", ws.Path("one.pdf"), ws.Path("r1")})
                .status,
            0);
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/pdftoppm",
                                 {"-r", "24", "-png", ws.Path("net.pdf"), ws.Path("r2")})
                .status,
            0);
  int pages = 0;
  for (const std::string& page : e2e::Files(ws.dir(), "r1-")) {
    ++pages;
    const std::string twin = ws.Path("r2-" + fs::path(page).filename().string().substr(3));
    EXPECT_TRUE(e2e::ReadFile(twin) == e2e::ReadFile(page)) << twin << " differs from " << page;
  }
  EXPECT_EQ(pages, 40);
}

}  // namespace
