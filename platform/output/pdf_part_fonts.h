// The fonts of a PDF that is one part of a document joined from several: each part names, in its
// catalog, the face file behind each of its fonts and the codes it shows, so that the join
// embeds one program per face for the whole document, cut to the codes every part showed,
// instead of one per part. A simple font's pages show codes, never glyph ids, so a part's pages
// stay right against a program cut for more codes than their own.
#ifndef FVN27_PLATFORM_OUTPUT_PDF_PART_FONTS_H
#define FVN27_PLATFORM_OUTPUT_PDF_PART_FONTS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fvn::output {

// One font of a part, as its catalog names it.
struct PartFont {
  int object = 0;                     // the font dictionary's object in the part
  std::string file;                   // the face's font file (a file system path)
  int index = 0;                      // the face inside that file (collections)
  int64_t bytes = 0;                  // the file's size when the part read it
  uint32_t sum = 0;                   // and the CRC-32 of its bytes
  std::array<bool, 256> used{};       // the codes the part shows
  std::array<uint32_t, 256> glyph{};  // the glyph of each code shown (0 = none)
};

// Appends to a catalog's dictionary the entry naming FONTS (nothing when there are none).
void AppendPartFonts(std::string* out, const std::vector<PartFont>& fonts);

// The fonts a part's catalog CATALOG names; false when the entry is there but cannot be read.
// None, and true, for a PDF that is not a part.
bool ReadPartFonts(std::string_view catalog, std::vector<PartFont>* fonts);

// The CRC-32 of BYTES, as AppendPartFonts states it.
uint32_t FontFileSum(std::string_view bytes);

// The glyphs and characters a subset of the codes USED (their glyphs GLYPH) keeps, and the six
// capitals its name carries, seeded by the font's place SEED in the document: what the writer
// of one document and the join of its parts both make of the same codes.
void SubsetRequest(const std::array<bool, 256>& used, const uint32_t* glyph, uint32_t seed,
                   std::vector<uint32_t>* glyphs, std::vector<uint32_t>* unicodes,
                   std::string* tag);

// The /ToUnicode map of the codes USED.
std::string ToUnicodeMap(const std::array<bool, 256>& used);

// Reads FONT's file into BYTES; false when it is not there or is not the file the part read
// any more (its size and sum differ).
bool ReadFontFile(const PartFont& font, std::string* bytes);

// The program a document embeds for FONT's face, read into BYTES, showing FONT's codes: a
// TrueType subset (TAG its six capitals and "+"), or the whole file for CFF outlines (TAG empty,
// *CFF true). False when the face cannot be embedded.
bool SharedProgram(const std::string& bytes, const PartFont& font, uint32_t seed,
                   std::string* program, std::string* tag, bool* cff);

// A whole stream object NUMBER of DATA deflated at zlib's default level, EXTRA in its
// dictionary, as the writer writes its streams. False when it cannot be compressed.
bool AppendStreamObject(std::string* out, int number, std::string_view data,
                        const std::string& extra);

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PDF_PART_FONTS_H
