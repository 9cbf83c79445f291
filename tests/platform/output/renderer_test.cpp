// The cairo renderer: ink where the texts stand and nowhere else, right-aligned texts ending at
// their box, cairo's own glyph advances agreeing with our metrics, and PDF pages with copies.
#include "platform/output/renderer.h"

#include <cairo-ft.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "platform/fonts/font_faces.h"
#include "platform/fonts/font_metrics.h"
#include "platform/output/pdf_writer.h"
#include "platform/output/wmf_writer.h"
#include "platform/text/cp1252.h"
#include "tests/platform/output/output_fixture.h"
#include "tests/support/glyph_gaps.h"

namespace fvn::output {
namespace {

using testing::MakeFont;
using testing::MakeText;
using testing::RunCommand;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDir();
    logo_ = dir_ + "/logo.png";
    testing::MakeLogo(logo_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Dark pixels of the PNG inside a box given in page units.
  struct Png {
    cairo_surface_t* surface = nullptr;
    double scale = 0;
    ~Png() {
      if (surface) cairo_surface_destroy(surface);
    }
    int Ink(int x0, int y0, int x1, int y1) const {
      const unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const int w = cairo_image_surface_get_width(surface);
      const int h = cairo_image_surface_get_height(surface);
      int ink = 0;
      for (int y = std::max(0, int(y0 * scale)); y < std::min(h, int(y1 * scale)); ++y) {
        for (int x = std::max(0, int(x0 * scale)); x < std::min(w, int(x1 * scale)); ++x) {
          const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
          if (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 3 * 160) ++ink;
        }
      }
      return ink;
    }
    // The rightmost column with ink in the band between y0 and y1, in page units.
    double RightmostInk(int y0, int y1) const {
      const int w = cairo_image_surface_get_width(surface);
      for (int x = w - 1; x >= 0; --x) {
        if (Ink(int(x / scale), y0, int((x + 1) / scale) + 1, y1) > 0) return (x + 1) / scale;
      }
      return -1;
    }
  };

  // Three synthetic pages, "Hoja 1" to "Hoja 3", written as metafiles into the scratch folder;
  // their paths, in order.
  std::vector<std::string> ThreeSheets() {
    std::vector<std::string> wmfs;
    for (int i = 1; i <= 3; ++i) {
      report::Page page = testing::SyntheticPage(logo_);
      page.texts.push_back(
          MakeText(999, 500, 10000, "Hoja " + std::to_string(i), MakeFont("Arial", 12, 700)));
      wmfs.push_back(dir_ + "/page-" + std::to_string(i) + ".wmf");
      std::string error;
      EXPECT_TRUE(WriteWmf(page, wmfs.back(), &error)) << error;
    }
    return wmfs;
  }

  std::string dir_, logo_;
};

TEST_F(RendererTest, PngHasInkWhereTextsStandOnly) {
  report::Page page = testing::SyntheticPage(logo_);
  const std::string wmf = dir_ + "/page.wmf", png = dir_ + "/page.png";
  std::string error;
  ASSERT_TRUE(WriteWmf(page, wmf, &error)) << error;
  ASSERT_TRUE(RenderPng(wmf, png, 150, &error)) << error;
  Png image;
  image.surface = cairo_image_surface_create_from_png(png.c_str());
  image.scale = 150 / 1000.0;
  ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image.surface), 1275);
  EXPECT_EQ(cairo_image_surface_get_height(image.surface), 1650);
  for (const auto& text : page.texts) {
    SCOPED_TRACE(text.number);
    const int width = static_cast<int>(fonts::TextWidth(text.font, text.text));
    const int left = text.align == report::Align::kRight ? text.x + text.w - width : text.x;
    EXPECT_GT(image.Ink(left, text.y, left + width, text.y + 200), 10);
  }
  EXPECT_EQ(image.Ink(0, 0, 8500, 500), 0);                     // above everything
  EXPECT_EQ(image.Ink(0, 9800, 8500, 11000), 0);                // below everything
  EXPECT_GT(image.Ink(292, 573, 292 + 1365, 573 + 740), 1000);  // the logo
  // The clipped text stops at its box: nothing right of it on its line.
  EXPECT_EQ(image.Ink(1167 + 4823 + 10, 3521, 6000, 3521 + 188), 0);
}

TEST_F(RendererTest, RightAlignedTextsEndAtTheirBox) {
  report::Page page;
  const char* amounts[] = {"1,234,567.89", "0.00", "(98,765.43)", "7"};
  for (int i = 0; i < 4; ++i) {
    auto text = MakeText(i, 2000, 1000 + 700 * i, amounts[i],
                         MakeFont(i % 2 ? "Arial" : "Garamond", 24, 700));
    text.align = report::Align::kRight;
    text.w = 4000;
    text.h = 450;
    page.texts.push_back(text);
  }
  const std::string wmf = dir_ + "/right.wmf", png = dir_ + "/right.png";
  std::string error;
  ASSERT_TRUE(WriteWmf(page, wmf, &error)) << error;
  ASSERT_TRUE(RenderPng(wmf, png, 300, &error)) << error;
  Png image;
  image.surface = cairo_image_surface_create_from_png(png.c_str());
  image.scale = 0.3;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(amounts[i]);
    // The ink ends at the box's right edge, less the last glyph's right side bearing
    // (a few hundredths of an em), and within 0.02 inch of it.
    const double right = image.RightmostInk(1000 + 700 * i, 1000 + 700 * i + 450);
    EXPECT_NEAR(right, 6000, 20);
    EXPECT_LE(right, 6000 + 4);
  }
}

