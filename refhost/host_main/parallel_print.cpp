// The parts of a batch: the selection is cut into contiguous parts, each with its own output
// base inside a private folder (made with mkdtemp beside the output, so that pages move into place
// by link), and N worker threads take the parts in order, each worker on a connection of its own,
// calling FVN27 with the batch back end once a part. The host joins the parts' files in order:
// the metafiles of each part as soon as it and every part before it have ended, the rest once
// every part has returned; the part files go with the private folder.
#include "refhost/host_main/parallel_print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/fvn27_host.h"
#include "host/system_variables.h"
#include "platform/page/page_files.h"
#include "platform/printer/printer.h"
#include "platform/runtime/json_lines.h"
#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/pdf_join.h"
#include "refhost/host_main/run_summary.h"

namespace refhost::host_main {
namespace {

using fvn::text::Cp1252ToUtf8;
using fvn::text::Utf8ToCp1252;

// The base without its trailing blanks, as the procedure takes KEL:TMPFILE (Windows-1252).
std::string Clipped(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string FolderOf(const std::string& utf8_path) {
  const size_t slash = utf8_path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : utf8_path.substr(0, slash);
}

bool IsNoCase(const std::string& value, const char* word) {
  const std::string v = Clipped(value);
  const std::string w = word;
  return v.size() == w.size() && std::equal(v.begin(), v.end(), w.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// What the parts say on the batch back end, gathered into what one call would say: their
// progress lines become one line with the share of the whole batch done (each part's percentage
// weighed by its size), written when that share changes; message boxes pass as they come. The
// lines arrive on the parts' threads.
class Gatherer {
 public:
  explicit Gatherer(const std::vector<size_t>& sizes) : sizes_(sizes), percent_(sizes.size(), 0) {
    for (const size_t n : sizes) total_ += n;
  }

  // The context handed to the library for part K.
  struct Slot {
    Gatherer* gatherer;
    size_t part;
  };

  static void Line(void* context, int32_t kind, const char* line) {
    const Slot* slot = static_cast<const Slot*>(context);
    slot->gatherer->Take(slot->part, kind, line);
  }

 private:
  void Take(size_t part, int32_t kind, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t digits = line.find_last_not_of("0123456789") + 1;
    if (kind != FVN_LINE_PROGRESS || digits == line.size()) {
      Write(line);
      return;
    }
    percent_[part] = std::atoi(line.c_str() + digits);
    double done = 0;
    for (size_t k = 0; k < sizes_.size(); ++k) done += double(percent_[k]) * sizes_[k];
    const int whole = total_ == 0 ? 100 : static_cast<int>(done / total_);
    if (whole == shown_) return;
    shown_ = whole;
    Write(line.substr(0, digits) + std::to_string(whole));
  }

  static void Write(const std::string& line) {
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::vector<size_t> sizes_;
  std::vector<int> percent_;
  size_t total_ = 0;
  int shown_ = -1;
};

struct PartRun {
  std::vector<std::string> queue;
  std::string base;       // KEL:TMPFILE of the part (Windows-1252)
  std::string pdf;        // when the run prints: the file its printer writes instead (Windows-1252)
  std::string report;     // the part's run report (Windows-1252)
  Gatherer::Slot slot{};  // where its batch lines go
  bool ran = false;       // a worker called FVN27 for it
  int status = kExitSetUpError;
  std::string error;
};

// Hands the parts out in selection order to the workers and tells the joiner when each has
// ended.
class PartBoard {
 public:
  explicit PartBoard(size_t count) : ended_(count, false) {}

  // The next part to print; none once every part is taken or the batch is stopping.
  std::optional<size_t> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || next_ == ended_.size()) return std::nullopt;
    return next_++;
  }

  void Ended(size_t part) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_[part] = true;
    }
    changed_.notify_all();
  }

  // Waits for part K to end; false when it never will (the batch stopped before a worker took
  // it).
  bool WaitFor(size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_[k] || (stopping_ && k >= next_); });
    return ended_[k];
  }

  // No part is taken any more; the ones under way end as they are.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> ended_;
  size_t next_ = 0;
  bool stopping_ = false;
};

