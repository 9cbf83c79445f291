// FVN27's lifecycle: set-up, main body, release. The resume point is the catch of a private
// signal type in RunProcedure; ReturnToHost closes the tables and throws it, and the storage of
// the call is released by the destructors of its owners on every path, normal or not.
#include "procedure/procedure.h"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "assembly/form_bindings.h"
#include "assembly/frame.h"
#include "assembly/invoice_run.h"
#include "assembly/run_report.h"
#include "assembly/working_data.h"
#include "host/host.h"
#include "layout/invoice_form.h"
#include "layout/progress_window.h"
#include "platform/fonts/font_faces.h"
#include "platform/messages/library_text.h"
#include "platform/messages/messages.h"
#include "platform/report/report.h"
#include "platform/runtime/cleanup.h"
#include "platform/runtime/named_variables.h"
#include "platform/runtime/stage_timer.h"
#include "platform/runtime/text_file.h"
#include "platform/text/cp1252.h"
#include "platform/text/dates.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/window_system.h"
#include "procedure/company_settings.h"
#include "procedure/destinations.h"
#include "procedure/gui_loader.h"
#include "procedure/page_queue.h"

namespace fvn::procedure {
namespace {

using host::GLO;
using host::KEL;

// Thrown by ReturnToHost; caught only at the resume point.
struct ResumePoint {};

// What ReturnToHost needs of the call under way.
struct CallState {
  int32_t COD_RESPUESTA = 0;
  int32_t TABLAS_ABIERTAS = 0;
};
thread_local CallState* current_call = nullptr;

constexpr DqTable kOpened[] = {DQ_FCT, DQ_FCTI, DQ_IPF, DQ_RET, DQ_GCSS, DQ_DTS, DQ_WDUM};
constexpr DqTable kClosed[] = {DQ_FCT, DQ_FCTI, DQ_IPF, DQ_GCSS, DQ_DTS, DQ_RET, DQ_WDUM};
constexpr DqTable kAnnounced[] = {DQ_PRO, DQ_CIU, DQ_TRFI, DQ_VGSD};

void StampClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  GLO().FECHA = text::DayNumberFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  GLO().HORA = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100;
}

// The host's receiver of the batch back end's lines, when it has one.
ui::BatchSink HostBatchSink() {
  const FvnPlatformSettings& platform = host::Platform();
  return ui::BatchSink{platform.BATCH_LINE, platform.BATCH_LINE_CONTEXT};
}

// The display the environment names, for a message (Windows-1252).
std::string DisplayName() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return text::Utf8ToCp1252(x11 && *x11 ? x11 : wayland && *wayland ? wayland : "");
}

// Tells the user about a fault the procedure cannot recover from, on whatever window system
// is there; a failure to tell is not allowed to escape either. WHAT is in the operator's
// language, or quoted when it is the words of a library below.
void TellFault(ui::WindowSystem* windows, const std::string& what) noexcept {
  try {
    const std::string text = Say(Tr("Error interno de FVN27: %s"), what.c_str());
    if (windows) {
      windows->MessageBox(text, "FVN27");
    } else {
      auto fallback = ui::OpenWindowSystem(ui::Backend::kBatch, HostBatchSink());
      fallback->MessageBox(text, "FVN27");
    }
  } catch (...) {
  }
}

// Tells the user, once per call, of every font of the form (or of the user's font override)
// that prints with a stand-in because its face is not there: which face, and where it was
// looked for. A run with the wrong faces still prints, but never without a word.
void TellMissingFonts(assembly::Frame& f) {
  std::vector<report::Font> wanted;
  if (KEL().SLCFONT != 0) {
    wanted.push_back(UserFont());
  } else {
    for (const report::BandDef& band : layout::InvoiceForm().bands)
      for (const report::ControlDef& control : band.controls)
        if (control.kind == report::ControlKind::kFixed ||
            control.kind == report::ControlKind::kVariable)
          wanted.push_back(control.font);
  }
  const std::vector<fonts::MissingFace> missing = fonts::MissingFaces(wanted);
  if (missing.empty()) return;
  std::string folder = fonts::FontsDirectory();
  folder = folder.empty() ? Cp1252(Tr("ninguna carpeta de datos")) : text::Utf8ToCp1252(folder);
  std::string message;
  for (const fonts::MissingFace& m : missing) {
    if (!message.empty()) message += "; ";
    std::string face = text::Utf8ToCp1252(m.font.face);
    const bool bold = m.font.weight >= 600;
    if (bold && m.font.italic) face = Say(Tr("%s negrita cursiva"), face.c_str());
    else if (bold) face = Say(Tr("%s negrita"), face.c_str());
    else if (m.font.italic) face = Say(Tr("%s cursiva"), face.c_str());
    if (text::Utf8ToCp1252(m.wanted) != text::Utf8ToCp1252(m.font.face))
      face += " (" + text::Utf8ToCp1252(m.wanted) + ")";
    const std::string used =
        m.used.empty() ? Cp1252(Tr("ninguna")) : text::Utf8ToCp1252(m.used);
    message += Say(Tr("Falta la fuente %s, buscada en %s y en las fuentes del sistema: se imprime "
                      "con %s"),
                   face.c_str(), folder.c_str(), used.c_str());
  }
  f.ui->MessageBox(message, Cp1252(Tr("Imprimir")));
}

