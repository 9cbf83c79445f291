// The page metafile: what the writer records comes back from our reader unchanged, an
// independent reader (libwmf) parses it, damaged files fail cleanly, and a page file is
// complete or absent.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <regex>

#include "platform/fonts/font_metrics.h"
#include "platform/output/image.h"
#include "platform/output/logo_cache.h"
#include "platform/output/page_capture.h"
#include "platform/output/rounding.h"
#include "platform/output/wmf_reader.h"
#include "platform/output/wmf_writer.h"
#include "tests/platform/output/output_fixture.h"

namespace fvn::output {
namespace {

using testing::MakeLogo;
using testing::RunCommand;
using testing::SyntheticPage;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WmfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDir();
    logo_ = dir_ + "/logo.png";
    MakeLogo(logo_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, logo_;
};

TEST_F(WmfTest, RoundTripKeepsEveryElement) {
  const report::Page page = SyntheticPage(logo_);
  const std::string path = dir_ + "/page.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(page, path, &error)) << error;
  WmfPage read;
  ASSERT_TRUE(ReadWmf(path, &read, &error)) << error;
  EXPECT_EQ(read.width, 8500);
  EXPECT_EQ(read.height, 11000);
  ASSERT_EQ(read.texts.size(), page.texts.size());
  for (size_t i = 0; i < page.texts.size(); ++i) {
    const report::PageText& want = page.texts[i];
    const WmfText& got = read.texts[i];
    SCOPED_TRACE("text " + std::to_string(want.number));
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.font, want.font);
    EXPECT_EQ(got.align, want.align);
    EXPECT_EQ(got.valign, VAlign::kTop);
    EXPECT_EQ(got.y, want.y);
    const int expected_x =
        want.align == report::Align::kRight ? want.x + want.w : want.x + want.indent;
    EXPECT_EQ(got.x, expected_x);
    EXPECT_EQ(got.clip, want.clip);
    if (want.clip) {
      EXPECT_EQ(got.clip_left, want.x);
      EXPECT_EQ(got.clip_top, want.y);
      EXPECT_EQ(got.clip_right, want.x + want.w);
      EXPECT_EQ(got.clip_bottom, want.y + want.h);
    }
    // The advances add up to the measured width, to within the rounding of the last one.
    ASSERT_EQ(got.dx.size(), want.text.size());
    int sum = 0;
    for (int d : got.dx) sum += d;
    EXPECT_NEAR(sum, fonts::TextWidth(want.font, want.text), 0.5);
  }
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0].x1, 188);
  EXPECT_EQ(read.lines[0].x2, 8115);
  EXPECT_EQ(read.lines[0].y1, 1906);
  EXPECT_EQ(read.lines[0].y2, 1906);
  EXPECT_EQ(read.lines[1].width, 20);
  EXPECT_EQ(read.lines[1].color, 0x0000FFu);
  ASSERT_EQ(read.bitmaps.size(), 1u);
  const WmfBitmap& logo = read.bitmaps[0];
  // 262 x 142 fitted into 1365 x 740 keeping proportions, from the box's top-left corner.
  EXPECT_EQ(logo.x, 292);
  EXPECT_EQ(logo.y, 573);
  EXPECT_EQ(logo.w, 1365);
  EXPECT_NEAR(logo.h, 740, 1);
  // A full-colour logo keeps its proportions and at least 150 dots an inch in its box ...
  EXPECT_GE(logo.image.width * 1000 / 1365, 150);
  EXPECT_NEAR(static_cast<double>(logo.image.width) / logo.image.height, 262.0 / 142, 0.02);
  // ... and its colours stay close to the original's.
  Image original;
  ASSERT_TRUE(DecodeImageFile(logo_, &original, &error)) << error;
  double total = 0;
  for (int y = 0; y < logo.image.height; ++y) {
    for (int x = 0; x < logo.image.width; ++x) {
      const uint32_t a = logo.image.argb[static_cast<size_t>(y) * logo.image.width + x];
      const uint32_t b = original.argb[static_cast<size_t>(y * 142 / logo.image.height) * 262 +
                                       x * 262 / logo.image.width];
      for (int shift : {0, 8, 16}) {
        total +=
            std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
      }
    }
  }
  EXPECT_LT(total / (3.0 * logo.image.argb.size()), 12.0);
}

