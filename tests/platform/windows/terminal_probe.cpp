// A small program that drives the terminal back end, for the tests that run it on a
// pseudo-terminal and answer it as a person would. Results go to stdout as "key=value" lines.
//   terminal_probe preview ask|print|close PAGES ALLOW   the preview and its answer
//   terminal_probe message                               a message box
//   terminal_probe progress                              a progress window's live line
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows/window_system.h"

using namespace fvn::ui;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string what = argv[1];
  auto windows = OpenWindowSystem(Backend::kTerminal);
  std::printf("backend=%d\n", static_cast<int>(windows->Kind()));
  std::fflush(stdout);
  if (what == "preview" && argc == 5) {
    const std::string a = argv[2];
    const PreviewAnswer answer = a == "print"   ? PreviewAnswer::kPrint
                                 : a == "close" ? PreviewAnswer::kClose
                                                : PreviewAnswer::kAsk;
    std::vector<std::string> pages;
    for (int i = 1; i <= std::atoi(argv[3]); ++i)
      pages.push_back("/tmp/fvn27-paginas/p" + std::to_string(i) + ".wmf");
    PreviewOptions options;
    options.allow_print = std::atoi(argv[4]) != 0;
    std::printf("print=%d\n", windows->Preview(pages, options, answer) ? 1 : 0);
  } else if (what == "message") {
    windows->MessageBox("Factura 12 sin cliente en Bogot\xE1", "Imprimir");
    std::printf("done\n");
  } else if (what == "progress") {
    ProgressLayout layout;
    layout.caption = "Report Progress...";
    auto progress = windows->CreateProgress(layout);
    progress->Show();
    progress->SetCaption("Generando   Reporte");
    progress->SetText(2, "Generando Factura 50");
    progress->SetText(2, "Generando Factura 100");
    progress.reset();
    std::printf("done\n");
  } else {
    return 2;
  }
  return 0;
}
