// The placeable-metafile writer of the captured pages. It is our own small record writer, not
// libUEMF: that library keeps process-global state (two threads printing at once would share
// it), opens its output file itself, allocates and copies every record, and two of its record
// builders write the wrong record type. A page needs a dozen record kinds; they are built here
// into one buffer and written with one write, which keeps a page near 100 µs.
//
// Text reference point: TA_TOP, so a record's y is the top of the control's box, and the reader
// and the renderer put the baseline one ascent (the face's Windows ascent) below it, as GDI does.
// Each text carries its advances (the Dx array) from our own metrics, so every reader places
// the glyphs where the engine measured them, whatever face it substitutes.
#include "platform/output/wmf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/output/logo_cache.h"
#include "platform/output/rounding.h"
#include "platform/output/wmf_records.h"
#include "platform/runtime/new_file.h"

namespace fvn::output {
namespace {

int16_t Clamp16(double v) {
  return static_cast<int16_t>(std::clamp(RoundHalfAway(v), -32768L, 32767L));
}
int16_t Clamp16(long v) { return static_cast<int16_t>(std::clamp(v, -32768L, 32767L)); }
int16_t Clamp16(int v) { return Clamp16(static_cast<long>(v)); }

// X + W / 2 rounded half away from zero, as std::lround(X + W / 2.0) gives it.
long HalfwayRounded(int x, int w) {
  const long twice = 2L * x + w;
  return (twice >= 0 ? twice + 1 : twice - 1) / 2;
}

// Records are written in place into OUT, which is kept a little longer than what was written
// (its zeros written over); a large block (the logo's bitmap) is appended as it stands. Finish
// cuts OUT to what was written.
class RecordBuffer {
 public:
  static constexpr size_t kAhead = 512;
  explicit RecordBuffer(std::string* out) : out_(out), size_(out->size()) {
    out_->resize(size_ + kAhead);
  }

  // Room for N more bytes.
  void Room(size_t n) {
    if (size_ + n > out_->size()) out_->resize(size_ + n + kAhead);
  }
  void Begin(uint16_t function) {
    Room(6);
    start_ = size_;
    Put32(0);  // size, filled in by End
    Put16(function);
  }
  void End() {
    Pad();
    const uint32_t words = static_cast<uint32_t>((size_ - start_) / 2);
    std::memcpy(out_->data() + start_, &words, 4);  // little-endian host (x86-64, arm64)
    max_record_ = std::max(max_record_, words);
  }
  void Put16(uint16_t v) { Bytes(&v, 2); }
  void Put16s(int16_t v) { Put16(static_cast<uint16_t>(v)); }
  void Put32(uint32_t v) { Bytes(&v, 4); }
  void Bytes(const void* data, size_t n) {
    if (n > kAhead) {
      out_->resize(size_);
      out_->append(static_cast<const char*>(data), n);
      size_ += n;
      return;
    }
    Room(n);
    std::memcpy(out_->data() + size_, data, n);
    size_ += n;
  }
  void Pad() {
    if ((size_ - start_) & 1) {
      Room(1);
      (*out_)[size_++] = '\0';
    }
  }
  uint32_t max_record() const { return max_record_; }
  size_t size() const { return size_; }
  void Finish() { out_->resize(size_); }

  // A record of one to four 16-bit parameters.
  void Simple(uint16_t function, std::initializer_list<uint16_t> params) {
    Begin(function);
    for (uint16_t p : params) Put16(p);
    End();
  }

