// Embedding the faces. A TrueType face is cut down to the glyphs the document shows; a face with
// PostScript outlines in an OpenType file of its own is embedded whole (/FontFile3); anything
// else is refused, and RenderPdf then writes the document another way.
#include "platform/output/pdf_fonts.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/output/font_subset.h"
#include "platform/output/pdf_part_fonts.h"

namespace fvn::output {
namespace {

// A font program as a file version holds it: each thread keeps the ones it read, by path,
// modification time and size, so that a later call of the process neither reads the faces again
// nor takes a lock; a face changed on disk is read again.
struct ReadProgram {
  int64_t mtime_s = 0, mtime_ns = 0, size = -1;
  std::string bytes;
  std::map<int, bool> can_embed;  // by face index in the file, once asked
  bool summed = false;            // SUM holds the CRC-32 of BYTES, once a part asked for it
  uint32_t sum = 0;
};

ReadProgram* CachedProgram(const std::string& path) {
  thread_local std::map<std::string, ReadProgram> programs;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  ReadProgram& entry = programs[path];
  if (entry.size == info.st_size && entry.mtime_s == info.st_mtim.tv_sec &&
      entry.mtime_ns == info.st_mtim.tv_nsec)
    return &entry;
  // A handful of faces a process: the map is emptied rather than let grow with stray paths.
  if (programs.size() > 64) {
    programs.clear();
    return CachedProgram(path);
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return nullptr;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  const bool ok = got == bytes.size() && !std::ferror(in);
  std::fclose(in);
  if (!ok) return nullptr;
  entry = ReadProgram{
      info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, std::move(bytes), {}, false, 0};
  return &entry;
}

bool ReadFile(const std::string& path, std::string* data) {
  const ReadProgram* program = CachedProgram(path);
  if (program == nullptr) return false;
  *data = program->bytes;
  return true;
}

// A PDF name made of the characters that need no escaping.
std::string PdfName(const char* text) {
  std::string name;
  for (const char* p = text; p && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c > 32 && c < 127 && !std::strchr("()<>[]{}/%#", c)) name.push_back(static_cast<char>(c));
  }
  return name.empty() ? "Font" : name;
}

}  // namespace

bool PdfFonts::CanEmbed(const fonts::FaceInfo& face) {
  if (face.file.empty()) return true;
  ReadProgram* program = CachedProgram(face.file);
  if (program == nullptr) return false;
  // Asked of every face at every call's start: the answer is kept with the file version.
  const auto known = program->can_embed.find(face.index);
  if (known != program->can_embed.end()) return known->second;
  TrueTypeFigures figures;
  const bool can = Outlines(program->bytes, face.index) != FontOutlines::kNone &&
                   ReadFontFigures(program->bytes, face.index, &figures);
  program->can_embed[face.index] = can;
  return can;
}

int PdfFonts::FontFor(const fonts::FaceInfo& face, PdfObjects* objects, std::string* error) {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i].face == &face) return static_cast<int>(i);
  }
  Font font;
  font.face = &face;
  if (!ReadFile(face.file, &font.program)) {
    *error = "cannot read the font " + face.file;
    return -1;
  }
  font.outlines = Outlines(font.program, face.index);
  if (font.outlines == FontOutlines::kNone ||
      !ReadFontFigures(font.program, face.index, &font.figures)) {
    *error = "the font " + face.file + " has no TrueType or OpenType outlines to embed";
    unsupported_ = true;
    return -1;
  }
  font.code_boxes = std::make_unique<std::array<GlyphBox, 256>>();
  std::vector<uint32_t> ids(std::begin(face.glyph), std::end(face.glyph));
  std::vector<GlyphBox> boxes;
  if (font.outlines == FontOutlines::kTrueType &&
      ReadGlyphBoxes(font.program, face.index, ids, &boxes)) {
    std::copy(boxes.begin(), boxes.end(), font.code_boxes->begin());
  } else {
    // The descriptor's figures are cut to whole thousandths: one more each way.
    const int* b = font.figures.bbox;
    font.code_boxes->fill({b[0] - 1, b[1] - 1, b[2] + 1, b[3] + 1});
  }
  font.object = objects->NewObject();
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size() - 1);
}

bool PdfFonts::WriteAll(PdfObjects* objects, std::string* error) {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (!Write(fonts_[i], i, objects, error)) return false;
  }
  return true;
}

void PdfFonts::AppendResources(std::string* out) const {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    out->append(" /F");
    AppendInt(out, static_cast<long long>(i + 1));
    out->push_back(' ');
    AppendInt(out, fonts_[i].object);
    out->append(" 0 R");
  }
}