// The company's legal identity printed from the defaults is a fictional company's: told once.
void TellCompanyDefaults(assembly::Frame& f, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::string list;
  for (std::size_t k = 0; k < keys.size(); ++k) list += (k ? ", " : "") + keys[k];
  const std::string message = Say(Tr("Datos de la empresa sin configurar: %s"), list.c_str());
  f.ui->MessageBox(message, Cp1252(Tr("Imprimir")));
  f.run_report->Warning("company-defaults", message, {{"keys", keys}});
}

// The main body, steps 8 to 29. Leaves only through ReturnToHost.
[[noreturn]] void MainBody(CallState& call, assembly::Frame& f, report::Report& form,
                           ui::ProgressWindow& progress, windows::PrintPreviewClass& preview,
                           PageQueue& pages) {
  assembly::RunReport& run_report = *f.run_report;
  KEL().PROCESO = "FVN27";
  if (O_VERIFI(KEL().USUARIO.CStr(), KEL().APLICACION.bytes, "FVN27") == 0) {
    run_report.NotRun("access-refused");
    ReturnToHost();
  }

  runtime::BindZText("GLO:CIAUSR", GLO().CIAUSR.bytes, sizeof GLO().CIAUSR);
  GLO().GlobalRequest = 0;
  GLO().GlobalResponse = 0;

  for (DqTable t : kOpened) DQ55_Open(t, 0);
  for (DqTable t : kAnnounced) DQ55_Use(t, 2);
  call.TABLAS_ABIERTAS = 1;

  KEL().PROCESO = "FVN27";
  StampClock();
  O_GETDEV();
  if (KEL().PROCESO.IsBlank()) {
    run_report.NotRun("dialog-abandoned");
    ReturnToHost();
  }

  PrinterSetUp();
  if (GLO().GlobalResponse != 1) {
    run_report.NotRun("dialog-not-confirmed");
    ReturnToHost();
  }

  progress.Show();
  progress.SetBar(0);
  progress.SetText(layout::kProgressPctText, "0% Proceso");
  progress.SetCaption("Generando   Reporte");
  progress.SetText(layout::kProgressUserString, "");

  if (!BaseNameRefused(f)) RemoveLeftovers();
  TextFileSetUp(f);

  std::string error;
  if (!form.Open(assembly::FormBindings(*f.loc), &error)) {
    TellFault(f.ui, Quote(error));
    ReturnToHost();
  }
  TellCompanyDefaults(f, LoadCompanySettings(*f.loc));
  if (!pages.Start(&error, StagedCapturePrefix())) {
    f.ui->MessageBox(error, Cp1252(Tr("Imprimir")));
    f.run.output_errors.push_back(error);
  }
  assembly::InvoiceFileRun invoice_files;
  if (WritesInvoiceFiles()) {
    invoice_files.name_template = std::string(KEL().TMPFILE.Clipped());
    f.invoice_files = &invoice_files;
  }
  FormSetUp(f, pages);
  TellMissingFonts(f);

  assembly::InvoiceRun(f);
  call.COD_RESPUESTA = 1;
  form.FinishPage();
  // Pages the engine still holds for a group's page count go to the capture now, so that the
  // output below has every page.
  form.Close();

  Output(f, pages, preview);
  TextFileClose();
  run_report.Complete();
  form.Close();
  pages.Empty();
  ReturnToHost();
}

}  // namespace

void ReturnToHost() {
  CallState& call = *current_call;
  if (call.TABLAS_ABIERTAS == 1)
    for (DqTable t : kClosed) DQ55_Close(t, 0);
  call.TABLAS_ABIERTAS = 0;
  GLO().GlobalResponse = static_cast<uint8_t>(call.COD_RESPUESTA != 0 ? call.COD_RESPUESTA : 2);
  throw ResumePoint{};
}

void RunProcedure() noexcept { RunProcedure(nullptr); }

