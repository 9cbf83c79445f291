// The destinations "Disco" (the generic printer writing into a file), "Archivo" (an empty text
// file held open for the run) and "MetaFile" (numbered copies of the captured pages with a page
// list), on top of the common path: capture, preview, and printing when the preview says so.
//
// Where a failure would otherwise pass for success, the user is told: an exported page whose
// copy failed is neither numbered nor listed, a ".syt" file that cannot be created, a page list
// that cannot be written, captured pages that could not be saved, a printer that does not
// answer. Numbers past 999 take more digits instead of overwriting page 001's neighbours.
#include "procedure/destinations.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "platform/printer/printer.h"
#include "platform/report/report.h"
#include "platform/runtime/stage_timer.h"
#include "platform/runtime/text_file.h"
#include "platform/text/cp1252.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/window_system.h"
#include "procedure/page_queue.h"

namespace fvn::procedure {
namespace {

using host::KEL;
using host::Platform;
using runtime::TextFile;

constexpr std::string_view kCaption = "Imprimir";
constexpr std::string_view kPageListFirstLine =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

std::string Base() { return std::string(KEL().TMPFILE.Clipped()); }

std::string ErrorText(int err) { return text::Utf8ToCp1252(std::strerror(err)); }

// Whatever file had the name is replaced by an empty one, which stays open (others may read).
bool ReplaceWithEmptyAndOpen(TextFile& file) {
  file.Open(TextFile::Mode::kReadWriteDenyWrite);
  file.Close();
  file.Remove();
  file.Create();
  file.Close();
  return file.Open(TextFile::Mode::kReadWriteDenyWrite);
}

// Writes the page list of the COUNT exported pages; a failed write leaves no partial list.
bool WritePageList(int count, std::string* error) {
  TextFile& asc4 = runtime::Asc4();
  asc4.name = Base() + ".wsy";
  bool ok = ReplaceWithEmptyAndOpen(asc4);
  if (ok) {
    asc4.STRING = kPageListFirstLine;
    ok = asc4.Append();
    for (int k = 1; ok && k <= count; ++k) {
      asc4.STRING = MetafileName(k);
      ok = asc4.Append();
    }
  }
  const int err = asc4.LastError();
  if (asc4.IsOpen() && !asc4.Close() && ok) ok = false;
  if (!ok) {
    *error = "No se pudo escribir la lista de p\xE1ginas " + std::string(asc4.name.View()) +
             ": " + ErrorText(err ? err : asc4.LastError());
    asc4.Remove();
  }
  return ok;
}

// Copies every non-empty captured page to its numbered name; answers how many were exported
// (numbered 1 to that count without gaps).
int ExportMetafiles(assembly::Frame& f, std::string* failures) {
  int exported = 0;
  TextFile& asc4 = runtime::Asc4();
  const int count = f.preview_pages.Count();
  int failed = 0;
  for (int idx = 1; idx <= count; ++idx) {
    asc4.name = f.preview_pages.Get(idx).FILENAME.Clipped();
    const bool opened = asc4.Open(TextFile::Mode::kReadDenyAll);
    if (opened && asc4.Size() > 0) {
      asc4.Close();
      const std::string target = MetafileName(exported + 1);
      if (asc4.CopyUnchangingTo(target)) {
        ++exported;
      } else if (failed++ == 0) {
        *failures = "No se pudo copiar la p\xE1gina " + std::to_string(idx) + " a " + target +
                    ": " + ErrorText(asc4.LastError());
      }
    } else if (asc4.IsOpen()) {
      asc4.Close();
    }
  }
  if (failed > 1) *failures += " (y " + std::to_string(failed - 1) + " p\xE1ginas m\xE1s)";
  return exported;
}

}  // namespace

bool IsDisco() { return KEL().DESTINO.Is("Disco"); }
bool IsArchivo() { return KEL().DESTINO.IsNoCase("Archivo"); }
bool IsMetaFile() { return KEL().DESTINO.IsNoCase("MetaFile"); }

std::string MetafileName(int k) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", k);
  return Base() + digits + ".wmf";
}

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

void TextFileSetUp(assembly::Frame& f) {
  if (!IsArchivo()) return;
  TextFile& asc4 = runtime::Asc4();
  asc4.name = Base() + ".syt";
  if (!ReplaceWithEmptyAndOpen(asc4))
    f.ui->MessageBox("No se pudo crear el archivo " + std::string(asc4.name.View()) + ": " +
                         ErrorText(asc4.LastError()),
                     kCaption);
}

void FormSetUp(assembly::Frame& f, PageQueue& pages) {
  report::Report& form = *f.report;
  const FvnKel& kel = KEL();
  if (kel.SLCFONT != 0) {
    report::Font font;
    font.face = kel.TYPEFACE.Str();
    font.size_pt = kel.FONTSIZE;
    const int weight = kel.FONTSTYLE & 0xFFF;
    font.weight = weight == 0 ? 400 : weight;
    font.italic = (kel.FONTSTYLE & FVN_FONTSTYLE_ITALIC) != 0;
    font.color = static_cast<uint32_t>(kel.FONTCOLOR);
    for (int n = 1; n <= form.HighestElement(); ++n) form.SetFont(n, font);
  }
  if (kel.LANDSCAPE != 0) form.SetLandscape(true);
  form.SetPageSink(pages.Sink());
}

void Output(assembly::Frame& f, PageQueue& pages, windows::PrintPreviewClass& preview) {
  const std::string capture_error = pages.CaptureError();
  if (!capture_error.empty())
    f.ui->MessageBox("No se pudieron guardar todas las p\xE1ginas: " + capture_error, kCaption);

  if (IsMetaFile()) {
    runtime::StageScope timing(runtime::Stage::kExport);
    std::string failures;
    const int exported = ExportMetafiles(f, &failures);
    if (!failures.empty()) f.ui->MessageBox(failures, kCaption);
    std::string error;
    if (exported > 0 && !WritePageList(exported, &error)) f.ui->MessageBox(error, kCaption);
  }

  // ShowPreview: the two options on, opened at page 1, one page across and down.
  runtime::StageScope preview_timing(runtime::Stage::kPreview);
  preview.Init(pages.Files());
  preview.SetOption(1, 1);
  preview.SetOption(2, 1);
  ui::PreviewOptions options;
  options.first_page = 1;
  options.pages_across = 1;
  options.pages_down = 1;
  const uint8_t answer =
      preview.Display(*f.ui, options, static_cast<ui::PreviewAnswer>(Platform().PREVIEW_ANSWER));
  const report::PageFiles files = preview.TakePages();
  preview.Release();

  if (answer != 0) {
    runtime::StageScope timing(runtime::Stage::kPrint);
    const FvnPlatformSettings& p = Platform();
    printer::PrinterSettings settings;
    settings.device = p.PRINTER.Str();
    settings.print_to_file = p.PRINT_TO_FILE != 0;
    settings.file = text::Cp1252ToUtf8(p.PRINT_FILE.View());
    settings.copies = p.COPIES;
    const printer::PrintResult result = printer::PrintPages(files, settings);
    if (!result.ok) f.ui->MessageBox(result.message, kCaption);
  }
}

void TextFileClose() {
  if (IsArchivo()) runtime::Asc4().Close();
}

}  // namespace fvn::procedure
