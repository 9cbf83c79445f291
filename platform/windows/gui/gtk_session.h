// The toolkit's session inside the process: who owns it, how its events are pumped while the run
// holds the thread, and the few window-placement services the windows share (centring, where a
// widget is on screen, the reports for tests).
#ifndef FVN27_PLATFORM_WINDOWS_GUI_GTK_SESSION_H
#define FVN27_PLATFORM_WINDOWS_GUI_GTK_SESSION_H

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "platform/windows/gui/gui_window_system.h"

namespace fvn::ui::gui {

// Initialises the toolkit once per process; true when it is up and the calling thread owns it.
bool AcquireToolkit();

// Handles every event that is ready, without waiting: keeps the windows painted while the run
// occupies the thread.
void PumpPending();

// Runs the event loop until DONE() holds or TIMEOUT has passed.
void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Counts the paints of a realized window and calls ON_PAINT after each one.
class PaintWatch {
 public:
  PaintWatch(GtkWindow* window, std::function<void()> on_paint = {});
  ~PaintWatch();
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;
  int count() const { return count_; }

 private:
  static void AfterPaint(GdkFrameClock* clock, gpointer self);
  GdkFrameClock* clock_ = nullptr;
  gulong handler_ = 0;
  int count_ = 0;
  std::function<void()> on_paint_;
};

// Shows WINDOW centred on its monitor and waits (bounded) until it has been painted once.
void PresentCentred(GtkWindow* window);

// Destroys WINDOW and lets the toolkit take it off the screen.
void DestroyWindow(GtkWindow* window);

// Where WIDGET (inside WINDOW) is on screen, in root-window pixels; zeros off X11.
ScreenRect WidgetOnScreen(GtkWidget* widget, GtkWindow* window);
unsigned long WindowXid(GtkWindow* window);

// Sends REPORT to the test hook, when there is one.
bool HaveReportHook();
void SendReport(const GuiWindowReport& report);

}  // namespace fvn::ui::gui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_GTK_SESSION_H
