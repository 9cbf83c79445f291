// What the PDF writer reads from a font file itself: which outlines a face has (and so how it
// can be embedded), and the figures its font descriptor states.
#ifndef FVN27_PLATFORM_OUTPUT_FONT_TABLES_H
#define FVN27_PLATFORM_OUTPUT_FONT_TABLES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fvn::output {

// The figures of a face that a PDF font descriptor states, in units of 1/1000 em.
struct TrueTypeFigures {
  int bbox[4] = {0, -200, 1000, 900};
  int ascent = 900, descent = -200, cap_height = 700;
  double italic_angle = 0;
  bool fixed_pitch = false;
  std::string postscript_name;  // from the name table; empty when it has none
};

// The box a glyph's outline fits in, in thousandths of the em, y upwards: xMin, yMin, xMax,
// yMax. A glyph with no outline (a space) has an empty box, xMin not below xMax.
using GlyphBox = std::array<int, 4>;

enum class FontOutlines {
  kNone,      // not a font we can embed (Type 1, bitmaps, a damaged file)
  kTrueType,  // glyf and loca: embedded as a TrueType subset
  kCff,       // an OpenType file of its own with CFF outlines: embedded whole
};

// What outlines face INDEX of FONT (a font file or a collection) has.
FontOutlines Outlines(std::string_view font, int index);

// Reads the figures from the head, hhea, OS/2, post and name tables of face INDEX of FONT.
// False when the face has no head table.
bool ReadFontFigures(std::string_view font, int index, TrueTypeFigures* figures);

// The boxes of GLYPHS (glyph ids of face INDEX of FONT) as the face's glyf table states them,
// rounded outwards, into BOXES (one per glyph). False when the face has no TrueType outlines
// whose tables fit the data; a glyph id beyond them gets the face's own box.
bool ReadGlyphBoxes(std::string_view font, int index, const std::vector<uint32_t>& glyphs,
                    std::vector<GlyphBox>* boxes);

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_FONT_TABLES_H
