// Joins the PDFs that the parts of a batch printed into one document, in order, without loading
// any of them whole, and while later parts still print: each part's objects are copied one at a
// time under new numbers as soon as the part is handed over, and one page tree, one catalog and
// one cross-reference table are written for them all at the end. Each face is embedded once for
// the whole document, cut to the codes every part showed, where the parts name their faces'
// files (pdf_part_fonts) and those files are still the ones the parts read; an image that
// several parts show is kept once. It reads the files that the library's own PDF writer makes
// (a classic cross-reference table, direct stream lengths) and refuses anything else.
#ifndef FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H
#define FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H

#include <memory>
#include <string>

namespace refhost::host_main {

class PdfJoin {
 public:
  // The joined document goes to OUTPUT (a UTF-8 path), the whole sequence of parts COPIES times
  // (as the file printer renders copies: one after the other). It is made as a new file beside
  // its name on the first Add and renamed into place by Finish; a symbolic link or a folder
  // there is refused. Until then an earlier file there stays as it was, and a join that does
  // not finish leaves nothing behind.
  PdfJoin(std::string output, int copies);
  ~PdfJoin();
  PdfJoin(const PdfJoin&) = delete;
  PdfJoin& operator=(const PdfJoin&) = delete;

  // Copies the part at PATH (UTF-8) after the parts before it. After the first failure every
  // later call fails.
  bool Add(const std::string& path);

  // Writes the shared fonts, the further copies, the page tree, the catalog and the information
  // (the title is the first part's up to its last invoice, followed by the last part's last
  // invoice), and puts the document into place, durably.
  bool Finish();

  // Parts added so far.
  int parts() const;
  // The first failure's message, and the errno of a failed write behind it (0 for a part that
  // cannot be read).
  const std::string& error() const;
  int system_error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H