std::vector<PartFont> PdfFonts::PartFonts() const {
  std::vector<PartFont> parts;
  for (const Font& font : fonts_) {
    PartFont part;
    part.object = font.object;
    part.file = font.face->file;
    part.index = font.face->index;
    part.bytes = static_cast<int64_t>(font.program.size());
    // Summed once a thread and file version: the program is the one read for this document
    // unless the file changed since, and then the join finds it changed anyway.
    ReadProgram* read = CachedProgram(font.face->file);
    if (read != nullptr && read->bytes == font.program) {
      if (!read->summed) read->sum = FontFileSum(read->bytes);
      read->summed = true;
      part.sum = read->sum;
    } else {
      part.sum = FontFileSum(font.program);
    }
    part.used = font.used;
    std::copy(std::begin(font.face->glyph), std::end(font.face->glyph), part.glyph.begin());
    for (int c = 0; c < 256; ++c)
      if (!part.used[static_cast<size_t>(c)]) part.glyph[static_cast<size_t>(c)] = 0;
    parts.push_back(std::move(part));
  }
  return parts;
}

bool PdfFonts::Write(const Font& font, size_t index, PdfObjects* objects, std::string* error) {
  const fonts::FaceInfo& face = *font.face;
  const TrueTypeFigures& figures = font.figures;
  std::vector<uint32_t> glyphs, unicodes;
  std::string tag;
  SubsetRequest(font.used, face.glyph, static_cast<uint32_t>(index), &glyphs, &unicodes, &tag);
  // A subset's name carries six capitals of its own; a whole file keeps its plain name.
  std::string program, base;
  if (font.outlines == FontOutlines::kTrueType) {
    program = SubsetFont(font.program, face.index, glyphs, unicodes);
  }
  if (!program.empty()) {
    base = tag + "+";
  } else if (font.outlines == FontOutlines::kCff || face.index == 0) {
    program = font.program;
  } else {
    *error = "cannot embed the font " + face.file;  // a damaged face inside a collection
    return false;
  }
  base += PdfName(figures.postscript_name.c_str());
  const int descriptor = objects->NewObject(), file_object = objects->NewObject(),
            unicode = objects->NewObject();
  std::string& out = objects->out();
  objects->Begin(font.object);
  const bool cff = font.outlines == FontOutlines::kCff;  // a Type 1 font in PDF's terms
  out.append(cff ? "<< /Type /Font /Subtype /Type1 /BaseFont /"
                 : "<< /Type /Font /Subtype /TrueType /BaseFont /");
  out.append(base);
  out.append(" /FirstChar 0 /LastChar 255 /Encoding /WinAnsiEncoding /FontDescriptor ");
  AppendInt(&out, descriptor);
  out.append(" 0 R /ToUnicode ");
  AppendInt(&out, unicode);
  out.append(" 0 R /Widths [");
  for (int c = 0; c < 256; ++c) {
    out.push_back(c % 16 ? ' ' : '\n');
    AppendNum(&out, face.advance[c] * 1000.0);
  }
  out.append("] >>\nendobj\n");
  objects->Begin(descriptor);
  int flags = 32;  // nonsymbolic: the codes are WinAnsiEncoding's
  if (figures.fixed_pitch) flags |= 1;
  if (figures.italic_angle != 0) flags |= 64;
  out.append("<< /Type /FontDescriptor /FontName /");
  out.append(base);
  out.append(" /Flags ");
  AppendInt(&out, flags);
  out.append(" /FontBBox [");
  for (int v : figures.bbox) {
    out.push_back(' ');
    AppendInt(&out, v);
  }
  out.append(" ] /ItalicAngle ");
  AppendNum(&out, figures.italic_angle);
  out.append(" /Ascent ");
  AppendInt(&out, figures.ascent);
  out.append(" /Descent ");
  AppendInt(&out, figures.descent);
  out.append(" /CapHeight ");
  AppendInt(&out, figures.cap_height);
  needs_1_6_ = needs_1_6_ || cff;
  out.append(cff ? " /StemV 80 /FontFile3 " : " /StemV 80 /FontFile2 ");
  AppendInt(&out, file_object);
  out.append(" 0 R >>\nendobj\n");
  if (!objects->Stream(file_object, program, Z_DEFAULT_COMPRESSION,
                       cff ? std::string(" /Subtype /OpenType")
                           : " /Length1 " + std::to_string(program.size()),
                       error)) {
    return false;
  }
  return objects->Stream(unicode, ToUnicodeMap(font.used), Z_DEFAULT_COMPRESSION, "", error);
}

}  // namespace fvn::output
