// Printing the captured pages: one renderer makes the PDF (the same one the preview draws with),
// and either the PDF is the result (print-to-file) or it goes to CUPS as a job, through
// libfvn27_cups.so (cups_jobs.h), which is loaded the first time a job goes to a real printer.
#include "platform/printer/printer.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/output/renderer.h"
#include "platform/printer/cups_jobs.h"
#include "platform/runtime/private_module.h"

namespace fvn::printer {
namespace {

// A temporary file removed when it goes out of scope.
class TempFile {
 public:
  bool Create(std::string* error, int* system_error) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fvn27-print-XXXXXX.pdf";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
      *system_error = errno;
      *error = "cannot create " + pattern + ": " + std::strerror(errno);
      return false;
    }
    ::close(fd);
    path_ = pattern;
    return true;
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

PrintResult Failure(PrintError error, std::string detail = "", int system_error = 0) {
  PrintResult r;
  r.error = error;
  r.detail = std::move(detail);
  r.system_error = system_error;
  return r;
}

// The module's table, loaded at the first call; null with *ERROR naming the module when it
// cannot be loaded.
const CupsJobs* Jobs(std::string* error) {
  auto entry = reinterpret_cast<CupsJobsEntry>(
      runtime::PrivateModuleEntry(kCupsModule, kCupsJobsEntry, error));
  return entry != nullptr ? entry() : nullptr;
}

PrintResult PrintToFile(const report::PageFiles& wmf_files, const PrinterSettings& s, int copies) {
  std::string error;
  int system_error = 0;
  if (s.file.empty()) return Failure(PrintError::kNoFileName);
  if (!output::RenderPdf(wmf_files, copies, s.file, &error, {s.title, s.author, s.part_of_join},
                         &system_error, s.marks, s.durable))
    return Failure(PrintError::kFileNotWritten, error, system_error);
  return PrintResult{true, PrintError::kNone, "", 0, "", 0, ""};
}

// Prints WMF_FILES rendered into one PDF, or the ready PDF_FILE when it is not empty.
PrintResult PrintToCups(const report::PageFiles& wmf_files, const std::string& pdf_file,
                        const PrinterSettings& s, int copies) {
  std::string error;
  const CupsJobs* jobs = Jobs(&error);
  if (jobs == nullptr) return Failure(PrintError::kRefused, error);
  // Marked copies differ from each other, so they go as one document that holds them all.
  const bool marked = !s.marks.empty();
  TempFile pdf;
  return jobs->print(s, copies, [&](std::string* path, std::string* why, int* system_error) {
    if (!pdf_file.empty()) {
      *path = pdf_file;
      return true;
    }
    if (!pdf.Create(why, system_error) ||
        !output::RenderPdf(wmf_files, marked ? copies : 1, pdf.path(), why, {s.title, s.author},
                           system_error, s.marks))
      return false;
    *path = pdf.path();
    return true;
  });
}

}  // namespace

PrintResult PrintPages(const report::PageFiles& wmf_files, const PrinterSettings& s) {
  if (wmf_files.empty()) return Failure(PrintError::kNoPages);
  const int copies =
      !s.marks.empty() ? static_cast<int>(s.marks.size()) : s.copies < 1 ? 1 : s.copies;
  return s.print_to_file ? PrintToFile(wmf_files, s, copies)
                         : PrintToCups(wmf_files, "", s, copies);
}

bool CanStream(const PrinterSettings& s) {
  return s.print_to_file && !s.file.empty() && s.marks.empty() && s.copies <= 1;
}

PrintResult FinishStream(output::PdfStream& stream, const PrinterSettings& s) {
  if (stream.pages() == 0) return Failure(PrintError::kNoPages);
  std::string error;
  int system_error = 0;
  if (!stream.Finish({s.title, s.author, s.part_of_join}, &error, &system_error))
    return Failure(PrintError::kFileNotWritten, error, system_error);
  return PrintResult{true, PrintError::kNone, "", 0, "", 0, ""};
}

PrintResult PrintPdfFile(const std::string& pdf, const PrinterSettings& s) {
  return PrintToCups({}, pdf, s, s.copies < 1 ? 1 : s.copies);
}

std::string DefaultPrinterName() {
  std::string error;
  const CupsJobs* jobs = Jobs(&error);
  return jobs != nullptr ? jobs->default_printer_name() : "";
}

}  // namespace fvn::printer
