// The renderer of page metafiles: PNG and the screen through cairo's module (cairo_drawing.h),
// PDF through PdfWriter, with cairo's PDF surface for faces our writer cannot embed; all draw what
// PlacePage worked out.
#include "platform/output/renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/fonts/font_faces.h"
#include "platform/output/cairo_drawing.h"
#include "platform/output/page_placement.h"
#include "platform/output/pdf_fonts.h"
#include "platform/output/pdf_writer.h"
#include "platform/runtime/cleanup.h"
#include "platform/runtime/new_file.h"
#include "platform/runtime/private_module.h"
#include "platform/text/cp1252.h"

namespace fvn::output {
namespace {

// The module's writes into a new file's descriptor.
bool WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<runtime::NewFile*>(closure);
  return file->Write(std::string_view(reinterpret_cast<const char*>(data), length));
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

const CairoDrawing* Cairo(std::string* error) {
  std::string why;
  auto entry = reinterpret_cast<CairoDrawingEntry>(
      runtime::PrivateModuleEntry(kCairoModule, kCairoDrawingEntry, &why));
  if (entry == nullptr) {
    if (error) *error = why;
    return nullptr;
  }
  return entry();
}

void DrawPage(cairo_t* cr, const WmfPage& page, double scale) {
  const CairoDrawing* cairo = Cairo(nullptr);
  if (cairo == nullptr) return;
  thread_local PlacedPage placed;
  PlacePage(page, 1.0 / scale, &placed);
  cairo->draw(cr, placed, scale);
}

bool RenderPng(const std::string& wmf, const std::string& png, double dpi, std::string* error) {
  WmfPage page;
  if (!ReadWmf(wmf, &page, error)) return false;
  if (!(dpi > 0 && dpi <= 1200)) {
    if (error) *error = "resolution out of range";
    return false;
  }
  std::string why;
  const CairoDrawing* cairo = Cairo(&why);
  if (cairo == nullptr) {
    if (error) *error = why;
    return false;
  }
  const double scale = dpi / 1000.0;
  PlacedPage placed;
  PlacePage(page, 1.0 / scale, &placed);
  runtime::NewFile out;
  if (!out.Create(png)) {
    if (error) *error = CreateError(out);
    return false;
  }
  if (!cairo->png(placed, static_cast<int>(std::ceil(page.width * scale)),
                  static_cast<int>(std::ceil(page.height * scale)), scale, WriteToFile, &out, wmf,
                  png, error))
    return false;
  return Install(out, error);
}

// The whole PDF through cairo's PDF surface: slower, but it embeds any face FreeType reads, so
// it serves the pages whose fonts our writer cannot embed.
bool RenderPdfWithCairo(const report::PageFiles& wmfs, int copies, const DocumentInfo& info,
                        const std::vector<report::PageMark>& marks, runtime::NewFile& out,
                        std::string* failure) {
  constexpr double kScale = 72.0 / 1000.0;  // points per page unit
  const CairoDrawing* cairo = Cairo(failure);
  if (cairo == nullptr) return false;
  void* doc = cairo->pdf_open(WriteToFile, &out, text::Cp1252ToUtf8(info.title),
                              text::Cp1252ToUtf8(info.author));
  PlacedPage placed;
  for (int copy = 0; copy < copies && failure->empty(); ++copy) {
    for (const std::string& wmf : wmfs) {
      WmfPage page;
      if (!ReadWmf(wmf, &page, failure)) break;
      if (static_cast<size_t>(copy) < marks.size()) AddMark(marks[static_cast<size_t>(copy)], &page);
      PlacePage(page, 1.0 / kScale, &placed);
      std::string why;
      if (!cairo->pdf_page(doc, placed, page.width * kScale, page.height * kScale, kScale,
                           &why)) {
        *failure = "cannot draw " + wmf + ": " + why;
        break;
      }
    }
  }
  std::string why;
  if (!cairo->pdf_close(doc, &why) && failure->empty()) *failure = why;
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

bool PdfStream::Open(const std::string& pdf, const std::string& batch) {
  State& s = *state_;
  s.pdf = pdf;
  if (!s.out.Create(pdf)) {
    s.errno_seen = s.out.error();
    s.failure = CreateError(s.out);
    return false;
  }
  s.writer = std::make_unique<PdfWriter>(::dup(s.out.fd()), s.out.temp_path());
  if (!batch.empty()) s.writer->LearnFixedPartWith(batch);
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
