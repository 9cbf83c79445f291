// The fonts of a PDF: one simple font per face the pages use, with WinAnsiEncoding (so a text's
// Windows-1252 bytes go into the content as they are), its /Widths from our advance tables, a
// /ToUnicode map, and the face's program embedded once at the end, cut down to the glyphs used.
#ifndef FVN27_PLATFORM_OUTPUT_PDF_FONTS_H
#define FVN27_PLATFORM_OUTPUT_PDF_FONTS_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/output/font_tables.h"
#include "platform/output/pdf_objects.h"
#include "platform/output/pdf_part_fonts.h"

namespace fvn::output {

class PdfFonts {
 public:
  // The index of FACE's font (its resource is /F and the index plus one), its file read and
  // checked on first use. -1 with a message in ERROR when it cannot be embedded.
  int FontFor(const fonts::FaceInfo& face, PdfObjects* objects, std::string* error);

  // The outline's box of the glyph of each of the 256 codes of font INDEX (the face's own box
  // for every code when its outlines cannot be read one by one). It stays where it is while
  // the writer lives.
  const GlyphBox* CodeBoxes(int index) const {
    return fonts_[static_cast<size_t>(index)].code_boxes->data();
  }

  // Code C of font INDEX is shown, so its glyph goes into the subset.
  void Use(int index, unsigned char c) { fonts_[static_cast<size_t>(index)].used[c] = true; }

  // Writes every font, its descriptor, program and Unicode map.
  bool WriteAll(PdfObjects* objects, std::string* error);

  // Appends " /F1 12 0 R" and the like, one per font.
  void AppendResources(std::string* out) const;

  // What a part of a joined document says of its fonts (pdf_part_fonts): each font with a file,
  // the file's size and sum, and the codes it shows.
  std::vector<PartFont> PartFonts() const;

  // Whether FACE can be embedded (its file read and checked as FontFor does), without taking it
  // into a document. A face with no file is never shown, so it is no obstacle.
  static bool CanEmbed(const fonts::FaceInfo& face);
  // The last error was a face that is neither TrueType nor an OpenType file of its own.
  bool unsupported() const { return unsupported_; }
  // An OpenType font program is embedded, which takes PDF 1.6.
  bool needs_1_6() const { return needs_1_6_; }

 private:
  struct Font {
    const fonts::FaceInfo* face = nullptr;
    int object = 0;
    std::array<bool, 256> used = {};
    std::string program;  // the font file
    FontOutlines outlines = FontOutlines::kNone;
    TrueTypeFigures figures;
    std::unique_ptr<std::array<GlyphBox, 256>> code_boxes;
  };
  bool Write(const Font& font, size_t index, PdfObjects* objects, std::string* error);

  std::vector<Font> fonts_;
  bool unsupported_ = false;
  bool needs_1_6_ = false;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PDF_FONTS_H
