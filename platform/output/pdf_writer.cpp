// The PDF writer's pages: each placed page becomes one content stream (texts as PDF text,
// rules as strokes, bitmaps as image objects drawn from a shared resource dictionary). What the
// pages share in the same place (pdf_fixed_part) is drawn once as a form object, which each
// page showing it draws first. The fonts are written at the end (pdf_fonts), the objects and
// the cross-reference table by pdf_objects. Coordinates are points with the origin at the page's bottom left, written with at
// most three decimals (1/72000 inch), far below what any device shows.
#include "platform/output/pdf_writer.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/output/page_placement.h"
#include "platform/output/pdf_fixed_part.h"
#include "platform/output/pdf_fonts.h"
#include "platform/output/pdf_objects.h"
#include "platform/output/pdf_part_fonts.h"
#include "platform/runtime/new_file.h"

namespace fvn::output {
namespace {

constexpr double kPoints = 72.0 / 1000.0;  // points per page unit

// An RGB colour from the metafile's 0x00BBGGRR.
std::array<double, 3> Rgb(uint32_t bgr) {
  return {(bgr & 255) / 255.0, ((bgr >> 8) & 255) / 255.0, ((bgr >> 16) & 255) / 255.0};
}

// The producer a document names: this library and its version.
constexpr const char* kProducer = "FVN27 " FVN27_VERSION;

// WHEN in local time as a PDF date ("D:20261224163005-05'00'", or "...Z" at UTC).
std::string PdfDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[32];
  std::strftime(date, sizeof date, "D:%Y%m%d%H%M%S", &local);
  std::string text = date;
  const int offset = static_cast<int>(local.tm_gmtoff / 60);  // minutes east of UTC
  if (offset == 0) return text + "Z";
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset < 0 ? '-' : '+',
                std::abs(offset) / 60 % 100, std::abs(offset) % 60);
  return text + zone;
}

}  // namespace

struct PdfWriter::State {
  struct Bitmap {
    int name = 0;  // its resource is /I and this
    int object = 0;
  };

  PdfObjects objects;
  PdfFonts fonts;
  BitmapTable<Bitmap> bitmaps;
  std::vector<int> pages;
  DocumentInfo info;
  PlacedPage placed;
  std::vector<int> text_fonts, form_fonts;
  std::vector<const GlyphBox*> text_boxes;
  std::vector<ShownImage> images;
  FixedParts parts;
  FixedMarks marks;
  bool reuse_fixed_part = true;
  // When the document is a part of a batch: the fixed parts learnt with the batch's other parts,
  // and the pixels of each bitmap (name N at N - 1), by which the batch tells them.
  std::shared_ptr<SharedFixedParts> batch;
  std::vector<std::shared_ptr<const Image>> pixels;
  std::string content, shown;
  int catalog = 0, tree = 0, resources = 0;

  // The image object showing SHOWN's pixels, written on first use; -1 on a write error.
  int BitmapFor(const WmfBitmap& shown, std::string* error) {
    if (const Bitmap* found = bitmaps.Find(shown)) return found->name;
    const Image& image = shown.image;
    Bitmap bitmap{static_cast<int>(bitmaps.size()) + 1, objects.NewObject()};
    std::string rgb, alpha;
    rgb.reserve(image.argb.size() * 3);
    bool opaque = true;
    for (uint32_t px : image.argb) {
      rgb.push_back(static_cast<char>(px >> 16));
      rgb.push_back(static_cast<char>(px >> 8));
      rgb.push_back(static_cast<char>(px));
      opaque = opaque && (px >> 24) == 255;
    }
    std::string dict = " /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                       " /Height " + std::to_string(image.height) +
                       " /BitsPerComponent 8 /Interpolate true";
    if (!opaque) {
      const int mask = objects.NewObject();
      for (uint32_t px : image.argb) alpha.push_back(static_cast<char>(px >> 24));
      if (!objects.Stream(mask, alpha, Z_DEFAULT_COMPRESSION, dict + " /ColorSpace /DeviceGray",
                          error)) {
        return -1;
      }
      dict += " /SMask " + std::to_string(mask) + " 0 R";
    }
    if (!objects.Stream(bitmap.object, rgb, Z_DEFAULT_COMPRESSION,
                        dict + " /ColorSpace /DeviceRGB", error)) {
      return -1;
    }
    if (batch) pixels.push_back(shown.shared ? shown.shared : std::make_shared<const Image>(image));
    return bitmaps.Add(shown, bitmap).name;
  }

