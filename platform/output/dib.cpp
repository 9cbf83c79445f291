// DIB encoding and decoding for the logo inside the page metafile. A full-colour logo stored at
// 24 bits a pixel would be nearly all of a page file, so it is reduced to a palette (median cut
// over a 15-bit histogram, exact when the image has few colours). The bits stay uncompressed:
// libwmf refuses run-length coded DIBs. Decoding checks every offset against the data.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/output/image.h"

namespace fvn::output {
namespace {

uint32_t U32(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}
uint16_t U16(std::string_view d, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) |
                               static_cast<unsigned char>(d[at + 1]) << 8);
}
void Put32(std::string* out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out->append(bytes, 4);
}
void Put16(std::string* out, uint16_t v) {
  const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out->append(bytes, 2);
}

bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// ---- palette reduction -------------------------------------------------------------------

struct Bucket {  // one colour of the 15-bit histogram
  uint16_t key;
  uint32_t count;
  uint64_t r, g, b;  // sums of the full 8-bit values that fell into it
};

int Channel(uint16_t key, int axis) { return (key >> (10 - 5 * axis)) & 31; }

// Median cut: splits the box with the most pixels spread over the widest channel at its
// weighted median, until COLOURS boxes; each box's colour is the mean of its pixels.
std::vector<uint32_t> MedianCut(std::vector<Bucket>& buckets, size_t colours) {
  struct Box {
    size_t begin, end;
  };
  std::vector<Box> boxes{{0, buckets.size()}};
  auto spread = [&](const Box& box, int* axis) {
    int best = -1;
    for (int a = 0; a < 3; ++a) {
      int lo = 31, hi = 0;
      for (size_t i = box.begin; i < box.end; ++i) {
        lo = std::min(lo, Channel(buckets[i].key, a));
        hi = std::max(hi, Channel(buckets[i].key, a));
      }
      if (hi - lo > best) {
        best = hi - lo;
        *axis = a;
      }
    }
    return best;
  };
  while (boxes.size() < colours) {
    size_t pick = boxes.size();
    double pick_score = 0;
    int pick_axis = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      int axis = 0;
      const int range = spread(boxes[i], &axis);
      uint64_t pixels = 0;
      for (size_t j = boxes[i].begin; j < boxes[i].end; ++j) pixels += buckets[j].count;
      const double score = static_cast<double>(range) * static_cast<double>(pixels);
      if (range > 0 && score > pick_score) {
        pick = i;
        pick_score = score;
        pick_axis = axis;
      }
    }
    if (pick == boxes.size()) break;
    Box box = boxes[pick];
    std::sort(buckets.begin() + box.begin, buckets.begin() + box.end,
              [&](const Bucket& x, const Bucket& y) {
                return Channel(x.key, pick_axis) < Channel(y.key, pick_axis);
              });
    uint64_t total = 0, half = 0;
    for (size_t j = box.begin; j < box.end; ++j) total += buckets[j].count;
    size_t cut = box.begin + 1;
    for (size_t j = box.begin; j < box.end - 1; ++j) {
      half += buckets[j].count;
      cut = j + 1;
      if (half * 2 >= total) break;
    }
    boxes[pick] = {box.begin, cut};
    boxes.push_back({cut, box.end});
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) {
    uint64_t n = 0, r = 0, g = 0, b = 0;
    for (size_t j = box.begin; j < box.end; ++j) {
      n += buckets[j].count;
      r += buckets[j].r;
      g += buckets[j].g;
      b += buckets[j].b;
    }
    if (n == 0) continue;
    palette.push_back(static_cast<uint32_t>((r / n) << 16 | (g / n) << 8 | (b / n)));
  }
  return palette;
}

int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
  const int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
  const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Reduces RGB (0x00RRGGBB pixels) to at most COLOURS palette entries and an index a pixel.
