// The toolkit's session: initialised once under std::call_once by the first thread that asks with
// a display, which then owns it; pumping; centring and on-screen geometry (X11); test reports.
#include "platform/windows/gui/gtk_session.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#ifdef FVN27_GUI_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace fvn::ui::gui {
namespace {

std::once_flag toolkit_once;
bool toolkit_up = false;
std::thread::id toolkit_owner;

std::mutex hook_mutex;
std::function<void(const GuiWindowReport&)> report_hook;

// The first paint of a fresh window includes setting up the renderer, which takes most of a
// second on a software-rendered display.
constexpr std::chrono::milliseconds kFirstPaintWait{5000};

#ifdef FVN27_GUI_X11
Display* XDisplayOf(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}
#endif

}  // namespace

bool AcquireToolkit() {
  std::call_once(toolkit_once, [] {
    // The process's locale belongs to the host: the toolkit would otherwise switch it to the
    // environment's, changing how every number in the process is printed and parsed.
    gtk_disable_setlocale();
    // The windows' class name, by which desktops group them, unless the host named itself.
    if (!g_get_prgname()) g_set_prgname("fvn27");
    toolkit_up = gtk_init_check();
    if (toolkit_up) toolkit_owner = std::this_thread::get_id();
  });
  return toolkit_up && toolkit_owner == std::this_thread::get_id();
}

void PumpPending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool timed_out = false;
  guint timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
}

PaintWatch::PaintWatch(GtkWindow* window, std::function<void()> on_paint)
    : on_paint_(std::move(on_paint)) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface) return;
  clock_ = gdk_surface_get_frame_clock(surface);
  if (!clock_) return;
  g_object_ref(clock_);
  handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&PaintWatch::AfterPaint), this);
}

PaintWatch::~PaintWatch() {
  if (!clock_) return;
  g_signal_handler_disconnect(clock_, handler_);
  g_object_unref(clock_);
}

void PaintWatch::AfterPaint(GdkFrameClock*, gpointer self) {
  auto* watch = static_cast<PaintWatch*>(self);
  ++watch->count_;
  if (watch->on_paint_) watch->on_paint_();
}

void PresentCentred(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  gtk_widget_realize(widget);
#ifdef FVN27_GUI_X11
  if (Display* xdisplay = XDisplayOf(widget)) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) > 0) {
      auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      g_object_unref(monitor);
      int width = 0, height = 0, min = 0;
      gtk_window_get_default_size(window, &width, &height);
      int natural = 0;
      gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &min, &natural, nullptr, nullptr);
      width = std::max(width, natural);
      gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &min, &natural, nullptr, nullptr);
      height = std::max(height, natural);
      XMoveWindow(xdisplay, WindowXid(window), area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
    }
  }
#endif
  PaintWatch first_paint(window);
  gtk_window_present(window);
  RunUntil([&] { return first_paint.count() > 0; }, kFirstPaintWait);
}

void DestroyWindow(GtkWindow* window) {
  gtk_window_destroy(window);
  PumpPending();
}

unsigned long WindowXid(GtkWindow* window) {
#ifdef FVN27_GUI_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface && GDK_IS_X11_SURFACE(surface)) return gdk_x11_surface_get_xid(surface);
#else
  (void)window;
#endif
  return 0;
}

ScreenRect WidgetOnScreen(GtkWidget* widget, GtkWindow* window) {
  ScreenRect rect;
  rect.w = gtk_widget_get_width(widget);
  rect.h = gtk_widget_get_height(widget);
#ifdef FVN27_GUI_X11
  Display* xdisplay = XDisplayOf(GTK_WIDGET(window));
  unsigned long xid = WindowXid(window);
  if (!xdisplay || !xid) return rect;
  graphene_point_t origin{}, in_window{};
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(window), &origin, &in_window)) return rect;
  double surface_x = 0, surface_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &surface_x, &surface_y);
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(xdisplay, xid, DefaultRootWindow(xdisplay), 0, 0, &root_x, &root_y, &child);
  rect.x = root_x + static_cast<int>(std::lround(surface_x + in_window.x));
  rect.y = root_y + static_cast<int>(std::lround(surface_y + in_window.y));
#else
  (void)window;
#endif
  return rect;
}

bool HaveReportHook() {
  std::lock_guard lock(hook_mutex);
  return static_cast<bool>(report_hook);
}

void SendReport(const GuiWindowReport& report) {
  std::function<void(const GuiWindowReport&)> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = report_hook;
  }
  if (hook) hook(report);
}

void SetGuiReportHook(std::function<void(const GuiWindowReport&)> hook) {
  std::lock_guard lock(hook_mutex);
  report_hook = std::move(hook);
}

void RunGuiEventsFor(std::chrono::milliseconds duration) {
  if (!AcquireToolkit()) return;
  RunUntil([] { return false; }, duration);
}

}  // namespace fvn::ui::gui