  // Appends to SHOWN what shows TEXT from its origin: a string when the face's widths carry the
  // pen to every glyph's place, or an array of strings and adjustments where the placed glyphs
  // part from them by more than a page unit (true then).
  bool ShowGlyphs(const PlacedText& text, int font) {
    shown.clear();
    const fonts::FaceInfo& face = *text.face;
    bool adjusted = false;
    double pen = 0;
    std::string run;
    for (const PlacedGlyph& g : text.glyphs) {
      if (std::abs(g.x - pen) > 1.0) {
        if (!run.empty()) AppendLiteral(&shown, run);
        run.clear();
        AppendNum(&shown, (pen - g.x) / text.em * 1000.0);
        adjusted = true;
        pen = g.x;
      }
      run.push_back(static_cast<char>(g.code));
      fonts.Use(font, g.code);
      pen += face.advance[g.code] * text.em;
    }
    AppendLiteral(&shown, run);
    return adjusted;
  }

  // Appends to C what draws TEXTS (in the fonts FONTS), then LINES, then IMAGES, on a page
  // HEIGHT points high, leaving out the elements a SKIP mask marks (none when it is null). The
  // font, size, colour and line width are set as they change, starting from none.
  void AppendElements(std::string* c, double height, const std::vector<PlacedText>& texts,
                      const std::vector<int>& fonts_of, const char* skip_texts,
                      const std::vector<PlacedLine>& lines, const char* skip_lines,
                      const std::vector<ShownImage>& images, const char* skip_images) {
    // Texts: one text object between clipped ones; the font, size and colour set when they
    // change.
    bool in_text = false;
    int font_index = -1;
    double font_size = -1;
    uint32_t colour = 0xFFFFFFFF;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (skip_texts && skip_texts[i]) continue;
      const PlacedText& text = texts[i];
      const int index = fonts_of[i];
      const bool adjusted = ShowGlyphs(text, index);
      if (text.clip) {
        if (in_text) c->append("ET\n");
        in_text = false;
        c->append("q\n");
        AppendNums(c,
                   {text.clip_left * kPoints, height - text.clip_bottom * kPoints,
                    (text.clip_right - text.clip_left) * kPoints,
                    (text.clip_bottom - text.clip_top) * kPoints},
                   "re W n");
      }
      if (!in_text) c->append("BT\n");
      in_text = true;
      const double size = text.em * kPoints;
      if (index != font_index || size != font_size) {
        c->append("/F");
        AppendInt(c, index + 1);
        c->push_back(' ');
        AppendNums(c, {size}, "Tf");
        font_index = index;
        font_size = size;
      }
      if (text.color != colour) {
        const auto rgb = Rgb(text.color);
        AppendNums(c, {rgb[0], rgb[1], rgb[2]}, "rg");
        colour = text.color;
      }
      // A face fontconfig emboldens is filled and stroked an em/24 wide: an em/48 more on each
      // side of every stem, as FreeType emboldens for cairo.
      if (text.face->embolden) {
        const auto rgb = Rgb(text.color);
        AppendNums(c, {rgb[0], rgb[1], rgb[2]}, "RG");
        c->append("2 Tr\n");
        AppendNums(c, {size / 24}, "w");
      }
      AppendNums(c, {1, 0, 0, 1, text.x * kPoints, height - text.y * kPoints}, "Tm");
      if (adjusted) {
        c->push_back('[');
        c->append(shown);
        c->append("] TJ\n");
      } else {
        c->append(shown);
        c->append(" Tj\n");
      }
      if (text.face->embolden) c->append("0 Tr\n");
      if (text.clip) {
        c->append("ET\nQ\n");
        in_text = false;
        font_index = -1;
        colour = 0xFFFFFFFF;
      }
    }
    if (in_text) c->append("ET\n");

