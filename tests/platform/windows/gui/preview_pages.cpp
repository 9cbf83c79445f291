// Shows page files on the desktop as a run ends: the progress window with the run's caption and
// last message, then the preview, waiting for the person. Each paint of a window prints one line
// on stdout saying where its parts are on screen, for scripts that drive it with xdotool:
//   progress xid=0x... title=Generando   Reporte frame=X,Y,W,H cancel=X,Y,W,H
//   preview xid=0x... page=1/3 scale=0.0773 zoom=80 match=0/0 settled=1 frame=... print=...
//           close=... page_area=... match=... (the outlined match, while there is one)
// The preview is the run's component, so it offers "Guardar como PDF…" as in a run.
// Exit status: 0 when the answer is print, 1 when close, 2 when there is no desktop.
//   preview_pages PAGE.wmf...
#include <cstdio>
#include <string>
#include <vector>

#include "layout/progress_window.h"
#include "platform/windows/print_preview.h"
#include "platform/windows/gui/gui_window_system.h"
#include "platform/windows/gui/library_gui_services.h"

namespace {

std::string Rect(const fvn::ui::gui::ScreenRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
         std::to_string(r.h);
}

void PrintReport(const fvn::ui::gui::GuiWindowReport& r) {
  std::string line = r.kind;
  char xid[32];
  std::snprintf(xid, sizeof xid, " xid=0x%lx", r.xid);
  line += xid;
  if (r.kind == "preview") {
    char scale[128];
    std::snprintf(scale, sizeof scale, " page=%d/%d scale=%.6f zoom=%d match=%d/%d settled=%d",
                  r.page, r.page_count, r.scale, r.zoom_percent, r.match, r.match_count,
                  r.settled ? 1 : 0);
    line += scale;
  } else {
    line += " title=" + r.title;
  }
  line += " frame=" + Rect(r.frame);
  for (const auto& [name, rect] : r.parts)
    line += " " + (name == "page" ? std::string("page_area") : name) + "=" + Rect(rect);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pages(argv + 1, argv + argc);
  fvn::ui::gui::InstallGuiServices(fvn::ui::LibraryGuiServices());
  auto windows = fvn::ui::gui::OpenGuiWindowSystem();
  if (!windows) {
    std::fprintf(stderr, "preview_pages: no desktop (is DISPLAY set?)\n");
    return 2;
  }
  fvn::ui::gui::SetGuiReportHook(PrintReport);
  auto progress = windows->CreateProgress(fvn::layout::ProgressWindowLayout());
  progress->Show();
  progress->SetBar(0);
  progress->SetText(3, "0% Proceso");
  progress->SetCaption("Generando   Reporte");
  progress->SetText(2, "Generando Factura 100");
  fvn::windows::PrintPreviewClass preview;
  preview.Init(fvn::report::PageFiles(pages));
  preview.SetOption(fvn::windows::PrintPreviewClass::kAllowPrint, 1);
  preview.SetOption(fvn::windows::PrintPreviewClass::kShowPageCount, 1);
  bool print = preview.Display(*windows, {}, fvn::ui::PreviewAnswer::kAsk) != 0;
  fvn::ui::gui::SetGuiReportHook({});
  return print ? 0 : 1;
}
