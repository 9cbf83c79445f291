// The gaps between neighbouring letters of a line of text, measured from pixels ink to ink, as a
// reader sees them, and the picture to hold them against: the same page rendered at four times
// the size and scaled down with a box filter, where no letter can have moved by a pixel.
#ifndef FVN27_TESTS_SUPPORT_GLYPH_GAPS_H
#define FVN27_TESTS_SUPPORT_GLYPH_GAPS_H

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/output/wmf_reader.h"
#include "platform/page/page.h"

namespace fvn::testing {

// How dark a pixel of an RGB24 or ARGB32 image is, 0 (white) to 1 (black); a transparent pixel
// counts as white.
inline double Darkness(cairo_surface_t* s, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  double r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) {
    const double a = (p >> 24) & 255;  // premultiplied: add the white under it
    r += 255 - a;
    g += 255 - a;
    b += 255 - a;
  }
  return 1.0 - (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
}

// How dark each pixel of an image is, row by row.
struct InkImage {
  int width = 0, height = 0;
  std::vector<double> dark;
  double At(int x, int y) const { return dark[static_cast<size_t>(y) * width + x]; }
};

inline InkImage InkOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  InkImage ink;
  ink.width = cairo_image_surface_get_width(s);
  ink.height = cairo_image_surface_get_height(s);
  ink.dark.resize(static_cast<size_t>(ink.width) * ink.height);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) ink.dark[static_cast<size_t>(y) * ink.width + x] = Darkness(s, x, y);
  return ink;
}

// BIG brought down by FACTOR (below 1) to WIDTH x HEIGHT, each pixel the exact average of the
// area of BIG it covers (a box filter, which is what coverage antialiasing computes).
inline InkImage BoxScaledDown(const InkImage& big, double factor, int width, int height) {
  const double span = 1.0 / factor;  // pixels of BIG a small pixel covers, each way
  auto weights = [&](int i, int limit) {
    std::vector<std::pair<int, double>> w;
    const double from = i * span, to = (i + 1) * span;
    for (int j = static_cast<int>(std::floor(from)); j < std::ceil(to) && j < limit; ++j) {
      const double part = std::min<double>(to, j + 1) - std::max<double>(from, j);
      if (part > 0) w.push_back({j, part / span});
    }
    return w;
  };
  InkImage across;  // scaled across only
  across.width = width;
  across.height = big.height;
  across.dark.assign(static_cast<size_t>(width) * big.height, 0.0);
  for (int x = 0; x < width; ++x) {
    const auto w = weights(x, big.width);
    for (int y = 0; y < big.height; ++y) {
      double sum = 0;
      for (const auto& [j, part] : w) sum += big.At(j, y) * part;
      across.dark[static_cast<size_t>(y) * width + x] = sum;
    }
  }
  InkImage small;
  small.width = width;
  small.height = height;
  small.dark.assign(static_cast<size_t>(width) * height, 0.0);
  for (int y = 0; y < height; ++y) {
    const auto w = weights(y, big.height);
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (const auto& [j, part] : w) sum += across.At(x, j) * part;
      small.dark[static_cast<size_t>(y) * width + x] = sum;
    }
  }
  return small;
}

// The ink of each column from LEFT to RIGHT (exclusive), summed over rows TOP to BOTTOM.
inline std::vector<double> InkProfile(const InkImage& image, int left, int top, int right,
                                      int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width);
  bottom = std::min(bottom, image.height);
  std::vector<double> ink(static_cast<size_t>(std::max(0, right - left)), 0.0);
  for (int x = left; x < right; ++x)
    for (int y = top; y < bottom; ++y) ink[static_cast<size_t>(x - left)] += image.At(x, y);
  return ink;
}