    double line_width = -1;
    colour = 0xFFFFFFFF;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (skip_lines && skip_lines[i]) continue;
      const PlacedLine& line = lines[i];
      const double width = line.width * kPoints;
      if (width != line_width) {
        AppendNums(c, {width}, "w");
        line_width = width;
      }
      if (line.color != colour) {
        const auto rgb = Rgb(line.color);
        AppendNums(c, {rgb[0], rgb[1], rgb[2]}, "RG");
        colour = line.color;
      }
      AppendNums(c, {line.x1 * kPoints, height - line.y1 * kPoints}, "m");
      AppendNums(c, {line.x2 * kPoints, height - line.y2 * kPoints}, "l S");
    }

    for (size_t i = 0; i < images.size(); ++i) {
      if (skip_images && skip_images[i]) continue;
      const ShownImage& image = images[i];
      c->append("q\n");
      AppendNums(c,
                 {image.w * kPoints, 0, 0, image.h * kPoints, image.x * kPoints,
                  height - (image.y + image.h) * kPoints},
                 "cm");
      c->append("/I");
      AppendInt(c, image.name);
      c->append(" Do\nQ\n");
    }
  }

  // Writes PART as a form object the size of its page, over the shared resources.
  bool WriteForm(FixedPart* part, std::string* error) {
    form_fonts.clear();
    for (const PlacedText& text : part->texts) {
      const int index = fonts.FontFor(*text.face, &objects, error);
      if (index < 0) return false;
      form_fonts.push_back(index);
    }
    part->object = objects.NewObject();
    const double height = part->height * kPoints;
    std::string form;
    AppendElements(&form, height, part->texts, form_fonts, nullptr, part->lines, nullptr,
                   part->images, nullptr);
    std::string dict = " /Type /XObject /Subtype /Form /BBox [0 0 ";
    AppendNum(&dict, part->width * kPoints);
    dict.push_back(' ');
    AppendNum(&dict, height);
    dict.append("] /Resources ");
    AppendInt(&dict, resources);
    dict.append(" 0 R");
    return objects.Stream(part->object, form, Z_DEFAULT_COMPRESSION, dict, error);
  }
};

PdfWriter::PdfWriter(const std::string& path) : PdfWriter(runtime::CreateExclusive(path), path) {}

PdfWriter::PdfWriter(int fd, const std::string& shown) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!s.objects.Open(fd, shown, &error_)) return;
  s.catalog = s.objects.NewObject();
  s.tree = s.objects.NewObject();
  s.resources = s.objects.NewObject();
}

PdfWriter::~PdfWriter() = default;

bool PdfWriter::AddPage(const WmfPage& page) {
  if (!ok()) return false;
  State& s = *state_;
  // One point is the device pixel: the thinnest rule is drawn as cairo draws it at 72 dots an
  // inch.
  PlacePage(page, 1.0 / kPoints, &s.placed);
  const PlacedPage& placed = s.placed;
  s.text_fonts.clear();
  s.text_boxes.clear();
  for (const PlacedText& text : placed.texts) {
    const int index = s.fonts.FontFor(*text.face, &s.objects, &error_);
    if (index < 0) return false;
    s.text_fonts.push_back(index);
    s.text_boxes.push_back(s.fonts.CodeBoxes(index));
  }
  s.images.clear();
  for (const PlacedImage& image : placed.images) {
    const int name = s.BitmapFor(*image.bitmap, &error_);
    if (name < 0) return false;
    s.images.push_back({name, image.x, image.y, image.w, image.h});
  }

  // The fixed part this page shares with the others, drawn as one form object.
  const FixedPart* part = nullptr;
  if (s.reuse_fixed_part) {
    const PageElements elements{placed.width,  placed.height, &placed.texts,
                                &s.text_boxes, &placed.lines, &s.images};
    part = s.parts.Find(elements, &s.marks);
    if (part == nullptr) {
      // A part learnt here, or by the batch (taken as this document's own).
      FixedPart* learnt = nullptr;
      if (!s.batch) {
        learnt = s.parts.Learn(elements);
      } else if (std::unique_ptr<FixedPart> fitted = s.batch->Fit(elements, s.pixels)) {
        learnt = s.parts.Adopt(std::move(fitted));
      }
      if (learnt != nullptr) {
        if (!s.WriteForm(learnt, &error_)) return false;
        part = s.parts.Find(elements, &s.marks);
      }
    }
  }

  std::string& c = s.content;
  c.clear();
  const double height = placed.height * kPoints;
  AppendNums(&c, {1}, "g");
  AppendNums(&c, {0, 0, placed.width * kPoints, height}, "re f");
  if (part != nullptr) {
    // The form runs in a graphics state of its own, so the page's own elements start afresh.
    c.append("/Fx");
    AppendInt(&c, part->number);
    c.append(" Do\n");
  }
  s.AppendElements(&c, height, placed.texts, s.text_fonts, part ? s.marks.texts.data() : nullptr,
                   placed.lines, part ? s.marks.lines.data() : nullptr, s.images,
                   part ? s.marks.images.data() : nullptr);

  // Filled boxes are vector rectangles: sharp at every zoom and resolution.
  uint32_t colour = 0xFFFFFFFF;
  for (const PlacedBox& box : placed.boxes) {
    if (box.color != colour) {
      const auto rgb = Rgb(box.color);
      AppendNums(&c, {rgb[0], rgb[1], rgb[2]}, "rg");
      colour = box.color;
    }
    AppendNums(&c,
               {box.x * kPoints, height - (box.y + box.h) * kPoints, box.w * kPoints,
                box.h * kPoints},
               "re f");
  }

  const int page_object = s.objects.NewObject(), content_object = s.objects.NewObject();
  s.pages.push_back(page_object);
  s.objects.Begin(page_object);
  std::string& out = s.objects.out();
  out.append("<< /Type /Page /Parent ");
  AppendInt(&out, s.tree);
  out.append(" 0 R /MediaBox [0 0 ");
  AppendNum(&out, placed.width * kPoints);
  out.push_back(' ');
  AppendNum(&out, height);
  out.append("] /Resources ");
  AppendInt(&out, s.resources);
  out.append(" 0 R /Contents ");
  AppendInt(&out, content_object);
  out.append(" 0 R >>\nendobj\n");
  return s.objects.Stream(content_object, c, Z_BEST_SPEED, "", &error_);
}