TEST_F(WmfTest, PageWithFullColourLogoStaysSmall) {
  const std::string path = dir_ + "/page.wmf";
  std::string error;
  ASSERT_TRUE(WriteWmf(SyntheticPage(logo_), path, &error)) << error;
  const auto size = std::filesystem::file_size(path);
  EXPECT_LE(size, 40u * 1024) << size << " bytes";
  // A logo of few colours is kept exactly, at full resolution, in less room.
  report::Page flat = SyntheticPage(dir_ + "/flat.png");
  {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 262, 142);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0.3, 0.6);
    cairo_rectangle(cr, 10, 10, 120, 60);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_rectangle(cr, 140, 30, 100, 100);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir_ + "/flat.png").c_str());
    cairo_surface_destroy(s);
  }
  ASSERT_TRUE(WriteWmf(flat, dir_ + "/flat.wmf", &error)) << error;
  EXPECT_LT(std::filesystem::file_size(dir_ + "/flat.wmf"), size);
  WmfPage read;
  ASSERT_TRUE(ReadWmf(dir_ + "/flat.wmf", &read, &error)) << error;
  ASSERT_EQ(read.bitmaps.size(), 1u);
  Image original;
  ASSERT_TRUE(DecodeImageFile(dir_ + "/flat.png", &original, &error)) << error;
  EXPECT_EQ(read.bitmaps[0].image.width, 262);
  EXPECT_TRUE(read.bitmaps[0].image.argb == original.argb);
}

// A one-bit BMP of WIDTH x HEIGHT: black blocks of 500 pixels on white, as a scanned letterhead
// saved at the scanner's full resolution would be.
void WriteOneBitBmp(const std::string& path, int width, int height) {
  const uint32_t stride = (static_cast<uint32_t>(width) + 31) / 32 * 4;
  const uint32_t bits = stride * static_cast<uint32_t>(height);
  std::string bmp;
  auto put32 = [&](uint32_t v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
  bmp += "BM";
  put32(14 + 40 + 8 + bits);
  put32(0);
  put32(14 + 40 + 8);
  put32(40);
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  put16(1);
  put16(1);
  put32(0);
  put32(bits);
  put32(11811);
  put32(11811);
  put32(2);
  put32(0);
  put32(0x000000);  // index 0 black
  put32(0xFFFFFF);  // index 1 white
  for (int y = 0; y < height; ++y) {
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      if ((x / 500 + y / 500) % 2) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    bmp += row;
  }
  std::ofstream(path, std::ios::binary) << bmp;
}

// Every logo is held to the same page budget, whatever its depth: one of few colours that is
// too large at 4 bits a pixel is stored at a lower resolution, as a full-colour one is.
TEST_F(WmfTest, EveryLogoKeepsThePageBudgetWhateverItsDepth) {
  const std::string big = dir_ + "/letterhead.bmp";
  WriteOneBitBmp(big, 7000, 3800);
  std::string error;
  ASSERT_TRUE(WriteWmf(SyntheticPage(big), dir_ + "/page.wmf", &error)) << error;
  const auto size = std::filesystem::file_size(dir_ + "/page.wmf");
  EXPECT_LE(size, 40u * 1024) << size << " bytes";
  WmfPage read;
  ASSERT_TRUE(ReadWmf(dir_ + "/page.wmf", &read, &error)) << error;
  ASSERT_EQ(read.bitmaps.size(), 1u);
  const Image& image = read.bitmaps[0].image;
  EXPECT_NEAR(static_cast<double>(image.width) / image.height, 7000.0 / 3800, 0.02);
  // Still the same picture: the top-left block white, the one beside it black.
  auto at = [&](int x, int y) {
    return image.argb[static_cast<size_t>(y * image.height / 3800) * image.width +
                      x * image.width / 7000] &
           0xFFFFFF;
  };
  EXPECT_EQ(at(250, 250), 0xFFFFFFu);
  EXPECT_EQ(at(750, 250), 0x000000u);
}

// A logo one or two pixels across and thousands high (or the other way round) keeps the budget
// too: rows are padded to four bytes, and such a logo was once stretched beyond the largest side
// the reader takes, so that the bitmap a page would carry could not be read back.
TEST_F(WmfTest, AThreadLikeLogoIsReducedNeverEnlargedAndReadsBack) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1, 16130}, Case{2, 16000}, Case{16000, 2}, Case{3, 9000}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string logo = dir_ + "/thread.bmp";
    WriteOneBitBmp(logo, c.width, c.height);
    Image image, back;
    std::string error;
    ASSERT_TRUE(DecodeImageFile(logo, &image, &error)) << error;
    const std::string dib = EncodeDib(image, 28 * 1024);
    EXPECT_LE(dib.size(), 28u * 1024);
    ASSERT_TRUE(DecodeDib(dib, 0, &back, &error)) << error;
    EXPECT_LE(back.width, c.width);
    EXPECT_LE(back.height, c.height);
  }
}

