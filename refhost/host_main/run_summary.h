// What fvn27-host makes of the run report the library wrote: the counts and the invoices of
// each outcome, whether the output went where it was sent, the exit status that follows, and the
// one summary line for standard error ("12 facturas: 10 impresas, 1 rechazada (1003), ...").
#ifndef FVN27_REFHOST_HOST_MAIN_RUN_SUMMARY_H
#define FVN27_REFHOST_HOST_MAIN_RUN_SUMMARY_H

#include <istream>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace refhost::host_main {

struct RunSummary {
  bool complete = false;  // the report ends with its "run": "complete" line
  int invoices = 0;
  int printed = 0;  // invoices printed; the summary names only the others
  // The selection entries of each other outcome, in run order (UTF-8).
  std::vector<std::string> refused, not_found, skipped, failed;
  bool output_failed = false;  // pages not exported, a job refused, a file not written
  size_t warnings = 0;  // how many things were told without stopping anything (a count: a
                       // month of warnings is not kept in memory)
  std::string not_run;  // why the call ended before its run ("access-refused", ...); or empty
  std::string output_line;  // the output line as read, its files left out; empty when none
  std::string destination;  // the output line's destination word
  std::string preview;      // the output line's preview answer: "print", "close", or empty
};

// A report line as it arrives in pieces, with the contents of its output line's "files" array
// left out ("files":[]), so that a run that exported many pages is read in little memory.
class ReportLineFilter {
 public:
  void Feed(std::string_view text);
  std::string& line() { return line_; }
  void Reset();

 private:
  std::string line_;
  int depth_ = 0;  // brackets and braces open, outside strings
  bool in_string_ = false, escaped_ = false;
  int skipping_ = 0;  // inside the files array: its depth, 0 when not skipping
};

// The summary of a run built line by line, as the lines come.
class SummaryBuilder {
 public:
  // Takes one line (without its line end, its files left out); false when it is no JSON object.
  bool Take(const std::string& line);
  const RunSummary& summary() const { return summary_; }
  int lines() const { return lines_; }

 private:
  RunSummary summary_;
  int lines_ = 0;
};

// Reads the next line of a run report from IN into *LINE, with the contents of its output
// line's "files" array left out ("files":[]), so that a run that exported many pages is read in
// little memory. False at the end of IN.
bool ReadReportLine(std::istream& in, std::string* line);

// Reads the report at PATH; nothing, with the reason in *ERROR, when it cannot be read or a line
// is not JSON.
std::optional<RunSummary> ReadRunReport(const std::string& path, std::string* error);

// Adds PART, the summary of the next part of a selection, to WHOLE (which starts complete).
void AddRunSummary(const RunSummary& part, RunSummary* whole);

// True when every selected invoice was printed and the output went where it was sent; with
// STRICT, also when nothing was told as a warning.
bool AllWent(const RunSummary& s, bool strict = false);

// "12 facturas: 10 impresas, 1 rechazada (1003), 1 no encontrada (9999), 2 avisos"; a preview
// that was closed is said instead of counting the invoices as printed: "12 facturas: 12
// exportadas (vista previa cerrada: no se imprimió)" for MetaFile, whose pages went out all the
// same, "12 preparadas (vista previa cerrada: no se imprimió)" otherwise.
std::string SummaryLine(const RunSummary& s);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_RUN_SUMMARY_H
