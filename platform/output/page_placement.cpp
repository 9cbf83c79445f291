// The placement of a page's texts, rules and bitmaps. Glyph positions come from the record's
// advances (Dx) and never from a second layout pass or from hinted metrics: each glyph stands
// where the engine measured it, at any scale, and a device that snaps glyphs to its pixels
// moves each by less than one pixel, without the errors adding up along a line.
#include "platform/output/page_placement.h"

#include <algorithm>

namespace fvn::output {
namespace {

// The thinnest line drawn: half a point, and never less than one device pixel, so that a rule
// of no width still shows at any zoom.
constexpr double kThinnestLine = 7.0;

bool PlaceText(const WmfText& text, PlacedText* placed, std::vector<double>* edges = nullptr) {
  if (text.text.empty()) return false;
  const fonts::FaceInfo& face = fonts::ResolveFace(text.font);
  if (face.file.empty()) return false;
  const double em = text.em > 0 ? text.em : fonts::EmUnits(text.font.size_pt);
  if (!(em > 0)) return false;  // a font of no size draws nothing
  const bool has_dx = text.dx.size() == text.text.size();
  auto advance = [&](size_t i) {
    return has_dx ? text.dx[i] : face.advance[static_cast<unsigned char>(text.text[i])] * em;
  };
  placed->glyphs.clear();
  if (edges) edges->clear();
  double offset = 0;
  for (size_t i = 0; i < text.text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.text[i]);
    if (edges) edges->push_back(offset);
    // A code the face has no glyph for is skipped; the glyphs after it keep their places.
    if (face.glyph[c] != 0) placed->glyphs.push_back({c, face.glyph[c], offset});
    offset += advance(i);
  }
  if (edges) edges->push_back(offset);
  if (placed->glyphs.empty()) return false;
  double x = text.x;
  if (text.align == report::Align::kRight) x -= offset;
  if (text.align == report::Align::kCenter) x -= offset / 2;
  double y = text.y;
  if (text.valign == VAlign::kTop) y += face.ascent * em;
  if (text.valign == VAlign::kBottom) y -= face.descent * em;
  placed->face = &face;
  placed->em = em;
  placed->color = text.font.color & 0xFFFFFF;
  placed->x = x;
  placed->y = y;
  placed->clip = text.clip;
  placed->clip_left = text.clip_left;
  placed->clip_top = text.clip_top;
  placed->clip_right = text.clip_right;
  placed->clip_bottom = text.clip_bottom;
  return true;
}

}  // namespace

bool PlaceTextWithEdges(const WmfText& text, PlacedText* placed, std::vector<double>* edges) {
  return PlaceText(text, placed, edges);
}

void AddMark(const report::PageMark& mark, WmfPage* page) {
  if (mark.text.empty()) return;
  WmfText& text = page->texts.emplace_back();
  text.x = mark.x;
  text.y = mark.y;
  text.align = mark.align;
  text.valign = VAlign::kTop;
  text.font = mark.font;
  text.em = fonts::EmUnits(mark.font.size_pt);
  text.text = mark.text;
}

void PlacePage(const WmfPage& page, double device_pixel, PlacedPage* placed) {
  placed->width = page.width;
  placed->height = page.height;
  // The texts' glyph vectors are kept from the last page, so that placing a run of pages
  // allocates only when a text is longer than any before it.
  size_t n = 0;
  for (const WmfText& text : page.texts) {
    if (placed->texts.size() <= n) placed->texts.emplace_back();
    if (PlaceText(text, &placed->texts[n])) ++n;
  }
  placed->texts.resize(n);
  const double thinnest = std::max(kThinnestLine, device_pixel);
  placed->lines.clear();
  for (const WmfLine& line : page.lines) {
    placed->lines.push_back({line.x1, line.y1, line.x2, line.y2,
                             std::max<double>(line.width, thinnest), line.color & 0xFFFFFF});
  }
  placed->images.clear();
  for (const WmfBitmap& bitmap : page.bitmaps) {
    if (bitmap.image.width <= 0 || bitmap.image.height <= 0) continue;
    placed->images.push_back({&bitmap, bitmap.x, bitmap.y, bitmap.w, bitmap.h});
  }
  placed->boxes.clear();
  for (const WmfBox& box : page.boxes) {
    if (box.w > 0 && box.h > 0)
      placed->boxes.push_back({box.x, box.y, box.w, box.h, box.color & 0xFFFFFF});
  }
}

}  // namespace fvn::output