void Quantise(const std::vector<uint32_t>& rgb, size_t colours, std::vector<uint32_t>* palette,
              std::vector<uint8_t>* indices) {
  std::vector<uint32_t> distinct(rgb);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  indices->resize(rgb.size());
  if (distinct.size() <= colours) {
    *palette = distinct;
    for (size_t i = 0; i < rgb.size(); ++i) {
      (*indices)[i] = static_cast<uint8_t>(
          std::lower_bound(distinct.begin(), distinct.end(), rgb[i]) - distinct.begin());
    }
    return;
  }
  std::vector<Bucket> table(32768);
  for (size_t k = 0; k < table.size(); ++k) table[k] = {static_cast<uint16_t>(k), 0, 0, 0, 0};
  auto key_of = [](uint32_t c) {
    return static_cast<uint16_t>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
  };
  for (uint32_t c : rgb) {
    Bucket& bucket = table[key_of(c)];
    ++bucket.count;
    bucket.r += (c >> 16) & 255;
    bucket.g += (c >> 8) & 255;
    bucket.b += c & 255;
  }
  std::vector<Bucket> used;
  for (const Bucket& bucket : table) {
    if (bucket.count) used.push_back(bucket);
  }
  *palette = MedianCut(used, colours);
  std::vector<int16_t> lookup(32768, -1);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const uint16_t key = key_of(rgb[i]);
    if (lookup[key] < 0) {
      const Bucket& bucket = table[key];
      const uint32_t mean =
          static_cast<uint32_t>((bucket.r / bucket.count) << 16 | (bucket.g / bucket.count) << 8 |
                                (bucket.b / bucket.count));
      int best = 0, best_distance = 1 << 30;
      for (size_t p = 0; p < palette->size(); ++p) {
        const int d = Distance(mean, (*palette)[p]);
        if (d < best_distance) {
          best = static_cast<int>(p);
          best_distance = d;
        }
      }
      lookup[key] = static_cast<int16_t>(best);
    }
    (*indices)[i] = static_cast<uint8_t>(lookup[key]);
  }
}

// ---- encoding ----------------------------------------------------------------------------

// Area-averaged reduction of RGB (0x00RRGGBB, W x H) to NW x NH.
std::vector<uint32_t> Shrink(const std::vector<uint32_t>& rgb, int w, int h, int nw, int nh) {
  std::vector<uint32_t> out(static_cast<size_t>(nw) * nh);
  for (int y = 0; y < nh; ++y) {
    const double y0 = static_cast<double>(y) * h / nh, y1 = static_cast<double>(y + 1) * h / nh;
    for (int x = 0; x < nw; ++x) {
      const double x0 = static_cast<double>(x) * w / nw, x1 = static_cast<double>(x + 1) * w / nw;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = static_cast<int>(y0); sy < h && sy < y1; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < w && sx < x1; ++sx) {
          const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          const uint32_t c = rgb[static_cast<size_t>(sy) * w + sx];
          sum[0] += wx * wy * ((c >> 16) & 255);
          sum[1] += wx * wy * ((c >> 8) & 255);
          sum[2] += wx * wy * (c & 255);
          area += wx * wy;
        }
      }
      auto channel = [&](int i) { return static_cast<uint32_t>(sum[i] / area + 0.5); };
      out[static_cast<size_t>(y) * nw + x] = channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
  return out;
}

// Whether RGB holds at most LIMIT distinct colours; the scan stops at the first one past it.
bool FewColours(const std::vector<uint32_t>& rgb, size_t limit) {
  std::vector<uint32_t> seen;
  uint32_t last = rgb.empty() ? 0 : rgb[0];
  if (!rgb.empty()) seen.push_back(last);
  for (uint32_t c : rgb) {
    if (c == last) continue;
    last = c;
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    if (seen.size() == limit) return false;
    seen.push_back(c);
  }
  return true;
}

size_t DibBytes(int width, int height, int bits, size_t colours) {
  return 40 + 4 * colours + (static_cast<size_t>(width) * bits + 31) / 32 * 4 * height;
}

std::string BuildDib(int width, int height, const std::vector<uint32_t>& palette,
                     const std::vector<uint8_t>& indices, int bits) {
  std::string pixels;
  const uint32_t compression = 0;  // BI_RGB
  if (bits == 8) {
    const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    pixels.assign(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
      std::memcpy(&pixels[(height - 1 - y) * stride], &indices[static_cast<size_t>(y) * width],
                  width);
    }
  } else {  // 4 bits
    const size_t stride = (static_cast<size_t>(width) + 7) / 8 * 4;
    pixels.assign(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
      char* row = &pixels[(height - 1 - y) * stride];
      for (int x = 0; x < width; ++x) {
        const uint8_t v = indices[static_cast<size_t>(y) * width + x] & 15;
        row[x / 2] = static_cast<char>(row[x / 2] | (x & 1 ? v : v << 4));
      }
    }
  }
  std::string dib;
  dib.reserve(40 + palette.size() * 4 + pixels.size());
  Put32(&dib, 40);
  Put32(&dib, static_cast<uint32_t>(width));
  Put32(&dib, static_cast<uint32_t>(height));
  Put16(&dib, 1);
  Put16(&dib, static_cast<uint16_t>(bits));
  Put32(&dib, compression);
  Put32(&dib, static_cast<uint32_t>(pixels.size()));
  Put32(&dib, 3937);  // 100 pixels an inch; readers take the size from the record
  Put32(&dib, 3937);
  Put32(&dib, static_cast<uint32_t>(palette.size()));
  Put32(&dib, 0);
  for (uint32_t c : palette) Put32(&dib, c & 0xFFFFFF);  // B, G, R, 0
  dib += pixels;
  return dib;
}

}  // namespace

