// libfvn27_cairo.so: every cairo call of the renderer, loaded the first time a page goes to the
// screen, to PNG, or into a PDF through cairo (cairo_drawing.h). It draws pages the library has
// already placed. Each resolved font file gets one cairo FreeType face for the life of the
// process (cairo opens and locks the file itself, so threads may share it).
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/output/cairo_drawing.h"

namespace fvn::output {
namespace {

std::mutex g_faces_mutex;
std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> g_faces;

cairo_font_face_t* CairoFace(const fonts::FaceInfo& info) {
  std::lock_guard lock(g_faces_mutex);
  auto& face = g_faces[{info.file, info.index, info.embolden}];
  if (face == nullptr) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(info.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, info.index);
    FcPatternAddBool(pattern, FC_EMBOLDEN, info.embolden ? FcTrue : FcFalse);
    face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
  }
  return face;
}

// Image surfaces of recently drawn bitmaps, so that the logo of every page is one surface (and
// one image object in a PDF: cairo shares a surface it has already written).
struct SurfaceCache {
  BitmapTable<cairo_surface_t*> table;
  ~SurfaceCache() {
    table.ForEach([](cairo_surface_t* surface) { cairo_surface_destroy(surface); });
  }
  cairo_surface_t* Get(const WmfBitmap& shown) {
    if (cairo_surface_t** found = table.Find(shown)) return *found;
    const Image& image = shown.image;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < image.width; ++x) {
        const uint32_t c = image.argb[static_cast<size_t>(y) * image.width + x];
        const uint32_t a = c >> 24;
        auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
        row[x] = a << 24 | pre((c >> 16) & 255) << 16 | pre((c >> 8) & 255) << 8 | pre(c & 255);
      }
    }
    cairo_surface_mark_dirty(surface);
    static std::atomic<unsigned> next_id{1};
    const std::string id = "fvn27-image-" + std::to_string(next_id++);
    auto* copy = static_cast<unsigned char*>(std::malloc(id.size()));
    if (copy != nullptr) {
      std::memcpy(copy, id.data(), id.size());
      cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID, copy, id.size(), std::free,
                                  copy);
    }
    if (table.size() >= 4) cairo_surface_destroy(table.TakeOldest());
    return table.Add(shown, surface);
  }
};

void SetColour(cairo_t* cr, uint32_t bgr) {
  cairo_set_source_rgb(cr, (bgr & 255) / 255.0, ((bgr >> 8) & 255) / 255.0,
                       ((bgr >> 16) & 255) / 255.0);
}

// Whether CR draws into pixels (an image, a window, a recording that will be replayed onto
// one) rather than into a vector document, where texts must stay texts.
bool DrawsPixels(cairo_t* cr) {
  switch (cairo_surface_get_type(cairo_get_target(cr))) {
    case CAIRO_SURFACE_TYPE_PDF:
    case CAIRO_SURFACE_TYPE_PS:
    case CAIRO_SURFACE_TYPE_SVG:
    case CAIRO_SURFACE_TYPE_SCRIPT:
      return false;
    default:
      return true;
  }
}

// The part of the page CR can still draw on, in page units: texts wholly outside it are not
// drawn, so that a piece of a large zoom costs only what it shows.
struct Visible {
  double x0, y0, x1, y1;
  bool Meets(double left, double top, double right, double bottom) const {
    return right >= x0 && left <= x1 && bottom >= y0 && top <= y1;
  }
};

