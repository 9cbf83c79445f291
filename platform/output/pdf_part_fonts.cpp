// The catalog entry of a part's fonts, and what the join makes of it. The entry is
//   /FVN27Fonts [<< /Font 12 0 R /File <hex path> /Index 0 /Bytes 410000 /Sum 123 /Codes [c g ...]
//   >> ...]
// with each code shown and its glyph as pairs of integers. Only the join reads it; the part's
// catalog is left behind when the part is joined, so the joined document does not carry it.
#include "platform/output/pdf_part_fonts.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/output/font_subset.h"
#include "platform/output/font_tables.h"
#include "platform/output/pdf_objects.h"
#include "platform/text/cp1252.h"

namespace fvn::output {
namespace {

// Writes the list of a part's fonts into its catalog, reads it back, and builds what one shared
// font needs in the joined file. AppendPartFonts and ReadPartFonts are two halves of one format,
// so a change to a key, its trailing blank or a number's form has to be made in both. A PartFont
// read back goes to ReadFontFile, which loads and checks the face file, and the bytes go on to
// SharedProgram, which cuts them to the glyphs SubsetRequest picks. ToUnicodeMap and
// AppendStreamObject make the text map and the finished stream objects. Nothing is kept between
// calls.
constexpr std::string_view kKey = "/FVN27Fonts [";

// Two digits per byte, so "/a" becomes <2F61>. Whatever the path holds, no bracket or ">>" of its
// own reaches the catalog, which ReadPartFonts relies on when it searches for them.
void AppendHex(std::string* out, std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  out->push_back('<');
  for (const char c : bytes) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and index
    // before the digits.
    const unsigned char b = static_cast<unsigned char>(c);
    out->push_back(digits[b >> 4]);
    out->push_back(digits[b & 15]);
  }
  out->push_back('>');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the pieces of one entry: "/Name" followed by an integer, "N 0 R", "<hex>" or "[ints]".
class EntryReader {
 public:
  explicit EntryReader(std::string_view text) : text_(text) {}