TEST_F(RendererTest, CairoAdvancesAgreeWithOurMetrics) {
  for (const report::Font& font :
       {MakeFont("Arial", 8, 700), MakeFont("Garamond", 10, 700), MakeFont("Garamond", 11, 400)}) {
    SCOPED_TRACE(font.face);
    const fonts::FaceInfo& face = fonts::ResolveFace(font);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(face.file.c_str()));
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    cairo_matrix_t matrix, identity;
    const double em = fonts::EmUnits(font.size_pt);
    cairo_matrix_init_scale(&matrix, em, em);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(cairo_face, &matrix, &identity, options);
    const std::string text = "Facturaci\xF3n Autorizada Se\xF1or 1,234.50";
    double advance = 0;
    for (unsigned char c : text) {
      cairo_glyph_t glyph = {face.glyph[c], 0, 0};
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled, &glyph, 1, &extents);
      advance += extents.x_advance;
    }
    EXPECT_NEAR(advance, fonts::TextWidth(font, text), 0.01);
    cairo_scaled_font_destroy(scaled);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(cairo_face);
  }
}

// Left edges of the glyphs of the text drawn in the band [Y0, Y1) of a device image, in device
// pixels: one per run of columns holding dark ink. Empty columns and columns of faint edge
// pixels part the glyphs.
std::vector<int> GlyphLeftEdges(cairo_surface_t* surface, int y0, int y1) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface);
  std::vector<int> edges;
  bool inside = false;
  for (int x = 0; x < w; ++x) {
    bool dark = false;
    for (int y = y0; y < y1 && !dark; ++y) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
      dark = ((p >> 8) & 255) < 100;
    }
    if (dark && !inside) edges.push_back(x);
    inside = dark;
  }
  return edges;
}

TEST_F(RendererTest, GlyphsKeepTheirPlacesAtSmallZoom) {
  // Digit strings of the page at 100 % (96 dots an inch) and at 40 %. Two glyphs of the same
  // digit are the same image, so the distance between their left edges is the distance between
  // where the renderer put them: at either zoom it is the page's own advances scaled, within
  // the one pixel a device that snaps each glyph to its grid may add, and at 40 % it is the
  // distance at 100 % scaled, within that pixel. Advances rounded to pixels one by one, or a
  // layout of the device's own, add up along the string and leave spurious gaps.
  const char* strings[] = {"800111222-3", "02.11.2026", "555 0101 7711"};
  report::Page page;
  for (int i = 0; i < 3; ++i) {
    page.texts.push_back(MakeText(i, 433 + 17 * i, 500 + 800 * i, strings[i],
                                  MakeFont("Arial", 36, i == 1 ? 700 : 400)));
  }
  const std::string wmf = dir_ + "/digits.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(page, wmf, &error)) << error;
  WmfPage back;
  ASSERT_TRUE(ReadWmf(wmf, &back, &error)) << error;
  const double full = 96 / 1000.0, small = 0.4 * full;
  std::map<double, std::vector<std::vector<int>>> edges;
  for (double scale : {full, small}) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, int(back.width * scale) + 1, int(back.height * scale) + 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    DrawPage(cr, back, scale);
    cairo_destroy(cr);
    for (int i = 0; i < 3; ++i) {
      const int top = 500 + 800 * i;
      edges[scale].push_back(
          GlyphLeftEdges(surface, int(top * scale), int((top + 450) * scale) + 1));
    }
    cairo_surface_destroy(surface);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(strings[i]);
    const WmfText& text = back.texts[static_cast<size_t>(i)];
    ASSERT_EQ(text.dx.size(), text.text.size());
    std::vector<size_t> shown;  // the characters that leave ink, by index
    for (size_t c = 0; c < text.text.size(); ++c) {
      if (text.text[c] != ' ') shown.push_back(c);
    }
    const auto& at_full = edges[full][static_cast<size_t>(i)];
    const auto& at_small = edges[small][static_cast<size_t>(i)];
    ASSERT_EQ(at_full.size(), shown.size());
    ASSERT_EQ(at_small.size(), shown.size());
    int pairs = 0;
    for (size_t a = 0; a < shown.size(); ++a) {
      for (size_t b = a + 1; b < shown.size(); ++b) {
        if (text.text[shown[a]] != text.text[shown[b]]) continue;
        SCOPED_TRACE(std::string("glyphs ") + std::to_string(shown[a]) + " and " +
                     std::to_string(shown[b]));
        double advances = 0;
        for (size_t c = shown[a]; c < shown[b]; ++c) advances += text.dx[c];
        const int d_full = at_full[b] - at_full[a], d_small = at_small[b] - at_small[a];
        EXPECT_LE(std::abs(d_full - advances * full), 1.0) << d_full;
        EXPECT_LE(std::abs(d_small - advances * small), 1.0) << d_small;
        EXPECT_LE(std::abs(d_small - 0.4 * d_full), 1.0) << d_small << " against " << d_full;
        ++pairs;
      }
    }
    EXPECT_GE(pairs, 4);
  }
}

