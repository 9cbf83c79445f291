// The destinations "Disco" (the generic printer writing into a file), "Archivo" (an empty text
// file held open for the run) and "MetaFile" (numbered copies of the captured pages with a page
// list), on top of the common path: capture, preview, and printing when the preview says so.
//
// Where a failure would otherwise pass for success, the user is told: an exported page whose
// copy failed uses up its number and is not listed, a ".syt" file that cannot be created, a page list
// that cannot be written, captured pages that could not be saved, a printer that does not
// answer. Numbers past 999 take more digits instead of overwriting page 001's neighbours.
#include "procedure/destinations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assembly/run_report.h"
#include "host/host.h"
#include "host/system_variables.h"
#include "layout/invoice_form.h"
#include "platform/printer/printer.h"
#include "platform/report/report.h"
#include "platform/runtime/new_file.h"
#include "platform/runtime/stage_timer.h"
#include "platform/runtime/text_file.h"
#include "platform/text/cp1252.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/window_system.h"
#include "procedure/page_queue.h"
#include "procedure/print_message.h"
#include "procedure/system_error_text.h"

namespace fvn::procedure {
namespace {

using host::KEL;
using host::Platform;
using runtime::TextFile;

constexpr std::string_view kCaption = "Imprimir";
constexpr std::string_view kOriginal = "ORIGINAL";
constexpr std::string_view kCopy = "COPIA";
constexpr std::string_view kPageListFirstLine =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

std::string Base() { return std::string(KEL().TMPFILE.Clipped()); }

std::string ErrorText(int err) { return SystemErrorText(err); }

// The folder and the last component of the base name, as file system paths (UTF-8).
std::string BaseFolder() {
  const std::string base = text::Cp1252ToUtf8(Base());
  const auto slash = base.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
}
std::string BaseLeaf() {
  const std::string base = text::Cp1252ToUtf8(Base());
  return base.substr(base.rfind('/') + 1);
}

// Whatever file had the name is replaced by an empty one, which stays open (others may read).
// The new file is made beside the old one and renamed over it, so the name never points
// anywhere but at a file of this run's own.
bool ReplaceWithEmptyAndOpen(TextFile& file) {
  return file.BeginReplace() && file.CommitReplace();
}

// Removes the page list of an earlier run before the first page of this one replaces a page
// it names, so that no list ever names pages of another run. A name that is a symbolic link or
// a folder is left alone: the message is in ERROR and no list is written afterwards.
bool RemoveOldPageList(std::string* error) {
  const std::string list = text::Cp1252ToUtf8(Base() + ".wsy");
  int err = runtime::CheckFinalName(list);
  if (err == 0 && ::unlink(list.c_str()) != 0 && errno != ENOENT) err = errno;
  if (err != 0) {
    *error = "No se pudo escribir la lista de p\xE1ginas " + Base() + ".wsy: " + ErrorText(err);
    return false;
  }
  if (const int dir = ::open(BaseFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  runtime::FileStep("removed the old list");
  return true;
}

// Writes the page list naming the exported PAGES (number, size), as a new file renamed over the
// old name once whole and on disk; a failed write leaves no list.
bool WritePageList(const std::vector<std::pair<int, int64_t>>& pages, std::string* error) {
  // The pages linked rather than copied share their data with the captured pages: it goes to
  // disk before a list that names them.
  runtime::SyncFileSystemOf(BaseFolder());
  TextFile& asc4 = runtime::Asc4();
  asc4.name = Base() + ".wsy";
  bool ok = asc4.BeginReplace();
  if (ok) {
    asc4.STRING = kPageListFirstLine;
    ok = asc4.Append();
    for (std::size_t k = 0; ok && k < pages.size(); ++k) {
      asc4.STRING = MetafileName(pages[k].first);
      ok = asc4.Append();
    }
  }
  ok = ok && asc4.CommitReplace();
  const int err = asc4.LastError();
  if (asc4.IsOpen() && !asc4.Close() && ok) ok = false;
  if (!ok)
    *error = "No se pudo escribir la lista de p\xE1ginas " + std::string(asc4.name.View()) +
             ": " + ErrorText(err ? err : asc4.LastError());
  return ok;
}

// Copies every non-empty captured page to its numbered name, numbered from 1 in page order.
// A page that cannot be exported still uses up its number, so one name that cannot be written
// blocks no later page; the numbers and sizes of the pages exported are added to EXPORTED, and
// the captured pages (by their place in the run) that were not to NOT_EXPORTED. The old page list
// is removed before the first page is exported; LIST_ERROR says when it could not be.
void ExportMetafiles(assembly::Frame& f, std::vector<std::pair<int, int64_t>>* exported,
                     std::string* failures, std::string* list_error,
                     std::vector<int>* not_exported) {
  TextFile& asc4 = runtime::Asc4();
  const int count = f.preview_pages.Count();
  int numbered = 0;
  int failed = 0;
  for (int idx = 1; idx <= count; ++idx) {
    asc4.name = f.preview_pages.Get(idx).FILENAME.Clipped();
    // The captured pages lie in the call's own folder, which it holds locked: nobody else has
    // them open, so a look at each page's size stands for opening it denied to all, without a
    // lock and an open per page.
    if (const auto bytes = asc4.RegularFileSize(); bytes > 0) {
      if (numbered == 0) RemoveOldPageList(list_error);
      const std::string target = MetafileName(++numbered);
      if (asc4.CopyUnchangingTo(target)) {
        exported->push_back({numbered, static_cast<int64_t>(bytes)});
        continue;
      }
      if (failed++ == 0) {
        *failures = "No se pudo copiar la p\xE1gina " + std::to_string(idx) + " a " + target +
                    ": " + ErrorText(asc4.LastError());
      }
    }
    not_exported->push_back(idx);
  }
  if (failed > 1) *failures += " (y " + std::to_string(failed - 1) + " p\xE1ginas m\xE1s)";
}

// True when the base name holds a control character (a byte below 0x20, or 0x7F): a line end
// in it would split the page list's names, so no file is written under it.
bool BaseHasControlCharacters() {
  for (const char c : Base())
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// "S" (trailing blanks aside) marks the copies; anything else, and no setting, does not.
bool CopyMarksOn() {
  constexpr uint32_t kPresent = LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE | LEERVSV_DEFAULT;
  constexpr const host::SystemVariable* v = host::FindSystemVariable("Rpt:MarcaCopias");
  const std::string value = host::TextResult([](char* out, size_t cap) {
    return LEERVSV(out, cap, v->key, v->flag, v->description, host::kSystemVariableType,
                   v->default_value, "", "", kPresent);
  });
  return Clip(value) == "S";
}

// The marks of COPIES printed copies: the first is the original, the others copies.
std::vector<report::PageMark> CopyMarks(int copies) {
  std::vector<report::PageMark> marks;
  for (int k = 0; k < std::max(copies, 1); ++k)
    marks.push_back(layout::CopyMark(k == 0 ? kOriginal : kCopy));
  return marks;
}

bool WritesUnderBase() { return IsDisco() || IsArchivo() || IsMetaFile(); }

// The printed document's title: "Facturas de venta FV-1 a FV-9", one number when the run printed
// one invoice, none when it printed none.
std::string DocumentTitle(const assembly::Frame& f) {
  std::string title = "Facturas de venta";
  if (!f.first_invoice.empty()) title += " " + f.first_invoice;
  if (f.last_invoice != f.first_invoice) title += " a " + f.last_invoice;
  return title;
}

// What the print step hands the printer: the platform's printer settings as the dialog left them.
printer::PrinterSettings PrintSettings(const assembly::Frame& f) {
  const FvnPlatformSettings& p = Platform();
  printer::PrinterSettings settings;
  settings.device = p.PRINTER.Str();
  settings.print_to_file = p.PRINT_TO_FILE != 0;
  settings.file = text::Cp1252ToUtf8(p.PRINT_FILE.View());
  settings.copies = p.COPIES;
  settings.title = DocumentTitle(f);
  settings.author = std::string(f.loc->RAZON.Clipped());
  if (f.mark_copies) settings.marks = CopyMarks(p.COPIES);
  return settings;
}

// Whether the run's pages can go into the printed PDF as they are captured: the host has
// answered the preview with "print" before the run (nobody is asked), the print step writes one
// unmarked copy into a file, and our PDF writer embeds every face the form can show. The PDF is
// then the file the print step would have made of the same pages, without a folder of pages.
bool StreamsThePdf(const assembly::Frame& f, const printer::PrinterSettings& settings) {
  if (Platform().PREVIEW_ANSWER != FVN_PREVIEW_PRINT) return false;
  if (IsDisco() && BaseHasControlCharacters()) return false;
  if (!printer::CanStream(settings)) return false;
  std::vector<report::Font> fonts;
  f.report->ForEachFont([&fonts](const report::Font& font) { fonts.push_back(font); });
  return output::PdfStream::CanWrite(fonts);
}

// A file the output step left, with its size, for the run report; nothing when it is not there.
void AddFile(assembly::OutputOutcome& out, const std::string& path_cp1252) {
  const std::string path = text::Cp1252ToUtf8(path_cp1252);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  out.files.push_back({path, static_cast<int64_t>(st.st_size)});
}

// Tells the user of a failure of the output and keeps it for the run report.
void TellOutputFailure(assembly::Frame& f, const std::string& message) {
  f.ui->MessageBox(message, kCaption);
  f.run.output_errors.push_back(message);
}

}  // namespace

bool IsDisco() { return KEL().DESTINO.Is("Disco"); }
bool IsArchivo() { return KEL().DESTINO.IsNoCase("Archivo"); }
bool IsMetaFile() { return KEL().DESTINO.IsNoCase("MetaFile"); }

std::string MetafileName(int k) { return report::ExportedPageFile(Base(), k); }

void PrinterSetUp() {
  FvnPlatformSettings& printer = Platform();
  if (IsDisco()) {
    KEL().SAVPRINTER = printer.PRINTER.View();
    printer.PRINTER = KEL().GENPRINT.View();
    printer.PRINT_TO_FILE = 1;
    printer.PRINT_FILE = Base();
  }
  printer.COPIES = KEL().NCOPIAS;
}

bool BaseNameRefused(assembly::Frame& f) {
  if (!WritesUnderBase() || !BaseHasControlCharacters()) return false;
  std::string shown = Base();
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  TellOutputFailure(f, "El nombre de archivo \"" + shown +
                          "\" tiene caracteres de control; no se escribe ning\xFAn archivo.");
  return true;
}

void RemoveLeftovers() {
  if (!WritesUnderBase() || BaseHasControlCharacters() || Base().empty()) return;
  runtime::RemoveDeadTempFiles(BaseFolder(), BaseLeaf(), {"", ".syt", ".wsy"}, true);
}

void TextFileSetUp(assembly::Frame& f) {
  if (!IsArchivo() || BaseHasControlCharacters()) return;
  TextFile& asc4 = runtime::Asc4();
  asc4.name = Base() + ".syt";
  if (!ReplaceWithEmptyAndOpen(asc4))
    TellOutputFailure(f, "No se pudo crear el archivo " + std::string(asc4.name.View()) + ": " +
                             ErrorText(asc4.LastError()));
}

report::Font UserFont() {
  const FvnKel& kel = KEL();
  report::Font font;
  font.face = kel.TYPEFACE.Str();
  font.size_pt = kel.FONTSIZE;
  const int weight = kel.FONTSTYLE & 0xFFF;
  font.weight = weight == 0 ? 400 : weight;
  font.italic = (kel.FONTSTYLE & FVN_FONTSTYLE_ITALIC) != 0;
  font.color = static_cast<uint32_t>(kel.FONTCOLOR);
  return font;
}

void FormSetUp(assembly::Frame& f, PageQueue& pages) {
  report::Report& form = *f.report;
  const FvnKel& kel = KEL();
  if (kel.SLCFONT != 0) {
    const report::Font font = UserFont();
    for (int n = 1; n <= form.HighestElement(); ++n) form.SetFont(n, font);
  }
  if (kel.LANDSCAPE != 0) form.SetLandscape(true);
  form.SetPageSink(pages.Sink());
  f.mark_copies = CopyMarksOn();
  if (pages.Sink() != nullptr) {
    const printer::PrinterSettings settings = PrintSettings(f);
    auto stream = std::make_unique<output::PdfStream>();
    if (StreamsThePdf(f, settings) && stream->Open(settings.file))
      pages.StreamInto(std::move(stream));
  }
}

void Output(assembly::Frame& f, PageQueue& pages, windows::PrintPreviewClass& preview) {
  assembly::OutputOutcome outcome;
  outcome.destination = KEL().DESTINO.Clipped();
  const std::string capture_error = pages.CaptureError();
  if (!capture_error.empty())
    TellOutputFailure(f, "No se pudieron guardar todas las p\xE1ginas: " + capture_error);

  if (IsMetaFile() && !BaseHasControlCharacters()) {
    runtime::StageScope timing(runtime::Stage::kExport);
    std::string failures, list_error;
    outcome.exported.base = Base();
    std::vector<std::pair<int, int64_t>>& exported = outcome.exported.pages;
    ExportMetafiles(f, &exported, &failures, &list_error, &outcome.not_exported);
    if (!failures.empty()) TellOutputFailure(f, failures);
    const bool listed =
        list_error.empty() && !exported.empty() && WritePageList(exported, &list_error);
    if (!list_error.empty()) TellOutputFailure(f, list_error);
    if (listed) AddFile(outcome, Base() + ".wsy");
  }
  if (IsArchivo()) AddFile(outcome, Base() + ".syt");

  // ShowPreview: the two options on, opened at page 1, one page across and down.
  runtime::StageScope preview_timing(runtime::Stage::kPreview);
  preview.Init(pages.Files());
  preview.SetOption(windows::PrintPreviewClass::kAllowPrint, 1);
  preview.SetOption(windows::PrintPreviewClass::kShowPageCount, 1);
  ui::PreviewOptions options;
  options.first_page = 1;
  options.pages_across = 1;
  options.pages_down = 1;
  if (f.mark_copies) options.mark = layout::CopyMark(kOriginal);
  const uint8_t answer =
      preview.Display(*f.ui, options, static_cast<ui::PreviewAnswer>(Platform().PREVIEW_ANSWER));
  const report::PageFiles files = preview.TakePages();
  preview.Release();
  outcome.print = answer != 0;

  if (answer != 0 && !(IsDisco() && BaseHasControlCharacters())) {
    runtime::StageScope timing(runtime::Stage::kPrint);
    const FvnPlatformSettings& p = Platform();
    const printer::PrinterSettings settings = PrintSettings(f);
    const printer::PrintResult result = pages.stream()
                                            ? printer::FinishStream(*pages.stream(), settings)
                                            : printer::PrintPages(files, settings);
    const std::string message = result.ok ? std::string() : PrintMessage(settings, result);
    if (!result.ok) TellOutputFailure(f, message);
    assembly::OutputOutcome::Job job;
    job.printer = !result.queue.empty() ? result.queue : settings.device;
    job.id = result.job_id;
    if (!result.ok) {
      job.state = "refused";
      job.reason = message;
    } else {
      job.state = settings.print_to_file ? "completed" : result.job_state;
    }
    outcome.jobs.push_back(job);
    if (result.ok && settings.print_to_file) AddFile(outcome, p.PRINT_FILE.Str());
  }
  outcome.errors = f.run.output_errors;
  if (f.run_report) f.run_report->Output(outcome);
}

void TextFileClose() {
  if (IsArchivo()) runtime::Asc4().Close();
}

void CloseTextFileIfOpen() {
  TextFile& asc4 = runtime::Asc4();
  if (asc4.IsOpen()) asc4.Close();
}

}  // namespace fvn::procedure
