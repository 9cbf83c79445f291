// The TrueType subsetter of the PDF writer. Every offset and length read from the font is
// checked against the data: a damaged font gives an empty result (the caller then embeds the
// file as it is), never a read out of bounds.
#include "platform/output/truetype_subset.h"

#include <algorithm>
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

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}

void Put32(std::string* out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

void Set32(std::string* out, size_t at, uint32_t v) {
  (*out)[at] = static_cast<char>(v >> 24);
  (*out)[at + 1] = static_cast<char>(v >> 16);
  (*out)[at + 2] = static_cast<char>(v >> 8);
  (*out)[at + 3] = static_cast<char>(v);
}

uint32_t Checksum(std::string_view d) {
  uint32_t sum = 0;
  for (size_t i = 0; i < d.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < d.size() ? static_cast<unsigned char>(d[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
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

std::string SubsetTrueType(std::string_view font, int index, const std::vector<uint32_t>& glyphs) {
  auto tables = Tables(font, index);
  for (const char* needed : {"glyf", "loca", "head", "maxp", "hhea", "hmtx"}) {
    if (!tables.count(needed)) return {};
  }
  std::string_view head = tables["head"], loca = tables["loca"], glyf = tables["glyf"];
  if (head.size() < 54 || tables["maxp"].size() < 6) return {};
  const bool long_loca = Get16(head, 50) == 1;
  const uint32_t count = Get16(tables["maxp"], 4);
  if (loca.size() < (count + 1) * static_cast<size_t>(long_loca ? 4 : 2)) return {};
  auto glyph_range = [&](uint32_t gid, size_t* from, size_t* to) {
    *from = long_loca ? Get32(loca, 4 * gid) : 2 * Get16(loca, 2 * gid);
    *to = long_loca ? Get32(loca, 4 * gid + 4) : 2 * Get16(loca, 2 * gid + 2);
    return *from <= *to && *to <= glyf.size();
  };

  // The glyphs kept: those asked for, glyph 0, and the components of composites, transitively.
  std::vector<bool> keep(count, false);
  std::vector<uint32_t> pending(glyphs);
  pending.push_back(0);
  while (!pending.empty()) {
    const uint32_t gid = pending.back();
    pending.pop_back();
    if (gid >= count || keep[gid]) continue;
    keep[gid] = true;
    size_t from, to;
    if (!glyph_range(gid, &from, &to)) return {};
    if (to - from < 10 || Signed16(Get16(glyf, from)) >= 0) continue;  // empty or simple
    size_t at = from + 10;
    for (int guard = 0; guard < 1000 && at + 4 <= to; ++guard) {
      const uint32_t flags = Get16(glyf, at);
      pending.push_back(Get16(glyf, at + 2));
      at += 4 + ((flags & 0x0001) ? 4 : 2);  // ARG_1_AND_2_ARE_WORDS
      if (flags & 0x0008)
        at += 2;  // WE_HAVE_A_SCALE
      else if (flags & 0x0040)
        at += 4;  // WE_HAVE_AN_X_AND_Y_SCALE
      else if (flags & 0x0080)
        at += 8;                     // WE_HAVE_A_TWO_BY_TWO
      if (!(flags & 0x0020)) break;  // MORE_COMPONENTS
    }
  }

  std::string new_glyf, new_loca;
  new_loca.reserve(4 * (count + 1));
  for (uint32_t gid = 0; gid < count; ++gid) {
    Put32(&new_loca, static_cast<uint32_t>(new_glyf.size()));
    size_t from, to;
    if (!keep[gid] || !glyph_range(gid, &from, &to)) continue;
    new_glyf.append(glyf.substr(from, to - from));
    new_glyf.resize((new_glyf.size() + 3) & ~size_t{3}, '\0');
  }
  Put32(&new_loca, static_cast<uint32_t>(new_glyf.size()));
  std::string new_head(head);
  new_head[50] = 0;  // indexToLocFormat: long offsets
  new_head[51] = 1;
  Set32(&new_head, 8, 0);  // checkSumAdjustment, set once the whole font is known

  std::map<std::string, std::string_view> out_tables;
  for (const char* tag : {"cmap", "cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep", "OS/2"}) {
    if (tables.count(tag)) out_tables[tag] = tables[tag];
  }
  out_tables["glyf"] = new_glyf;
  out_tables["loca"] = new_loca;
  out_tables["head"] = new_head;

  const uint16_t n = static_cast<uint16_t>(out_tables.size());
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  std::string out;
  Put32(&out, 0x00010000);
  Put16(&out, n);
  Put16(&out, power * 16);
  Put16(&out, log2);
  Put16(&out, n * 16 - power * 16);
  size_t offset = 12 + 16 * static_cast<size_t>(n);
  size_t head_at = 0;
  for (const auto& [tag, data] : out_tables) {  // std::map keeps the tags sorted, as required
    out.append(tag);
    Put32(&out, Checksum(data));
    Put32(&out, static_cast<uint32_t>(offset));
    Put32(&out, static_cast<uint32_t>(data.size()));
    if (tag == "head") head_at = offset;
    offset += (data.size() + 3) & ~size_t{3};
  }
  for (const auto& entry : out_tables) {
    out.append(entry.second);
    out.resize((out.size() + 3) & ~size_t{3}, '\0');
  }
  Set32(&out, head_at + 8, 0xB1B0AFBAu - Checksum(out));
  return out;
}

}  // namespace fvn::output