// A reduced logo's record says what it carries: the source extent of its STRETCHDIB is the
// size of the bitmap inside, so that a reader that honours the source rectangle draws all of
// it. Read by a plain walk over the records, not by our reader (libwmf cuts the source
// rectangle to the bitmap, so it draws the same either way).
TEST_F(WmfTest, ReducedLogoRecordGivesItsOwnBitmapSizeAsTheSource) {
  WriteOneBitBmp(dir_ + "/letterhead.bmp", 7000, 3800);
  for (const std::string& logo : {logo_, dir_ + "/letterhead.bmp"}) {
    SCOPED_TRACE(logo);
    const std::string wmf = dir_ + "/page.wmf";
    std::string error;
    ASSERT_TRUE(WriteWmf(SyntheticPage(logo), wmf, &error)) << error;
    const std::string data = Slurp(wmf);
    auto u16 = [&](size_t at) {
      return static_cast<int>(static_cast<unsigned char>(data[at]) |
                              static_cast<unsigned char>(data[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Placeable header, metafile header, then records of (size in words, function, parameters).
    size_t at = 22 + 18;
    int found = 0;
    while (at + 6 <= data.size() && u16(at + 4) != 0) {
      if (u16(at + 4) == 0x0F43) {
        ++found;
        const int src_h = u16(at + 12), src_w = u16(at + 14);
        const int dib_w = u32(at + 28 + 4), dib_h = u32(at + 28 + 8);
        EXPECT_LT(dib_w, 1000);  // reduced
        EXPECT_EQ(src_w, dib_w);
        EXPECT_EQ(src_h, dib_h);
      }
      at += 2 * static_cast<size_t>(u32(at));
    }
    EXPECT_EQ(found, 1);
  }
}

TEST_F(WmfTest, LogoFormatsAndBadLogos) {
  FVN27_REQUIRE_TOOL("convert");
  ASSERT_EQ(RunCommand("convert " + logo_ + " " + dir_ + "/logo.jpg"), 0);
  ASSERT_EQ(RunCommand("convert " + logo_ + " BMP3:" + dir_ + "/logo24.bmp"), 0);
  ASSERT_EQ(
      RunCommand("convert " + logo_ + " -colors 16 -type Palette BMP3:" + dir_ + "/logo4.bmp"), 0);
  ASSERT_EQ(
      RunCommand("convert " + logo_ + " -colors 200 -compress RLE BMP3:" + dir_ + "/rle8.bmp"), 0);
  {
    std::ofstream(dir_ + "/garbage.png") << "\x89PNG\r\n\x1a\nnot really a PNG";
    std::ofstream(dir_ + "/text.jpg") << "hello";
  }
  struct Case {
    std::string file;
    bool shown;
  } cases[] = {{"logo.png", true},  {"logo.jpg", true},     {"logo24.bmp", true},
               {"logo4.bmp", true}, {"rle8.bmp", true},     {"garbage.png", false},
               {"text.jpg", false}, {"missing.png", false}, {"", false}};
  Image original;
  ASSERT_TRUE(DecodeImageFile(logo_, &original, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    report::Page page = SyntheticPage(c.file.empty() ? "" : dir_ + "/" + c.file);
    std::string error;
    ASSERT_TRUE(WriteWmf(page, dir_ + "/out.wmf", &error)) << error;
    WmfPage read;
    ASSERT_TRUE(ReadWmf(dir_ + "/out.wmf", &read, &error)) << error;
    EXPECT_EQ(read.texts.size(), page.texts.size());
    ASSERT_EQ(read.bitmaps.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    const Image& image = read.bitmaps[0].image;
    ASSERT_GT(image.width, 200);
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, 262.0 / 142, 0.02);
    // Same picture, the same way up: the red disc on the left, the yellow block in the middle.
    auto at = [&](int x, int y) {
      return image
          .argb[static_cast<size_t>(y * image.height / 142) * image.width + x * image.width / 262];
    };
    const uint32_t disc = at(50, 71), block = at(130, 70);
    EXPECT_GT((disc >> 16) & 255, 160u);
    EXPECT_LT((disc >> 8) & 255, 90u);
    EXPECT_GT((block >> 8) & 255, 150u);
    EXPECT_LT(block & 255, 90u);
  }
}

TEST_F(WmfTest, IndependentReaderParsesEveryFile) {
  FVN27_REQUIRE_TOOL("wmf2svg");
  report::Page pages[3] = {SyntheticPage(logo_), SyntheticPage(dir_ + "/none.png"), report::Page{}};
  pages[2].texts.push_back(
      testing::MakeText(1, 500, 500, "Sola", testing::MakeFont("Arial", 8, 400)));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string wmf = dir_ + "/p" + std::to_string(i) + ".wmf";
    const std::string svg = dir_ + "/p" + std::to_string(i) + ".svg";
    std::string error;
    ASSERT_TRUE(WriteWmf(pages[i], wmf, &error)) << error;
    std::string messages;
    ASSERT_EQ(RunCommand("wmf2svg --inline -o " + svg + " " + wmf + " 2>&1", &messages), 0);
    EXPECT_EQ(messages, "");
    const std::string text = Slurp(svg);
    // libwmf draws a text with its advances one glyph at a time.
    size_t count = 0, glyphs = 0;
    for (size_t at = text.find("<text"); at != std::string::npos; at = text.find("<text", at + 1)) {
      ++count;
    }
    for (const auto& t : pages[i].texts) glyphs += t.text.size();
    EXPECT_EQ(count, glyphs);
    EXPECT_EQ(text.find("<image") != std::string::npos, i == 0);
  }
  // Relative places survive: the first glyph of each filler text (all in one font) stands where
  // ours does, up to one scale and offset for the whole page.
  const report::Page& page = pages[0];
  const std::string svg = Slurp(dir_ + "/p0.svg");
  std::vector<std::pair<double, double>> places;
  std::regex glyph(
      "<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\\)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), glyph); it != std::sregex_iterator();
       ++it) {
    places.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  std::vector<size_t> first;  // index of each text's first glyph
  size_t index = 0;
  for (const auto& t : page.texts) {
    first.push_back(index);
    index += t.text.size();
  }
  ASSERT_EQ(places.size(), index);
  const size_t a = 6, b = page.texts.size() - 1;  // two filler texts far apart
  const double sx = (places[first[b]].first - places[first[a]].first) /
                    (page.texts[b].x - page.texts[a].x + 1e-9);
  const double sy =
      (places[first[b]].second - places[first[a]].second) / (page.texts[b].y - page.texts[a].y);
  ASSERT_GT(sy, 0);
  for (size_t i = 6; i < page.texts.size(); ++i) {
    SCOPED_TRACE(i);
    const double want_x = places[first[a]].first + sx * (page.texts[i].x - page.texts[a].x);
    const double want_y = places[first[a]].second + sy * (page.texts[i].y - page.texts[a].y);
    EXPECT_NEAR(places[first[i]].first, want_x, 0.5);
    EXPECT_NEAR(places[first[i]].second, want_y, 0.5);
  }
}

TEST_F(WmfTest, DamagedFilesFailCleanly) {
  const std::string good = BuildWmf(SyntheticPage(logo_));
  WmfPage page;
  std::string error;
  ASSERT_TRUE(ParseWmf(good, &page, &error)) << error;

  auto with = [&](size_t at, std::string bytes) {
    std::string bad = good;
    bad.replace(at, bytes.size(), bytes);
    return bad;
  };
  const size_t first_record = 22 + 18;
  std::mt19937 random(27);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"zero bytes", std::string(4096, '\0')},
      {"random bytes", noise},
      {"placeable header only", good.substr(0, 22)},
      {"no end record", good.substr(0, good.size() - 6)},
      {"half the file", good.substr(0, good.size() / 2)},
      {"bad checksum", with(20, "\x01\x02")},
      {"other units", with(14, std::string("\x60\x09\0\0\0\0", 6))},
      {"huge record size", with(first_record, "\xFF\xFF\xFF\x7F")},
      {"record size zero", with(first_record, std::string("\0\0\0\0", 4))},
      {"header size wrong", with(24, "\x05\x00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(ParseWmf(c.data, &page, &error));
    EXPECT_FALSE(error.empty());
  }
  // Every truncation, and every single corrupted byte, is either read or refused: never a crash.
  for (size_t n = 0; n < good.size(); n += 3) {
    EXPECT_FALSE(ParseWmf(std::string_view(good).substr(0, n), &page, &error)) << n;
  }
  for (size_t at = 0; at < good.size(); at += 5) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xA5);
    ParseWmf(bad, &page, &error);
    bad[at] = static_cast<char>(0xFF);
    ParseWmf(bad, &page, &error);
  }
  // A bitmap that claims to be enormous is refused before anything is allocated for it.
  const size_t dib = good.find(std::string("\x43\x0F", 2)) + 2 + 22;  // STRETCHDIB's bitmap
  ASSERT_LT(dib, good.size());
  ASSERT_EQ(good.substr(dib, 4), std::string("\x28\0\0\0", 4));
  EXPECT_FALSE(ParseWmf(with(dib + 4, std::string("\x00\x40\0\0\x00\x40\0\0", 8)), &page,
                        &error));  // 16384 x 16384
  EXPECT_FALSE(ParseWmf(with(dib + 4, std::string("\0\0\x01\0", 4)), &page, &error));  // 65536 wide
  EXPECT_FALSE(
      ParseWmf(with(dib + 8, std::string("\0\0\0\x80", 4)), &page, &error));  // INT_MIN high
  EXPECT_FALSE(ReadWmf(dir_ + "/missing.wmf", &page, &error));
}

// Pages showing the same logo share one decoded bitmap, with the pixels each would have on its
// own; another logo read in between keeps its own; and the bitmaps of a damaged page are checked
// afresh even right after a good page with the same logo.
TEST_F(WmfTest, PagesSharingALogoShareItsPixelsAndDamagedOnesAreStillRefused) {
  const std::string other_logo = dir_ + "/other.png";
  MakeLogo(other_logo, 200, 120);
  report::Page second = SyntheticPage(logo_);
  second.texts.front().text = "Otra p\xE1gina";
  const std::string first_wmf = BuildWmf(SyntheticPage(logo_));
  const std::string second_wmf = BuildWmf(second);
  const std::string other_wmf = BuildWmf(SyntheticPage(other_logo));
  ASSERT_NE(first_wmf, second_wmf);

  std::string error;
  WmfPage first, other, again;
  ASSERT_TRUE(ParseWmf(first_wmf, &first, &error)) << error;
  ASSERT_TRUE(ParseWmf(other_wmf, &other, &error)) << error;
  ASSERT_TRUE(ParseWmf(second_wmf, &again, &error)) << error;
  ASSERT_EQ(first.bitmaps.size(), 1u);
  ASSERT_EQ(other.bitmaps.size(), 1u);
  ASSERT_EQ(again.bitmaps.size(), 1u);
  const WmfBitmap& a = first.bitmaps[0];
  const WmfBitmap& b = again.bitmaps[0];
  ASSERT_TRUE(a.shared && b.shared);
  EXPECT_EQ(a.shared, b.shared);  // decoded once
  EXPECT_EQ(b.image.width, a.image.width);
  EXPECT_EQ(b.image.height, a.image.height);
  EXPECT_TRUE(b.image.argb == a.image.argb);
  EXPECT_TRUE(b.shared->argb == b.image.argb);
  EXPECT_NE(other.bitmaps[0].shared, a.shared);
  EXPECT_EQ(other.bitmaps[0].image.width, 200);
  EXPECT_FALSE(other.bitmaps[0].image.argb == a.image.argb);

  // The first page's logo decoded on its own gives the same pixels as the shared one.
  const size_t dib = first_wmf.find(std::string("\x43\x0F", 2)) + 2 + 22;
  ASSERT_LT(dib, first_wmf.size());
  Image alone;
  ASSERT_TRUE(DecodeDib(std::string_view(first_wmf).substr(dib), 0, &alone, &error)) << error;
  EXPECT_TRUE(alone.argb == a.image.argb);

  // Damaged logos after the good page: a bit depth no DIB has, a size past every ceiling, bits
  // cut short (the record and the file shortened with them).
  auto with = [&](size_t at, std::string bytes) {
    std::string bad = first_wmf;
    bad.replace(at, bytes.size(), bytes);
    return bad;
  };
  std::string cut = first_wmf;
  {
    const size_t record = dib - 22 - 6;
    const uint32_t words = static_cast<unsigned char>(cut[record]) |
                           static_cast<unsigned char>(cut[record + 1]) << 8 |
                           static_cast<unsigned char>(cut[record + 2]) << 16;
    const uint32_t shorter = words - 512;
    cut.erase(record + words * 2 - 1024, 1024);
    cut[record] = static_cast<char>(shorter & 0xFF);
    cut[record + 1] = static_cast<char>(shorter >> 8 & 0xFF);
    cut[record + 2] = static_cast<char>(shorter >> 16 & 0xFF);
  }
  const std::string damaged[] = {with(dib + 14, "\x03\x00"),
                                 with(dib + 4, std::string("\x00\x40\0\0\x00\x40\0\0", 8)), cut};
  for (const std::string& bad : damaged) {
    WmfPage page;
    ASSERT_TRUE(ParseWmf(first_wmf, &page, &error)) << error;
    error.clear();
    EXPECT_FALSE(ParseWmf(bad, &page, &error));
    EXPECT_NE(error.find("bitmap"), std::string::npos) << error;
  }
  // And the good page still reads, sharing the same pixels.
  WmfPage last;
  ASSERT_TRUE(ParseWmf(first_wmf, &last, &error)) << error;
  ASSERT_EQ(last.bitmaps.size(), 1u);
  EXPECT_TRUE(last.bitmaps[0].image.argb == a.image.argb);
}

TEST_F(WmfTest, FailedWriteLeavesNoFile) {
  std::string error;
  EXPECT_FALSE(WriteWmf(SyntheticPage(logo_), dir_ + "/no/such/folder/page.wmf", &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;

  // A full disk: a tiny tmpfs, nearly filled first.
  const std::string small = dir_ + "/small";
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-disk case needs root";
  }
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    filler << std::string(64 * 1024 - 12 * 1024, 'x');
  }
  const std::string path = small + "/page.wmf";
  error.clear();
  EXPECT_FALSE(WriteWmf(SyntheticPage(logo_), path, &error));
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(small)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);  // the filler alone: the temporary file is gone too
  ::umount(small.c_str());
}

TEST_F(WmfTest, PageCaptureNumbersPagesAndStopsAtTheFirstError) {
  std::vector<std::string> seen;
  PageCapture capture(dir_, [&](const std::string& path) { seen.push_back(path); });
  report::Page page = SyntheticPage(logo_);
  for (int i = 0; i < 3; ++i) capture.PageFinished(page);
  EXPECT_TRUE(capture.ok());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], dir_ + "/page-000003.wmf");
  for (const auto& path : seen) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;

  const std::string gone = dir_ + "/gone";
  std::filesystem::create_directory(gone);
  std::vector<std::string> later;
  PageCapture failing(gone, [&](const std::string& path) { later.push_back(path); });
  failing.PageFinished(page);
  std::filesystem::remove_all(gone);
  failing.PageFinished(page);  // fails: the folder is gone
  const std::string first_error = failing.error();
  std::filesystem::create_directory(gone);
  failing.PageFinished(page);  // not written: the first error sticks
  EXPECT_FALSE(failing.ok());
  EXPECT_NE(first_error.find("page-000002.wmf"), std::string::npos) << first_error;
  EXPECT_EQ(failing.error(), first_error);
  EXPECT_EQ(later.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(gone + "/page-000002.wmf"));
  EXPECT_FALSE(std::filesystem::exists(gone + "/page-000003.wmf"));
}

