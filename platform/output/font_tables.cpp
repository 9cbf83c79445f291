// The font tables the PDF writer reads. Every offset and length read from the font is checked
// against the data: a damaged font gives no figures, never a read out of bounds.
#include "platform/output/font_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace fvn::output {
namespace {

uint32_t Get16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) return 0;
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 8 |
         static_cast<unsigned char>(d[at + 1]);
}

uint32_t Get32(std::string_view d, size_t at) { return Get16(d, at) << 16 | Get16(d, at + 2); }

int Signed16(uint32_t v) {
  return v >= 0x8000 ? static_cast<int>(v) - 0x10000 : static_cast<int>(v);
}

constexpr uint32_t kCollection = 0x74746366;  // 'ttcf'
constexpr uint32_t kCff = 0x4F54544F;         // 'OTTO'

// Where the table directory of face INDEX starts: 0 in a bare sfnt, or as the collection's
// header says. npos when there is no such face.
size_t DirectoryAt(std::string_view font, int index) {
  if (Get32(font, 0) != kCollection) return index == 0 ? 0 : std::string_view::npos;
  if (index < 0 || static_cast<uint32_t>(index) >= Get32(font, 8)) return std::string_view::npos;
  return Get32(font, 12 + 4 * static_cast<size_t>(index));
}

// The tables of face INDEX by tag (offsets count from the start of the file, in a collection
// too); empty when the directory does not fit the data.
std::map<std::string, std::string_view> Tables(std::string_view font, int index) {
  std::map<std::string, std::string_view> tables;
  const size_t at = DirectoryAt(font, index);
  if (at == std::string_view::npos) return tables;
  const uint32_t version = Get32(font, at);
  if (version != 0x00010000 && version != 0x74727565 && version != kCff) return tables;
  const uint32_t count = Get16(font, at + 4);
  if (at + 12 + 16 * static_cast<size_t>(count) > font.size()) return tables;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = at + 12 + 16 * static_cast<size_t>(i);
    const uint64_t offset = Get32(font, entry + 8), length = Get32(font, entry + 12);
    if (offset + length > font.size()) return {};
    tables.emplace(std::string(font.substr(entry, 4)), font.substr(offset, length));
  }
  return tables;
}

}  // namespace

FontOutlines Outlines(std::string_view font, int index) {
  auto tables = Tables(font, index);
  if (!tables.count("head")) return FontOutlines::kNone;
  if (tables.count("glyf") && tables.count("loca")) return FontOutlines::kTrueType;
  // A CFF face can be embedded only as the file it is: not one cut out of a collection.
  if (tables.count("CFF ") && Get32(font, 0) == kCff) return FontOutlines::kCff;
  return FontOutlines::kNone;
}

bool ReadFontFigures(std::string_view font, int index, TrueTypeFigures* figures) {
  auto tables = Tables(font, index);
  if (!tables.count("head")) return false;
  std::string_view head = tables["head"];
  if (head.size() < 54) return false;
  const double units = Get16(head, 18) > 0 ? Get16(head, 18) : 1000.0;
  auto scaled = [units](int v) { return static_cast<int>(v * 1000.0 / units); };
  for (int i = 0; i < 4; ++i) figures->bbox[i] = scaled(Signed16(Get16(head, 36 + 2 * i)));
  std::string_view hhea = tables["hhea"];
  if (hhea.size() >= 36) {
    figures->ascent = scaled(Signed16(Get16(hhea, 4)));
    figures->descent = scaled(Signed16(Get16(hhea, 6)));
  }
  figures->cap_height = figures->ascent;
  std::string_view os2 = tables["OS/2"];
  if (os2.size() >= 90 && Get16(os2, 0) >= 2)
    figures->cap_height = scaled(Signed16(Get16(os2, 88)));
  std::string_view post = tables["post"];
  if (post.size() >= 16) {
    figures->italic_angle = static_cast<int32_t>(Get32(post, 4)) / 65536.0;
    figures->fixed_pitch = Get32(post, 12) != 0;
  }
  // The PostScript name (name 6): Windows records are UTF-16, Macintosh ones single bytes;
  // either is ASCII by definition.
  std::string_view names = tables["name"];
  const size_t count = Get16(names, 2), strings = Get16(names, 4);
  for (size_t i = 0; i < count && figures->postscript_name.empty(); ++i) {
    const size_t record = 6 + 12 * i;
    if (record + 12 > names.size() || Get16(names, record + 6) != 6) continue;
    const uint32_t platform = Get16(names, record);
    const size_t length = Get16(names, record + 8), offset = strings + Get16(names, record + 10);
    if (offset + length > names.size()) continue;
    const size_t step = platform == 3 || platform == 0 ? 2 : 1;
    for (size_t k = step - 1; k < length; k += step) {
      const char c = names[offset + k];
      if (c > 32 && c < 127) figures->postscript_name.push_back(c);
    }
  }
  return true;
}

bool ReadGlyphBoxes(std::string_view font, int index, const std::vector<uint32_t>& glyphs,
                    std::vector<GlyphBox>* boxes) {
  auto tables = Tables(font, index);
  const std::string_view head = tables["head"], loca = tables["loca"], glyf = tables["glyf"];
  if (head.size() < 54 || loca.empty() || glyf.empty()) return false;
  const double units = Get16(head, 18) > 0 ? Get16(head, 18) : 1000.0;
  const bool long_offsets = Get16(head, 50) != 0;
  const size_t entries = loca.size() / (long_offsets ? 4 : 2);
  auto offset = [&](size_t i) -> size_t {
    return long_offsets ? Get32(loca, 4 * i) : 2 * static_cast<size_t>(Get16(loca, 2 * i));
  };
  auto scaled = [units](uint32_t v, bool up) {
    const double x = Signed16(v) * 1000.0 / units;
    return static_cast<int>(up ? std::ceil(x) : std::floor(x));
  };
  const GlyphBox whole = {scaled(Get16(head, 36), false), scaled(Get16(head, 38), false),
                          scaled(Get16(head, 40), true), scaled(Get16(head, 42), true)};
  boxes->clear();
  for (uint32_t id : glyphs) {
    if (static_cast<size_t>(id) + 1 >= entries) {
      boxes->push_back(whole);
      continue;
    }
    const size_t from = offset(id), to = offset(id + 1);
    if (to <= from) {
      boxes->push_back({0, 0, 0, 0});  // no outline
    } else if (to > glyf.size() || to - from < 10) {
      boxes->push_back(whole);
    } else {
      boxes->push_back({scaled(Get16(glyf, from + 2), false), scaled(Get16(glyf, from + 4), false),
                        scaled(Get16(glyf, from + 6), true), scaled(Get16(glyf, from + 8), true)});
    }
  }
  return true;
}

}  // namespace fvn::output