// What a worker could not do before its first part.
struct Worker {
  bool connected = false;
  std::string error;
};

// One part on the calling worker's connection: its host state and the call.
void RunPart(const Options& o, PartRun* part) {
  SetUpHost(o, part->queue);
  KEL55_Platform()->BATCH_LINE = &Gatherer::Line;
  KEL55_Platform()->BATCH_LINE_CONTEXT = &part->slot;
  if (!part->pdf.empty()) {
    // The parts' pages go to the printer as one job: each part prints into a file of its own,
    // and the host sends them joined.
    FvnPlatformSettings& platform = *KEL55_Platform();
    platform.PRINT_TO_FILE = 1;
    platform.PRINT_FILE = part->pdf;
  }
  part->queue.clear();
  part->queue.shrink_to_fit();
  part->ran = true;
  part->status = CallFvn27(o, &part->error);
}

// A worker on the calling thread: its connection (reading SNAPSHOT when there is one), then the
// parts the board hands it, each with its own options in OPTIONS. TAKEN counts down once the
// worker has its snapshot or has failed; a worker that cannot connect stops the batch.
void RunWorker(const std::vector<Options>& options, const std::string& snapshot, std::latch* taken,
               PartBoard* board, std::vector<PartRun>* parts, int workers, Worker* worker) {
  worker->connected = ConnectExisting(options.front().db, &worker->error) &&
                      BeginRunSnapshot(snapshot, nullptr, &worker->error);
  // The workers' SQLite connections together keep the page cache of one: memory stays that of
  // one connection however many threads print.
  if (worker->connected) ShareSqliteCache(workers);
  taken->count_down();
  if (!worker->connected) {
    Disconnect();
    board->Stop();
    return;
  }
  while (const std::optional<size_t> k = board->Take()) {
    RunPart(options[*k], &(*parts)[*k]);
    board->Ended(*k);
  }
  EndRunSnapshot();
  Disconnect();
}

// The exported pages a part's page list names, with their numbers in the part.
struct ListedPage {
  long number;
  std::string path;  // UTF-8
};

// What the joined output left, for the report: the exported pages by number (BASE followed by
// the number, as report::ExportedPageFile makes it), then the other files, in order (UTF-8 paths).
// A long export costs a number a page here, not a name.
struct JoinedFiles {
  std::string base;  // Windows-1252
  std::vector<long> numbers;
  std::vector<std::string> others;
};