// On pixels a text is filled as the outlines of its glyphs: cairo's glyph cache would put each
// glyph of an image on a whole pixel, which at small zooms moves letters by a third of their
// width and opens gaps inside numbers. Outlines keep every glyph at its measured place.
void DrawText(cairo_t* cr, const PlacedText& text, bool outlines, const Visible& visible,
              std::vector<cairo_glyph_t>* glyphs) {
  const double left = text.x + text.glyphs.front().x - text.em;
  const double right = text.x + text.glyphs.back().x + 2 * text.em;
  if (!visible.Meets(left, text.y - 1.5 * text.em, right, text.y + text.em)) return;
  if (text.clip &&
      !visible.Meets(text.clip_left, text.clip_top, text.clip_right, text.clip_bottom))
    return;
  glyphs->clear();
  for (const PlacedGlyph& g : text.glyphs) glyphs->push_back({g.id, text.x + g.x, text.y});
  if (text.clip) {
    cairo_save(cr);
    cairo_rectangle(cr, text.clip_left, text.clip_top, text.clip_right - text.clip_left,
                    text.clip_bottom - text.clip_top);
    cairo_clip(cr);
  }
  cairo_set_font_face(cr, CairoFace(*text.face));
  cairo_set_font_size(cr, text.em);
  SetColour(cr, text.color);
  if (outlines) {
    cairo_new_path(cr);
    cairo_glyph_path(cr, glyphs->data(), static_cast<int>(glyphs->size()));
    cairo_fill(cr);
  } else {
    cairo_show_glyphs(cr, glyphs->data(), static_cast<int>(glyphs->size()));
  }
  if (text.clip) cairo_restore(cr);
}

bool CairoFailed(cairo_status_t status, const std::string& what, std::string* error) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  if (error) *error = what + ": " + cairo_status_to_string(status);
  return true;
}

// The grid of modules that a page's boxes are the runs of: all one module high, each starting
// and ending on the grid that the top-left box begins. MODULE 0: the boxes are no such grid.
struct ModuleGrid {
  int x = 0, y = 0, module = 0;
};

ModuleGrid GridOf(const std::vector<PlacedBox>& boxes) {
  ModuleGrid g;
  const int m = boxes.front().h;
  if (m <= 0) return g;
  g.x = boxes.front().x;
  g.y = boxes.front().y;
  for (const PlacedBox& b : boxes) {
    g.x = std::min(g.x, b.x);
    g.y = std::min(g.y, b.y);
  }
  for (const PlacedBox& b : boxes)
    if (b.h != m || b.w % m != 0 || (b.x - g.x) % m != 0 || (b.y - g.y) % m != 0) return g;
  g.module = m;
  return g;
}

void Draw(cairo_t* cr, const PlacedPage& placed, double scale) {
  thread_local SurfaceCache surfaces;
  thread_local std::vector<cairo_glyph_t> glyphs;
  const bool pixels = DrawsPixels(cr);
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  cairo_rectangle(cr, 0, 0, placed.width, placed.height);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  Visible visible{};
  cairo_clip_extents(cr, &visible.x0, &visible.y0, &visible.x1, &visible.y1);
  // Unhinted outlines and metrics: the glyphs keep the shapes and places they were measured
  // with at every zoom.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (const PlacedText& text : placed.texts) DrawText(cr, text, pixels, visible, &glyphs);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const PlacedLine& line : placed.lines) {
    cairo_set_line_width(cr, line.width);
    SetColour(cr, line.color);
    cairo_move_to(cr, line.x1, line.y1);
    cairo_line_to(cr, line.x2, line.y2);
    cairo_stroke(cr);
  }
  for (const PlacedImage& shown : placed.images) {
    const Image& image = shown.bitmap->image;
    cairo_surface_t* surface = surfaces.Get(*shown.bitmap);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) continue;
    cairo_save(cr);
    cairo_translate(cr, shown.x, shown.y);
    cairo_scale(cr, static_cast<double>(shown.w) / image.width,
                static_cast<double>(shown.h) / image.height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, image.width, image.height);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  // Filled boxes without antialiasing: each edge falls on a whole device pixel, so a QR code's
  // modules stay sharp black squares at every zoom. When the boxes are the runs of one grid of
  // modules (a QR code's rows), the grid is drawn on the device's pixels: every module the same
  // whole number of pixels (at least one), so no module is a pixel narrower than its neighbour.
  if (!placed.boxes.empty()) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Only pixels are snapped: a vector surface (PDF) keeps the modules' exact size.
    const cairo_surface_type_t target = cairo_surface_get_type(cairo_get_target(cr));
    const bool vector = target == CAIRO_SURFACE_TYPE_PDF || target == CAIRO_SURFACE_TYPE_PS ||
                        target == CAIRO_SURFACE_TYPE_SVG ||
                        target == CAIRO_SURFACE_TYPE_RECORDING;
    const ModuleGrid grid = vector ? ModuleGrid{} : GridOf(placed.boxes);
    double ox = grid.x, oy = grid.y, mx = grid.module, my = 0;
    if (grid.module > 0) {
      cairo_user_to_device(cr, &ox, &oy);
      cairo_user_to_device_distance(cr, &mx, &my);
      cairo_identity_matrix(cr);
    }
    // Rounded down: the grid never grows past its box into the texts beside it.
    const double px = std::max(1.0, std::floor(std::hypot(mx, my) + 1e-9));
    const double left = std::round(ox), top = std::round(oy);
    uint32_t colour = 0xFFFFFFFF;
    for (const PlacedBox& box : placed.boxes) {
      if (box.color != colour) {
        if (colour != 0xFFFFFFFF) cairo_fill(cr);
        colour = box.color;
        SetColour(cr, colour);
      }
      if (grid.module > 0) {
        cairo_rectangle(cr, left + (box.x - grid.x) / grid.module * px,
                        top + (box.y - grid.y) / grid.module * px, box.w / grid.module * px, px);
      } else {
        cairo_rectangle(cr, box.x, box.y, box.w, box.h);
      }
    }
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