std::string EncodeDib(const Image& image, size_t max_bytes) {
  if (image.width <= 0 || image.height <= 0 ||
      image.argb.size() != static_cast<size_t>(image.width) * image.height) {
    return {};
  }
  std::vector<uint32_t> rgb(image.argb.size());
  for (size_t i = 0; i < rgb.size(); ++i) {
    const uint32_t c = image.argb[i];
    const uint32_t a = c >> 24;
    auto over_white = [a](uint32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    rgb[i] =
        over_white((c >> 16) & 255) << 16 | over_white((c >> 8) & 255) << 8 | over_white(c & 255);
  }
  // A logo of few colours is stored at 4 bits a pixel, exactly when it fits; any other at 8 bits
  // with a palette of 256. Either is held to the same budget: fewer pixels rather than fewer
  // colours, so a logo keeps its colours at a little less resolution (a 262 x 142 logo stays
  // above 150 dots an inch in its box), and a scanned letterhead of a few thousand pixels a
  // side cannot make every page megabytes.
  const int bits = FewColours(rgb, 16) ? 4 : 8;
  const size_t colours = bits == 4 ? 16 : 256;
  int width = image.width, height = image.height;
  if (DibBytes(width, height, bits, colours) > max_bytes) {
    const double room = static_cast<double>(max_bytes) - DibBytes(0, 0, bits, colours);
    // Rows are padded to four bytes, so for a very narrow logo the pixels alone would allow more
    // rows than it has: the factor never enlarges.
    const double factor = std::min(
        1.0, std::sqrt(std::max(room, 1.0) * 8 / bits / (static_cast<double>(width) * height)));
    int nw = std::max(1, static_cast<int>(width * factor));
    int nh = std::max(1, static_cast<int>(height * factor));
    while (DibBytes(nw, nh, bits, colours) > max_bytes && (nw > 1 || nh > 1)) {
      if (nw > 1) {
        --nw;
        nh = std::max(1, static_cast<int>(std::lround(static_cast<double>(nw) * height / width)));
      } else {
        --nh;  // one pixel wide: only fewer rows make it smaller
      }
    }
    rgb = Shrink(rgb, width, height, nw, nh);
    width = nw;
    height = nh;
  }
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;
  // The averaging of a reduced logo of few colours adds shades between them; up to 16 are kept.
  Quantise(rgb, colours, &palette, &indices);
  return BuildDib(width, height, palette, indices, bits);
}

bool DibSize(std::string_view dib, int* width, int* height) {
  if (dib.size() < 12) return false;
  *width = static_cast<int32_t>(U32(dib, 4));
  *height = static_cast<int32_t>(U32(dib, 8));
  return true;
}

// ---- decoding ----------------------------------------------------------------------------

bool DecodeDib(std::string_view data, size_t bits_offset, Image* image, std::string* error) {
  if (data.size() < 40) return Fail(error, "bitmap header truncated");
  const uint32_t header = U32(data, 0);
  if (header < 40 || header > data.size()) return Fail(error, "bad bitmap header size");
  const int32_t width = static_cast<int32_t>(U32(data, 4));
  const int32_t raw_height = static_cast<int32_t>(U32(data, 8));
  const uint16_t bpp = U16(data, 14);
  const uint32_t compression = U32(data, 16);
  const uint32_t colours_used = U32(data, 32);
  if (raw_height == INT32_MIN) return Fail(error, "bad bitmap height");
  const bool top_down = raw_height < 0;
  const int32_t height = top_down ? -raw_height : raw_height;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<int64_t>(width) * height > kMaxImagePixels) {
    return Fail(error, "bitmap size out of range");
  }
  const bool rle8 = compression == 1, rle4 = compression == 2, fields = compression == 3;
  if (!(compression == 0 || (rle8 && bpp == 8) || (rle4 && bpp == 4) || (fields && bpp == 32)) ||
      !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) {
    return Fail(error, "unsupported bitmap format");
  }
  if (top_down && (rle4 || rle8)) return Fail(error, "bad bitmap height");
  size_t at = header;
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  if (fields) {
    const size_t mask_at = header >= 52 ? 40 : header;
    if (mask_at + 12 > data.size()) return Fail(error, "bitmap masks truncated");
    for (int i = 0; i < 3; ++i) masks[i] = U32(data, mask_at + 4 * i);
    if (header < 52) at += 12;
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    const uint32_t n = colours_used ? colours_used : 1u << bpp;
    if (n > 256) return Fail(error, "bad bitmap palette size");
    if (at + 4 * static_cast<size_t>(n) > data.size())
      return Fail(error, "bitmap palette truncated");
    for (uint32_t i = 0; i < n; ++i)
      palette.push_back(0xFF000000u | (U32(data, at + 4 * i) & 0xFFFFFF));
    at += 4 * static_cast<size_t>(n);
  }
  if (bits_offset) at = bits_offset;
  if (at > data.size()) return Fail(error, "bitmap bits missing");
  const std::string_view bits = data.substr(at);
  image->width = width;
  image->height = height;
  image->argb.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  auto colour = [&](uint32_t index) {
    return index < palette.size() ? palette[index] : 0xFF000000u;
  };
  auto put = [&](int x, int row_from_bottom, uint32_t value) {
    if (x < 0 || x >= width || row_from_bottom < 0 || row_from_bottom >= height) return;
    image->argb[static_cast<size_t>(height - 1 - row_from_bottom) * width + x] = value;
  };

  if (rle4 || rle8) {
    int x = 0, y = 0;  // y counts rows from the bottom
    size_t i = 0;
    for (;;) {
      if (i + 2 > bits.size()) return Fail(error, "compressed bitmap truncated");
      const unsigned count = static_cast<unsigned char>(bits[i]);
      const unsigned value = static_cast<unsigned char>(bits[i + 1]);
      i += 2;
      if (count > 0) {
        for (unsigned k = 0; k < count; ++k) {
          const unsigned index = rle8 ? value : (k & 1 ? value & 15 : value >> 4);
          put(x++, y, colour(index));
        }
      } else if (value == 0) {
        x = 0;
        ++y;
      } else if (value == 1) {
        break;
      } else if (value == 2) {
        if (i + 2 > bits.size()) return Fail(error, "compressed bitmap truncated");
        x += static_cast<unsigned char>(bits[i]);
        y += static_cast<unsigned char>(bits[i + 1]);
        i += 2;
      } else {
        const size_t bytes = rle8 ? value : (value + 1) / 2;
        if (i + bytes > bits.size()) return Fail(error, "compressed bitmap truncated");
        for (unsigned k = 0; k < value; ++k) {
          const unsigned byte = static_cast<unsigned char>(bits[i + (rle8 ? k : k / 2)]);
          put(x++, y, colour(rle8 ? byte : (k & 1 ? byte & 15 : byte >> 4)));
        }
        i += (bytes + 1) & ~size_t{1};
      }
      if (y > height) break;  // past the top: the rest cannot show
    }
    return true;
  }

  const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
  if (stride * height > bits.size()) return Fail(error, "bitmap bits truncated");
  bool any_alpha = false;
  for (int row = 0; row < height; ++row) {
    const int y = top_down ? height - 1 - row : row;  // rows from the bottom
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bits.data()) + row * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t value;
      switch (bpp) {
        case 1:
          value = colour((p[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          value = colour(x & 1 ? p[x / 2] & 15 : p[x / 2] >> 4);
          break;
        case 8:
          value = colour(p[x]);
          break;
        case 24:
          value = 0xFF000000u | p[3 * x + 2] << 16 | p[3 * x + 1] << 8 | p[3 * x];
          break;
        default: {
          const uint32_t v = static_cast<uint32_t>(p[4 * x]) | p[4 * x + 1] << 8 |
                             p[4 * x + 2] << 16 | static_cast<uint32_t>(p[4 * x + 3]) << 24;
          auto channel = [v](uint32_t mask) -> uint32_t {
            if (mask == 0) return 0;
            const int shift = __builtin_ctz(mask);
            const uint32_t max = mask >> shift;
            return ((v & mask) >> shift) * 255 / max;
          };
          const uint32_t alpha = v >> 24;
          if (!fields && alpha != 0) any_alpha = true;
          value = (fields ? 0xFFu : alpha) << 24 | channel(masks[0]) << 16 |
                  channel(masks[1]) << 8 | channel(masks[2]);
        }
      }
      put(x, y, value);
    }
  }
  // 32-bit bitmaps mostly leave the fourth byte zero: then it is not an alpha channel.
  if (bpp == 32 && !fields && !any_alpha) {
    for (uint32_t& pixel : image->argb) pixel |= 0xFF000000u;
  }
  return true;
}

}  // namespace fvn::output