// Reads the page list BASE.wsy of a part; the first line is kept in FIRST_LINE. No list: no
// page.
std::vector<ListedPage> ReadPartList(const std::string& base, std::string* first_line) {
  std::vector<ListedPage> pages;
  std::ifstream in(Cp1252ToUtf8(base + ".wsy"), std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return pages;
  if (first_line->empty()) *first_line = line;
  while (std::getline(in, line)) {
    line = Clipped(line);
    if (line.size() < base.size() + 7 || line.compare(0, base.size(), base) != 0) continue;
    const std::string digits = line.substr(base.size(), line.size() - base.size() - 4);
    pages.push_back({std::strtol(digits.c_str(), nullptr, 10), Cp1252ToUtf8(line)});
  }
  return pages;
}

// The parts' exports as one, built part by part in selection order while later parts still
// print: every listed page linked under its number in the whole batch, then one page list. The
// old list goes just before the first page is linked, so that no list ever names pages of two
// runs; with no page at all there is no list and an old one stays, as after one call. The parts'
// lists are read one at a time and the new list is written as it grows, so that memory does not
// grow with the pages.
class MetafileJoin {
 public:
  MetafileJoin(const std::string& base, JoinedFiles* files)
      : base_(base), list_(Cp1252ToUtf8(base + ".wsy")), files_(files) {
    files_->base = base;
  }

  // Links the pages of PART after those of the parts added before it. False when the list
  // cannot be written, which ends the join (ERROR says why); a page that cannot be linked is
  // told at the end, the others still go.
  bool Add(const PartRun& part, std::string* error) {
    const std::vector<ListedPage> pages = ReadPartList(part.base, &first_line_);
    if (pages.empty()) return true;
    if (!started_ && !Start(error)) return false;
    long last = 0;
    for (const ListedPage& page : pages) {
      const long number = offset_ + page.number;
      const std::string name = fvn::report::ExportedPageFile(base_, number);
      last = std::max(last, page.number);
      // A link, not a rename: a rename between two folders takes the file system's one rename
      // lock, and every part's folder goes at the end anyway, each in a thread of its own. A
      // final name that is a symbolic link or a folder is refused and left alone.
      if (const int err = fvn::runtime::LinkOrCopy(page.path, Cp1252ToUtf8(name), false)) {
        if (failed_++ == 0)
          first_failure_ =
              "cannot export " + Cp1252ToUtf8(name) + ": " + fvn::runtime::FileErrorText(err);
        continue;
      }
      text_ += name + "\n";
      files_->numbers.push_back(number);
      if (text_.size() >= (64u << 10)) {
        if (!file_.Write(text_)) return ListFailed(error);
        text_.clear();
      }
    }
    offset_ += last;
    return true;
  }

  // The pages on disk, then the list that names them. False when a page or the list failed.
  bool Finish(std::string* error) {
    if (!started_) return true;
    fvn::runtime::SyncFileSystemOf(FolderOf(list_));
    if (!file_.Write(text_) || !file_.Commit(true)) return ListFailed(error);
    file_.Close();
    files_->others.push_back(list_);
    if (failed_ > 0) *error = first_failure_;
    return failed_ == 0;
  }

 private:
  bool Start(std::string* error) {
    started_ = true;
    if (int err = fvn::runtime::CheckFinalName(list_);
        err != 0 || (::unlink(list_.c_str()) != 0 && errno != ENOENT)) {
      *error = "cannot replace the page list " + list_ + ": " +
               fvn::runtime::FileErrorText(err != 0 ? err : errno);
      return false;
    }
    if (!file_.Create(list_)) return ListFailed(error);
    text_ = first_line_ + "\n";
    return true;
  }

  bool ListFailed(std::string* error) {
    *error = "cannot write the page list " + file_.failed_path() + ": " +
             fvn::runtime::FileErrorText(file_.error());
    return false;
  }

  const std::string base_;  // Windows-1252
  const std::string list_;  // UTF-8
  JoinedFiles* files_;
  fvn::runtime::NewFile file_;
  std::string first_line_;  // of the first part's list
  std::string text_;        // list lines not yet written
  bool started_ = false;
  long offset_ = 0;  // the pages of the parts added so far
  int failed_ = 0;
  std::string first_failure_;
};

// An empty BASE.syt, as each part made one of its own.
bool EmptyTextFile(const std::string& base, std::string* error) {
  fvn::runtime::NewFile file;
  if (!file.Create(Cp1252ToUtf8(base + ".syt")) || !file.Commit(false)) {
    *error =
        "cannot create " + file.failed_path() + ": " + fvn::runtime::FileErrorText(file.error());
    return false;
  }
  return file.Close();
}

// The parts' printer files joined and sent to the printer as one job of O's copies. A printer
// that fails is told as the procedure tells it; the run still took place.
bool PrintJoined(const std::vector<PartRun>& parts, const Options& o, const std::string& folder,
                 nlohmann::json* jobs, std::string* error) {
  std::vector<std::string> pdfs;
  for (const PartRun& part : parts) {
    const std::string pdf = Cp1252ToUtf8(part.pdf);
    std::error_code ec;
    if (std::filesystem::is_regular_file(pdf, ec)) pdfs.push_back(pdf);
  }
  if (pdfs.empty()) return true;
  const std::string joined = folder + "/print.pdf";
  if (!JoinPdfs(pdfs, 1, joined, error)) return false;
  fvn::printer::PrinterSettings settings;
  settings.device = o.printer;
  settings.copies = o.copies;
  const fvn::printer::PrintResult result = fvn::printer::PrintPdfFile(joined, settings);
  nlohmann::json job = {{"printer", Cp1252ToUtf8(o.printer.empty() ? result.queue : o.printer)},
                        {"id", nullptr}};
  if (result.job_id > 0) job["id"] = result.job_id;
  job["state"] = result.ok ? result.job_state : "refused";
  if (!result.ok) job["reason"] = result.detail;
  jobs->push_back(job);
  if (!result.ok)
    std::cerr << "fvn27-host: option --jobs: the joined pages could not be printed on "
              << (o.printer.empty() ? std::string("the default printer") : Cp1252ToUtf8(o.printer))
              << (result.detail.empty() ? "" : ": " + result.detail)
              << (result.system_error ? ": " + fvn::runtime::FileErrorText(result.system_error)
                                      : "")
              << "\n";
  return true;
}

// The size of the file at PATH, for the report; -1 when it cannot be told.
long long FileBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

// The parts' run reports as the report of one call, written anew at REPORT (UTF-8): each
// invoice's line in selection order with its pages counted over the whole batch, each warning
// once, one output line naming the joined FILES with JOBS, and the last line with the sums (or,
// when a part did not complete, that part's last line).
bool WriteJoinedReport(const std::vector<PartRun>& parts, const std::string& report,
                       const JoinedFiles& files, const nlohmann::json& jobs, bool printing,
                       std::string* error) {
  // Each line keeps its keys in the order the library wrote them.
  using json = nlohmann::ordered_json;
  fvn::runtime::NewFile file;
  auto failed = [&file, error] {
    *error = "cannot write the run report " + file.failed_path() + ": " +
             fvn::runtime::FileErrorText(file.error());
    return false;
  };
  if (!file.Create(report)) return failed();
  // The lines go to the file as they are made, a batch at a time, so that a long run's report
  // is never held whole.
  std::string text;
  auto flush = [&file, &text](size_t above) {
    if (text.size() <= above) return true;
    const bool ok = file.Write(text);
    text.clear();
    return ok;
  };
  json output = {
      {"output", ""},          {"files", json::array()},        {"preview", ""},
      {"jobs", json::array()}, {"not_exported", json::array()}, {"errors", json::array()}};
  bool have_output = false;
  std::vector<std::string> warnings;
  const char* const counts[] = {"invoices", "printed", "refused", "not_found", "skipped", "failed"};
  json last = {{"run", "complete"}};
  for (const char* key : counts) last[key] = 0;
  bool complete = true;
  std::string incomplete;  // the first part's last line that is not "complete"
  long long pages_before = 0;
  for (const PartRun& part : parts) {
    std::ifstream in(Cp1252ToUtf8(part.report), std::ios::binary);
    long long pages = 0;
    bool part_complete = false;
    // The parts' own files are not needed: the joined ones are named instead.
    for (std::string raw; ReadReportLine(in, &raw);) {
      json line = json::parse(raw, nullptr, false);
      if (line.is_discarded() || !line.is_object()) continue;
      if (line.contains("entry")) {
        for (const char* key : {"first_page", "last_page"}) {
          if (!line.contains(key) || !line[key].is_number_integer()) continue;
          pages = std::max(pages, line[key].get<long long>());
          line[key] = line[key].get<long long>() + pages_before;
        }
        text += line.dump() + "\n";
        if (!flush(64 << 10)) return failed();
      } else if (line.contains("warning")) {
        const std::string said = line.dump();
        if (std::find(warnings.begin(), warnings.end(), said) == warnings.end()) {
          warnings.push_back(said);
          text += said + "\n";
        }
      } else if (line.contains("output")) {
        if (!have_output) {
          output["output"] = line["output"];
          output["preview"] = line.value("preview", json(""));
          // The file printer's job of "Disco" stands for the joined PDF; a printer's is the host's.
          if (!printing && line.contains("jobs") && line["jobs"].is_array() &&
              !line["jobs"].empty())
            output["jobs"].push_back(line["jobs"][0]);
          have_output = true;
        }
        if (line.contains("not_exported"))
          for (const auto& page : line["not_exported"])
            if (page.is_number_integer())
              output["not_exported"].push_back(page.get<long long>() + pages_before);
        if (line.contains("errors"))
          for (const auto& failure : line["errors"]) output["errors"].push_back(failure);
      } else if (line.contains("run")) {
        if (line["run"] == "complete") {
          part_complete = true;
          for (const char* key : counts)
            if (line.contains(key) && line[key].is_number_integer())
              last[key] = last[key].get<long long>() + line[key].get<long long>();
        } else if (incomplete.empty()) {
          incomplete = line.dump();
        }
      }
    }
    complete = complete && part_complete;
    pages_before += pages;
  }
  if (have_output) {
    for (const auto& job : jobs) output["jobs"].push_back(json::parse(job.dump()));
    // The joined files go straight into the line, as the library writes its own.
    text += "{\"output\":" + output["output"].dump() + ",\"files\":[";
    bool first = true;
    auto add_file = [&text, &first](const std::string& path) {
      text += first ? "{\"path\":" : ",{\"path\":";
      first = false;
      fvn::runtime::AppendJsonString(&text, path);
      text += ",\"bytes\":" + std::to_string(FileBytes(path)) + "}";
    };
    for (const long number : files.numbers) {
      add_file(Cp1252ToUtf8(fvn::report::ExportedPageFile(files.base, number)));
      if (!flush(64 << 10)) return failed();
    }
    for (const std::string& path : files.others) add_file(path);
    output.erase("output");
    output.erase("files");
    std::string rest = output.dump();
    rest[0] = ',';
    text += "]" + rest + "\n";  // the keys in the order of one call's output line
  }
  if (complete) {
    text += last.dump() + "\n";
  } else if (!incomplete.empty()) {
    text += incomplete + "\n";
  }
  if (!flush(0) || !file.Commit(true)) return failed();
  return file.Close();
}

}  // namespace

