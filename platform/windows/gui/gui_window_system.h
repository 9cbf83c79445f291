// The desktop (GTK 4) back end of the window system, and the hooks its tests use. The toolkit
// serves one thread only: the first thread that opens this back end with a display owns it for
// the life of the process; every other thread is refused and gets the batch back end.
#ifndef FVN27_PLATFORM_WINDOWS_GUI_GUI_WINDOW_SYSTEM_H
#define FVN27_PLATFORM_WINDOWS_GUI_GUI_WINDOW_SYSTEM_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/gui_services.h"
#include "platform/windows/window_system.h"

namespace fvn::ui::gui {

// The gui back end for the calling thread, or null when it cannot serve: no display, the display
// cannot be opened, or the toolkit belongs to another thread.
std::unique_ptr<WindowSystem> OpenGuiWindowSystem();

// Keeps SERVICES (which must outlive the back end) for the windows to use.
void InstallGuiServices(const GuiServices& services);
// The table the back end was handed; every window reads and draws pages through it.
const GuiServices& Services();

// Installs SERVICES and registers OpenGuiWindowSystem as the window system's gui factory
// (RegisterGuiBackend): what the desktop tests do, which link the back end directly.
void InstallGuiBackend(const GuiServices& services);

// A rectangle in root-window (screen) pixels.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  int CenterX() const { return x + w / 2; }
  int CenterY() const { return y + h / 2; }
};

// What a window of this back end looks like on screen after it has been painted: for tests that
// drive the windows with a pointer and keyboard of their own (buttons are not X windows).
struct GuiWindowReport {
  std::string kind;       // "progress", "message", "preview" or "save_pdf" (its file dialog)
  unsigned long xid = 0;  // X window id (0 off X11)
  std::string title;      // UTF-8, as the window shows it
  ScreenRect frame;       // the whole window
  // Named parts: "cancel" (progress); "ok" (message); "print", "save_pdf", "close", "first",
  // "previous", "next", "last", "page_number", "fit_page", "fit_width", "actual_size",
  // "zoom_in", "zoom_out", "find", "find_entry", "find_next", "find_previous", "view" (the
  // scrolled view), "thumbnails" (their column), "thumbnail_N" (page N's, while in sight),
  // "status", "page" (the drawn page) and "match" (the outline of the match found)
  // (preview); "name", "save" and "cancel" (save_pdf).
  std::map<std::string, ScreenRect> parts;
  int page = 0;        // preview: the page shown, 1-based
  int page_count = 0;  // preview
  double scale = 0;    // preview: device pixels per 1/1000 inch of the drawn page
  int zoom_percent = 0;  // preview: the scale in percent of the page's real size, rounded
  std::string page_number_text;  // preview: what the page number entry shows
  int tiles_rendered = 0;        // preview: pieces of pages rendered so far (not reused ones)
  std::vector<int> thumbnails;   // preview: page numbers whose thumbnails are drawn, in order
  int match_count = 0;           // preview: matches of the last search
  int match = 0;                 // preview: the match shown, 1-based; 0 for none
  std::string status;            // preview: the status line (what became of a saved PDF)
  bool settled = true;           // preview: no scrolling is pending after a zoom
};

// Test hook: called on the toolkit's thread each time a window of this back end has finished a
// paint. Process-wide; pass an empty function to remove it.
void SetGuiReportHook(std::function<void(const GuiWindowReport&)> hook);

// Test hook: runs the toolkit's event loop on the owning thread for about DURATION (windows get
// painted, input is handled). Does nothing on any other thread.
void RunGuiEventsFor(std::chrono::milliseconds duration);

}  // namespace fvn::ui::gui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_GUI_WINDOW_SYSTEM_H
