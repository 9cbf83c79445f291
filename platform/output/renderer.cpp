// The cairo renderer of page metafiles, for PNG and the screen (PDF goes through PdfWriter;
// both draw what PlacePage worked out). Each resolved font file gets one cairo FreeType face for
// the life of the process (cairo opens and locks the file itself, so threads may share it).
#include "platform/output/renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/fonts/font_faces.h"
#include "platform/output/page_placement.h"
#include "platform/output/pdf_fonts.h"
#include "platform/output/pdf_writer.h"
#include "platform/runtime/cleanup.h"
#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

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

// cairo's writes into a new file's descriptor; a failed write is a write error to cairo.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<runtime::NewFile*>(closure);
  return file->Write(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

std::string CreateError(const runtime::NewFile& file) {
  return "cannot create " + file.failed_path() + ": " + runtime::FileErrorText(file.error());
}

// Puts a whole new file into place, durably unless told otherwise (a file a commit step will
// flush with others): its data and its name are on disk when this answers true.
bool Install(runtime::NewFile& file, std::string* error, bool durable = true) {
  if (file.Commit(durable) && file.Close()) return true;
  if (error) *error = "cannot write " + file.failed_path() + ": " + runtime::FileErrorText(file.error());
  return false;
}

}  // namespace

namespace {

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

}  // namespace

void DrawPage(cairo_t* cr, const WmfPage& page, double scale) {
  thread_local SurfaceCache surfaces;
  thread_local std::vector<cairo_glyph_t> glyphs;
  thread_local PlacedPage placed;
  PlacePage(page, 1.0 / scale, &placed);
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

bool RenderPng(const std::string& wmf, const std::string& png, double dpi, std::string* error) {
  WmfPage page;
  if (!ReadWmf(wmf, &page, error)) return false;
  if (!(dpi > 0 && dpi <= 1200)) {
    if (error) *error = "resolution out of range";
    return false;
  }
  const double scale = dpi / 1000.0;
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(page.width * scale)),
      static_cast<int>(std::ceil(page.height * scale)));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owner(surface,
                                                                           cairo_surface_destroy);
  if (CairoFailed(cairo_surface_status(surface), "cannot create the image", error)) return false;
  cairo_t* cr = cairo_create(surface);
  DrawPage(cr, page, scale);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (CairoFailed(drawn, "cannot draw " + wmf, error)) return false;
  runtime::NewFile out;
  if (!out.Create(png)) {
    if (error) *error = CreateError(out);
    return false;
  }
  if (CairoFailed(cairo_surface_write_to_png_stream(surface, WriteToFile, &out),
                  "cannot write " + png, error))
    return false;
  return Install(out, error);
}