// The page writer's own rounding gives what std::lround gives: at and beside every half over the
// page's range and beyond, for the advances' running sums and whatever else comes its way.
TEST(Rounding, EveryValueRoundsAsLroundRoundsIt) {
  std::vector<double> values = {0.0, -0.0, 0.49999999999999994, -0.49999999999999994,
                                4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                                9.3e18, -9.3e18, 1e300, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::denorm_min()};
  for (int twice = -140000; twice <= 140000; ++twice) {
    const double half = twice / 2.0;
    values.push_back(half);
    values.push_back(std::nextafter(half, -1e9));
    values.push_back(std::nextafter(half, 1e9));
  }
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> pen(-40000, 40000);
  for (int i = 0; i < 200000; ++i) values.push_back(pen(random));
  for (double v : values) ASSERT_EQ(RoundHalfAway(v), std::lround(v)) << std::hexfloat << v;
}

// A centred text stands at the middle of its box rounded half away from zero, as before the
// writer worked it out in whole numbers.
TEST_F(WmfTest, CentredTextsStandAtTheRoundedMiddleOfTheirBox) {
  const std::pair<int, int> boxes[] = {{0, 1},  {10, 3},    {-10, 3},  {-11, 4},    {-5, 9},
                                       {-5, 11}, {100, -3}, {7, 0},    {8490, 7927}, {0, -1}};
  report::Page page;
  for (const auto& [x, w] : boxes) {
    report::PageText text;
    text.x = x;
    text.w = w;
    text.h = 100;
    text.align = report::Align::kCenter;
    text.text = "A";
    page.texts.push_back(text);
  }
  WmfPage read;
  std::string error;
  ASSERT_TRUE(ParseWmf(BuildWmf(page), &read, &error)) << error;
  ASSERT_EQ(read.texts.size(), std::size(boxes));
  for (size_t i = 0; i < std::size(boxes); ++i) {
    const auto& [x, w] = boxes[i];
    EXPECT_EQ(read.texts[i].x, std::lround(x + w / 2.0)) << x << " + " << w << " / 2";
  }
}

