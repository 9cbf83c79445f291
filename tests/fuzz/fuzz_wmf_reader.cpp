// Arbitrary bytes as a page file: the preview and the printer read the captured pages back from
// disk and must survive a damaged one. The reader either refuses the bytes with a message or
// gives a page whose every part is consistent, and that page is then drawn, as the preview
// draws it, onto a small cairo surface.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/output/renderer.h"
#include "platform/output/wmf_reader.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckImage(const fvn::output::Image& image) {
  Check(image.width > 0 && image.height > 0);
  Check(image.width <= fvn::output::kMaxImageSide && image.height <= fvn::output::kMaxImageSide);
  Check(static_cast<int64_t>(image.width) * image.height <= fvn::output::kMaxImagePixels);
  Check(image.argb.size() == static_cast<std::size_t>(image.width) * image.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fvn::output::WmfPage page;
  std::string error;
  if (!fvn::output::ParseWmf(bytes, &page, &error)) {
    Check(!error.empty());
    return 0;
  }
  for (const auto& text : page.texts) Check(text.dx.empty() || text.dx.size() == text.text.size());
  for (const auto& bitmap : page.bitmaps) CheckImage(bitmap.image);
  // A hundredth of a page unit a pixel keeps the drawing cheap; every record is still replayed.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 90, 120);
  cairo_t* cr = cairo_create(surface);
  fvn::output::DrawPage(cr, page, 0.01);
  Check(cairo_status(cr) == CAIRO_STATUS_SUCCESS || cairo_status(cr) == CAIRO_STATUS_NO_MEMORY ||
        cairo_status(cr) == CAIRO_STATUS_INVALID_MATRIX);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