 private:
  std::string* out_;
  size_t size_;
  size_t start_ = 0;
  uint32_t max_record_ = 3;
};

using FontKey = std::tuple<std::string, int, int, bool>;
FontKey KeyOf(const report::Font& f) { return {f.face, f.size_pt, f.weight, f.italic}; }

void FontRecord(RecordBuffer& r, const report::Font& font) {
  r.Begin(wmf::kCreateFontIndirect);
  r.Put16s(Clamp16(-fonts::EmUnits(font.size_pt)));  // negative: the em, not the cell height
  r.Put16(0);                                        // width: the face's own
  r.Put16(0);                                        // escapement
  r.Put16(0);                                        // orientation
  r.Put16(static_cast<uint16_t>(std::clamp(font.weight, 0, 1000)));
  const uint8_t flags[8] = {
      static_cast<uint8_t>(font.italic ? 1 : 0), 0, 0, wmf::kAnsiCharset, 0, 0, 0, 0};
  r.Bytes(flags, 8);
  char face[32] = {};
  std::memcpy(face, font.face.data(), std::min<size_t>(font.face.size(), 31));
  r.Bytes(face, std::strlen(face) + 1);
  r.End();
}

}  // namespace

std::string BuildWmf(const report::Page& page) {
  // The logos first, so that the whole page's size is known well enough to be reserved at once.
  std::vector<std::shared_ptr<const EncodedLogo>> logos(page.images.size());
  size_t expected = 1024 + page.lines.size() * 24 + page.boxes.size() * 40;
  for (size_t i = 0; i < page.images.size(); ++i) {
    const report::PageImage& image = page.images[i];
    if (image.w <= 0 || image.h <= 0) continue;
    logos[i] = CachedLogo(image.path);
    if (logos[i]) expected += 64 + logos[i]->dib.size();
  }
  for (const auto& text : page.texts) expected += 48 + 3 * std::min<size_t>(text.text.size(), 8000);
  std::string out;
  out.reserve(expected);
  // Placeable header.
  const int16_t width = Clamp16(page.width), height = Clamp16(page.height);
  {
    uint16_t words[11] = {};
    words[0] = static_cast<uint16_t>(wmf::kPlaceableKey & 0xFFFF);
    words[1] = static_cast<uint16_t>(wmf::kPlaceableKey >> 16);
    words[2] = 0;  // handle
    words[3] = 0;
    words[4] = 0;
    words[5] = static_cast<uint16_t>(width);
    words[6] = static_cast<uint16_t>(height);
    words[7] = wmf::kUnitsPerInch;
    words[8] = 0;
    words[9] = 0;
    for (int i = 0; i < 10; ++i) words[10] ^= words[i];
    out.append(reinterpret_cast<const char*>(words), sizeof words);
  }
  const size_t header_at = out.size();
  out.append(wmf::kHeaderBytes, '\0');  // filled in at the end

  RecordBuffer r(&out);
  r.Simple(wmf::kSetMapMode, {wmf::kMmAnisotropic});
  r.Simple(wmf::kSetWindowOrg, {0, 0});
  r.Simple(wmf::kSetWindowExt, {static_cast<uint16_t>(height), static_cast<uint16_t>(width)});
  r.Simple(wmf::kSetBkMode, {wmf::kTransparent});

  // Every distinct font and pen of the page is created once, in object slots 0, 1, 2, ...
  std::vector<FontKey> font_keys;
  std::vector<std::pair<int, uint32_t>> pens;
  auto font_slot = [&](const report::Font& font) {
    // Compared field by field, the cheap ones first, without copying the face name.
    auto it = std::find_if(font_keys.begin(), font_keys.end(), [&](const FontKey& key) {
      return std::get<1>(key) == font.size_pt && std::get<2>(key) == font.weight &&
             std::get<3>(key) == font.italic && std::get<0>(key) == font.face;
    });
    if (it != font_keys.end()) return static_cast<int>(it - font_keys.begin());
    font_keys.push_back(KeyOf(font));
    return static_cast<int>(font_keys.size() - 1);
  };
  // Each text's slot, found once.
  std::vector<int> text_slots(page.texts.size(), -1);
  for (size_t i = 0; i < page.texts.size(); ++i)
    if (!page.texts[i].text.empty()) text_slots[i] = font_slot(page.texts[i].font);
  // Each slot's face, resolved once for the page: a page has a few fonts and many texts, and
  // every resolution takes the face table's lock and hashes the face name.
  std::vector<const fonts::FaceInfo*> faces(font_keys.size(), nullptr);
  // Fonts in slot order.
  for (const FontKey& key : font_keys) {
    report::Font font;
    std::tie(font.face, font.size_pt, font.weight, font.italic) = key;
    FontRecord(r, font);
  }
  for (const auto& line : page.lines) {
    const std::pair<int, uint32_t> pen(line.width, line.color & 0xFFFFFF);
    if (std::find(pens.begin(), pens.end(), pen) == pens.end()) pens.push_back(pen);
  }
  for (const auto& [pen_width, colour] : pens) {
    r.Begin(wmf::kCreatePenIndirect);
    r.Put16(0);  // PS_SOLID
    r.Put16s(Clamp16(pen_width));
    r.Put16(0);
    r.Put32(colour);
    r.End();
  }

  int selected_font = -1;
  uint32_t colour = 0xFFFFFFFF;
  uint16_t align = 0xFFFF;
  std::vector<int16_t> dx;
  for (size_t t = 0; t < page.texts.size(); ++t) {
    const report::PageText& text = page.texts[t];
    if (text.text.empty()) continue;
    const int slot = text_slots[t];
    if (slot != selected_font) {
      r.Simple(wmf::kSelectObject, {static_cast<uint16_t>(slot)});
      selected_font = slot;
    }
    const uint32_t text_colour = text.font.color & 0xFFFFFF;
    if (text_colour != colour) {
      r.Simple(wmf::kSetTextColor, {static_cast<uint16_t>(text_colour & 0xFFFF),
                                    static_cast<uint16_t>(text_colour >> 16)});
      colour = text_colour;
    }
    uint16_t text_align = 0;  // TA_TOP | TA_LEFT | TA_NOUPDATECP
    long x = static_cast<long>(text.x) + text.indent;
    bool x_center = false;
    if (text.align == report::Align::kRight) {
      text_align = wmf::kTaRight;
      x = static_cast<long>(text.x) + text.w;
    } else if (text.align == report::Align::kCenter) {
      text_align = wmf::kTaCenter;
      x_center = true;
    }
    if (text_align != align) {
      r.Simple(wmf::kSetTextAlign, {text_align});
      align = text_align;
    }
    const size_t n = std::min<size_t>(text.text.size(), 8000);
    if (faces[slot] == nullptr) faces[slot] = &fonts::ResolveFace(text.font);
    const fonts::FaceInfo& face = *faces[slot];
    const double em = fonts::EmUnits(text.font.size_pt);
    dx.resize(n);
    double pen = 0;
    long placed = 0;
    for (size_t i = 0; i < n; ++i) {
      pen += face.advance[static_cast<unsigned char>(text.text[i])] * em;
      const long next = RoundHalfAway(pen);
      dx[i] = static_cast<int16_t>(next - placed);
      placed = next;
    }
    r.Begin(wmf::kExtTextOut);
    r.Put16s(Clamp16(text.y));
    r.Put16s(Clamp16(x_center ? HalfwayRounded(text.x, text.w) : x));
    r.Put16(static_cast<uint16_t>(n));
    r.Put16(text.clip ? wmf::kEtoClipped : 0);
    if (text.clip) {
      r.Put16s(Clamp16(text.x));
      r.Put16s(Clamp16(text.y));
      r.Put16s(Clamp16(static_cast<long>(text.x) + text.w));
      r.Put16s(Clamp16(static_cast<long>(text.y) + text.h));
    }
    r.Bytes(text.text.data(), n);
    r.Pad();
    r.Bytes(dx.data(), n * 2);
    r.End();
  }

  int selected_pen = -1;
  for (const auto& line : page.lines) {
    const std::pair<int, uint32_t> key(line.width, line.color & 0xFFFFFF);
    const int slot = static_cast<int>(font_keys.size() +
                                      (std::find(pens.begin(), pens.end(), key) - pens.begin()));
    if (slot != selected_pen) {
      r.Simple(wmf::kSelectObject, {static_cast<uint16_t>(slot)});
      selected_pen = slot;
    }
    r.Simple(wmf::kMoveTo,
             {static_cast<uint16_t>(Clamp16(line.y1)), static_cast<uint16_t>(Clamp16(line.x1))});
    r.Simple(wmf::kLineTo,
             {static_cast<uint16_t>(Clamp16(line.y2)), static_cast<uint16_t>(Clamp16(line.x2))});
  }

  for (size_t i = 0; i < page.images.size(); ++i) {
    const report::PageImage& image = page.images[i];
    const std::shared_ptr<const EncodedLogo>& logo = logos[i];
    if (!logo) continue;
    // Fitted into the box keeping its proportions, at the box's top-left corner.
    const double scale = std::min(static_cast<double>(image.w) / logo->width,
                                  static_cast<double>(image.h) / logo->height);
    r.Begin(wmf::kStretchDib);
    r.Put32(wmf::kSrcCopy);
    r.Put16(0);  // DIB_RGB_COLORS
    // The source is the whole bitmap carried, which is smaller than the file when reduced.
    r.Put16s(Clamp16(logo->dib_height));
    r.Put16s(Clamp16(logo->dib_width));
    r.Put16(0);
    r.Put16(0);
    r.Put16s(Clamp16(logo->height * scale));
    r.Put16s(Clamp16(logo->width * scale));
    r.Put16s(Clamp16(image.y));
    r.Put16s(Clamp16(image.x));
    r.Bytes(logo->dib.data(), logo->dib.size());
    r.End();
  }
  // Filled boxes: a solid brush per colour, in the slots after the pens, each box one pattern
  // fill of exactly its rectangle. A page without boxes has no brush.
  std::vector<uint32_t> brushes;
  int selected_brush = -1;
  for (const auto& box : page.boxes) {
    if (box.w <= 0 || box.h <= 0) continue;
    const uint32_t box_colour = box.color & 0xFFFFFF;
    auto it = std::find(brushes.begin(), brushes.end(), box_colour);
    const int slot = static_cast<int>(font_keys.size() + pens.size() + (it - brushes.begin()));
    if (it == brushes.end()) {
      brushes.push_back(box_colour);
      r.Begin(wmf::kCreateBrushIndirect);
      r.Put16(wmf::kBsSolid);
      r.Put32(box_colour);
      r.Put16(0);  // hatch, unused by a solid brush
      r.End();
    }
    if (slot != selected_brush) {
      r.Simple(wmf::kSelectObject, {static_cast<uint16_t>(slot)});
      selected_brush = slot;
    }
    r.Begin(wmf::kPatBlt);
    r.Put32(wmf::kPatCopy);
    r.Put16s(Clamp16(box.h));
    r.Put16s(Clamp16(box.w));
    r.Put16s(Clamp16(box.y));
    r.Put16s(Clamp16(box.x));
    r.End();
  }
  r.Simple(wmf::kEof, {});
  r.Finish();

  // The metafile header, now that sizes are known.
  const uint32_t total_words = static_cast<uint32_t>((out.size() - wmf::kPlaceableBytes) / 2);
  const uint16_t objects = static_cast<uint16_t>(font_keys.size() + pens.size() + brushes.size());
  const uint32_t max_record = r.max_record();
  char* h = &out[header_at];
  const uint16_t type = 1, header_words = 9, version = 0x0300, members = 0;
  std::memcpy(h + 0, &type, 2);
  std::memcpy(h + 2, &header_words, 2);
  std::memcpy(h + 4, &version, 2);
  std::memcpy(h + 6, &total_words, 4);
  std::memcpy(h + 10, &objects, 2);
  std::memcpy(h + 12, &max_record, 4);
  std::memcpy(h + 16, &members, 2);
  return out;
}

namespace {

// Writes DATA into a file that must not exist yet; on any failure the file is removed again.
bool WriteNewFile(const std::string& data, const std::string& file, std::string* error) {
  const int fd = runtime::CreateExclusive(file);
  if (fd < 0) {
    const int err = errno;
    if (error) *error = "cannot create " + file + ": " + runtime::FileErrorText(err);
    return false;
  }
  auto fail = [&](int err) {
    if (error) *error = "cannot write " + file + ": " + std::strerror(err);
    ::unlink(file.c_str());
    return false;
  };
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(err);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return fail(errno);
  return true;
}

}  // namespace

bool WriteWmf(const report::Page& page, const std::string& path, std::string* error) {
  const std::string data = BuildWmf(page);
  runtime::NewFile file;
  if (!file.Create(path) || !file.Write(data) || !file.Commit(false) || !file.Close()) {
    if (error) *error = "cannot write " + file.failed_path() + ": " +
                        runtime::FileErrorText(file.error());
    return false;
  }
  return true;
}

bool WriteNewWmf(const report::Page& page, const std::string& path, std::string* error,
                 int64_t* bytes) {
  const std::string wmf = BuildWmf(page);
  if (bytes != nullptr) *bytes = static_cast<int64_t>(wmf.size());
  return WriteNewFile(wmf, path, error);
}

}  // namespace fvn::output