// For each boundary between two letters (BOUNDARIES, in pixels from the profile's first column),
// the width in pixels of the light between their inks: the stretch about the lightest column
// within REACH of the boundary where the ink stays below THRESHOLD, its ends interpolated
// between column centres. 0 where the inks touch.
inline std::vector<double> LetterGaps(const std::vector<double>& ink,
                                      const std::vector<double>& boundaries, double reach,
                                      double threshold) {
  std::vector<double> gaps;
  const int n = static_cast<int>(ink.size());
  for (double b : boundaries) {
    const int from = std::max(0, static_cast<int>(std::floor(b - reach)));
    const int to = std::min(n - 1, static_cast<int>(std::ceil(b + reach)));
    int lightest = from;
    for (int x = from; x <= to; ++x)
      if (ink[static_cast<size_t>(x)] < ink[static_cast<size_t>(lightest)]) lightest = x;
    if (from > to || ink[static_cast<size_t>(lightest)] >= threshold) {
      gaps.push_back(0);
      continue;
    }
    int l = lightest, r = lightest;
    while (l > 0 && ink[static_cast<size_t>(l - 1)] < threshold) --l;
    while (r < n - 1 && ink[static_cast<size_t>(r + 1)] < threshold) ++r;
    // Column x stands for the point x + 0.5; the crossing lies between the last dark column
    // and the first light one.
    auto cross = [&](int dark, int light) {
      const double d = ink[static_cast<size_t>(dark)], li = ink[static_cast<size_t>(light)];
      return dark + 0.5 + (light - dark) * (d - threshold) / (d - li);
    };
    const double start = l > 0 ? cross(l - 1, l) : 0.0;
    const double end = r < n - 1 ? cross(r + 1, r) : static_cast<double>(n);
    gaps.push_back(end - start);
  }
  return gaps;
}

// Lines of the demo invoice's customer block, each on a line of its own, in the form's fonts:
// the labels in Arial 8 bold, the values in Garamond 10 bold; the first line's top at TOP.
inline report::Page DemoLinesPage(int top = 600) {
  struct Line {
    const char* text;
    const char* face;
    int size;
  };
  const Line lines[] = {{"800111222-3", "Garamond", 10},  {"Calle 12 No. 4 - 56", "Garamond", 10},
                        {"555 0101", "Garamond", 10},     {"01.12.2026", "Garamond", 10},
                        {"EMPRESA :", "Arial", 8},        {"DIRECCION :", "Arial", 8},
                        {"800111222-3", "Arial", 8}};
  report::Page page;
  page.number = 1;
  int y = top;
  for (const Line& line : lines) {
    report::PageText t;
    t.number = static_cast<int>(page.texts.size()) + 1;
    t.x = 1063 + 37 * static_cast<int>(page.texts.size());  // a different pixel phase each
    t.y = y;
    t.w = 4000;
    t.h = 200;
    t.font.face = line.face;
    t.font.size_pt = line.size;
    t.font.weight = 700;
    t.text = line.text;
    page.texts.push_back(t);
    y += 400;
  }
  return page;
}

// The gaps between the neighbouring letters (no blank on either side) of TEXT as drawn in
// IMAGE with the page's corner at (OX, OY) and SCALE pixels a page unit. THRESHOLD is the ink of
// a column below which it counts as light; 0 asks for a tenth of the darkest column's.
inline std::vector<double> GapsOfText(const InkImage& image, int ox, int oy,
                                      const output::WmfText& text, double scale,
                                      double* threshold) {
  double end = 0;
  std::vector<double> starts;
  for (size_t i = 0; i < text.text.size(); ++i) {
    starts.push_back(end);
    end += text.dx.size() == text.text.size() ? text.dx[i] : 0;
  }
  const int left = ox + static_cast<int>(std::floor(text.x * scale)) - 3;
  const int right = ox + static_cast<int>(std::ceil((text.x + end) * scale)) + 3;
  const int top = oy + static_cast<int>(std::floor(text.y * scale));
  const int bottom = oy + static_cast<int>(std::ceil((text.y + 1.25 * text.em) * scale));
  const std::vector<double> ink = InkProfile(image, left, top, right, bottom);
  if (*threshold <= 0) *threshold = 0.1 * *std::max_element(ink.begin(), ink.end());
  std::vector<double> boundaries;
  double narrowest = 1e9;
  for (size_t i = 0; i + 1 < text.text.size(); ++i) {
    if (text.text[i] == ' ' || text.text[i + 1] == ' ') continue;
    boundaries.push_back(ox + (text.x + starts[i + 1]) * scale - left);
    narrowest = std::min({narrowest, static_cast<double>(text.dx[i]), static_cast<double>(text.dx[i + 1])});
  }
  return LetterGaps(ink, boundaries, 0.35 * narrowest * scale, *threshold);
}

}  // namespace fvn::testing

#endif  // FVN27_TESTS_SUPPORT_GLYPH_GAPS_H
