// Draws captured pages: with cairo to the screen (DrawPage on the preview's context) and to
// PNG, through libfvn27_cairo.so, loaded the first time it is needed (cairo_drawing.h), and
// through our PDF writer to PDF. Texts are drawn as glyphs of the same faces and
// advance tables the engine measured with, so what the preview shows and the printer prints is
// what was laid out.
#ifndef FVN27_PLATFORM_OUTPUT_RENDERER_H
#define FVN27_PLATFORM_OUTPUT_RENDERER_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/pdf_writer.h"
#include "platform/output/wmf_reader.h"
#include "platform/page/page_files.h"

typedef struct _cairo cairo_t;

namespace fvn::output {

// Draws PAGE onto CR with its top-left corner at CR's origin: a white page, then the texts,
// the lines, the images and the filled boxes. SCALE is device units per page unit (1/1000
// inch). Onto pixels (anything but a PDF, PostScript or SVG surface) texts are filled as glyph
// outlines at their exact places and a QR code's modules are whole pixels each; a vector
// document gets the texts as texts.
void DrawPage(cairo_t* cr, const WmfPage& page, double scale);

// Renders the page metafile WMF to a PNG file at DPI dots an inch (written to a temporary file
// and renamed into place).
bool RenderPng(const std::string& wmf, const std::string& png, double dpi, std::string* error);

// Renders the page metafiles WMFS, in order, as one PDF: the whole sequence COPIES times
// (collated: one copy after the other; less than one counts as one), every page of copy K with
// MARKS[K] drawn over it when MARKS has one for it, fonts embedded as subsets,
// each distinct bitmap stored once, INFO in its information dictionary. Each page is read from
// disk as it is written, so memory does not grow with the pages. Written to a temporary file and
// renamed into place (made durable first unless DURABLE is false: a staged file that a commit
// step flushes with others); on failure PDF is left untouched, and SYSTEM_ERROR (when given)
// holds the errno of the failed system call, or 0 when the failure was not one.
bool RenderPdf(const report::PageFiles& wmfs, int copies, const std::string& pdf,
               std::string* error, const DocumentInfo& info = {}, int* system_error = nullptr,
               const std::vector<report::PageMark>& marks = {}, bool durable = true);

// One PDF written while its pages are captured, for a run that already knows its pages go into
// that file: each page's metafile bytes are read from memory into the document at once, so no
// page makes a round trip through a folder and memory does not grow with the pages. The pages
// and the file are those RenderPdf makes of the same metafiles, one copy, no marks.
class PdfStream {
 public:
  PdfStream();
  ~PdfStream();  // an unfinished document's temporary file is removed; PDF is left untouched
  PdfStream(const PdfStream&) = delete;
  PdfStream& operator=(const PdfStream&) = delete;

  // Whether our writer can embed every face of FONTS. RenderPdf falls back to cairo for a face
  // it cannot embed, which needs the pages again; a stream does not keep them, so it must not
  // start then.
  static bool CanWrite(const std::vector<report::Font>& fonts);

  // Creates the temporary file beside PDF. False when it cannot: the error is kept for Finish.
  // A BATCH not empty makes the document a part of that batch, learning the form's fixed part
  // with its other parts (PdfWriter::LearnFixedPartWith).
  bool Open(const std::string& pdf, const std::string& batch = "");
  // Appends the page whose metafile bytes are WMF (SHOWN names it in messages). After the first
  // error nothing more is written; the error is told by Finish.
  void Add(std::string_view wmf, const std::string& shown);
  // The pages given to Add so far, written or not.
  int pages() const;
  // Completes the document with INFO and puts it in place under its name, durably. False with
  // the message in ERROR and the errno behind it in SYSTEM_ERROR (0 when none), as RenderPdf.
  bool Finish(const DocumentInfo& info, std::string* error, int* system_error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_RENDERER_H
