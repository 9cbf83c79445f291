// The gui back end: GTK windows for the thread that owns the toolkit. An answer the host gave for
// the preview decides without opening the window, as on every back end; only "ask" shows it.
#include "platform/windows/gui/gui_window_system.h"

#include <cstdlib>

#include "platform/messages/messages.h"
#include "platform/windows/gui/gtk_message_box.h"
#include "platform/windows/gui/gtk_preview_window.h"
#include "platform/windows/gui/gtk_progress_window.h"
#include "platform/windows/gui/gtk_session.h"

namespace fvn::ui::gui {
namespace {

class GuiWindowSystem final : public WindowSystem {
 public:
  Backend Kind() const override { return Backend::kGui; }

  void MessageBox(std::string_view text_cp1252, std::string_view caption_cp1252) override {
    RunGtkMessageBox(Services().to_utf8(text_cp1252), Services().to_utf8(caption_cp1252));
  }

  std::unique_ptr<ProgressWindow> CreateProgress(const ProgressLayout& layout) override {
    return MakeGtkProgressWindow(layout);
  }

  bool Preview(const report::PageFiles& page_files, const PreviewOptions& options,
               PreviewAnswer answer) override {
    switch (answer) {
      case PreviewAnswer::kPrint:
        return options.allow_print;
      case PreviewAnswer::kClose:
        return false;
      case PreviewAnswer::kAsk:
        break;
    }
    return RunGtkPreview(page_files, options);
  }
};

const GuiServices* g_services = nullptr;

// The back end's own test, so that the module takes nothing of the window system's registry in.
bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

void InstallGuiServices(const GuiServices& services) { g_services = &services; }

const GuiServices& Services() { return *g_services; }

std::unique_ptr<WindowSystem> OpenGuiWindowSystem() {
  // Without a display the toolkit is not started at all, so a later call that has one can still
  // take it.
  if (g_services == nullptr || !DisplayNamed() || !AcquireToolkit()) return nullptr;
  // The windows of this call speak the language the library's call speaks.
  if (g_services->language != nullptr) messages::SetThreadLanguage(g_services->language());
  return std::make_unique<GuiWindowSystem>();
}

}  // namespace fvn::ui::gui