void RunProcedure(std::unique_ptr<ui::WindowSystem> windows) noexcept {
  std::unique_ptr<ui::WindowSystem> window_system = std::move(windows);
  try {
    // The messages of this call speak the language the host set for this thread.
    messages::SetThreadLanguage(messages::FromCode(host::Platform().LANGUAGE.View()));
    runtime::CallTimings timings(text::Cp1252ToUtf8(host::Platform().STATS_FILE.View()));
    // The report is made anew at the start of the call, before anything else can go wrong.
    assembly::RunReport run_report;
    std::string report_error;
    const FvnPlatformSettings& settings = host::Platform();
    const bool report_made =
        run_report.Start(text::Cp1252ToUtf8(settings.REPORT_FILE.View()), &report_error,
                         settings.REPORT_LINE, settings.REPORT_LINE_CONTEXT);
    // Set-up, steps 1 to 7. The owners below are declared in the reverse of the release order,
    // so that their destructors release, on every way out: the text file, locals, preview, page
    // queue, form, progress window, QFCTI (in the frame), LOC.
    if (!runtime::Asc4IsSetUp()) runtime::SetUpAsc4();
    CallState call;
    CallState* const outer = current_call;
    current_call = &call;
    const runtime::Cleanup restore_outer_call([outer] { current_call = outer; });

    // A host that keeps the run-time data elsewhere than beside the library names its folder;
    // it counts until the fonts are first loaded, and then holds for the process.
    const std::string data_dir = text::Cp1252ToUtf8(host::Platform().DATA_DIR.View());
    if (!data_dir.empty()) fonts::UseDataDirectory(data_dir);
    if (!window_system) {
      const auto requested = static_cast<ui::Backend>(host::Platform().UI);
      const std::string gui_missing =
          requested == ui::Backend::kGui || requested == ui::Backend::kAuto ? LoadGuiModule()
                                                                            : std::string();
      window_system = ui::OpenWindowSystem(requested, HostBatchSink());
      // A display is there and the desktop was asked for, but its module is not: the run goes
      // on without windows, and says so.
      if (!gui_missing.empty())
        window_system->MessageBox(
            Say(Tr("No se pudo cargar el módulo de ventanas (%s): se sigue sin ventanas."),
                gui_missing.c_str()),
            "FVN27");
      // A display is named but the desktop could not be opened on it (no server there, or it
      // refused the connection): the run goes on without windows, and says so.
      else if ((requested == ui::Backend::kGui || requested == ui::Backend::kAuto) &&
               ui::HaveDisplay() && window_system->Kind() != ui::Backend::kGui)
        window_system->MessageBox(
            Say(Tr("No se pudo abrir la pantalla %s: se sigue sin ventanas."),
                DisplayName().c_str()),
            "FVN27");
    }
    auto loc = std::make_unique<assembly::Loc>();
    loc->Reset();
    assembly::Frame f;
    f.loc = loc.get();
    f.qfcti_buffer.Clear();
    f.ui = window_system.get();
    f.run_report = &run_report;
    if (!report_made) window_system->MessageBox(report_error, Cp1252(Tr("Imprimir")));
    std::unique_ptr<ui::ProgressWindow> progress =
        window_system->CreateProgress(layout::ProgressWindowLayout());
    auto form = std::make_unique<report::Report>(layout::InvoiceForm());
    PageQueue pages(f);
    auto preview = std::make_unique<windows::PrintPreviewClass>();
    auto locals = std::make_unique<assembly::FurtherLocals>();
    // A call that ended early (the form did not open, a fault was caught) still holds the file.
    const runtime::Cleanup close_text_file([] { CloseTextFileIfOpen(); });
    f.locals = locals.get();
    f.TOT_FACTURAS = 0;
    f.report = form.get();
    f.progress = progress.get();

    try {
      MainBody(call, f, *form, *progress, *preview, pages);
    } catch (const ResumePoint&) {
    } catch (const std::bad_alloc&) {
      TellFault(window_system.get(), Cp1252(Tr("memoria insuficiente")));
      try {
        ReturnToHost();
      } catch (const ResumePoint&) {
      }
    } catch (const std::exception& e) {
      TellFault(window_system.get(), Quote(e.what()));
      try {
        ReturnToHost();
      } catch (const ResumePoint&) {
      }
    } catch (...) {
      TellFault(window_system.get(), Cp1252(Tr("fallo desconocido")));
      try {
        ReturnToHost();
      } catch (const ResumePoint&) {
      }
    }
  } catch (const std::exception& e) {
    TellFault(window_system.get(), Quote(e.what()));
    GLO().GlobalResponse = 2;
  } catch (...) {
    TellFault(window_system.get(), Cp1252(Tr("fallo desconocido")));
    GLO().GlobalResponse = 2;
  }
}

}  // namespace fvn::procedure
