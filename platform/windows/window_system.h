// The window system the procedure talks to: modal message boxes, the small progress window and
// the print preview. Three back ends are chosen at run time: gui (a display is there and the
// calling thread owns the toolkit), terminal (a person at a tty), batch (no person: each message
// box and each change of the progress window's message line is one stderr line "caption: text",
// or just the text when the caption is empty). Every text crosses this interface in
// Windows-1252; the back ends convert for their device.
#ifndef FVN27_PLATFORM_WINDOWS_WINDOW_SYSTEM_H
#define FVN27_PLATFORM_WINDOWS_WINDOW_SYSTEM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page/page.h"
#include "platform/page/page_files.h"

namespace fvn::ui {

enum class Backend : uint8_t { kAuto, kBatch, kTerminal, kGui };

// What the host has answered for the preview when no person is asked.
enum class PreviewAnswer : uint8_t { kAsk, kPrint, kClose };

// The progress window's layout as the form defines it (dialog units) and the texts the run sets.
struct ProgressLayout {
  std::string caption;  // as defined, before the run sets its own
  int width = 142, height = 59;
  struct Control {
    int number;  // 1 bar, 2 message line, 3 percent line, 4 Cancel button
    int x, y, w, h;
    std::string label;  // text of the button; empty for the others
  };
  std::vector<Control> controls;
};

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void Show() = 0;
  virtual void SetCaption(std::string_view cp1252) = 0;
  virtual void SetText(int control, std::string_view cp1252) = 0;  // controls 2 and 3
  virtual void SetBar(int value) = 0;                              // 0..100
};

// Options of the preview display.
struct PreviewOptions {
  int first_page = 1;  // opened at this page
  int pages_across = 1;
  int pages_down = 1;
  bool allow_print = true;      // the preview offers to print; without it it can only be closed
  bool show_page_count = true;  // the preview tells how many pages there are
  report::PageMark mark;        // drawn over every page shown (empty: none)
  // Writes the pages shown, with the mark, into a PDF at the UTF-8 path given, through the
  // printer's print-to-file; false with the reason. Empty: the preview offers no PDF.
  std::function<bool(const std::string& pdf, std::string* error)> save_pdf;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual Backend Kind() const = 0;
  // Modal message box with the information icon and a single OK button.
  virtual void MessageBox(std::string_view text_cp1252, std::string_view caption_cp1252) = 0;
  // A progress window laid out as LAYOUT, not yet shown.
  virtual std::unique_ptr<ProgressWindow> CreateProgress(const ProgressLayout& layout) = 0;
  // Shows the captured pages (page image files, in order) and answers true when the user (or
  // the host's answer) chose to print.
  virtual bool Preview(const report::PageFiles& page_files, const PreviewOptions& options,
                       PreviewAnswer answer) = 0;
};

// Where the batch back end's lines go instead of standard error: WRITE(CONTEXT, KIND, LINE),
// KIND 0 for a message box and 1 for the progress window's message line, LINE in UTF-8. A host
// that runs several calls at once gathers their lines this way into one progress line.
struct BatchSink {
  void (*write)(void* context, int32_t kind, const char* line) = nullptr;
  void* context = nullptr;
};

// The back end for the calling thread: REQUESTED when it can serve (a gui needs a display and
// the toolkit's thread; a terminal needs a tty on stdin and stderr), else the next one down.
// kAuto is the same as kGui: the best one that can serve.
// A batch back end writes through SINK when it has one.
std::unique_ptr<WindowSystem> OpenWindowSystem(Backend requested, BatchSink sink = {});

// Makes a gui back end for the calling thread, or answers null when it cannot serve it (the
// display cannot be opened, or the toolkit belongs to another thread).
using GuiFactory = std::unique_ptr<WindowSystem> (*)();

// The gui back end lives in a library of its own and registers its factory here (once, before
// the first OpenWindowSystem that should use it; nullptr unregisters). Without one, kGui and
// kAuto fall back to the terminal or batch back end.
void RegisterGuiBackend(GuiFactory factory);

// True when a display is named (DISPLAY or WAYLAND_DISPLAY), so that a gui could serve.
bool HaveDisplay();

}  // namespace fvn::ui

#endif  // FVN27_PLATFORM_WINDOWS_WINDOW_SYSTEM_H
