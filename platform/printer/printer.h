// The printer: sends the captured pages (placeable WMF files) to a CUPS destination as one PDF
// job, or, with print-to-file, writes that PDF into a named file without asking CUPS anything.
// A failure comes back as a code and its details; the caller words the message. The device name
// is Windows-1252; the page files and the output file are file system paths (UTF-8).
#ifndef FVN27_PLATFORM_PRINTER_PRINTER_H
#define FVN27_PLATFORM_PRINTER_PRINTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/page/page.h"
#include "platform/page/page_files.h"

namespace fvn::output {
class PdfStream;
}

namespace fvn::printer {

struct PrinterSettings {
  std::string device;          // a CUPS destination name (Windows-1252); empty = the default one
  bool print_to_file = false;  // the job goes into FILE as a PDF; CUPS is not contacted
  std::string file;            // the output file of print-to-file (UTF-8 path)
  int copies = 1;              // fewer than 1 prints one copy
  std::string title;           // what the PDF calls itself (Windows-1252); empty = nothing
  std::string author;          // who the PDF names as its author (Windows-1252); empty = nobody
  // The mark of each copy, drawn over its pages (empty: the copies are not marked). With marks,
  // the copies are as many as the marks, and a real printer gets one document holding every
  // marked copy in order instead of the job option "copies".
  std::vector<report::PageMark> marks;
  // Print-to-file: the file is made durable before its name. False for a file staged for a
  // commit step, which flushes every file it publishes at once.
  bool durable = true;
  // Print-to-file: the PDF is a part that a join puts together with others (its fonts are
  // named for the join to embed once; output::DocumentInfo::part_of_join).
  bool part_of_join = false;
};

enum class PrintError : uint8_t {
  kNone,
  kNoPages,         // there is no page to print
  kNoFileName,      // print-to-file without a file name
  kFileNotWritten,  // print-to-file: the PDF could not be written into the file
  kServerSilent,    // no print server answers; detail is its address
  kNoDefault,       // no printer was named and the server has no default destination
  kNoSuchPrinter,   // the named destination does not exist
  kNotPrepared,     // the job's PDF could not be made
  kRefused,         // the server refused the job or its document
};

struct PrintResult {
  bool ok = false;
  PrintError error = PrintError::kNone;
  std::string detail;    // what the layer below said (UTF-8), or the server's address
  int system_error = 0;  // the errno of a failed system call behind the error; 0 when none
  std::string queue;     // the destination the default one turned out to be (Windows-1252)
  int job_id = 0;        // the CUPS job created for a real printer; 0 otherwise
  std::string job_state;  // the job's state as the server told it right after submission
                          // ("pending", "processing", "completed", ...); empty without a job
};

// Prints WMF_FILES, in order, COPIES times (or once per mark). Print-to-file renders the copies
// one after the other into one PDF. A real printer gets one copy's PDF and the job option
// "copies", or, with marks, the PDF of all the marked copies. Nothing is retried; a failure
// leaves every input file as it was.
PrintResult PrintPages(const report::PageFiles& wmf_files, const PrinterSettings& s);

// Whether pages printed with S may be written into a PDF while they are captured (an
// output::PdfStream opened on S's file): print-to-file of one copy, unmarked, into a named file.
bool CanStream(const PrinterSettings& s);
// Completes STREAM, opened on S's file and given every page, and answers as PrintPages answers
// for the same pages.
PrintResult FinishStream(output::PdfStream& stream, const PrinterSettings& s);

// Sends the ready PDF file PDF (UTF-8 path) to the CUPS destination of S as one job of S's
// copies, as PrintPages sends the PDF it renders; print-to-file does not apply.
PrintResult PrintPdfFile(const std::string& pdf, const PrinterSettings& s);

// The name of the CUPS default destination (Windows-1252), empty when there is none or no
// server answers.
std::string DefaultPrinterName();

}  // namespace fvn::printer

#endif  // FVN27_PLATFORM_PRINTER_PRINTER_H