namespace {

// Whether the company marks its printed copies (ORIGINAL, COPIA): LEERVSV's answer, as the
// procedure reads it.
bool CopiesMarked() {
  constexpr const fvn::host::SystemVariable* v = fvn::host::FindSystemVariable("Rpt:MarcaCopias");
  std::string out(64, '\0');
  const size_t n = LEERVSV(out.data(), out.size(), v->key, v->flag, v->description,
                           fvn::host::kSystemVariableType, v->default_value, "", "",
                           LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE | LEERVSV_DEFAULT);
  out.resize(n < out.size() ? n : out.size() - 1);
  return fvn::Clip(out) == "S";
}

}  // namespace

std::string JobsRefusal(const Options& o) {
  if (o.jobs <= 1) return "";
  const std::string jobs = "option --jobs " + std::to_string(o.jobs) + ": ";
  if (!o.preview || *o.preview == FVN_PREVIEW_ASK)
    return jobs +
           "nobody can answer the preview of every part at once; give --preview print "
           "or --preview close";
  if (o.dialog == DialogEnd::kAsk)
    return jobs +
           "nobody can answer the device dialog of every part at once; give --dialog "
           "confirm, cancel or abandon";
  return "";
}

size_t PartCount(size_t count, int jobs, long chunk) {
  const size_t workers = std::min(count, static_cast<size_t>(std::max(jobs, 1)));
  const size_t by_size = count / static_cast<size_t>(std::max(chunk, 1L));
  // At most 999 parts: the parts' folders are named by up to three digits.
  return std::min<size_t>(999, std::max(workers, std::min(workers * 4, by_size)));
}

