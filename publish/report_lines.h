// The lines of the run report that say where a run's output went and how the run ended: the
// output line, the last line of a run that took place and the only line of one that did not.
// They are made here once, for the procedure's own output step and for the join of a batch's
// parts, so that both say the same thing in the same words. Lines go to a ReportSink in parts,
// so that an output line naming a hundred thousand files is never held whole.
#ifndef FVN27_PUBLISH_REPORT_LINES_H
#define FVN27_PUBLISH_REPORT_LINES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fvn::publish {

// Where report lines go: a line is BeginLine, one or more Append, EndLine.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void BeginLine() = 0;
  virtual void Append(std::string_view text) = 0;
  virtual void EndLine() = 0;
  // LINE, one JSON object without its line end, as one line.
  void Line(std::string_view line) {
    BeginLine();
    Append(line);
    EndLine();
  }
};

// The output step of a run. Paths are UTF-8, texts Windows-1252.
struct OutputOutcome {
  struct File {
    std::string path;
    int64_t bytes = 0;
  };
  struct Job {
    std::string printer;
    int id = 0;          // the print server's job id; 0 for none
    std::string state;   // as known when the job was submitted, or "refused"
    std::string reason;  // why it was refused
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
  bool print = false;       // the preview's answer
  std::vector<Job> jobs;
  std::vector<int> not_exported;    // page numbers of captured pages not exported
  std::vector<std::string> errors;  // the output's failures, as told to the user
  // For a part of a batch that staged its pages instead of publishing them: how many pages it
  // captured (the "pages" key); -1 for a run that published its own output.
  int staged_pages = -1;
  // A part of a batch: the size of each page it staged, in order (0 for one not staged).
  std::vector<int64_t> staged_bytes;
  // "per-part" when the parts of a batch each read a state of their own; empty otherwise.
  std::string snapshot;
};

// How many entries of each outcome a run had.
struct RunCounts {
  long long printed = 0, refused = 0, not_found = 0, skipped = 0, failed = 0;
  long long invoices() const { return printed + refused + not_found + skipped + failed; }
};

// Writes the output line of OUTCOME.
void WriteOutputLine(ReportSink& sink, const OutputOutcome& outcome);
// {"run": "complete", "invoices": ..., ...}
std::string CompleteLine(const RunCounts& counts);
// {"run": "not-run", "why": WHY}
std::string NotRunLine(std::string_view why);

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_REPORT_LINES_H
