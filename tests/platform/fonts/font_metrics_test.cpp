// Font resolution under the engine's own configuration and text measurement from real faces.
#include "platform/fonts/font_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/font_faces.h"

namespace fvn::fonts {
namespace {

report::Font MakeFont(const std::string& face, int size, int weight, bool italic = false) {
  report::Font font;
  font.face = face;
  font.size_pt = size;
  font.weight = weight;
  font.italic = italic;
  return font;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FontResolution, FormFacesMapOntoTheirFreeFaces) {
  const std::string vendor = FontsDirectory() + "/vendor/eb-garamond/";
  struct Case {
    report::Font font;
    std::string family;
    std::string file_tail;  // "" = any file of the family
    bool from_vendor;
  } cases[] = {
      {MakeFont("Arial", 8, 400), "Liberation Sans", "LiberationSans-Regular.ttf", false},
      {MakeFont("Arial", 8, 700), "Liberation Sans", "LiberationSans-Bold.ttf", false},
      {MakeFont("arial", 9, 700), "Liberation Sans", "LiberationSans-Bold.ttf", false},
      {MakeFont("Garamond", 10, 700), "EB Garamond", "EBGaramond_700Bold.ttf", true},
      {MakeFont("Garamond", 11, 400), "EB Garamond", "EBGaramond_400Regular.ttf", true},
      {MakeFont("Garamond", 10, 700, true), "EB Garamond", "EBGaramond_700Bold_Italic.ttf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.face + " " + std::to_string(c.font.weight));
    EXPECT_EQ(ResolvedFamily(c.font), c.family);
    const std::string file = ResolvedFile(c.font);
    EXPECT_TRUE(EndsWith(file, c.file_tail)) << file;
    if (c.from_vendor) {
      EXPECT_EQ(file.rfind(vendor, 0), 0u) << file;
    }
    EXPECT_FALSE(ResolveFace(c.font).embolden);
  }
}

TEST(FontResolution, BoldGaramondHoldsTheAccentedLetters) {
  const FaceInfo& face = ResolveFace(MakeFont("Garamond", 10, 700));
  for (unsigned char c : std::string("\xE1\xE9\xED\xF3\xFA\xF1\xD1\xC1\xC9\xFC")) {
    EXPECT_NE(face.glyph[c], 0u) << "code " << int(c);
  }
}

TEST(TextWidth, AccentsMeasureAndWidthsAdd) {
  for (const report::Font& font :
       {MakeFont("Arial", 8, 700), MakeFont("Garamond", 10, 700), MakeFont("Arial", 9, 400)}) {
    SCOPED_TRACE(font.face + " " + std::to_string(font.weight));
    const double accented = TextWidth(font, "Facturaci\xF3n");
    const double plain = TextWidth(font, "Facturacion");
    EXPECT_GT(accented, plain - 1e-9);
    EXPECT_GT(plain, 0);
    EXPECT_NEAR(TextWidth(font, "Factura") + TextWidth(font, "ci\xF3n"), accented, 1e-9);
    EXPECT_EQ(TextWidth(font, ""), 0);
    // A text twice as large is twice as wide: the tables are unhinted.
    report::Font doubled = font;
    doubled.size_pt *= 2;
    EXPECT_NEAR(TextWidth(doubled, "Facturaci\xF3n"), 2 * accented, 1e-9);
  }
}

TEST(TextWidth, KnownAdvancesOfLiberationSans) {
  // Liberation Sans keeps Arial's advances: '0' is 1139/2048 em, 'W' 1933/2048, space 569/2048.
  const report::Font font = MakeFont("Arial", 72, 400);  // em = 1000 page units
  EXPECT_NEAR(TextWidth(font, "0"), 1000.0 * 1139 / 2048, 1e-6);
  EXPECT_NEAR(TextWidth(font, "W"), 1000.0 * 1933 / 2048, 1e-6);
  EXPECT_NEAR(TextWidth(font, " "), 1000.0 * 569 / 2048, 1e-6);
}

TEST(FontFigures, PictureWidthIsTheClassicWeightedAverage) {
  // Arial states 904/2048 em as its average width; Liberation Sans has Arial's advances but
  // states the mean of all its glyphs, some 30% more. Pictures are sized with the classic
  // figure, or the form's amounts would run past their rules.
  EXPECT_NEAR(PictureCharWidth(MakeFont("Arial", 72, 400)), 1000.0 * 904 / 2048, 1000.0 / 2048);
  EXPECT_GT(PictureCharWidth(MakeFont("Arial", 72, 700)),
            PictureCharWidth(MakeFont("Arial", 72, 400)));
  EXPECT_LT(PictureCharWidth(MakeFont("Garamond", 72, 700)),
            TextWidth(MakeFont("Garamond", 72, 700), "0"));
}

TEST(FontFigures, VerticalAndPictureWidthsAreSane) {
  for (const report::Font& font : {MakeFont("Arial", 8, 400), MakeFont("Garamond", 10, 700)}) {
    SCOPED_TRACE(font.face);
    const VerticalMetrics v = Vertical(font);
    const double em = EmUnits(font.size_pt);
    EXPECT_GT(v.ascent, 0.6 * em);
    EXPECT_LT(v.ascent, 1.3 * em);
    EXPECT_GT(v.descent, 0.1 * em);
    EXPECT_DOUBLE_EQ(v.height, v.ascent + v.descent);
    const double avg = PictureCharWidth(font);
    EXPECT_GT(avg, TextWidth(font, "i"));
    EXPECT_LT(avg, TextWidth(font, "W"));
  }
}

TEST(TextWidth, ThreadsMeasureTheSame) {
  const report::Font fonts[] = {MakeFont("Arial", 8, 400), MakeFont("Garamond", 11, 700),
                                MakeFont("Garamond", 9, 400, true), MakeFont("Arial", 10, 700)};
  std::vector<double> expected;
  for (const auto& font : fonts)
    expected.push_back(TextWidth(font,
                                 "Tel\xE9"
                                 "fono : 123"));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const int f = (i + t) % 4;
        if (TextWidth(fonts[f],
                      "Tel\xE9"
                      "fono : 123") != expected[f])
          ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace fvn::fonts