TEST_F(RendererTest, LetterGapsAtSmallZoomsAreThoseOfALargeRenderScaledDown) {
  // What a reader sees: the light between neighbouring letters of the demo's customer lines,
  // measured ink to ink on the pixels, at 40 %, 60 % and 100 % of 96 dots an inch, against the
  // same page drawn at 400 % and scaled down to that size. A device that puts each glyph on a
  // whole pixel moves letters by up to half a pixel each, so a gap grows or shrinks by up to a
  // pixel ("80011 1222-3"); glyphs at their own places keep every gap within half a pixel.
  const std::string wmf = dir_ + "/lines.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(fvn::testing::DemoLinesPage(), wmf, &error)) << error;
  WmfPage page;
  ASSERT_TRUE(ReadWmf(wmf, &page, &error)) << error;
  auto draw = [&](double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, int(page.width * scale) + 1, int(page.height * scale) + 1);
    cairo_t* cr = cairo_create(surface);
    DrawPage(cr, page, scale);
    cairo_destroy(cr);
    return surface;
  };
  const double full = 96 / 1000.0;
  cairo_surface_t* drawn_large = draw(4 * full);
  const fvn::testing::InkImage large = fvn::testing::InkOf(drawn_large);
  cairo_surface_destroy(drawn_large);
  for (int percent : {40, 60, 100}) {
    SCOPED_TRACE(std::to_string(percent) + " %");
    const double scale = full * percent / 100;
    cairo_surface_t* drawn = draw(scale);
    const fvn::testing::InkImage shown = fvn::testing::InkOf(drawn);
    cairo_surface_destroy(drawn);
    const fvn::testing::InkImage reference =
        fvn::testing::BoxScaledDown(large, percent / 400.0, shown.width, shown.height);
    for (const WmfText& text : page.texts) {
      SCOPED_TRACE(text.text);
      double threshold = 0;
      const auto want = fvn::testing::GapsOfText(reference, 0, 0, text, scale, &threshold);
      const auto got = fvn::testing::GapsOfText(shown, 0, 0, text, scale, &threshold);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 0.5)
            << "gap " << i << ": " << got[i] << " against " << want[i];
      if (text.text == "800111222-3") {
        EXPECT_LE(*std::max_element(got.begin(), got.end()),
                  *std::max_element(want.begin(), want.end()) + 0.05);
      }
    }
  }
}

TEST_F(RendererTest, RulesAreNeverThinnerThanHalfAPointOrOneDevicePixel) {
  // The ink across each rule, summed down one column, is the width it is drawn at: a rule of no
  // width at half a point, or one device pixel where a pixel is wider; a wider rule at its own.
  WmfPage page;
  page.width = 8500;
  page.height = 11000;
  page.lines.push_back({1000, 5012, 7000, 5012, 0, 0});
  page.lines.push_back({1000, 6012, 7000, 6012, 30, 0});
  struct Case {
    double dpi;
    double thin, wide;  // pixels
  };
  for (const Case& c : {Case{40, 1, 1.2}, Case{96, 1, 30 * 0.096}, Case{300, 2.1, 9}}) {
    SCOPED_TRACE(c.dpi);
    const double scale = c.dpi / 1000;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, int(page.width * scale) + 1, int(page.height * scale) + 1);
    cairo_t* cr = cairo_create(surface);
    DrawPage(cr, page, scale);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto ink_across = [&](int y) {
      const int x = int(4000 * scale);
      double ink = 0;
      for (int row = int((y - 100) * scale); row < int((y + 100) * scale); ++row) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + row * stride + 4 * x);
        ink += (255 - ((p >> 8) & 255)) / 255.0;
      }
      return ink;
    };
    EXPECT_NEAR(ink_across(5012), c.thin, 0.1);
    EXPECT_NEAR(ink_across(6012), c.wide, 0.1);
    cairo_surface_destroy(surface);
  }
}