// Within a run the logo file is looked at once; a run's capture looks again, so a logo changed
// between two runs shows in the second.
TEST_F(WmfTest, ALogoChangedBetweenRunsShowsInTheNextRun) {
  auto logo_width = [&](const std::string& folder) {
    std::filesystem::create_directory(folder);
    PageCapture capture(folder, nullptr);
    capture.PageFinished(SyntheticPage(logo_));
    WmfPage read;
    std::string error;
    EXPECT_TRUE(ReadWmf(folder + "/page-000001.wmf", &read, &error)) << error;
    return read.bitmaps.size() == 1 ? read.bitmaps[0].image.width : -1;
  };
  EXPECT_EQ(logo_width(dir_ + "/first"), 224);  // 262 pixels, reduced to the page's budget
  MakeLogo(logo_, 100, 60);                      // small enough to be carried whole
  EXPECT_EQ(logo_width(dir_ + "/second"), 100);
}

}  // namespace
}  // namespace fvn::output

namespace fvn::output {
namespace {

// A process that prints call after call keeps what it found of its logo, but a logo changed on
// disk between two calls is looked at again: a damaged one is told, a mended one printed.
TEST_F(WmfTest, ALogoChangedBetweenCallsIsLookedAtAgain) {
  std::string why;
  EXPECT_TRUE(LogoFileReadable(logo_, &why)) << why;
  const std::string good = Slurp(logo_);
  std::ofstream(logo_, std::ios::binary) << "not a picture";
  EXPECT_FALSE(LogoFileReadable(logo_, &why));
  EXPECT_FALSE(why.empty());
  std::ofstream(logo_, std::ios::binary) << good;
  EXPECT_TRUE(LogoFileReadable(logo_, &why)) << why;
}

}  // namespace
}  // namespace fvn::output
