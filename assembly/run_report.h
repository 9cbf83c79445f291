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
#include "publish/report_lines.h"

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
  std::string file;  // the invoice's own file, in a run of one PDF per invoice; empty otherwise
};

using OutputOutcome = publish::OutputOutcome;

// Where the host takes the report's lines as they are written (its REPORT_LINE receiver): TEXT
// of SIZE bytes is a piece of a line, LINE_END nonzero on the last piece of each line.
using ReportReceiver = void (*)(void* context, const char* text, size_t size, int32_t line_end);

class RunReport : private publish::ReportSink {
 public:
  // Makes the file at PATH (UTF-8) anew; an empty PATH writes no file. RECEIVER, when not null,
  // gets every line as well, with CONTEXT. False, with the reason (Windows-1252) in *ERROR, when
  // the file cannot be made; the outcomes are counted and handed to the receiver all the same.
  bool Start(const std::string& path, std::string* error, ReportReceiver receiver = nullptr,
             void* context = nullptr);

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
  // The counts so far.
  publish::RunCounts counts() const;

  int invoices() const { return printed_ + refused_ + not_found_ + skipped_ + failed_; }
  int printed() const { return printed_; }

 private:
  void Write(const nlohmann::ordered_json& line);
  void BeginLine() override;
  void Append(std::string_view text) override;
  void EndLine() override;

  runtime::JsonLinesFile file_;
  ReportReceiver receiver_ = nullptr;
  void* context_ = nullptr;
  int printed_ = 0, refused_ = 0, not_found_ = 0, skipped_ = 0, failed_ = 0;
};

const char* StatusName(InvoiceStatus status);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_RUN_REPORT_H