TEST_F(RendererTest, PdfRepeatsTheSequenceForEachCopy) {
  FVN27_REQUIRE_TOOL("pdfinfo");
  std::vector<std::string> wmfs = ThreeSheets();
  ASSERT_FALSE(HasFailure());
  const std::string pdf = dir_ + "/out.pdf";
  std::string error, out;
  ASSERT_TRUE(RenderPdf(wmfs, 2, pdf, &error)) << error;
  ASSERT_EQ(RunCommand("pdfinfo " + pdf, &out), 0);
  EXPECT_TRUE(std::regex_search(out, std::regex("Pages: +6\\n"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("Page size: +612 x 792 pts"))) << out;
  // Collated: 1 2 3 1 2 3.
  std::string order;
  for (int p = 1; p <= 6; ++p) {
    ASSERT_EQ(RunCommand("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                             pdf + " -",
                         &out),
              0);
    const size_t at = out.find("Hoja ");
    ASSERT_NE(at, std::string::npos) << p;
    order += out[at + 5];
  }
  EXPECT_EQ(order, "123123");
  ASSERT_EQ(RunCommand("pdftotext -f 1 -l 1 " + pdf + " -", &out), 0);
  EXPECT_NE(out.find("Facturaci\xC3\xB3n Autorizada"), std::string::npos) << out;
  ASSERT_EQ(RunCommand("pdffonts " + pdf, &out), 0);
  EXPECT_NE(out.find("LiberationSans-Bold"), std::string::npos) << out;
  EXPECT_NE(out.find("EBGaramond"), std::string::npos) << out;
  EXPECT_EQ(out.find(" no  "), std::string::npos) << "a font is not embedded:\n" << out;
  // The logo is one image object, however many pages show it.
  ASSERT_EQ(RunCommand("pdfimages -list " + pdf + " | tail -n +3 | wc -l", &out), 0);
  EXPECT_EQ(std::stoi(out), 6);  // one use a page ...
  ASSERT_EQ(
      RunCommand("pdfimages -list " + pdf + " | tail -n +3 | awk '{print $11}' | sort -u | wc -l",
                 &out),
      0);
  EXPECT_EQ(std::stoi(out), 1);  // ... of one object

  // A page that cannot be read fails the whole PDF, and nothing is left at its path.
  const std::string bad_pdf = dir_ + "/bad.pdf";
  wmfs.push_back(dir_ + "/missing.wmf");
  EXPECT_FALSE(RenderPdf(wmfs, 1, bad_pdf, &error));
  EXPECT_NE(error.find("missing.wmf"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(bad_pdf));
  EXPECT_FALSE(RenderPng(dir_ + "/missing.wmf", dir_ + "/x.png", 100, &error));
}

// Words of one PDF page as pdftotext -bbox reads them, in points from the top left.
struct PdfWord {
  double x_min, y_min, x_max, y_max;
  std::string text;  // UTF-8
};

std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
  std::string out;
  const std::string p = std::to_string(page);
  EXPECT_EQ(RunCommand("pdftotext -bbox -f " + p + " -l " + p + " " + pdf + " -", &out), 0);
  std::vector<PdfWord> words;
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), (*it)[5]});
  }
  return words;
}