// The whole PDF through cairo's PDF surface: slower, but it embeds any face FreeType reads, so
// it serves the pages whose fonts our writer cannot embed.
bool RenderPdfWithCairo(const report::PageFiles& wmfs, int copies, const DocumentInfo& info,
                        const std::vector<report::PageMark>& marks, runtime::NewFile& out,
                        std::string* failure) {
  constexpr double kScale = 72.0 / 1000.0;  // points per page unit
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToFile, &out, 612, 792);
  // cairo names itself the producer and dates the document; the rest is ours to say.
  if (!info.title.empty()) {
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                   text::Cp1252ToUtf8(info.title).c_str());
  }
  if (!info.author.empty()) {
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR,
                                   text::Cp1252ToUtf8(info.author).c_str());
  }
  cairo_t* cr = cairo_create(surface);
  for (int copy = 0; copy < copies && failure->empty(); ++copy) {
    for (const std::string& wmf : wmfs) {
      WmfPage page;
      if (!ReadWmf(wmf, &page, failure)) break;
      if (static_cast<size_t>(copy) < marks.size()) AddMark(marks[static_cast<size_t>(copy)], &page);
      cairo_pdf_surface_set_size(surface, page.width * kScale, page.height * kScale);
      DrawPage(cr, page, kScale);
      cairo_show_page(cr);
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        *failure = "cannot draw " + wmf + ": " + cairo_status_to_string(cairo_status(cr));
        break;
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (failure->empty() && status != CAIRO_STATUS_SUCCESS) {
    *failure = "cannot write the PDF: " + std::string(cairo_status_to_string(status));
  }
  return failure->empty();
}

bool RenderPdf(const report::PageFiles& wmfs, int copies, const std::string& pdf,
               std::string* error, const DocumentInfo& info, int* system_error,
               const std::vector<report::PageMark>& marks, bool durable) {
  int errno_seen = 0;
  const runtime::Cleanup tell_errno([&] {
    if (system_error) *system_error = errno_seen;
  });
  if (wmfs.empty()) {
    if (error) *error = "no pages to print";
    return false;
  }
  copies = std::max(copies, 1);
  runtime::NewFile out;
  if (!out.Create(pdf)) {
    errno_seen = out.error();
    if (error) *error = CreateError(out);
    return false;
  }
  std::string failure;
  bool other_fonts = false;
  {
    PdfWriter writer(::dup(out.fd()), out.temp_path());
    writer.SetInfo(info);
    WmfPage page;
    for (int copy = 0; copy < copies && writer.ok() && failure.empty(); ++copy) {
      for (const std::string& wmf : wmfs) {
        if (!ReadWmf(wmf, &page, &failure)) break;
        if (static_cast<size_t>(copy) < marks.size()) AddMark(marks[static_cast<size_t>(copy)], &page);
        if (!writer.AddPage(page)) break;
      }
    }
    if (failure.empty() && !writer.Finish()) {
      other_fonts = writer.unsupported_font();
      failure = writer.error() + " (" + pdf + ")";
    }
    if (!writer.ok()) errno_seen = writer.system_error();
  }
  if (other_fonts) {
    failure.clear();
    errno_seen = 0;
    if (::ftruncate(out.fd(), 0) != 0 || ::lseek(out.fd(), 0, SEEK_SET) != 0) {
      errno_seen = errno;
      failure = "cannot write " + out.temp_path() + ": " + std::strerror(errno);
    } else if (!RenderPdfWithCairo(wmfs, copies, info, marks, out, &failure)) {
      errno_seen = out.error();
    }
  }
  if (!failure.empty()) {
    if (error) *error = failure;
    return false;
  }
  if (Install(out, error, durable)) return true;
  errno_seen = out.error();
  return false;
}

struct PdfStream::State {
  std::string pdf;
  runtime::NewFile out;
  std::unique_ptr<PdfWriter> writer;
  WmfPage page;
  std::string failure;  // the first error, told by Finish
  int errno_seen = 0;
  int pages = 0;
};

PdfStream::PdfStream() : state_(std::make_unique<State>()) {}
PdfStream::~PdfStream() = default;

bool PdfStream::CanWrite(const std::vector<report::Font>& fonts) {
  std::vector<const fonts::FaceInfo*> checked;
  for (const report::Font& font : fonts) {
    const fonts::FaceInfo* face = &fonts::ResolveFace(font);
    if (std::find(checked.begin(), checked.end(), face) != checked.end()) continue;
    if (!PdfFonts::CanEmbed(*face)) return false;
    checked.push_back(face);
  }
  return true;
}

bool PdfStream::Open(const std::string& pdf) {
  State& s = *state_;
  s.pdf = pdf;
  if (!s.out.Create(pdf)) {
    s.errno_seen = s.out.error();
    s.failure = CreateError(s.out);
    return false;
  }
  s.writer = std::make_unique<PdfWriter>(::dup(s.out.fd()), s.out.temp_path());
  return s.writer->ok();
}

void PdfStream::Add(std::string_view wmf, const std::string& shown) {
  State& s = *state_;
  ++s.pages;
  if (!s.failure.empty() || !s.writer || !s.writer->ok()) return;
  if (!ParseWmf(wmf, &s.page, &s.failure)) {
    s.failure = shown + ": " + s.failure;
    return;
  }
  s.writer->AddPage(s.page);
}

int PdfStream::pages() const { return state_->pages; }

bool PdfStream::Finish(const DocumentInfo& info, std::string* error, int* system_error) {
  State& s = *state_;
  if (s.failure.empty()) {
    if (s.pages == 0) {
      s.failure = "no pages to print";
    } else {
      s.writer->SetInfo(info);
      if (!s.writer->Finish()) {
        s.failure = s.writer->error() + " (" + s.pdf + ")";
        s.errno_seen = s.writer->system_error();
      }
    }
  }
  s.writer.reset();
  if (s.failure.empty() && Install(s.out, &s.failure)) {
    *system_error = 0;
    return true;
  }
  if (s.errno_seen == 0) s.errno_seen = s.out.error();
  *error = s.failure;
  *system_error = s.errno_seen;
  return false;
}

}  // namespace fvn::output
