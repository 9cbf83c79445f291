// What the in-process reliability tests share: the demo company's database made once, a thread
// prepared as a host prepares one (its own connection, host variables and dialog script), one
// whole call of the procedure with a given selection and destination, and the files the call
// left in its output folder, read back so that two runs can be compared byte for byte.
#ifndef FVN27_TESTS_RELIABILITY_RELIABILITY_SUPPORT_H
#define FVN27_TESTS_RELIABILITY_RELIABILITY_SUPPORT_H

#include <map>
#include <string>
#include <vector>

namespace reliability {

// A private folder under /tmp with a short name (KEL:TMPFILE holds 60 bytes), removed at the end
// unless the test failed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Fills DB (an SQLite file, created) with the demo company: a dozen invoices taking every path
// of the run, and a logo drawn at LOGO. Runs on a thread of its own and disconnects again.
void MakeDemoDatabase(const std::string& db, const std::string& logo);

// One call's set-up: the selection, the destination word, and where the output goes.
struct RunPlan {
  std::vector<std::string> selection;
  std::string destination;     // "MetaFile", "Archivo", "Disco" or "" (the printer)
  std::string out_dir;         // KEL:TMPFILE is OUT_DIR + "/" + TMPFILE_LEAF
  std::string tmpfile_leaf = "FAC";
  bool print = false;          // the preview answers "print" (else "close")
  bool print_to_file = false;  // the host's print-to-file into OUT_DIR/job.pdf
  bool landscape = false;
  bool font_override = false;
  std::string work_dir;  // folder for captured pages; empty = the system's
  std::string language;  // the platform setting LANGUAGE ("en", "es"); empty = the host's
  // When set, the lines of the batch back end go here (UTF-8) instead of to stderr.
  std::vector<std::string>* batch_lines = nullptr;
};

// Connects the calling thread to DB and starts its host variables as a host does.
bool PrepareThread(const std::string& db, std::string* error);

// Sets the thread's variables, dialog script and selection for PLAN and calls the procedure.
// Answers GlobalResponse.
int RunOnce(const RunPlan& plan);

// Every file in DIR by name with its bytes; a PDF's creation date is blanked, since it is the
// one thing that differs between two identical runs.
std::map<std::string, std::string> Outputs(const std::string& dir);

// Removes every file of DIR (not DIR itself).
void ClearDir(const std::string& dir);

// The tests read what the batch back end writes on stderr by capturing it; a sanitizer's report
// must not vanish into that capture, so it goes to a copy of the original stderr instead.
void KeepSanitizerReportsVisible();

// Resident memory of the process in bytes, from /proc/self/statm.
long ResidentBytes();

}  // namespace reliability

#endif  // FVN27_TESTS_RELIABILITY_RELIABILITY_SUPPORT_H