struct Writer {
  WriteBytes write;
  void* closure;
};

cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
  auto* w = static_cast<Writer*>(closure);
  return w->write(w->closure, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool Png(const PlacedPage& placed, int width, int height, double scale, WriteBytes write,
         void* closure, const std::string& wmf, const std::string& png, std::string* error) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(surface,
                                                                           cairo_surface_destroy);
  if (CairoFailed(cairo_surface_status(surface), "cannot create the image", error)) return false;
  cairo_t* cr = cairo_create(surface);
  Draw(cr, placed, scale);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (CairoFailed(drawn, "cannot draw " + wmf, error)) return false;
  Writer writer{write, closure};
  return !CairoFailed(cairo_surface_write_to_png_stream(surface, Write, &writer),
                      "cannot write " + png, error);
}

struct Pdf {
  Writer writer;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

void* PdfOpen(WriteBytes write, void* closure, const std::string& title,
              const std::string& author) {
  auto pdf = std::make_unique<Pdf>();
  pdf->writer = {write, closure};
  pdf->surface = cairo_pdf_surface_create_for_stream(Write, &pdf->writer, 612, 792);
  // cairo names itself the producer and dates the document; the rest is ours to say.
  if (!title.empty()) cairo_pdf_surface_set_metadata(pdf->surface, CAIRO_PDF_METADATA_TITLE,
                                                     title.c_str());
  if (!author.empty()) cairo_pdf_surface_set_metadata(pdf->surface, CAIRO_PDF_METADATA_AUTHOR,
                                                      author.c_str());
  pdf->cr = cairo_create(pdf->surface);
  return pdf.release();
}

bool PdfPage(void* handle, const PlacedPage& placed, double width_points, double height_points,
             double scale, std::string* error) {
  auto* pdf = static_cast<Pdf*>(handle);
  cairo_pdf_surface_set_size(pdf->surface, width_points, height_points);
  Draw(pdf->cr, placed, scale);
  cairo_show_page(pdf->cr);
  if (cairo_status(pdf->cr) == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = cairo_status_to_string(cairo_status(pdf->cr));
  return false;
}

bool PdfClose(void* handle, std::string* error) {
  std::unique_ptr<Pdf> pdf(static_cast<Pdf*>(handle));
  cairo_destroy(pdf->cr);
  cairo_surface_finish(pdf->surface);
  const cairo_status_t status = cairo_surface_status(pdf->surface);
  cairo_surface_destroy(pdf->surface);
  return !CairoFailed(status, "cannot write the PDF", error);
}

}  // namespace
}  // namespace fvn::output

extern "C" __attribute__((visibility("default"))) const fvn::output::CairoDrawing*
fvn27_cairo_drawing() {
  using namespace fvn::output;
  static const CairoDrawing drawing{&Draw, &Png, &PdfOpen, &PdfPage, &PdfClose};
  return &drawing;
}