  // Where the value after KEY starts; npos when KEY is not there.
  size_t After(std::string_view key) const {
    // The first match counts, and the value must follow at once: the keys passed in end with their
    // blank, which also keeps "/Font " from matching a longer name.
    const size_t at = text_.find(key);
    return at == std::string_view::npos ? at : at + key.size();
  }
  bool Int(std::string_view key, long long* value) const {
    size_t i = After(key);
    if (i == std::string_view::npos) return false;
    return ReadInt(&i, value);
  }
  bool Hex(std::string_view key, std::string* bytes) const {
    size_t i = After(key);
    if (i == std::string_view::npos || i >= text_.size() || text_[i] != '<') return false;
    bytes->clear();
    // Digits are taken in pairs. With an odd count the closing ">" lands in the low place, is no
    // hex digit, and the value is refused; text that ends before ">" fails at the last test.
    for (++i; i + 1 < text_.size() && text_[i] != '>'; i += 2) {
      const int hi = HexDigit(text_[i]), lo = HexDigit(text_[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes->push_back(static_cast<char>(hi * 16 + lo));
    }
    return i < text_.size() && text_[i] == '>';
  }
  bool Ints(std::string_view key, std::vector<long long>* values) const {
    size_t i = After(key);
    if (i == std::string_view::npos || i >= text_.size() || text_[i] != '[') return false;
    values->clear();
    ++i;
    for (;;) {
      while (i < text_.size() && text_[i] == ' ') ++i;
      // Text that runs out before "]" is a failure, not a shorter list.
      if (i >= text_.size()) return false;
      if (text_[i] == ']') return true;
      long long v = 0;
      if (!ReadInt(&i, &v)) return false;
      values->push_back(v);
    }
  }

 private:
  bool ReadInt(size_t* i, long long* value) const {
    size_t j = *i;
    long long v = 0;
    const size_t start = j;
    // Stops after 18 digits, since any 18-digit number fits a long long and the sum cannot
    // overflow. No sign is accepted, so values are never negative and callers check upper bounds
    // only. For "12 0 R" it yields 12.
    while (j < text_.size() && text_[j] >= '0' && text_[j] <= '9' && j - start < 18)
      v = v * 10 + (text_[j++] - '0');
    if (j == start) return false;
    *i = j;
    *value = v;
    return true;
  }

  // A view into the catalog's text, which must outlive the reader.
  std::string_view text_;
};

}  // namespace

void AppendPartFonts(std::string* out, const std::vector<PartFont>& fonts) {
  if (fonts.empty()) return;
  out->append(" ");
  out->append(kKey);
  for (const PartFont& font : fonts) {
    out->append("\n<< /Font ");
    AppendInt(out, font.object);
    out->append(" 0 R /File ");
    AppendHex(out, font.file);
    out->append(" /Index ");
    AppendInt(out, font.index);
    out->append(" /Bytes ");
    AppendInt(out, font.bytes);
    out->append(" /Sum ");
    AppendInt(out, font.sum);
    out->append(" /Codes [");
    // Codes go out in ascending order as pairs: code 65 with glyph 36 adds " 65 36". A used code
    // with glyph 0 is written too.
    for (int c = 0; c < 256; ++c) {
      if (!font.used[static_cast<size_t>(c)]) continue;
      out->push_back(' ');
      AppendInt(out, c);
      out->push_back(' ');
      AppendInt(out, font.glyph[static_cast<size_t>(c)]);
    }
    out->append(" ] >>");
  }
  out->append("\n]");
}

bool ReadPartFonts(std::string_view catalog, std::vector<PartFont>* fonts) {
  fonts->clear();
  const size_t start = catalog.find(kKey);
  if (start == std::string_view::npos) return true;
  size_t at = start + kKey.size();
  for (;;) {
    // Plain searches suffice because the path is in hex and the rest are integers. While entries
    // remain, the next "]" belongs to an entry's codes and lies after its "<<"; once they are
    // done, the list's own "]" comes first, and any "<<" later in the catalog is ignored.
    const size_t open = catalog.find("<<", at), end = catalog.find(']', at);
    // The list ends at the first "]" that no entry opens before.
    const size_t close = catalog.find(">>", open == std::string_view::npos ? at : open);
    if (open == std::string_view::npos || (end != std::string_view::npos && end < open)) break;
    if (close == std::string_view::npos) return false;
    const EntryReader entry(catalog.substr(open, close - open));
    PartFont font;
    long long object = 0, index = 0, bytes = 0, sum = 0;
    std::vector<long long> codes;
    // The limits make the narrowing casts below lossless. On failure FONTS keeps the entries read
    // so far, so the result must be tested before using them.
    if (!entry.Int("/Font ", &object) || !entry.Hex("/File ", &font.file) ||
        !entry.Int("/Index ", &index) || !entry.Int("/Bytes ", &bytes) ||
        !entry.Int("/Sum ", &sum) || !entry.Ints("/Codes ", &codes) || codes.size() % 2 != 0 ||
        object <= 0 || object > 0x7FFFFFFF || index > 0xFFFF || sum > 0xFFFFFFFFLL) {
      return false;
    }
    font.object = static_cast<int>(object);
    font.index = static_cast<int>(index);
    font.bytes = bytes;
    font.sum = static_cast<uint32_t>(sum);
    for (size_t i = 0; i < codes.size(); i += 2) {
      // Both arrays have 256 places, so this check has to come before the indexing. If a code is
      // repeated, its last glyph stands.
      if (codes[i] > 255 || codes[i + 1] > 0xFFFF) return false;
      font.used[static_cast<size_t>(codes[i])] = true;
      font.glyph[static_cast<size_t>(codes[i])] = static_cast<uint32_t>(codes[i + 1]);
    }
    fonts->push_back(std::move(font));
    // Moves past this entry's "]" as well, which would otherwise end the list at the next search.
    at = close + 2;
  }
  return true;
}

uint32_t FontFileSum(std::string_view bytes) {
  uLong sum = crc32(0L, Z_NULL, 0);
  for (size_t done = 0; done < bytes.size();) {
    // crc32 takes its length as a uInt, so larger files go in pieces of 1 GiB, each continuing the
    // sum of the one before. Empty input gives 0.
    const size_t n = std::min<size_t>(bytes.size() - done, 1u << 30);
    sum = crc32(sum, reinterpret_cast<const Bytef*>(bytes.data() + done), static_cast<uInt>(n));
    done += n;
  }
  return static_cast<uint32_t>(sum);
}

void SubsetRequest(const std::array<bool, 256>& used, const uint32_t* glyph, uint32_t seed,
                   std::vector<uint32_t>* glyphs, std::vector<uint32_t>* unicodes,
                   std::string* tag) {
  glyphs->clear();
  unicodes->clear();
  uint32_t tag_seed = seed * 2654435761u;
  for (int c = 0; c < 256; ++c) {
    // Codes without a glyph count neither for the subset nor for the tag.
    if (used[static_cast<size_t>(c)] && glyph[c] != 0) {
      glyphs->push_back(glyph[c]);
      // UNICODES is not parallel to GLYPHS: codes 0xA0 and 0xAD each add a second character.
      unicodes->push_back(text::Cp1252ToCodePoint(static_cast<unsigned char>(c)));
      // A reader finds a code's glyph through the character its WinAnsiEncoding name stands
      // for, which for these two is not the code's own.
      if (c == 0xA0) unicodes->push_back(0x20);  // "space"
      if (c == 0xAD) unicodes->push_back(0x2D);  // "hyphen"
      // The tag depends on the seed and the codes, not on glyph ids. With seed 0 and only code 65
      // used, the value is 65, and the base-26 digits, lowest first, give 13, 2, 0, 0, 0, 0:
      // "NCAAAA".
      tag_seed = tag_seed * 31 + static_cast<uint32_t>(c);
    }
  }
  tag->clear();
  for (int i = 0; i < 6; ++i, tag_seed /= 26)
    tag->push_back(static_cast<char>('A' + tag_seed % 26));
}

// The characters of the codes used, so that text copied or searched is what was printed (the
// encoding says the same; some readers look only here).
std::string ToUnicodeMap(const std::array<bool, 256>& used) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  std::vector<std::string> entries;
  char entry[32];
  for (int c = 0; c < 256; ++c) {
    if (!used[static_cast<size_t>(c)]) continue;
    const char32_t cp = text::Cp1252ToCodePoint(static_cast<unsigned char>(c));
    // The entry has room for one four-digit UTF-16 unit; a code with no such character gets no
    // line.
    if (cp == 0 || cp > 0xFFFF) continue;
    std::snprintf(entry, sizeof entry, "<%02X> <%04X>\n", c, static_cast<unsigned>(cp));
    entries.push_back(entry);
  }
  // A CMap block may hold at most 100 entries, so 250 would be split into 100, 100 and 50.
  for (size_t i = 0; i < entries.size(); i += 100) {
    const size_t n = std::min<size_t>(100, entries.size() - i);
    map += std::to_string(n) + " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) map += entries[k];
    map += "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

bool ReadFontFile(const PartFont& font, std::string* bytes) {
  struct stat info {};
  // The cheap checks come first, so a replaced file of another size is turned down unread. The sum
  // at the end catches a change that kept the size; BYTES has been overwritten by then.
  if (::stat(font.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != font.bytes) {
    return false;
  }
  std::FILE* in = std::fopen(font.file.c_str(), "rb");
  if (in == nullptr) return false;
  bytes->assign(static_cast<size_t>(info.st_size), '\0');
  const bool read = std::fread(bytes->data(), 1, bytes->size(), in) == bytes->size();
  std::fclose(in);
  return read && FontFileSum(*bytes) == font.sum;
}

bool SharedProgram(const std::string& bytes, const PartFont& font, uint32_t seed,
                   std::string* program, std::string* tag, bool* cff) {
  const FontOutlines outlines = Outlines(bytes, font.index);
  if (outlines == FontOutlines::kNone) return false;
  *cff = outlines == FontOutlines::kCff;
  std::vector<uint32_t> glyphs, unicodes;
  SubsetRequest(font.used, font.glyph.data(), seed, &glyphs, &unicodes, tag);
  program->clear();
  if (outlines == FontOutlines::kTrueType)
    *program = SubsetFont(bytes, font.index, glyphs, unicodes);
  // An empty result from SubsetFont means no subset, and CFF never asks for one; both go on to the
  // whole file, whose name carries no tag.
  if (!program->empty()) {
    tag->push_back('+');
    return true;
  }
  tag->clear();
  // The outputs do not say which face of a collection is meant, so a TrueType face other than the
  // first is refused when it could not be cut.
  if (outlines != FontOutlines::kCff && font.index != 0) return false;
  *program = bytes;
  return true;
}

bool AppendStreamObject(std::string* out, int number, std::string_view data,
                        const std::string& extra) {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  // zlib's default level, which the writer maps to libdeflate's 6.
  std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(6));
  // Nothing is appended to OUT until compression has succeeded, so a failure leaves it as it was.
  if (!compressor) return false;
  std::string packed(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
  const size_t size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(),
                                               packed.data(), packed.size());
  if (size == 0) return false;
  packed.resize(size);
  // No offset is recorded here; a caller building a cross-reference table has to note OUT's size
  // before the call.
  AppendInt(out, number);
  out->append(" 0 obj\n<< /Length ");
  // The length is that of the packed bytes, without the line end before "endstream".
  AppendInt(out, static_cast<long long>(packed.size()));
  out->append(" /Filter /FlateDecode");
  out->append(extra);
  out->append(" >>\nstream\n");
  out->append(packed);
  out->append("\nendstream\nendobj\n");
  return true;
}

}  // namespace fvn::output
