// Where everything of a captured page goes, worked out once for every output: each glyph's
// face, id and position from the page's own advances, each rule's drawn width, each bitmap's
// box. The cairo renderer (screen, PNG) and the PDF writer only translate a placed page into
// their own operations, so what the preview shows and what prints agree by construction.
#ifndef FVN27_PLATFORM_OUTPUT_PAGE_PLACEMENT_H
#define FVN27_PLATFORM_OUTPUT_PAGE_PLACEMENT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fonts/font_faces.h"
#include "platform/output/wmf_reader.h"

namespace fvn::output {

// One glyph of a text. Positions are page units (1/1000 inch) from the page's top left.
struct PlacedGlyph {
  unsigned char code = 0;  // its Windows-1252 code
  uint32_t id = 0;         // the face's glyph id (never 0: codes without a glyph are left out)
  double x = 0;            // pen position on the baseline, as an offset from the text's origin
};

struct PlacedText {
  const fonts::FaceInfo* face = nullptr;
  double em = 0;       // page units, above zero
  uint32_t color = 0;  // 0x00BBGGRR
  double x = 0, y = 0;  // the origin: the start of the advances, on the baseline
  bool clip = false;    // drawn only inside the box below
  int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
  std::vector<PlacedGlyph> glyphs;  // in order, at least one
};

struct PlacedLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0;    // page units, as drawn: never below the thinnest line
  uint32_t color = 0;  // 0x00BBGGRR
};

struct PlacedImage {
  const WmfBitmap* bitmap = nullptr;  // the page's bitmap (pixels and their shared copy)
  int x = 0, y = 0, w = 0, h = 0;     // the destination box in page units
};

// A filled rectangle (a run of a QR code's modules), drawn sharp: no output smooths its edges.
struct PlacedBox {
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t color = 0;  // 0x00BBGGRR
};

struct PlacedPage {
  int width = 0, height = 0;  // page units
  std::vector<PlacedText> texts;
  std::vector<PlacedLine> lines;
  std::vector<PlacedImage> images;
  std::vector<PlacedBox> boxes;
};

// Adds MARK to PAGE as one more text, so that it is placed and drawn like the page's own texts
// (a printed copy's mark over the captured page). An empty mark adds nothing.
void AddMark(const report::PageMark& mark, WmfPage* page);

// Places PAGE for a device whose pixel is DEVICE_PIXEL page units wide. Texts whose face cannot
// be resolved, of no size or with no glyph to show are left out, and so are empty bitmaps.
// PLACED refers to PAGE's bitmaps and must not outlive it.
void PlacePage(const WmfPage& page, double device_pixel, PlacedPage* placed);

// Places one text as PlacePage does and gives where its characters stand: EDGES gets one offset
// from PLACED's origin before each character and one after the last, so character i spans
// EDGES[i] to EDGES[i + 1]. False when the text is not drawn.
bool PlaceTextWithEdges(const WmfText& text, PlacedText* placed, std::vector<double>* edges);

// The distinct bitmaps an output has stored, each with what the output made of it (a cairo
// surface, a PDF object), so that a logo shown on every page is converted once. A bitmap is
// known by the page reader's shared copy first (every page of a run carries the same one),
// then pixel by pixel.
template <class Stored>
class BitmapTable {
 public:
  // What was stored for SHOWN's pixels, or null.
  Stored* Find(const WmfBitmap& shown) {
    if (shown.shared) {
      for (Entry& e : entries_) {
        if (e.pixels == shown.shared) return &e.stored;
      }
    }
    const Image& image = shown.image;
    for (Entry& e : entries_) {
      if (e.pixels->width == image.width && e.pixels->height == image.height &&
          e.pixels->argb == image.argb) {
        if (shown.shared) e.pixels = shown.shared;  // the next page matches by pointer
        return &e.stored;
      }
    }
    return nullptr;
  }
  // Keeps STORED for SHOWN's pixels (a copy of them when the reader shares none).
  Stored& Add(const WmfBitmap& shown, Stored stored) {
    entries_.push_back(
        {shown.shared ? shown.shared : std::make_shared<const Image>(shown.image), stored});
    return entries_.back().stored;
  }
  size_t size() const { return entries_.size(); }
  // Forgets the bitmap stored first and hands back what was stored for it.
  Stored TakeOldest() {
    Stored stored = entries_.front().stored;
    entries_.erase(entries_.begin());
    return stored;
  }
  template <class F>
  void ForEach(F f) const {
    for (const Entry& e : entries_) f(e.stored);
  }

 private:
  struct Entry {
    std::shared_ptr<const Image> pixels;
    Stored stored;
  };
  std::vector<Entry> entries_;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PAGE_PLACEMENT_H
