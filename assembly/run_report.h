// The report of one call, for the host and its scripts: what happened to each selected invoice,
// where the output went, and the counts, as JSON Lines in the file the host names in its
// REPORT_FILE setting. It is written as the run goes, a line at a time, so a report without its
// last line ("run": "complete") is a run that did not finish. Without a file the outcomes are
// still counted; nothing is written.
#ifndef FVN27_ASSEMBLY_RUN_REPORT_H
#define FVN27_ASSEMBLY_RUN_REPORT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/json_lines.h"

namespace fvn::assembly {

enum class InvoiceStatus {
  kPrinted,  // laid out on pages, whatever became of the pages afterwards
  kRefused,  // its data could not be read or made no sense; the reason says which
  kSkipped,  // its customer is not there
  kFailed,   // not attempted (or cut short) because of a failure that repeats
};

// One invoice row, or one selection entry not attempted. Texts are Windows-1252.
struct InvoiceOutcome {
  std::string entry;    // the selection entry
  std::string invoice;  // FCT:N_FACTURA without trailing blanks; empty when no row was read
  InvoiceStatus status = InvoiceStatus::kPrinted;
  std::string reason;  // the message told about it; empty when none
  int first_page = 0;  // pages of the run it was laid out on (printed only)
  int last_page = 0;
  double subtotal = 0, iva = 0, total = 0;  // as printed (printed only)
};

// The output step. Paths are UTF-8, texts Windows-1252.
struct OutputOutcome {
  struct File {
    std::string path;
    int64_t bytes = 0;
  };
  struct Job {
    std::string printer;
    int id = 0;           // the print server's job id; 0 for none
    std::string state;    // as known when the job was submitted, or "refused"
    std::string reason;   // why it was refused
  };
  // The exported pages, listed first among the files: BASE followed by each number in at least
  // three digits and ".wmf" (report::ExportedPageFile), with its size; a long export costs a
  // number and a size a page, not a name.
  struct Numbered {
    std::string base;  // KEL:TMPFILE without trailing blanks (Windows-1252)
    std::vector<std::pair<int, int64_t>> pages;  // number, bytes
  };
  std::string destination;  // KEL:DESTINO without trailing blanks
  Numbered exported;
  std::vector<File> files;  // the other files, after the exported pages
  bool print = false;  // the preview's answer
  std::vector<Job> jobs;
  std::vector<int> not_exported;    // page numbers of captured pages not exported
  std::vector<std::string> errors;  // the output's failures, as told to the user
};

class RunReport {
 public:
  // Makes the file at PATH (UTF-8) anew; an empty PATH writes nothing. False, with the reason
  // (Windows-1252) in *ERROR, when the file cannot be made; the outcomes are counted all the
  // same.
  bool Start(const std::string& path, std::string* error);

  void NotFound(std::string_view entry);
  void Invoice(const InvoiceOutcome& outcome);
  // Something told that did not stop an invoice: KIND names it, EXTRA adds its details.
  void Warning(std::string_view kind, std::string_view message,
               nlohmann::ordered_json extra = nlohmann::ordered_json::object());
  void Output(const OutputOutcome& outcome);
  // The last line of a run that took place.
  void Complete();
  // The only line of a call that ended before its run: access refused, dialog not confirmed.
  void NotRun(std::string_view why);

  int invoices() const { return printed_ + refused_ + not_found_ + skipped_ + failed_; }
  int printed() const { return printed_; }

 private:
  void Write(const nlohmann::ordered_json& line);

  runtime::JsonLinesFile file_;
  int printed_ = 0, refused_ = 0, not_found_ = 0, skipped_ = 0, failed_ = 0;
};

const char* StatusName(InvoiceStatus status);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_RUN_REPORT_H