std::string Unescaped(std::string text) {  // pdftotext writes &amp; and the like in its XML
  for (auto [from, to] :
       {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
    for (size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, strlen(from), to);
  }
  return text;
}

TEST_F(RendererTest, PdfTextsStandWhereTheMetafileSaysWithFontsEmbedded) {
  FVN27_REQUIRE_TOOL("pdftotext");
  FVN27_REQUIRE_TOOL("pdffonts");
  FVN27_REQUIRE_TOOL("pdftoppm");
  // Three pages of different texts, one with letters that are composite glyphs only (their
  // accents are separate glyphs a subset must keep), an italic, a coloured and a clipped text.
  std::vector<std::string> wmfs;
  for (int i = 1; i <= 3; ++i) {
    report::Page page = testing::SyntheticPage(logo_);
    page.texts.push_back(MakeText(998, 500 + 300 * i, 9000, "\xC1\xC9\xCD\xD3\xDA\xD1\xE1\xE9\xF1",
                                  MakeFont("Garamond", 14, 400)));
    page.texts.push_back(MakeText(996, 4000, 8700, "AEIOUNaen", MakeFont("Garamond", 14, 400)));
    auto total = MakeText(997, 5000, 9400, std::to_string(1000 * i) + ".50 \x80",
                          MakeFont("Garamond", 12, 700));
    total.align = report::Align::kRight;
    total.w = 2500;
    page.texts.push_back(total);
    wmfs.push_back(dir_ + "/page-" + std::to_string(i) + ".wmf");
    std::string error;
    ASSERT_TRUE(WriteWmf(page, wmfs.back(), &error)) << error;
  }
  const std::string pdf = dir_ + "/texts.pdf";
  std::string error, out;
  ASSERT_TRUE(RenderPdf(wmfs, 2, pdf, &error)) << error;

  // Every face embedded (as a subset, with its Unicode map): Arial and Garamond, bold, regular
  // and italic.
  ASSERT_EQ(RunCommand("pdffonts " + pdf + " | tail -n +3", &out), 0);
  const std::regex embedded("TrueType +WinAnsi +yes +yes +yes +[0-9]+ +0\\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), embedded), {}), 5) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;

  // Pages 1 to 3 hold pages 1 to 3, and so do 4 to 6.
  for (int p = 1; p <= 6; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    WmfPage page;
    ASSERT_TRUE(ReadWmf(wmfs[(p - 1) % 3], &page, &error)) << error;
    const std::vector<PdfWord> words = PdfWords(pdf, p);
    int checked = 0;
    for (const WmfText& text : page.texts) {
      if (text.clip) continue;  // a reader may list what the clip hides
      const fonts::FaceInfo& face = fonts::ResolveFace(text.font);
      double total = 0;
      for (int dx : text.dx) total += dx;
      double left = text.x;
      if (text.align == report::Align::kRight) left -= total;
      if (text.align == report::Align::kCenter) left -= total / 2;
      const double baseline = (text.y + face.ascent * text.em) * 0.072;
      const std::string utf8 = text::Cp1252ToUtf8(text.text);
      const std::string first = utf8.substr(0, utf8.find(' '));
      const std::string last = utf8.substr(utf8.rfind(' ') + 1);
      // The first word starts where the text starts, the last ends where its advances end
      // (within 0.15 point: the advances are whole page units), both across the baseline.
      auto at = [&](const std::string& word, double x, bool start) {
        for (const PdfWord& w : words) {
          if (Unescaped(w.text) == word && std::abs((start ? w.x_min : w.x_max) - x) < 0.15 &&
              w.y_min < baseline && baseline < w.y_max) {
            return true;
          }
        }
        return false;
      };
      EXPECT_TRUE(at(first, left * 0.072, true)) << utf8 << " at " << left * 0.072;
      EXPECT_TRUE(at(last, (left + total) * 0.072, false)) << utf8;
      ++checked;
    }
    EXPECT_EQ(checked, 90);
  }

  // The glyphs themselves survive the subsetting: ink where each text stands, accents included.
  ASSERT_EQ(RunCommand("pdftoppm -r 150 -f 2 -l 2 -png " + pdf + " " + dir_ + "/ink"), 0);
  Png image;
  image.surface = cairo_image_surface_create_from_png((dir_ + "/ink-2.png").c_str());
  image.scale = 150 / 1000.0;
  ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
  report::Page page = testing::SyntheticPage(logo_);
  for (const auto& text : page.texts) {
    SCOPED_TRACE(text.number);
    const int width = static_cast<int>(fonts::TextWidth(text.font, text.text));
    const int left = text.align == report::Align::kRight ? text.x + text.w - width : text.x;
    EXPECT_GT(image.Ink(left, text.y, left + width, text.y + 200), 10);
  }
  EXPECT_EQ(image.Ink(0, 9800, 8500, 11000), 0);                      // below everything
  EXPECT_GT(image.Ink(292, 573, 292 + 1365, 573 + 740), 1000);        // the logo
  EXPECT_EQ(image.Ink(1167 + 4823 + 10, 3521, 6000, 3521 + 188), 0);  // the clip holds
  // The accents stand above the letters: ink in a band above the capitals' height, where the
  // same letters without accents leave none.
  const auto& garamond = fonts::ResolveFace(MakeFont("Garamond", 14, 400));
  const double em = fonts::EmUnits(14);
  auto band_ink = [&](int x, int y) {
    const int baseline = y + static_cast<int>(garamond.ascent * em);
    return image.Ink(x, baseline - static_cast<int>(0.9 * em), x + static_cast<int>(5 * em),
                     baseline - static_cast<int>(0.72 * em));
  };
  EXPECT_GT(band_ink(1100, 9000), 10);
  EXPECT_EQ(band_ink(4000, 8700), 0);
}

TEST_F(RendererTest, PdfShowsTheSoftHyphenThroughTheCharacterItsNameStandsFor) {
  FVN27_REQUIRE_TOOL("pdftoppm");
  // A reader finds the glyph of code 0xAD through its WinAnsiEncoding name, "hyphen", that is
  // U+002D, not U+00AD: the subset must answer for that character too, or the hyphen is lost.
  report::Page page;
  page.texts.push_back(MakeText(1, 1000, 1000, "H\xADH", MakeFont("Arial", 36, 400)));
  const std::string wmf = dir_ + "/hyphen.wmf", pdf = dir_ + "/hyphen.pdf";
  std::string error;
  ASSERT_TRUE(WriteWmf(page, wmf, &error)) << error;
  ASSERT_TRUE(RenderPdf({wmf}, 1, pdf, &error)) << error;
  ASSERT_EQ(RunCommand("pdftoppm -r 150 -png " + pdf + " " + dir_ + "/hyphen"), 0);
  Png image;
  image.surface = cairo_image_surface_create_from_png((dir_ + "/hyphen-1.png").c_str());
  image.scale = 0.15;
  ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
  const report::Font font = MakeFont("Arial", 36, 400);
  const int h = static_cast<int>(fonts::TextWidth(font, "H"));
  const int hyphen = static_cast<int>(fonts::TextWidth(font, "\xAD"));
  const int baseline = 1000 + static_cast<int>(fonts::Vertical(font).ascent);
  // Between the two H's, around the middle of their height.
  EXPECT_GT(image.Ink(1000 + h + hyphen / 4, baseline - 250, 1000 + h + hyphen * 3 / 4,
                      baseline - 100),
            10);
}

TEST_F(RendererTest, PdfGlyphsGoWhereTheRecordedAdvancesSay) {
  FVN27_REQUIRE_TOOL("pdftotext");
  // Advances far from the face's own (as a metafile from another writer may hold) and a code
  // with no glyph (0x81): each letter still stands where the advances put it.
  WmfPage page;
  page.width = 8500;
  page.height = 11000;
  WmfText text;
  text.x = 1000;
  text.y = 2000;
  text.font = MakeFont("Arial", 12, 400);
  text.em = fonts::EmUnits(12);
  text.text =
      "A\x81W"
      "I"
      "M";
  text.dx = {600, 600, 900, 600, 600};
  page.texts.push_back(text);
  const std::string pdf = dir_ + "/advances.pdf";
  {
    PdfWriter writer(pdf);
    ASSERT_TRUE(writer.AddPage(page)) << writer.error();
    ASSERT_TRUE(writer.Finish()) << writer.error();
  }
  const std::vector<PdfWord> words = PdfWords(pdf, 1);
  ASSERT_EQ(words.size(), 4u);
  const int starts[] = {1000, 2200, 3100, 3700};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(words[i].text, std::string(1, "AWIM"[i]));
    EXPECT_NEAR(words[i].x_min, starts[i] * 0.072, 0.1) << words[i].text;
  }
  PdfWriter unfinished(dir_ + "/none.pdf");
  EXPECT_FALSE(unfinished.Finish());  // a PDF needs a page
  EXPECT_FALSE(unfinished.ok());
}

TEST_F(RendererTest, PdfEmbedsAnOpenTypeFaceWithPostScriptOutlinesWhole) {
  FVN27_REQUIRE_TOOL("pdffonts");
  // A form may ask for a face that only exists with CFF outlines (scripts/packages/test.txt lists
  // fonts-urw-base35 for this test): it is embedded as the OpenType file it is.
  const report::Font nimbus = MakeFont("Nimbus Sans", 14, 400);
  const std::string file = fonts::ResolveFace(nimbus).file;
  if (file.size() < 4 || file.substr(file.size() - 4) != ".otf") {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "Nimbus Sans resolves to " << file;
    GTEST_SKIP() << "Nimbus Sans resolves to " << file << ", not an OpenType CFF file";
  }
  report::Page page;
  page.texts.push_back(MakeText(1, 1000, 1000, "Canci\xF3n \x80 12,50", nimbus));
  page.texts.push_back(
      MakeText(2, 1000, 2000, "Canci\xF3n \x80 12,50", MakeFont("Arial", 14, 400)));
  const std::string wmf = dir_ + "/cff.wmf", pdf = dir_ + "/cff.pdf";
  std::string error, out;
  ASSERT_TRUE(WriteWmf(page, wmf, &error)) << error;
  ASSERT_TRUE(RenderPdf({wmf}, 1, pdf, &error)) << error;
  ASSERT_EQ(RunCommand("pdffonts " + pdf + " 2>&1", &out), 0);
  EXPECT_TRUE(
      std::regex_search(out, std::regex("NimbusSans-Regular +Type 1C \\(OT\\) +WinAnsi +yes")))
      << out;
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  const std::vector<PdfWord> words = PdfWords(pdf, 1);
  ASSERT_EQ(words.size(), 6u);
  WmfPage back;
  ASSERT_TRUE(ReadWmf(wmf, &back, &error)) << error;
  for (int t = 0; t < 2; ++t) {  // each word where the advances of its own face put it
    const WmfText& text = back.texts[static_cast<size_t>(t)];
    const size_t starts[] = {0, 8, 10};
    for (int w = 0; w < 3; ++w) {
      double x = text.x;
      for (size_t i = 0; i < starts[w]; ++i) x += text.dx[i];
      EXPECT_NEAR(words[static_cast<size_t>(3 * t + w)].x_min, x * 0.072, 0.1) << t << " " << w;
    }
  }
  EXPECT_EQ(words[1].text, "\xE2\x82\xAC");
}

TEST_F(RendererTest, PdfOfFacesOurWriterDoesNotCutStillEmbedsThemAndShowsTheText) {
  FVN27_REQUIRE_TOOL("pdffonts");
  FVN27_REQUIRE_TOOL("pdftoppm");
  // A bold asked of a family with no bold (fontconfig emboldens the light face: fonts-dejavu-
  // extra), and a face that exists only as Type 1 (the whole PDF then goes through cairo:
  // fonts-urw-base35). Both are listed in scripts/packages/test.txt.
  struct Case {
    const char* face;
    bool embolden;
    const char* file_ends;
  };
  for (const Case& c :
       {Case{"DejaVu Sans Light", true, ".ttf"}, Case{"Nimbus Sans Narrow", false, ".pfb"}}) {
    SCOPED_TRACE(c.face);
    const report::Font bold = MakeFont(c.face, 20, 700);
    const fonts::FaceInfo& face = fonts::ResolveFace(bold);
    const std::string ends = c.file_ends;
    if (face.embolden != c.embolden || face.file.size() < ends.size() ||
        face.file.substr(face.file.size() - ends.size()) != ends) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << c.face << " resolves to " << face.file;
      GTEST_SKIP() << c.face << " bold resolves to " << face.file;
    }
    report::Page page;
    page.texts.push_back(MakeText(1, 1000, 1000, "Canci\xF3n HHHH", bold));
    const std::string base = dir_ + "/" + std::string(c.file_ends + 1);
    std::string error, out;
    ASSERT_TRUE(WriteWmf(page, base + ".wmf", &error)) << error;
    ASSERT_TRUE(RenderPdf({base + ".wmf"}, 2, base + ".pdf", &error)) << error;
    ASSERT_EQ(RunCommand("pdffonts " + base + ".pdf | tail -n +3", &out), 0);
    EXPECT_NE(out.find(" yes "), std::string::npos) << out;
    EXPECT_EQ(out.find(" no  "), std::string::npos) << out;
    const std::vector<PdfWord> words = PdfWords(base + ".pdf", 2);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Canci\xC3\xB3n");
    EXPECT_NEAR(words[0].x_min, 72, 0.2);
    ASSERT_EQ(RunCommand("pdftoppm -r 150 -f 1 -l 1 -png " + base + ".pdf " + base), 0);
    Png image;
    image.surface = cairo_image_surface_create_from_png((base + "-1.png").c_str());
    image.scale = 0.15;
    ASSERT_EQ(cairo_surface_status(image.surface), CAIRO_STATUS_SUCCESS);
    const int width = static_cast<int>(fonts::TextWidth(bold, page.texts[0].text));
    const int ink = image.Ink(1000, 1000, 1000 + width, 1400);
    EXPECT_GT(ink, 300);
    if (c.embolden) {  // thicker than the light face drawn as it is
      report::Page light = page;
      light.texts[0].font.weight = 400;
      ASSERT_FALSE(fonts::ResolveFace(light.texts[0].font).embolden);
      ASSERT_TRUE(WriteWmf(light, base + "-light.wmf", &error)) << error;
      ASSERT_TRUE(RenderPdf({base + "-light.wmf"}, 1, base + "-light.pdf", &error)) << error;
      ASSERT_EQ(RunCommand("pdftoppm -r 150 -png " + base + "-light.pdf " + base + "-light"), 0);
      Png thin;
      thin.surface = cairo_image_surface_create_from_png((base + "-light-1.png").c_str());
      thin.scale = 0.15;
      ASSERT_EQ(cairo_surface_status(thin.surface), CAIRO_STATUS_SUCCESS);
      EXPECT_GT(ink, thin.Ink(1000, 1000, 1000 + width, 1400) * 13 / 10);
    }
  }
}