void PdfWriter::ReuseFixedPart(bool on) { state_->reuse_fixed_part = on; }

void PdfWriter::LearnFixedPartWith(const std::string& batch) {
  state_->batch = SharedFixedParts::OfBatch(batch);
}

void PdfWriter::SetInfo(const DocumentInfo& info) { state_->info = info; }

bool PdfWriter::unsupported_font() const { return state_->fonts.unsupported(); }

int PdfWriter::system_error() const { return state_->objects.system_error(); }

bool PdfWriter::Finish() {
  if (!ok()) return false;
  State& s = *state_;
  if (s.pages.empty()) {
    error_ = "no pages to write";
    return false;
  }
  if (!s.fonts.WriteAll(&s.objects, &error_)) return false;
  std::string& out = s.objects.out();
  s.objects.Begin(s.resources);
  out.append("<< /ProcSet [/PDF /Text /ImageC] /Font <<");
  s.fonts.AppendResources(&out);
  out.append(" >> /XObject <<");
  s.bitmaps.ForEach([&out](const State::Bitmap& b) {
    out.append(" /I");
    AppendInt(&out, b.name);
    out.push_back(' ');
    AppendInt(&out, b.object);
    out.append(" 0 R");
  });
  for (const auto& part : s.parts.all()) {
    out.append(" /Fx");
    AppendInt(&out, part->number);
    out.push_back(' ');
    AppendInt(&out, part->object);
    out.append(" 0 R");
  }
  out.append(" >> >>\nendobj\n");
  s.objects.Begin(s.tree);
  out.append("<< /Type /Pages /Count ");
  AppendInt(&out, static_cast<long long>(s.pages.size()));
  out.append(" /Kids [");
  for (size_t i = 0; i < s.pages.size(); ++i) {
    out.push_back(i % 10 ? ' ' : '\n');
    AppendInt(&out, s.pages[i]);
    out.append(" 0 R");
  }
  out.append("] >>\nendobj\n");
  s.objects.Begin(s.catalog);
  out.append("<< /Type /Catalog /Pages ");
  AppendInt(&out, s.tree);
  out.append(s.fonts.needs_1_6() ? " 0 R /Version /1.6" : " 0 R");
  if (s.info.part_of_join) AppendPartFonts(&out, s.fonts.PartFonts());
  out.append(" >>\nendobj\n");
  const int info = s.objects.NewObject();
  s.objects.Begin(info);
  out.append("<<");
  if (!s.info.title.empty()) {
    out.append(" /Title ");
    AppendTextString(&out, s.info.title);
  }
  if (!s.info.author.empty()) {
    out.append(" /Author ");
    AppendTextString(&out, s.info.author);
  }
  out.append(" /Producer ");
  AppendLiteral(&out, kProducer);
  out.append(" /CreationDate ");
  AppendLiteral(&out, PdfDate(std::time(nullptr)));
  out.append(" >>\nendobj\n");
  return s.objects.Finish(s.catalog, info, &error_);
}

}  // namespace fvn::output
