// Writes captured pages as one PDF, straight from the page model read back from the metafiles:
// texts as PDF text over the TrueType faces we measured with (WinAnsiEncoding, each face
// embedded once as a subset, its /Widths from our advance tables), rules as strokes, and each
// distinct bitmap as one image object however many pages show it. It draws what the cairo
// renderer draws, at several times its speed (docs/output.md says why it exists).
#ifndef FVN27_PLATFORM_OUTPUT_PDF_WRITER_H
#define FVN27_PLATFORM_OUTPUT_PDF_WRITER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/output/wmf_reader.h"

namespace fvn::output {

// What a document says about itself (its information dictionary): texts in Windows-1252, an
// empty one left out. The writer adds the producer and the time of creation.
struct DocumentInfo {
  std::string title;
  std::string author;
  // The document is a part that a join puts together with others: its catalog names the face
  // file behind each font and the codes it shows (pdf_part_fonts), so that the join embeds each
  // face once for all the parts.
  bool part_of_join = false;
};

class PdfWriter {
 public:
  // Creates the file at PATH, which must not exist yet (a link there is not followed), and
  // writes the header.
  explicit PdfWriter(const std::string& path);
  // Writes into the open file descriptor FD, which the writer then owns; SHOWN names the file
  // in messages.
  PdfWriter(int fd, const std::string& shown);
  ~PdfWriter();  // closes the file; an unfinished document stays incomplete
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Appends PAGE as the next page, its size that of the page.
  bool AddPage(const WmfPage& page);

  // Whether the fixed part of the pages (what they all show in the same place: the form's
  // fixed texts, rules and logo) is found and drawn once, as a form object each page that shows
  // it draws before its own elements. On unless turned off before the first page; the pages
  // look the same either way.
  void ReuseFixedPart(bool on);

  // The document is a part of the batch BATCH, whose other parts other writers of this process
  // write (at the same time or before): the fixed part is learnt together with them
  // (SharedFixedParts), so that the parts draw the same forms, which the join then keeps once.
  // Before the first page.
  void LearnFixedPartWith(const std::string& batch);

  // What the document's information dictionary says, written by Finish.
  void SetInfo(const DocumentInfo& info);

  // Writes the fonts, the page tree, the information dictionary and the cross-reference table,
  // and closes the file.
  bool Finish();

  // The first error met; once there is one, every later call fails at once.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The error is a face that is neither TrueType nor an OpenType file of its own (a Type 1 or
  // bitmap font): such pages need another writer.
  bool unsupported_font() const;
  // The errno of a failed write behind the error; 0 when none.
  int system_error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PDF_WRITER_H
