// The parts of a batch: the selection is cut into contiguous parts, each with its own output
// base inside a private folder (made with mkdtemp beside the output, so that pages move into place
// by link), and N worker threads take the parts in order, each worker on a connection of its own,
// calling FVN27 with the batch back end once a part. Each part only stages its output; the host
// joins the parts in order through the commit step, as the procedure's own output step publishes
// one call's: the pages of each part as soon as it and every part before it have ended, the rest
// once every part has returned, and one report. The part files go with the private folder.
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
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/fvn27_host.h"
#include "host/host.h"
#include "host/system_variables.h"
#include "platform/page/page_files.h"
#include "platform/printer/printer.h"
#include "platform/runtime/json_lines.h"
#include "platform/messages/host_text.h"
#include "platform/messages/library_text.h"
#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/pdf_join.h"
#include "publish/error_text.h"
#include "publish/invoice_files.h"
#include "publish/page_export.h"
#include "publish/print_message.h"
#include "publish/report_lines.h"
#include "refhost/host_main/run_summary.h"

namespace refhost::host_main {
namespace {

// The longest piece of FORMAT without a printf directive: what every line made from it shows.
std::string FixedPiece(std::string_view format) {
  std::string_view longest;
  for (size_t at = 0; at < format.size();) {
    size_t end = format.find('%', at);
    if (end == std::string_view::npos) end = format.size();
    if (end - at > longest.size()) longest = format.substr(at, end - at);
    at = end + 2;  // past "%d" or "%s", the directives these messages use
  }
  return std::string(longest);
}

// What tells the library's line about the invoices a lost connection kept from printing, in
// Spanish and in English: a fixed piece of each form of the message, taken from the library's
// own catalogue so that the two never drift apart.
const std::vector<std::string>& NotPrintedPieces() {
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> out;
    for (const char* spanish : {"No se imprimieron %d facturas, de la %s a la %s: %s",
                                "No se imprimió 1 factura (la %s): %s"}) {
      out.push_back(FixedPiece(spanish));
      if (const char* english = fvn::LibraryCatalogue().Find(spanish))
        out.push_back(FixedPiece(english));
    }
    return out;
  }();
  return pieces;
}

using fvn::messages::Format;
using fvn::text::Cp1252ToUtf8;
using fvn::text::Utf8ToCp1252;

// "Imprimir: ", the caption the procedure's messages carry, in the operator's language.
std::string Caption() { return std::string(Tr("Imprimir")) + ": "; }

std::string FolderNotMade(const std::string& folder, int err) {
  return Format(Tr("no se puede crear la carpeta %s: «%s»"), folder.c_str(),
                fvn::runtime::FileErrorText(err).c_str());
}

// The base without its trailing blanks, as the procedure takes KEL:TMPFILE (Windows-1252).
std::string Clipped(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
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
// weighed by its size), written when that share changes; message boxes pass as they come, with a
// part's private names put back as the run's own. The one message of invoices a lost connection
// kept from printing is held back and told once for the whole batch at the end. The lines arrive
// on the parts' threads.
class Gatherer {
 public:
  Gatherer(const std::vector<size_t>& sizes, std::vector<std::pair<std::string, std::string>> names)
      : sizes_(sizes), percent_(sizes.size(), 0), names_(std::move(names)) {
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

  // A part's private name (UTF-8 or Windows-1252 alike) in TEXT replaced by the run's own.
  std::string Public(std::string text) const {
    for (const auto& [private_name, public_name] : names_) {
      for (size_t at = 0; (at = text.find(private_name, at)) != std::string::npos;) {
        text.replace(at, private_name.size(), public_name);
        at += public_name.size();
      }
    }
    return text;
  }

  // The reason of the first held message of invoices not printed, and whether there was one.
  std::optional<std::string> FailedReason() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_reason_;
  }

  static void Write(const std::string& line) {
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

 private:
  void Take(size_t part, int32_t kind, const std::string& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string line = Public(raw);
    // The percentage is the line's last number ("Generando facturas: 12 %").
    const size_t end = line.find_last_of("0123456789") + 1;
    const size_t digits = end == 0 ? 0 : line.find_last_not_of("0123456789", end - 1) + 1;
    if (kind == FVN_LINE_MESSAGE) {
      // The library's "Imprimir: No se imprimieron N facturas, de la X a la Y: REASON" (or "No
      // se imprimió 1 factura (la X): REASON"), in either language: the batch tells one such
      // line of its own.
      size_t told = std::string::npos;
      for (const std::string& piece : NotPrintedPieces()) {
        if (line.find(piece) != std::string::npos) {
          told = line.find(": ") == std::string::npos ? 0 : line.find(": ") + 2;
          break;
        }
      }
      if (told != std::string::npos) {
        const size_t reason = line.find(": ", line.find_first_of("(,", told));
        if (!failed_reason_ && reason != std::string::npos) failed_reason_ = line.substr(reason + 2);
        return;
      }
    }
    if (kind != FVN_LINE_PROGRESS || end == 0) {
      Write(line);
      return;
    }
    percent_[part] = std::atoi(line.c_str() + digits);
    double done = 0;
    for (size_t k = 0; k < sizes_.size(); ++k) done += double(percent_[k]) * sizes_[k];
    const int whole = total_ == 0 ? 100 : static_cast<int>(done / total_);
    if (whole == shown_) return;
    shown_ = whole;
    Write(line.substr(0, digits) + std::to_string(whole) + line.substr(end));
  }

  std::mutex mutex_;
  std::vector<size_t> sizes_;
  std::vector<int> percent_;
  const std::vector<std::pair<std::string, std::string>> names_;
  size_t total_ = 0;
  int shown_ = -1;
  std::optional<std::string> failed_reason_;
};

using ordered_json = nlohmann::ordered_json;

// A part's run report as the join takes it in: each invoice line and warning with the part's
// private names put back as the run's own, ready to write but for the page numbers, which the
// join moves past the pages of the parts before; the output line, and the part's pages.
struct PreparedReport {
  struct Line {
    enum Kind : uint8_t { kEntry, kWarning, kRunWarning, kInvoiceFile };
    Kind kind = kEntry;
    std::string text;  // the line as written; for kInvoiceFile, empty (JSON holds it)
    ordered_json json;  // kInvoiceFile only: the join names its file first
    std::string status, entry, reason;  // of an invoice line
    // Where the digits of "first_page" and "last_page" stand in TEXT, and their values.
    size_t first_at = std::string::npos, first_length = 0;
    size_t last_at = std::string::npos, last_length = 0;
    long long first_page = 0, last_page = 0;
  };
  std::vector<Line> lines;
  ordered_json output;
  int pages = 0;
  bool ready = false;
};

struct PartRun {
  std::vector<std::string> queue;    // the part's entries (Windows-1252), kept for the report
  std::string base;                  // KEL:TMPFILE of the part (Windows-1252)
  std::string pdf;                   // when the run prints: the file its printer writes instead
  std::string report_file;           // the part's run report, in its own folder (UTF-8)
  HostReport report;                 // the lines the part's call handed over
  Gatherer::Slot slot{};             // where its batch lines go
  bool ran = false;                  // a worker called FVN27 for it
  int status = kExitSetUpError;
  std::string error;                 // a set-up error of the call
  std::string refusal;               // the access check's refusal, told once for the batch
  PreparedReport prepared;           // its report, when its worker prepared it for the join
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

  // Every part has been taken (or none will be any more).
  bool AllTaken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ || next_ == ended_.size();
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

std::string DumpLine(const ordered_json& line) {
  return line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Where the integer value of the top-level KEY stands in TEXT, the compact dump of LINE: after
// '{"KEY":' or ',"KEY":' (inside a string a quote is escaped, so this is the key); false when it
// is not there as LINE has it.
bool FindNumber(const std::string& text, const ordered_json& line, const char* key, size_t* at,
                size_t* length, long long* value) {
  if (!line.contains(key) || !line[key].is_number_integer()) return false;
  const std::string quoted = std::string("\"") + key + "\":";
  for (size_t found = text.find(quoted); found != std::string::npos;
       found = text.find(quoted, found + 1)) {
    if (found == 0 || (text[found - 1] != '{' && text[found - 1] != ',')) continue;
    *value = line[key].get<long long>();
    const std::string digits = std::to_string(*value);
    *at = found + quoted.size();
    *length = digits.size();
    return text.compare(*at, *length, digits) == 0;
  }
  return false;
}

// Reads the run report of PART (its own file) into what the join writes of it.
void PrepareReport(const PartRun& part, const Gatherer& gatherer, PreparedReport* prepared) {
  std::ifstream in(part.report_file, std::ios::binary);
  for (std::string raw; ReadReportLine(in, &raw);) {
    ordered_json line = ordered_json::parse(raw, nullptr, false);
    if (line.is_discarded() || !line.is_object()) continue;
    PreparedReport::Line out;
    if (line.contains("entry")) {
      if (line.contains("reason") && line["reason"].is_string())
        line["reason"] = gatherer.Public(line["reason"].get<std::string>());
      out.status = line.value("status", std::string());
      out.entry = line.value("entry", std::string());
      out.reason = line.value("reason", std::string());
      if (line.contains("file") && line["file"].is_string()) {
        out.kind = PreparedReport::Line::kInvoiceFile;
        out.json = std::move(line);
      } else {
        out.text = DumpLine(line);
        const bool first = FindNumber(out.text, line, "first_page", &out.first_at,
                                      &out.first_length, &out.first_page);
        const bool last = FindNumber(out.text, line, "last_page", &out.last_at,
                                     &out.last_length, &out.last_page);
        // A number not found where it was looked for: the join moves it in the JSON instead.
        if ((line.contains("first_page") && line["first_page"].is_number_integer() && !first) ||
            (line.contains("last_page") && line["last_page"].is_number_integer() && !last)) {
          out.kind = PreparedReport::Line::kInvoiceFile;
          out.text.clear();
          out.json = std::move(line);
        }
      }
    } else if (line.contains("warning")) {
      if (line.contains("message") && line["message"].is_string())
        line["message"] = gatherer.Public(line["message"].get<std::string>());
      out.kind = line.contains("invoice") ? PreparedReport::Line::kWarning
                                          : PreparedReport::Line::kRunWarning;
      out.text = DumpLine(line);
    } else {
      if (line.contains("output")) {
        if (line.contains("pages") && line["pages"].is_number_integer())
          prepared->pages = line["pages"].get<int>();
        prepared->output = std::move(line);
      }
      continue;
    }
    prepared->lines.push_back(std::move(out));
  }
  prepared->ready = true;
}

// One part on the calling worker's connection: its host state and the call. The part stages its
// output for the join and hands its report lines to the host, which keeps them in the part's
// folder, on disk when DURABLE (a part of a run over several machines, which another process
// joins later); the join of --jobs reads them from this process's own.
void RunPart(const Options& o, PartRun* part, bool durable) {
  SetUpHost(o, part->queue);
  FvnPlatformSettings& platform = *KEL55_Platform();
  platform.BATCH_LINE = &Gatherer::Line;
  platform.BATCH_LINE_CONTEXT = &part->slot;
  platform.REPORT_LINE = &HostReport::Receive;
  platform.REPORT_LINE_CONTEXT = &part->report;
  platform.STAGE_ONLY = 1;
  if (!part->pdf.empty()) {
    // The parts' pages go to the printer as one job: each part prints into a file of its own,
    // and the host sends them joined.
    platform.PRINT_TO_FILE = 1;
    platform.PRINT_FILE = part->pdf;
  }
  part->ran = true;
  if (!part->report.Open(part->report_file, &part->error)) {
    part->status = kExitSetUpError;
    return;
  }
  part->status = CallFvn27(o, &part->error, &part->refusal);
  part->report.Close(durable);
}

// A worker on the calling thread: its connection (reading SNAPSHOT when there is one), then the
// parts the board hands it, each with its own options in OPTIONS. TAKEN counts down once the
// worker has its snapshot or has failed; a worker that cannot connect stops the batch.
void RunWorker(const std::vector<Options>& options, const std::string& snapshot, std::latch* taken,
               PartBoard* board, std::vector<PartRun>* parts, int workers, Worker* worker) {
  worker->connected = ConnectExisting(options.front().db, &worker->error);
  if (worker->connected && !BeginRunSnapshot(snapshot, nullptr, &worker->error)) {
    worker->error = DatabaseError(worker->error);
    worker->connected = false;
  }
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
    PartRun& part = (*parts)[*k];
    RunPart(options[*k], &part, false);
    // Once every part is taken, the join takes the last ones in turn as they end, after the
    // workers stop: each worker reads its own part's report for the join then, side by side
    // with the others, and the join only writes the lines out.
    if (part.status == kExitRun && board->AllTaken())
      PrepareReport(part, *part.slot.gatherer, &part.prepared);
    board->Ended(*k);
  }
  EndRunSnapshot();
  Disconnect();
}

// The size of the file at PATH, for the report; -1 when it cannot be told.
long long FileBytes(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// The join: the parts' report lines, pages and files, taken in selection order as the parts
// end, published through the commit step as the output of one call and written into the host's
// report as one call's lines.
class Join {
 public:
  // FOLDER is the run's private folder, where the printer's joined file is made.
  Join(const Options& o, HostReport* report, Gatherer* gatherer, std::string folder)
      : o_(o), base_(Clipped(o.tmpfile)), report_(report), gatherer_(gatherer), pages_(base_),
        folder_(std::move(folder)) {
    metafile_ = IsNoCase(o.destination, "MetaFile");
  }

  // The next part, which ran through: its invoice lines with their pages counted over the
  // whole batch, its warnings (a warning of the run once, a warning about an invoice each time
  // it is told), its staged pages into the batch's numbering.
  void AddPart(const PartRun& part) {
    PreparedReport own;
    if (!part.prepared.ready) PrepareReport(part, *gatherer_, &own);
    const PreparedReport& prepared = part.prepared.ready ? part.prepared : own;
    for (const PreparedReport::Line& l : prepared.lines) {
      switch (l.kind) {
        case PreparedReport::Line::kEntry:
          Count(l.status, l.entry);
          if (failed_line_reason_.empty() && l.status == "failed") failed_line_reason_ = l.reason;
          report_->Line(pages_before_ == 0 ? l.text : Shifted(l));
          break;
        case PreparedReport::Line::kInvoiceFile: {
          ordered_json line = l.json;
          if (line.contains("file") && line["file"].is_string()) TakeInvoiceFile(&line);
          for (const char* key : {"first_page", "last_page"})
            if (line.contains(key) && line[key].is_number_integer())
              line[key] = line[key].get<long long>() + pages_before_;
          Count(line.value("status", std::string()), line.value("entry", std::string()));
          if (failed_line_reason_.empty() && line.value("status", std::string()) == "failed")
            failed_line_reason_ = line.value("reason", std::string());
          report_->Line(DumpLine(line));
          break;
        }
        case PreparedReport::Line::kRunWarning:
          // A warning of the run is told once, one about an invoice each time.
          if (std::find(run_warnings_.begin(), run_warnings_.end(), l.text) != run_warnings_.end())
            break;
          run_warnings_.push_back(l.text);
          report_->Line(l.text);
          break;
        case PreparedReport::Line::kWarning:
          report_->Line(l.text);
          break;
      }
    }
    if (!prepared.output.is_null()) TakeOutput(part, prepared.output, prepared.pages);
    pages_before_ += prepared.pages;
    JoinPdf(part);
  }

  // An invoice line's text with its page numbers moved past the pages of the parts before.
  std::string Shifted(const PreparedReport::Line& l) const {
    struct Number {
      size_t at, length;
      long long value;
    };
    std::vector<Number> numbers;
    if (l.first_at != std::string::npos) numbers.push_back({l.first_at, l.first_length, l.first_page});
    if (l.last_at != std::string::npos) numbers.push_back({l.last_at, l.last_length, l.last_page});
    std::sort(numbers.begin(), numbers.end(),
              [](const Number& a, const Number& b) { return a.at < b.at; });
    std::string text;
    text.reserve(l.text.size() + 8);
    size_t from = 0;
    for (const Number& n : numbers) {
      text.append(l.text, from, n.at - from);
      text.append(std::to_string(n.value + pages_before_));
      from = n.at + n.length;
    }
    text.append(l.text, from, std::string::npos);
    return text;
  }

  // An invoice's file staged by its part: named by the run's own folder, and published at the
  // end unless an invoice before it took that name (then it is told, and failed, as one call
  // tells it).
  void TakeInvoiceFile(ordered_json* line) {
    const std::string staged = (*line)["file"].get<std::string>();
    const std::string final_path = gatherer_->Public(staged);
    (*line)["file"] = final_path;
    if (claimed_.insert(final_path).second) {
      invoice_files_.push_back({staged, final_path});
      return;
    }
    line->erase("file");
    const std::string invoice = line->value("invoice", std::string());
    const std::string told =
        Format(Tr("Factura %s no escrita: el archivo %s es el de otra factura de esta ejecución"),
               invoice.c_str(), final_path.c_str());
    (*line)["status"] = "failed";
    (*line)["reason"] = told;
    for (const char* key : {"first_page", "last_page", "subtotal", "iva", "total"}) line->erase(key);
    Gatherer::Write(Caption() + told);
  }

  // Entries of parts that could not print, told as failed: one message for them and every
  // failure of the same kind the parts told.
  void AddFailed(const std::vector<std::string>& entries, const std::string& stopped) {
    const std::string reason = !failed_line_reason_.empty() ? failed_line_reason_ : stopped;
    for (const std::string& entry : entries) {
      ordered_json line = {{"entry", Cp1252ToUtf8(entry)}, {"status", "failed"}};
      line["reason"] = reason;
      Count("failed", line["entry"].get<std::string>());
      report_->Line(Dump(line));
    }
    if (!entries.empty() && failed_reason_.empty()) failed_reason_ = reason;
  }

  // Publishes the batch's output through the commit step, then writes the output line and the
  // last line.
  void Finish(const std::string& snapshot_kind) {
    TellFailed();
    fvn::publish::OutputOutcome out;
    out.destination = base_dest();
    out.print = o_.preview && *o_.preview == FVN_PREVIEW_PRINT;
    out.snapshot = snapshot_kind;
    const bool disco = IsDisco(o_.destination);
    const bool printing = !disco && out.print;
    if (metafile_) {
      fvn::publish::PageExportResult result = pages_.Finish();
      for (std::string& e : result.errors) Fail(std::move(e));
      out.exported.base = base_;
      out.exported.pages = std::move(result.exported);
      not_exported_ = std::move(result.not_exported);
      if (result.listed) out.files.push_back(File(Cp1252ToUtf8(base_ + ".wsy")));
    } else if (IsNoCase(o_.destination, "Archivo")) {
      fvn::runtime::NewFile file;
      const std::string name = base_ + ".syt";
      if (file.Create(Cp1252ToUtf8(name)) && file.Commit(false) && file.Close())
        out.files.push_back(File(Cp1252ToUtf8(name)));
      else
        Fail(Utf8ToCp1252(
            Format(Tr("No se pudo crear el archivo %s: %s"), Cp1252ToUtf8(name).c_str(),
                   Cp1252ToUtf8(fvn::publish::SystemErrorText(file.error())).c_str())));
    }
    if (disco && out.print && fvn::publish::IsFileTemplate(base_))
      PublishInvoiceFiles(&out);
    else if (disco && out.print)
      PublishPdf(&out);
    if (printing) PrintJoined(&out);
    out.not_exported = not_exported_;
    out.errors = errors_;
    fvn::publish::WriteOutputLine(*report_, out);
    report_->Line(fvn::publish::CompleteLine(counts_));
  }

 private:
  std::string base_dest() const { return Clipped(o_.destination); }

  static std::string Dump(const ordered_json& line) { return DumpLine(line); }

  static fvn::publish::OutputOutcome::File File(const std::string& path) {
    return {path, FileBytes(path)};
  }

  void Count(const std::string& status, const std::string& entry) {
    if (status == "printed") ++counts_.printed;
    else if (status == "refused") ++counts_.refused;
    else if (status == "not-found") ++counts_.not_found;
    else if (status == "skipped") ++counts_.skipped;
    else {
      ++counts_.failed;
      failed_.push_back(entry);
    }
  }

  // A failure of the output: told as the procedure tells it, and kept for the output line.
  void Fail(std::string message_cp1252) {
    Gatherer::Write(Caption() + Cp1252ToUtf8(message_cp1252));
    errors_.push_back(std::move(message_cp1252));
  }

  // What a part's output line said: its failures (in the run's own names), its jobs, its pages
  // not staged, and its staged pages into the batch's export.
  void TakeOutput(const PartRun& part, const ordered_json& output, int pages) {
    if (output.contains("errors")) {
      for (const auto& e : output["errors"]) {
        if (!e.is_string()) continue;
        errors_.push_back(Utf8ToCp1252(gatherer_->Public(e.get<std::string>())));
        part_failed_ = true;
      }
    }
    if (output.contains("jobs")) {
      for (const auto& job : output["jobs"]) {
        if (!job.is_object()) continue;
        if (job.value("state", std::string()) == "refused") {
          part_failed_ = true;
          if (job_reason_.empty())
            job_reason_ = gatherer_->Public(job.value("reason", std::string()));
        } else if (file_printer_.empty()) {
          file_printer_ = job.value("printer", std::string());
        }
      }
    }
    std::vector<int> not_staged;
    if (output.contains("not_exported"))
      for (const auto& n : output["not_exported"])
        if (n.is_number_integer()) not_staged.push_back(n.get<int>());
    if (!metafile_) {
      for (const int n : not_staged) not_exported_.push_back(n + static_cast<int>(pages_before_));
      return;
    }
    // Each staged page goes into the batch's numbering as the same page would in one call, with
    // the size the part wrote (its output line's "page_bytes"), or, from a part that did not
    // say, the size the file has.
    std::vector<long long> sizes;
    if (output.contains("page_bytes") && output["page_bytes"].is_array() &&
        output["page_bytes"].size() == static_cast<size_t>(pages)) {
      for (const auto& b : output["page_bytes"])
        sizes.push_back(b.is_number_integer() ? b.get<long long>() : -1);
    }
    size_t next = 0;
    std::sort(not_staged.begin(), not_staged.end());
    for (int k = 1; k <= pages; ++k) {
      while (next < not_staged.size() && not_staged[next] < k) ++next;
      if (next < not_staged.size() && not_staged[next] == k) {
        pages_.Add("", 0);
        continue;
      }
      const std::string staged = Cp1252ToUtf8(fvn::publish::StagedPageFile(part.base, k));
      const long long known = sizes.empty() ? -1 : sizes[static_cast<size_t>(k) - 1];
      pages_.Add(staged, known > 0 ? known : FileBytes(staged));
    }
  }

  // The one message for the invoices that were not printed because of a failure that repeats.
  void TellFailed() {
    const std::optional<std::string> told = gatherer_->FailedReason();
    const std::string reason = told ? *told : failed_reason_;
    if (failed_.empty() || reason.empty()) return;
    const std::string text =
        failed_.size() == 1
            ? Format(Tr("No se imprimió 1 factura (la %s): %s"), failed_.front().c_str(),
                     reason.c_str())
            : Format(Tr("No se imprimieron %d facturas, de la %s a la %s: %s"),
                     static_cast<int>(failed_.size()), failed_.front().c_str(),
                     failed_.back().c_str(), reason.c_str());
    Gatherer::Write(Caption() + text);
  }

  // The invoices' own files, every one on disk before the first takes its name, then each
  // renamed into place; one job for them, refused when a part could not write one of its own.
  void PublishInvoiceFiles(fvn::publish::OutputOutcome* out) {
    fvn::publish::InvoiceFileSet set(Cp1252ToUtf8(fvn::publish::FixedFolder(base_)));
    for (const auto& [staged, final_path] : invoice_files_) set.Add(staged, final_path);
    int failed = 0;
    std::string first;
    std::set<std::string> not_placed;
    for (const auto& failure : set.Commit()) {
      not_placed.insert(failure.final_path);
      if (failed++ == 0)
        first = Utf8ToCp1252(
            Format(Tr("No se pudo imprimir en el archivo %s: %s"), failure.final_path.c_str(),
                   Cp1252ToUtf8(fvn::publish::SystemErrorText(failure.error)).c_str()));
    }
    for (const auto& [staged, final_path] : invoice_files_)
      if (!not_placed.count(final_path)) out->files.push_back(File(final_path));
    if (failed > 1)
      first += Utf8ToCp1252(Format(TrN(" (y %d archivo más)", " (y %d archivos más)",
                                       static_cast<unsigned long>(failed - 1)),
                                   failed - 1));
    if (failed > 0) Fail(first);
    if (invoice_files_.empty() && !part_failed_) return;
    fvn::publish::OutputOutcome::Job job;
    job.printer = Utf8ToCp1252(file_printer_.empty() ? Cp1252ToUtf8(o_.generic_printer)
                                                       : file_printer_);
    job.state = failed == 0 && !part_failed_ ? "completed" : "refused";
    if (job.state == "refused")
      job.reason = failed > 0 ? first : Utf8ToCp1252(job_reason_);
    out->jobs.push_back(job);
  }

  // The part's PDF (or printer file) copied into the joined one now, while the parts after it
  // print. For "Disco", nothing more once a part's output has failed, since then no PDF is
  // published; the printer still gets the pages of the parts that wrote theirs.
  void JoinPdf(const PartRun& part) {
    const bool disco = IsDisco(o_.destination);
    const bool print = o_.preview && *o_.preview == FVN_PREVIEW_PRINT;
    if (!print || (disco && fvn::publish::IsFileTemplate(base_))) return;
    if (disco && part_failed_) {
      pdf_.reset();
      return;
    }
    const std::string pdf = Cp1252ToUtf8(disco ? part.base : part.pdf);
    if (FileBytes(pdf) <= 0) return;
    if (!pdf_) {
      pdf_ = disco ? std::make_unique<PdfJoin>(Cp1252ToUtf8(base_), o_.copies)
                   : std::make_unique<PdfJoin>(folder_ + "/print.pdf", 1);
    }
    pdf_->Add(pdf);
  }

  // The parts' PDFs as one, put into place only when every part's PDF was written: a part that
  // failed leaves the earlier PDF as it was.
  void PublishPdf(fvn::publish::OutputOutcome* out) {
    fvn::publish::OutputOutcome::Job job;
    job.printer = Utf8ToCp1252(file_printer_.empty() ? Cp1252ToUtf8(o_.generic_printer)
                                                       : file_printer_);
    if (part_failed_) {
      pdf_.reset();
      job.state = "refused";
      job.reason = Utf8ToCp1252(job_reason_.empty()
                                    ? std::string(Tr("una parte no se pudo imprimir"))
                                    : job_reason_);
    } else if (pdf_) {
      if (pdf_->Finish()) {
        job.state = "completed";
        out->files.push_back(File(Cp1252ToUtf8(base_)));
      } else {
        job.state = "refused";
        const int err = pdf_->system_error();
        job.reason = Utf8ToCp1252(Format(
            Tr("No se pudo imprimir en el archivo %s: %s"), Cp1252ToUtf8(base_).c_str(),
            (err != 0 ? Cp1252ToUtf8(fvn::publish::SystemErrorText(err)) : pdf_->error()).c_str()));
        Fail(job.reason);
      }
      pdf_.reset();
    } else {
      return;
    }
    out->jobs.push_back(job);
  }

  // The parts' printer files joined and sent to the printer as one job of the run's copies. A
  // printer that fails is told as the procedure tells it; the run still took place.
  void PrintJoined(fvn::publish::OutputOutcome* out) {
    if (!pdf_) return;
    fvn::printer::PrinterSettings settings;
    settings.device = o_.printer;
    settings.copies = o_.copies;
    fvn::printer::PrintResult result;
    if (pdf_->Finish()) {
      result = fvn::printer::PrintPdfFile(folder_ + "/print.pdf", settings);
    } else {
      result.error = fvn::printer::PrintError::kNotPrepared;
      result.detail = pdf_->error();
      result.system_error = pdf_->system_error();
    }
    pdf_.reset();
    fvn::publish::OutputOutcome::Job job;
    job.printer = !result.queue.empty() ? result.queue : settings.device;
    job.id = result.job_id;
    if (result.ok) {
      job.state = result.job_state;
    } else {
      job.state = "refused";
      job.reason = fvn::publish::PrintMessage(settings, result);
      Fail(job.reason);
    }
    out->jobs.push_back(job);
  }

  const Options& o_;
  const std::string base_;  // Windows-1252
  HostReport* report_;
  Gatherer* gatherer_;
  fvn::publish::PageExport pages_;
  bool metafile_ = false;
  long long pages_before_ = 0;
  fvn::publish::RunCounts counts_;
  std::vector<std::string> failed_;  // entries failed, in order (UTF-8)
  std::string failed_reason_;
  std::string failed_line_reason_;  // the reason a part gave its first failed invoice
  std::vector<std::string> run_warnings_;
  std::vector<std::string> errors_;  // Windows-1252
  std::vector<int> not_exported_;
  bool part_failed_ = false;  // a part's output failed
  std::set<std::string> claimed_;  // the invoices' file names taken so far (UTF-8)
  std::vector<std::pair<std::string, std::string>> invoice_files_;  // staged, final (UTF-8)
  std::string job_reason_;    // the first refused job's reason (UTF-8)
  std::string file_printer_;  // the file printer a part's job named (UTF-8)
  const std::string folder_;  // the run's private folder (UTF-8)
  std::unique_ptr<PdfJoin> pdf_;  // the parts' PDFs joined so far, once one is there
};

// The staged names inside a part's folder, for --jobs and for print --part alike.
void StagedNames(const std::string& folder, bool disco, bool printing, PartRun* part) {
  part->base = Utf8ToCp1252(folder) + (disco ? "/p.pdf" : "/p");
  part->report_file = folder + "/run.jsonl";
  if (printing) part->pdf = Utf8ToCp1252(folder) + "/print.pdf";
}

// Whether the company marks its printed copies (ORIGINAL, COPIA): LEERVSV's answer, as the
// procedure reads it.
bool CopiesMarked() { return fvn::host::ReadSetting("Rpt:MarcaCopias") == "S"; }

}  // namespace

std::string JobsRefusal(const Options& o) {
  if (o.jobs <= 1) return "";
  if (!o.preview || *o.preview == FVN_PREVIEW_ASK)
    return Format(Tr("opción --jobs %d: nadie puede responder a la vez la vista previa de cada "
                     "parte; indique --preview print o --preview close"),
                  o.jobs);
  if (o.dialog == DialogEnd::kAsk)
    return Format(Tr("opción --jobs %d: nadie puede responder a la vez el diálogo del dispositivo "
                     "de cada parte; indique --dialog confirm, cancel o abandon"),
                  o.jobs);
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

int RunPrintParts(const Options& o, std::vector<std::string> queue, const std::string& snapshot,
                  HostReport* report) {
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
  // Every other run whose preview says print goes to the printer.
  const bool printing = !disco && *o.preview == FVN_PREVIEW_PRINT;
  // Marked copies differ from each other, so the joined pages cannot be repeated as the copies:
  // such a run prints in one call.
  if (o.copies > 1 && *o.preview == FVN_PREVIEW_PRINT && (disco || printing) && CopiesMarked()) {
    std::cerr << "fvn27-host: "
              << Format(Tr("opción --jobs %d: las copias van marcadas ORIGINAL y COPIA "
                           "(Rpt:MarcaCopias), así que cada una difiere de las otras; indique "
                           "--jobs 1"),
                        o.jobs)
              << "\n";
    return kExitSetUpError;
  }

  // The parts' files live in a private folder beside the output, so that exported pages move
  // into place by link; a base too long to take the folder's name uses the system's temporary
  // folder (and copies) instead.
  fvn::runtime::WorkFolder folder;
  // One PDF per invoice: each part writes its files below a folder of its own, named by the
  // template after its fixed folder; the staging folder lies in the fixed folder, so that the
  // files move into place by rename.
  const bool invoice_files = disco && fvn::publish::IsFileTemplate(base);
  const std::string fixed = fvn::publish::FixedFolder(base);
  const std::string rest =
      !invoice_files ? std::string()
      : fixed == "." ? base
                     : base.substr(fixed == "/" ? 1 : fixed.size() + 1);
  const std::string beside = invoice_files ? Cp1252ToUtf8(fixed) : fvn::runtime::FolderOf(Cp1252ToUtf8(base));
  const size_t part_name =
      invoice_files ? 5 + rest.size() : std::string("/999/p000000.wmf").size();
  std::string where = beside;
  if (Utf8ToCp1252(where).size() + fvn::runtime::WorkFolder::kNameLength + part_name > 60)
    where = std::filesystem::temp_directory_path().string();
  if (const int err = folder.Make(where)) {
    std::cerr << "fvn27-host: "
              << Format(Tr("no se puede crear una carpeta para las partes en %s: «%s»"),
                        where.c_str(), fvn::runtime::FileErrorText(err).c_str())
              << "\n";
    return kExitSetUpError;
  }
  if (Utf8ToCp1252(folder.path()).size() + part_name > 60) {
    std::cerr << "fvn27-host: "
              << Format(Tr("opción --jobs: los archivos de las partes en %s pasarían de los 60 "
                           "caracteres de KEL:TMPFILE"),
                        folder.path().c_str())
              << "\n";
    return kExitSetUpError;
  }

  std::vector<size_t> sizes = PartSizes(queue.size(), PartCount(queue.size(), o.jobs, o.chunk));
  // An empty selection is still one call, with its own ending.
  if (sizes.empty()) sizes.push_back(0);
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
  // Messages name the run's own output, never a part's private one.
  std::vector<std::pair<std::string, std::string>> names;
  size_t next = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    parts[k].queue.assign(std::make_move_iterator(queue.begin() + next),
                          std::make_move_iterator(queue.begin() + next + sizes[k]));
    next += sizes[k];
    // A folder of each part's own: the parts' exports do not take turns at one folder's lock.
    const std::string own = folder.path() + "/" + std::to_string(k + 1);
    if (::mkdir(own.c_str(), 0700) != 0) {
      std::cerr << "fvn27-host: " << FolderNotMade(own, errno) << "\n";
      return kExitSetUpError;
    }
    part_folders.paths.push_back(own);
    StagedNames(own, disco, printing, &parts[k]);
    if (invoice_files) parts[k].base = Utf8ToCp1252(own) + "/" + rest;
    if (invoice_files) {
      names.push_back({own + "/", Cp1252ToUtf8(fixed) + "/"});
      names.push_back({Utf8ToCp1252(own) + "/", fixed + "/"});
    } else {
      names.push_back({Cp1252ToUtf8(parts[k].base), Cp1252ToUtf8(base)});
      names.push_back({parts[k].base, base});
    }
  }
  queue.clear();
  queue.shrink_to_fit();

  Gatherer gatherer(sizes, names);
  for (size_t k = 0; k < parts.size(); ++k) parts[k].slot = {&gatherer, k};
  std::vector<Options> part_options(parts.size(), o);
  for (size_t k = 0; k < parts.size(); ++k) {
    Options& po = part_options[k];
    po.tmpfile = parts[k].base;
    po.report.clear();
    // The pages are captured where they are staged, so that staging one is a link, never a copy
    // from another file system.
    if (po.work_dir.empty()) po.work_dir = Utf8ToCp1252(part_folders.paths[k]);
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

  // A worker without a connection has stopped the batch already: nothing is joined then, so
  // that the earlier output stays as it was (the workers had their connections or their errors
  // before TAKEN counted down).
  for (const Worker& worker : workers) {
    if (worker.connected) continue;
    for (std::thread& t : threads.list) t.join();
    threads.list.clear();
    std::cerr << "fvn27-host: " << worker.error << "\n";
    return kExitSetUpError;
  }

  // Each part is joined as soon as it and every part before it have ended, while the workers
  // print the parts after it. The first part stands for the run's start: when it did not run
  // (access refused, the dialog not confirmed, a set-up error) nothing is published, as one call
  // publishes nothing then. A later part that could not run (the database gone) stops the batch:
  // its invoices and those after it did not print, and what printed before is published.
  Join join(o, report, &gatherer, folder.path());
  size_t joined = 0;
  std::string stopped;  // why the batch stopped before its end, once
  for (; joined < parts.size(); ++joined) {
    const size_t k = joined;
    if (!board.WaitFor(k)) break;
    PartRun& part = parts[k];
    const RunSummary& s = part.report.summary();
    if (k == 0 && (part.status != kExitRun || !s.not_run.empty())) break;
    if (part.status != kExitRun || !s.not_run.empty() || !s.complete) {
      board.Stop();
      stopped = part.status == kExitSetUpError ? part.error
                : !part.refusal.empty()        ? part.refusal
                : !s.not_run.empty()
                    ? Format(Tr("la llamada acabó antes de su ejecución (%s)"), s.not_run.c_str())
                    : std::string(Tr("la parte no terminó"));
      break;
    }
    join.AddPart(part);
    // A failure that repeats (the connection lost) ends the batch where it ended this part, as
    // it ends one call: no invoice after it counts as printed, whatever a part running beside it
    // managed.
    if (!s.failed.empty()) {
      board.Stop();
      ++joined;
      break;
    }
  }
  for (std::thread& t : threads.list) t.join();
  threads.list.clear();

  const PartRun& first = parts.front();
  if (joined == 0) {
    // Nothing ran: the first part's own ending, once for the batch.
    if (first.status == kExitSetUpError) {
      std::cerr << "fvn27-host: " << first.error << "\n";
      return kExitSetUpError;
    }
    if (!first.report.summary().not_run.empty())
      report->Line(fvn::publish::NotRunLine(first.report.summary().not_run));
    if (!first.refusal.empty()) std::cerr << "fvn27-host: " << first.refusal << "\n";
    if (first.status != kExitRun || !first.report.summary().not_run.empty()) return kExitNoRun;
    // The first part's call returned without its last line: the run did not finish, and the
    // report, without a last line either, says so.
    std::cerr << "fvn27-host: " << Tr("la primera parte no terminó") << "\n";
    return kExitRun;
  }
  // The parts not joined did not print: their invoices are told once with the others that
  // failed, in the words of the failure that stopped the batch.
  for (size_t k = joined; k < parts.size(); ++k) join.AddFailed(parts[k].queue, stopped);
  // SQLite connections read each their own state; a server's exported snapshot is shared.
  join.Finish(snapshot.empty() ? "per-part" : "");
  return kExitRun;
}

}  // namespace refhost::host_main

namespace refhost::host_main {
namespace {

// The folder a part of a run over several machines stages into: BASE.part-K-of-N beside BASE.
std::string PartFolder(const std::string& base_utf8, int k, int n) {
  return base_utf8 + ".part-" + std::to_string(k) + "-of-" + std::to_string(n);
}

constexpr const char* kSharedSnapshotMark = "/shared-snapshot";

}  // namespace

int RunPrintPart(const Options& o, std::vector<std::string> queue) {
  const std::string base = Clipped(o.tmpfile);
  const bool disco = IsDisco(o.destination);
  const bool printing = !disco && *o.preview == FVN_PREVIEW_PRINT;
  if (disco && fvn::publish::IsFileTemplate(base)) {
    std::cerr << "fvn27-host: "
              << Tr("opción --part: un archivo por factura se imprime con --jobs en una máquina, "
                    "no en partes repartidas en varias")
              << "\n";
    return kExitSetUpError;
  }
  const std::string folder = PartFolder(Cp1252ToUtf8(base), o.part_k, o.part_n);
  if (Utf8ToCp1252(folder).size() + 6 > 60) {
    std::cerr << "fvn27-host: "
              << Format(Tr("opción --part: los nombres de la parte en %s pasarían de los 60 "
                           "caracteres de KEL:TMPFILE; indique un --tmpfile más corto"),
                        folder.c_str())
              << "\n";
    return kExitSetUpError;
  }
  // Each part holds only its own folder, made anew: an earlier attempt of the same part goes.
  fvn::publish::OutputLock lock;
  std::string error;
  if (!lock.Take(folder, 10, &error)) {
    std::cerr << "fvn27-host: " << error << "\n";
    return kExitSetUpError;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    std::cerr << "fvn27-host: " << FolderNotMade(folder, errno) << "\n";
    return kExitSetUpError;
  }
  // The same cut as --jobs makes of the selection into N parts; a part past the invoices is
  // empty, and still a part that ran.
  const std::vector<size_t> sizes = PartSizes(queue.size(), o.part_n);
  size_t first = 0;
  for (int k = 1; k < o.part_k && k - 1 < static_cast<int>(sizes.size()); ++k) first += sizes[k - 1];
  const size_t size =
      o.part_k - 1 < static_cast<int>(sizes.size()) ? sizes[o.part_k - 1] : size_t{0};
  std::vector<PartRun> part(1);
  part[0].queue.assign(queue.begin() + static_cast<std::ptrdiff_t>(first),
                       queue.begin() + static_cast<std::ptrdiff_t>(first + size));
  StagedNames(folder, disco, printing, &part[0]);
  Gatherer gatherer({size}, {{Cp1252ToUtf8(part[0].base), Cp1252ToUtf8(base)},
                             {part[0].base, base}});
  part[0].slot = {&gatherer, 0};
  Options po = o;
  po.tmpfile = part[0].base;
  po.report.clear();
  po.ui = FVN_UI_BATCH;
  if (disco || printing) po.copies = 1;
  RunPart(po, &part[0], true);
  if (!o.snapshot_id.empty()) std::ofstream(folder + kSharedSnapshotMark) << o.snapshot_id << "\n";
  if (part[0].status == kExitSetUpError) {
    std::cerr << "fvn27-host: " << part[0].error << "\n";
    return kExitSetUpError;
  }
  if (!part[0].refusal.empty()) std::cerr << "fvn27-host: " << part[0].refusal << "\n";
  const RunSummary& s = part[0].report.summary();
  std::cerr << "fvn27-host: "
            << Format(Tr("parte %d de %d a la espera en %s: %s"), o.part_k, o.part_n,
                      folder.c_str(), SummaryLine(s).c_str())
            << "\n";
  if (part[0].status != kExitRun) return part[0].status;
  return s.complete ? kExitRun : kExitIncomplete;
}

int RunJoin(const Options& o, HostReport* report) {
  const std::string base = Clipped(o.tmpfile);
  const std::string base_utf8 = Cp1252ToUtf8(base);
  const bool disco = IsDisco(o.destination);
  const bool printing = !disco && o.preview && *o.preview == FVN_PREVIEW_PRINT;
  // The parts beside the base: BASE.part-K-of-N, all of one N.
  const std::string dir = fvn::runtime::FolderOf(base_utf8);
  const std::string leaf = base_utf8.substr(base_utf8.rfind('/') + 1);
  const std::string prefix = leaf + ".part-";
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !e.is_directory()) continue;
    const auto of = name.find("-of-", prefix.size());
    if (of == std::string::npos) continue;
    const int this_n = std::atoi(name.c_str() + of + 4);
    if (n != 0 && this_n != n) {
      std::cerr << "fvn27-host join: "
                << Format(Tr("hay partes de %s cortadas en %d y en %d una junto a otra; quite las "
                             "de una ejecución anterior"),
                          base_utf8.c_str(), n, this_n)
                << "\n";
      return kExitIncomplete;
    }
    n = this_n;
  }
  if (n == 0) {
    std::cerr << "fvn27-host join: "
              << Format(Tr("ninguna parte de %s a la espera (%s.part-K-of-N)"), base_utf8.c_str(),
                        base_utf8.c_str())
              << "\n";
    return kExitIncomplete;
  }
  std::vector<PartRun> parts(static_cast<size_t>(n));
  std::vector<std::pair<std::string, std::string>> names;
  bool shared = true;
  for (int k = 1; k <= n; ++k) {
    const std::string folder = PartFolder(base_utf8, k, n);
    PartRun& part = parts[static_cast<size_t>(k - 1)];
    StagedNames(folder, disco, printing, &part);
    std::string error;
    const auto summary = ReadRunReport(part.report_file, &error);
    if (!std::filesystem::is_directory(folder, ec) || !summary) {
      std::cerr << "fvn27-host join: "
                << Format(Tr("falta la parte %d de %d (%s); no se publica nada"), k, n,
                          folder.c_str())
                << "\n";
      return kExitIncomplete;
    }
    if (!summary->complete && summary->not_run.empty()) {
      std::cerr << "fvn27-host join: "
                << Format(Tr("la parte %d de %d no terminó (%s); no se publica nada"), k, n,
                          folder.c_str())
                << "\n";
      return kExitIncomplete;
    }
    shared = shared && std::filesystem::exists(folder + kSharedSnapshotMark, ec);
    names.push_back({Cp1252ToUtf8(part.base), base_utf8});
    names.push_back({part.base, base});
    part.status = summary->not_run.empty() ? kExitRun : kExitNoRun;
    if (k == 1 && !summary->not_run.empty()) {
      report->Line(fvn::publish::NotRunLine(summary->not_run));
      return kExitNoRun;
    }
  }
  fvn::runtime::WorkFolder work;
  if (const int err = work.Make(dir)) {
    std::cerr << "fvn27-host join: "
              << Format(Tr("no se puede crear una carpeta en %s: «%s»"), dir.c_str(),
                        fvn::runtime::FileErrorText(err).c_str())
              << "\n";
    return kExitSetUpError;
  }
  Gatherer gatherer(std::vector<size_t>(parts.size(), 0), names);
  Join join(o, report, &gatherer, work.path());
  for (const PartRun& part : parts) join.AddPart(part);
  join.Finish(shared ? "" : "per-part");
  // The parts are published: their folders go.
  for (int k = 1; k <= n; ++k) std::filesystem::remove_all(PartFolder(base_utf8, k, n), ec);
  return kExitRun;
}

}  // namespace refhost::host_main