std::vector<size_t> PartSizes(size_t count, int jobs) {
  const size_t n = std::min(count, static_cast<size_t>(std::max(jobs, 1)));
  std::vector<size_t> sizes;
  for (size_t k = 0; k < n; ++k) sizes.push_back(count / n + (k < count % n ? 1 : 0));
  return sizes;
}

int RunPrintParts(const Options& o, std::vector<std::string> queue, const std::string& snapshot) {
  // The connection of the calling thread, which holds the exported snapshot, ends on every way
  // out once the parts have taken it.
  struct Release {
    ~Release() {
      EndRunSnapshot();
      Disconnect();
    }
  } release;
  const std::string base = Clipped(o.tmpfile);
  const bool disco = IsDisco(o.destination);
  const bool metafile = IsNoCase(o.destination, "MetaFile");
  const bool archivo = IsNoCase(o.destination, "Archivo");
  // Every other run whose preview says print goes to the printer.
  const bool printing = !disco && *o.preview == FVN_PREVIEW_PRINT;
  // Marked copies differ from each other, so the joined pages cannot be repeated as the copies:
  // such a run prints in one call.
  if (o.copies > 1 && *o.preview == FVN_PREVIEW_PRINT && (disco || printing) && CopiesMarked()) {
    std::cerr << "fvn27-host: option --jobs " << o.jobs
              << ": the copies are marked ORIGINAL and COPIA (Rpt:MarcaCopias), so each differs "
                 "from the others; give --jobs 1\n";
    return kExitSetUpError;
  }

  // The parts' files live in a private folder beside the output, so that exported pages move
  // into place by link; a base too long to take the folder's name uses the system's temporary
  // folder (and copies) instead.
  fvn::runtime::WorkFolder folder;
  const std::string beside = FolderOf(Cp1252ToUtf8(base));
  const size_t part_name = std::string("/999/p.pdf").size();
  std::string where = beside;
  if (Utf8ToCp1252(where).size() + fvn::runtime::WorkFolder::kNameLength + part_name > 60)
    where = std::filesystem::temp_directory_path().string();
  if (const int err = folder.Make(where)) {
    std::cerr << "fvn27-host: cannot make a folder for the parts in " << where << ": "
              << fvn::runtime::FileErrorText(err) << "\n";
    return kExitSetUpError;
  }
  if (Utf8ToCp1252(folder.path()).size() + part_name > 60) {
    std::cerr << "fvn27-host: option --jobs: the parts' files in " << folder.path()
              << " would pass the 60 characters of KEL:TMPFILE\n";
    return kExitSetUpError;
  }

  const std::vector<size_t> sizes =
      PartSizes(queue.size(), PartCount(queue.size(), o.jobs, o.chunk));
  std::vector<PartRun> parts(sizes.size());
  // On every way out the parts' folders are emptied side by side before the private folder goes:
  // one folder's names are removed one at a time, different folders' at once, by as many
  // threads as print.
  struct PartFolders {
    std::vector<std::string> paths;
    size_t threads;
    ~PartFolders() {
      std::atomic<size_t> next{0};
      auto remove = [&] {
        std::error_code ec;
        for (size_t k; (k = next++) < paths.size();) std::filesystem::remove_all(paths[k], ec);
      };
      std::vector<std::thread> removers;
      try {
        while (removers.size() + 1 < std::min(threads, paths.size())) removers.emplace_back(remove);
      } catch (const std::system_error&) {
        // Fewer threads: the calling one and those made remove the rest.
      }
      remove();
      for (std::thread& t : removers) t.join();
    }
  } part_folders{{}, static_cast<size_t>(std::max(o.jobs, 1))};
  size_t next = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    parts[k].queue.assign(std::make_move_iterator(queue.begin() + next),
                          std::make_move_iterator(queue.begin() + next + sizes[k]));
    next += sizes[k];
    // A folder of each part's own: the parts' exports do not take turns at one folder's lock.
    const std::string own = folder.path() + "/" + std::to_string(k + 1);
    if (::mkdir(own.c_str(), 0700) != 0) {
      std::cerr << "fvn27-host: cannot make the folder " << own << ": "
                << fvn::runtime::FileErrorText(errno) << "\n";
      return kExitSetUpError;
    }
    part_folders.paths.push_back(own);
    parts[k].base = Utf8ToCp1252(own) + (disco ? "/p.pdf" : "/p");
    parts[k].report = Utf8ToCp1252(own) + "/run.jsonl";
    if (printing) parts[k].pdf = Utf8ToCp1252(own) + "/print.pdf";
  }
  queue.clear();
  queue.shrink_to_fit();

  Gatherer gatherer(sizes);
  for (size_t k = 0; k < parts.size(); ++k) parts[k].slot = {&gatherer, k};
  std::vector<Options> part_options(parts.size(), o);
  for (size_t k = 0; k < parts.size(); ++k) {
    Options& po = part_options[k];
    po.tmpfile = parts[k].base;
    po.report = parts[k].report;
    po.ui = FVN_UI_BATCH;
    po.trace = false;
    // The file printer renders the copies one after the other; the join repeats the whole.
    if (disco || printing) po.copies = 1;
  }
  PartBoard board(parts.size());
  std::vector<Worker> workers(std::min(parts.size(), static_cast<size_t>(o.jobs)));
  std::latch taken(static_cast<std::ptrdiff_t>(workers.size()));
  // The workers end before anything they use goes, on every way out.
  struct Threads {
    std::vector<std::thread> list;
    ~Threads() {
      for (std::thread& t : list) t.join();
    }
  } threads;
  for (Worker& worker : workers)
    threads.list.emplace_back(RunWorker, std::cref(part_options), std::cref(snapshot), &taken,
                              &board, &parts, static_cast<int>(workers.size()), &worker);
  // No transaction waits idle for the length of the run.
  taken.wait();
  EndRunSnapshot();
  Disconnect();

  // The metafiles of each part are joined as soon as it and every part before it have ended,
  // while the workers print the parts after it. A part that did not run through (a set-up error,
  // access refused) stops the batch: no part is taken after it, and nothing more is joined.
  std::string error;
  bool joined = true;
  JoinedFiles files;  // what the joined output left, for the report
  MetafileJoin metafiles(base, &files);
  // A worker without a connection has stopped the batch already: nothing is joined then, so
  // that the earlier output stays as it was (the workers had their connections or their errors
  // before TAKEN counted down).
  const bool all_connected = std::all_of(workers.begin(), workers.end(),
                                         [](const Worker& worker) { return worker.connected; });
  for (size_t k = 0; all_connected && k < parts.size(); ++k) {
    if (!board.WaitFor(k)) break;
    if (parts[k].status != kExitRun) {
      board.Stop();
      break;
    }
    if (metafile && joined && !metafiles.Add(parts[k], &error)) joined = false;
  }
  for (std::thread& t : threads.list) t.join();
  threads.list.clear();

  int status = kExitRun;
  for (const Worker& worker : workers) {
    if (worker.connected) continue;
    std::cerr << "fvn27-host: " << worker.error << "\n";
    status = kExitSetUpError;
  }
  for (const PartRun& part : parts) {
    if (!part.ran) continue;
    if (part.status == kExitSetUpError) {
      std::cerr << "fvn27-host: " << part.error << "\n";
      status = kExitSetUpError;
    } else if (part.status == kExitNoRun && status == kExitRun) {
      status = kExitNoRun;
    }
  }
  if (status != kExitRun) return status;

  nlohmann::json jobs = nlohmann::json::array();
  if (metafile) {
    joined = joined && metafiles.Finish(&error);
  } else if (disco && *o.preview == FVN_PREVIEW_PRINT) {
    std::vector<std::string> pdfs;
    for (const PartRun& part : parts) {
      const std::string pdf = Cp1252ToUtf8(part.base);
      std::error_code ec;
      if (std::filesystem::is_regular_file(pdf, ec)) pdfs.push_back(pdf);
    }
    if (!pdfs.empty()) joined = JoinPdfs(pdfs, o.copies, Cp1252ToUtf8(base), &error);
    if (!pdfs.empty() && joined) files.others.push_back(Cp1252ToUtf8(base));
  } else if (archivo) {
    joined = EmptyTextFile(base, &error);
    if (joined) files.others.push_back(Cp1252ToUtf8(base + ".syt"));
  }
  if (joined && printing) joined = PrintJoined(parts, o, folder.path(), &jobs, &error);
  if (!joined) {
    std::cerr << "fvn27-host: option --jobs: the parts' output could not be joined: " << error
              << "\n";
    return kExitSetUpError;
  }
  // What happened is read from the parts' reports, in selection order, as from one call's.
  RunSummary whole;
  whole.complete = true;
  for (const PartRun& part : parts) {
    const auto summary = ReadRunReport(Cp1252ToUtf8(part.report), &error);
    if (!summary) {
      std::cerr << "fvn27-host: " << error << "\n";
      return kExitIncomplete;
    }
    AddRunSummary(*summary, &whole);
  }
  if (!o.report.empty() &&
      !WriteJoinedReport(parts, Cp1252ToUtf8(o.report), files, jobs, printing, &error)) {
    std::cerr << "fvn27-host: " << error << "\n";
    return kExitIncomplete;
  }
  if (ShowsSummary(o.ui)) std::cerr << SummaryLine(whole) << "\n";
  return AllWent(whole) ? kExitRun : kExitIncomplete;
}

}  // namespace refhost::host_main
