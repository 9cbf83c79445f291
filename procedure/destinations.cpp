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
#include <set>
#include <vector>

#include "assembly/run_report.h"
#include "host/host.h"
#include "host/system_variables.h"
#include "layout/invoice_form.h"
#include "platform/messages/library_text.h"
#include "platform/printer/printer.h"
#include "platform/report/report.h"
#include "platform/runtime/new_file.h"
#include "platform/runtime/stage_timer.h"
#include "platform/runtime/text_file.h"
#include "platform/text/cp1252.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/window_system.h"
#include "procedure/page_queue.h"
#include "publish/invoice_files.h"
#include "publish/page_export.h"
#include "publish/print_message.h"
#include "publish/error_text.h"

namespace fvn::procedure {
namespace {

using host::KEL;
using host::Platform;
using runtime::TextFile;

// The caption of the output's messages.
std::string Caption() { return Cp1252(Tr("Imprimir")); }
constexpr std::string_view kOriginal = "ORIGINAL";
constexpr std::string_view kCopy = "COPIA";

std::string Base() { return std::string(KEL().TMPFILE.Clipped()); }

std::string ErrorText(int err) { return publish::SystemErrorText(err); }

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

// Every captured page of the run, in page order, to the commit step's export: numbered, put into
// place under the base name and listed. The captured pages lie in the call's own folder, which
// it holds locked, and the capture wrote each whole: the size it wrote stands for a look at the
// page (a page that is gone after all fails to take its name, and is told).
publish::PageExportResult ExportMetafiles(assembly::Frame& f, const PageQueue& queue) {
  publish::PageExport pages(Base());
  TextFile& asc4 = runtime::Asc4();
  const int count = f.preview_pages.Count();
  for (int idx = 1; idx <= count; ++idx) {
    asc4.name = f.preview_pages.Get(idx).FILENAME.Clipped();
    int64_t bytes = queue.Bytes(idx);
    if (bytes < 0) bytes = asc4.RegularFileSize();
    pages.Add(text::Cp1252ToUtf8(asc4.name.View()), bytes);
  }
  return pages.Finish();
}

// A part of a batch leaves its captured pages for the host's commit step under its own base, by
// their place in the call, and publishes nothing: no numbers, no list, nothing made durable. The
// capture wrote them there already (StagedCapturePrefix); pages captured elsewhere are linked
// there. Each staged page's size goes into the part's output line, so that the host publishes
// them without a look at each. A page that cannot be staged is one the host will not find.
void StageMetafiles(assembly::Frame& f, const PageQueue& queue,
                    assembly::OutputOutcome& outcome) {
  TextFile& asc4 = runtime::Asc4();
  runtime::LinkFolder links;
  const int count = f.preview_pages.Count();
  for (int idx = 1; idx <= count; ++idx) {
    asc4.name = f.preview_pages.Get(idx).FILENAME.Clipped();
    const std::string staged_name = publish::StagedPageFile(Base(), idx);
    int64_t bytes = queue.Bytes(idx);
    if (!queue.CapturedStaged() || asc4.name.View() != staged_name) {
      if (bytes < 0) bytes = asc4.RegularFileSize();
      if (bytes <= 0 || links.LinkOrCopy(text::Cp1252ToUtf8(asc4.name.View()),
                                         text::Cp1252ToUtf8(staged_name), false) != 0) {
        outcome.not_exported.push_back(idx);
        bytes = 0;
      }
    }
    outcome.staged_bytes.push_back(bytes);
  }
}

// True when the base name holds a control character (a byte below 0x20, or 0x7F): a line end
// in it would split the page list's names, so no file is written under it.
bool BaseHasControlCharacters() {
  for (const char c : Base())
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// "S" (trailing blanks aside) marks the copies; anything else, and no setting, does not.
bool CopyMarksOn() { return host::ReadSetting("Rpt:MarcaCopias") == "S"; }

// The marks of COPIES printed copies: the first is the original, the others copies.
std::vector<report::PageMark> CopyMarks(int copies) {
  std::vector<report::PageMark> marks;
  for (int k = 0; k < std::max(copies, 1); ++k)
    marks.push_back(layout::CopyMark(k == 0 ? kOriginal : kCopy));
  return marks;
}

// The most invoices of a part of a batch that learns the form's fixed part with the others.
constexpr int kShortPart = 800;

bool WritesUnderBase() { return IsDisco() || IsArchivo() || IsMetaFile(); }

}  // namespace

std::string StagedCapturePrefix() {
  if (Platform().STAGE_ONLY == 0 || !IsMetaFile() || BaseHasControlCharacters()) return {};
  return text::Cp1252ToUtf8(Base());
}

namespace {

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
  // A part of a batch that writes one PDF (or one printer file) hands it to the host's join;
  // one PDF per invoice is published as it is.
  settings.part_of_join = p.STAGE_ONLY != 0 && f.invoice_files == nullptr;
  return settings;
}

// Whether the run's pages can go into the printed PDF as they are captured: the host has
// answered the preview with "print" before the run (nobody is asked), the print step writes one
// unmarked copy into a file, and our PDF writer embeds every face the form can show. The PDF is
// then the file the print step would have made of the same pages, without a folder of pages.
bool StreamsThePdf(const assembly::Frame& f, const printer::PrinterSettings& settings) {
  if (Platform().PREVIEW_ANSWER != FVN_PREVIEW_PRINT) return false;
  if (f.invoice_files != nullptr) return false;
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
  f.ui->MessageBox(message, Caption());
  f.run.output_errors.push_back(message);
}

// One PDF per invoice: each printed invoice's pages written as a PDF of its own under a staging
// folder inside the template's fixed folder, then all of them put into place by the commit step.
// A file that cannot be written or put into place is told (one message, with the count of the
// others) and left out; the others are published.
void PrintInvoiceFiles(assembly::Frame& f, const report::PageFiles& pages,
                       const printer::PrinterSettings& base_settings,
                       assembly::OutputOutcome& outcome) {
  const std::string fixed = text::Cp1252ToUtf8(publish::FixedFolder(Base()));
  publish::InvoiceFileSet set(fixed);
  assembly::OutputOutcome::Job job;
  job.printer = base_settings.device;
  // A part of a batch writes its files straight into its own private folder: the host's commit
  // step puts them into place.
  const bool staging = Platform().STAGE_ONLY != 0;
  if (const int err = staging ? 0 : set.Start()) {
    const std::string told = Say(Tr("No se pudo imprimir en el archivo %s: %s"), Base().c_str(),
                                 publish::SystemErrorText(err).c_str());
    TellOutputFailure(f, told);
    job.state = "refused";
    job.reason = told;
    outcome.jobs.push_back(job);
    return;
  }
  int failed = 0;
  std::string first_failure;
  auto fail = [&](const std::string& name, const std::string& why) {
    if (failed++ == 0)
      first_failure =
          Say(Tr("No se pudo imprimir en el archivo %s: %s"), name.c_str(), why.c_str());
  };
  std::vector<std::pair<std::string, std::string>> staged;  // staged, final (UTF-8)
  for (const assembly::InvoiceFileRun::File& file : f.invoice_files->files) {
    std::vector<std::string> own;
    for (int k = file.first_page; k <= file.last_page; ++k)
      if (k >= 1 && k <= static_cast<int>(pages.size())) own.push_back(pages[k - 1]);
    printer::PrinterSettings settings = base_settings;
    const std::string final_path = text::Cp1252ToUtf8(file.name);
    if (staging) {
      if (const int err = publish::MakeFoldersBelow(fixed, final_path)) {
        fail(file.name, publish::SystemErrorText(err));
        continue;
      }
    }
    settings.file = staging ? final_path : set.NextStagedName();
    settings.title = "Factura " + file.invoice;
    // Staged: the commit step flushes every file at once before any takes its name.
    settings.durable = false;
    const printer::PrintResult result = printer::PrintPages(report::PageFiles(own), settings);
    if (!result.ok) {
      fail(file.name, publish::PrintMessage(settings, result));
      continue;
    }
    if (staging) {
      AddFile(outcome, file.name);
      continue;
    }
    set.Add(settings.file, final_path);
    staged.push_back({settings.file, final_path});
  }
  const std::vector<publish::InvoiceFileSet::Failure> failures = set.Commit();
  std::set<std::string> not_placed;
  for (const auto& failure : failures) {
    not_placed.insert(failure.final_path);
    fail(text::Utf8ToCp1252(failure.final_path), publish::SystemErrorText(failure.error));
  }
  for (const auto& [from, to] : staged)
    if (!not_placed.count(to)) AddFile(outcome, text::Utf8ToCp1252(to));
  if (failed > 0) {
    if (failed > 1)
      first_failure += Say(TrN(" (y %d archivo más)", " (y %d archivos más)",
                               static_cast<unsigned long>(failed - 1)),
                           failed - 1);
    TellOutputFailure(f, first_failure);
  }
  job.state = failed == 0 ? "completed" : "refused";
  if (failed > 0) job.reason = first_failure;
  outcome.jobs.push_back(job);
}

}  // namespace

bool IsDisco() { return KEL().DESTINO.Is("Disco"); }
bool IsArchivo() { return KEL().DESTINO.IsNoCase("Archivo"); }
bool IsMetaFile() { return KEL().DESTINO.IsNoCase("MetaFile"); }

std::string MetafileName(int k) { return report::ExportedPageFile(Base(), k); }

bool WritesInvoiceFiles() { return IsDisco() && publish::IsFileTemplate(Base()); }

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
  TellOutputFailure(f, Say(Tr("El nombre de archivo \"%s\" tiene caracteres de control; no se "
                              "escribe ningún archivo."),
                           shown.c_str()));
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
    TellOutputFailure(f, Say(Tr("No se pudo crear el archivo %s: %s"),
                             std::string(asc4.name.View()).c_str(),
                             ErrorText(asc4.LastError()).c_str()));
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
    // The short parts of a batch that stage their PDFs in folders side by side (one folder of
    // the host's for the batch, one inside it for each part) learn the form's fixed part
    // together: a few pages cannot carry forms of their own, which the join would keep one
    // beside the other. A long part learns from its own pages, as one call does: the forms it
    // finds in its first pages (a day's date among them) pay for themselves over its length.
    const bool short_part = KEL55_QgcigCount() <= kShortPart;
    const std::string batch = settings.part_of_join && short_part
                                  ? runtime::FolderOf(runtime::FolderOf(settings.file))
                                  : "";
    if (StreamsThePdf(f, settings) && stream->Open(settings.file, batch))
      pages.StreamInto(std::move(stream));
  }
}