TEST_F(RendererTest, PdfSaysWhatItIsWhoWroteItAndWhen) {
  FVN27_REQUIRE_TOOL("pdfinfo");
  // Through our writer (Arial) and through cairo (a face that exists only as Type 1), in a time
  // zone west of UTC: the title and author with their accents, the producer, the local time.
  ::setenv("TZ", "America/Bogota", 1);
  ::tzset();
  struct Case {
    const char* face;
    const char* producer;
  };
  for (const Case& c : {Case{"Arial", "FVN27 "}, Case{"Nimbus Sans Narrow", "cairo"}}) {
    SCOPED_TRACE(c.face);
    report::Page page;
    page.texts.push_back(MakeText(1, 1000, 1000, "Hoja 1", MakeFont(c.face, 12, 400)));
    const std::string base = dir_ + "/" + std::string(c.face).substr(0, 6);
    std::string error, out;
    ASSERT_TRUE(WriteWmf(page, base + ".wmf", &error)) << error;
    ASSERT_TRUE(RenderPdf({base + ".wmf"}, 1, base + ".pdf", &error,
                          {"Facturas de venta (FV-1 a FV-9) \xF1", "Compa\xF1\xED" "a \x80 S.A."}))
        << error;
    ASSERT_EQ(RunCommand("pdfinfo -isodates " + base + ".pdf", &out), 0);
    EXPECT_NE(out.find("Title:           Facturas de venta (FV-1 a FV-9) \xC3\xB1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Author:          Compa\xC3\xB1\xC3\xAD" "a \xE2\x82\xAC S.A.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("Producer:        ") + c.producer), std::string::npos) << out;
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_TRUE(std::regex_search(out, std::regex(std::string("CreationDate: +") + today +
                                                  "T[0-9:]+-05")))
        << out;
  }
  // Without a title or an author, the document still names its producer and date.
  const std::string wmf = dir_ + "/plain.wmf", pdf = dir_ + "/plain.pdf";
  std::string error, out;
  ASSERT_TRUE(WriteWmf(testing::SyntheticPage(logo_), wmf, &error)) << error;
  ASSERT_TRUE(RenderPdf({wmf}, 1, pdf, &error)) << error;
  ASSERT_EQ(RunCommand("pdfinfo " + pdf, &out), 0);
  EXPECT_EQ(out.find("Title:"), std::string::npos) << out;
  EXPECT_NE(out.find("Producer:        FVN27 "), std::string::npos) << out;
  EXPECT_NE(out.find("CreationDate:"), std::string::npos) << out;
}

TEST_F(RendererTest, PdfThatCannotBeWrittenIsAnError) {
  const std::string wmf = dir_ + "/page.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(testing::SyntheticPage(logo_), wmf, &error)) << error;
  EXPECT_FALSE(RenderPdf({wmf}, 1, dir_ + "/no-such-folder/out.pdf", &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  EXPECT_FALSE(RenderPdf({}, 1, dir_ + "/empty.pdf", &error));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/empty.pdf"));
}

// The PDF with its creation date taken out: two documents of the same pages written at
// different times compare equal.
std::string WithoutDate(const std::string& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::regex_replace(bytes, std::regex("/CreationDate \\([^)]*\\)"),
                            "/CreationDate ()");
}

TEST_F(RendererTest, AStreamWritesThePdfRenderPdfMakesOfTheSamePages) {
  const std::vector<std::string> wmfs = ThreeSheets();
  ASSERT_FALSE(HasFailure());
  std::vector<std::string> bytes;  // the same pages' metafile bytes, as the capture hands them
  for (const std::string& wmf : wmfs) {
    std::ifstream in(wmf, std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const DocumentInfo info{"Facturas de venta FV-1 a FV-3", "Compa\xF1\xED" "a S.A."};
  std::string error;
  ASSERT_TRUE(RenderPdf(wmfs, 1, dir_ + "/files.pdf", &error, info)) << error;

  const std::string pdf = dir_ + "/stream.pdf";
  {
    PdfStream stream;
    ASSERT_TRUE(stream.Open(pdf));
    for (size_t i = 0; i < bytes.size(); ++i) stream.Add(bytes[i], wmfs[i]);
    EXPECT_EQ(stream.pages(), 3);
    EXPECT_FALSE(std::filesystem::exists(pdf));  // in place only once whole
    int system_error = -1;
    ASSERT_TRUE(stream.Finish(info, &error, &system_error)) << error;
    EXPECT_EQ(system_error, 0);
  }
  EXPECT_EQ(WithoutDate(pdf), WithoutDate(dir_ + "/files.pdf"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 3 + 1 + 1 + 1);  // the pages, the logo and the two PDFs: no temporary left

  // Nothing given, nothing written; an abandoned stream leaves nothing behind.
  {
    PdfStream empty;
    ASSERT_TRUE(empty.Open(dir_ + "/empty.pdf"));
    int system_error = 0;
    EXPECT_FALSE(empty.Finish(info, &error, &system_error));
    EXPECT_EQ(error, "no pages to print");
    PdfStream abandoned;
    ASSERT_TRUE(abandoned.Open(dir_ + "/abandoned.pdf"));
    abandoned.Add(bytes[0], wmfs[0]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/empty.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/abandoned.pdf"));
  files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 6);

  // A file that cannot be made is told as RenderPdf tells it, when the stream is finished.
  PdfStream nowhere;
  EXPECT_FALSE(nowhere.Open(dir_ + "/no-such-folder/out.pdf"));
  nowhere.Add(bytes[0], wmfs[0]);
  int system_error = 0;
  EXPECT_FALSE(nowhere.Finish(info, &error, &system_error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  EXPECT_EQ(system_error, ENOENT);
}

TEST_F(RendererTest, AStreamStartsOnlyWhenOurWriterEmbedsEveryFace) {
  EXPECT_TRUE(PdfStream::CanWrite({MakeFont("Arial", 10, 400), MakeFont("Arial", 8, 700),
                                   MakeFont("Courier New", 10, 400)}));
  const report::Font type1 = MakeFont("Nimbus Sans Narrow", 10, 400);
  const std::string file = fonts::ResolveFace(type1).file;
  if (file.size() < 4 || file.substr(file.size() - 4) != ".pfb") {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "Nimbus Sans Narrow resolves to " << file;
    GTEST_SKIP() << "Nimbus Sans Narrow resolves to " << file;
  }
  EXPECT_FALSE(PdfStream::CanWrite({MakeFont("Arial", 10, 400), type1}));
}

TEST_F(RendererTest, ThreadsCaptureAndRenderAtOnce) {
  // Fresh logo files, so that the threads meet in the logo cache as well as the font caches.
  std::vector<std::string> logos;
  for (int i = 0; i < 2; ++i) {
    logos.push_back(dir_ + "/logo" + std::to_string(i) + ".png");
    testing::MakeLogo(logos.back(), 262 - 40 * i, 142);
  }
  std::vector<std::thread> threads;
  std::vector<std::string> errors(6);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        const std::string base = dir_ + "/t" + std::to_string(t) + "-" + std::to_string(round);
        std::string error;
        if (!WriteWmf(testing::SyntheticPage(logos[t % 2]), base + ".wmf", &error) ||
            !RenderPng(base + ".wmf", base + ".png", 60, &error)) {
          errors[t] = error.empty() ? "failed" : error;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) EXPECT_EQ(error, "");
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (int t = 2; t < 6; ++t) {
    for (int round = 0; round < 3; ++round) {
      const std::string name = "-" + std::to_string(round);
      EXPECT_EQ(slurp(dir_ + "/t" + std::to_string(t) + name + ".wmf"),
                slurp(dir_ + "/t" + std::to_string(t % 2) + "-0.wmf"));
      EXPECT_EQ(slurp(dir_ + "/t" + std::to_string(t) + name + ".png"),
                slurp(dir_ + "/t" + std::to_string(t % 2) + "-0.png"));
    }
  }
}

}  // namespace
}  // namespace fvn::output
