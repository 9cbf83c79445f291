// Joins the PDFs that the parts of a batch printed into one document, in order, without loading
// any of them whole: each part's objects are copied one at a time under new numbers, and one page
// tree, one catalog and one cross-reference table are written for them all. It reads the files
// that the library's own PDF writer makes (a classic cross-reference table, direct stream
// lengths) and refuses anything else with a message.
#ifndef FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H
#define FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H

#include <string>
#include <vector>

namespace refhost::host_main {

// Writes PARTS (UTF-8 paths, in order) as one PDF at OUTPUT, the whole sequence COPIES times (as
// the file printer renders copies: one after the other). OUTPUT is made as a new file beside its
// name and renamed into place when whole; a symbolic link or a folder there is refused. The title
// is the first part's up to its last invoice, followed by the last part's last invoice. False
// with a message in ERROR, and in *SYSTEM_ERROR the errno of a failed write (0 for a part that
// cannot be read).
bool JoinPdfs(const std::vector<std::string>& parts, int copies, const std::string& output,
              std::string* error, int* system_error = nullptr);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_PDF_JOIN_H