void Output(assembly::Frame& f, PageQueue& pages, windows::PrintPreviewClass& preview) {
  assembly::OutputOutcome outcome;
  outcome.destination = KEL().DESTINO.Clipped();
  const std::string capture_error = pages.CaptureError();
  if (!capture_error.empty())
    TellOutputFailure(f, Say(Tr("No se pudieron guardar todas las páginas: %s"),
                             Quote(text::Utf8ToCp1252(capture_error)).c_str()));

  if (IsMetaFile() && !BaseHasControlCharacters()) {
    runtime::StageScope timing(runtime::Stage::kExport);
    if (Platform().STAGE_ONLY != 0) {
      StageMetafiles(f, pages, outcome);
    } else {
      publish::PageExportResult result = ExportMetafiles(f, pages);
      for (const std::string& message : result.errors) TellOutputFailure(f, message);
      outcome.exported.base = Base();
      outcome.exported.pages = std::move(result.exported);
      outcome.not_exported = std::move(result.not_exported);
      if (result.listed) AddFile(outcome, Base() + ".wsy");
    }
  }
  if (IsArchivo()) AddFile(outcome, Base() + ".syt");
  // A part of a batch says how many pages it laid out, so that the host counts the pages of the
  // parts after it from there.
  if (Platform().STAGE_ONLY != 0) outcome.staged_pages = f.preview_pages.Count();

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

  if (answer != 0 && IsDisco() && f.invoice_files != nullptr && !BaseHasControlCharacters()) {
    runtime::StageScope timing(runtime::Stage::kPrint);
    PrintInvoiceFiles(f, files, PrintSettings(f), outcome);
  } else if (answer != 0 && !(IsDisco() && BaseHasControlCharacters())) {
    runtime::StageScope timing(runtime::Stage::kPrint);
    const FvnPlatformSettings& p = Platform();
    const printer::PrinterSettings settings = PrintSettings(f);
    const printer::PrintResult result = pages.stream()
                                            ? printer::FinishStream(*pages.stream(), settings)
                                            : printer::PrintPages(files, settings);
    const std::string message = result.ok ? std::string() : publish::PrintMessage(settings, result);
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
