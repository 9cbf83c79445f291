// The run report as the host keeps it: the lines the library hands over while it runs (its
// REPORT_LINE receiver), or that the join of a batch's parts writes, go to the --report file,
// made anew at the start of the run, or to standard output, and into the summary that gives
// the exit status. The host reads back nothing it did not write itself.
#ifndef FVN27_REFHOST_HOST_MAIN_HOST_REPORT_H
#define FVN27_REFHOST_HOST_MAIN_HOST_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/json_lines.h"
#include "publish/report_lines.h"
#include "refhost/host_main/run_summary.h"

namespace refhost::host_main {

class HostReport : public fvn::publish::ReportSink {
 public:
  // TARGET is --report's value (UTF-8): empty for no file, "-" for standard output, else the
  // file, made anew now (a link or folder at the name is refused, never followed). False with
  // *ERROR when the file cannot be made.
  bool Open(const std::string& target, std::string* error);

  // The library's REPORT_LINE receiver; CONTEXT is the HostReport.
  static void Receive(void* context, const char* text, size_t size, int32_t line_end);

  void BeginLine() override;
  void Append(std::string_view text) override;
  void EndLine() override;

  const RunSummary& summary() const { return builder_.summary(); }
  // A line that was no JSON object, or a line the file or standard output did not take: the
  // report is not what the run did.
  bool damaged() const { return bad_line_ || file_.failed() || out_failed_; }
  // Puts what was written on disk (unless DURABLE is false) and closes the file.
  // A report that only the join of a batch in this process reads (a part's of --jobs) need not
  // reach the disk: DURABLE false.
  void Close(bool durable = true);

 private:
  fvn::runtime::JsonLinesFile file_;
  bool to_stdout_ = false;
  bool out_failed_ = false;
  bool in_line_ = false;
  bool bad_line_ = false;
  std::string out_;  // standard output's pieces of the line under way, 64 KB at a time
  ReportLineFilter filter_;
  SummaryBuilder builder_;
};

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_HOST_REPORT_H
