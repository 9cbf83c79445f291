// The message box is a window of its own rather than the toolkit's alert dialog, which has no
// icon and answers asynchronously: the procedure waits for OK, so the box runs a nested event
// loop until it is dismissed. Enter and Escape dismiss it as OK does.
#include "platform/windows/gui/gtk_message_box.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/messages/library_text.h"
#include "platform/windows/gui/gtk_session.h"

namespace fvn::ui::gui {
namespace {

struct BoxState {
  bool done = false;
};

}  // namespace

void RunGtkMessageBox(std::string_view text, std::string_view caption) {
  BoxState state;
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  g_object_ref_sink(window);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_title(window, std::string(caption).c_str());
  g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     static_cast<BoxState*>(data)->done = true;
                     return TRUE;
                   }),
                   &state);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_widget_set_margin_top(column, 18);
  gtk_widget_set_margin_bottom(column, 12);
  gtk_widget_set_margin_start(column, 18);
  gtk_widget_set_margin_end(column, 18);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information");
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 48);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  // A wrapping label asks for little width of its own; give it a line of reasonable length.
  gtk_label_set_width_chars(GTK_LABEL(label), static_cast<int>(std::min<size_t>(text.size(), 40)));
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_box_append(GTK_BOX(row), icon);
  gtk_box_append(GTK_BOX(row), label);
  GtkWidget* ok = gtk_button_new_with_label(Tr("Aceptar"));
  gtk_widget_set_size_request(ok, 96, -1);
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  g_signal_connect(ok, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<BoxState*>(data)->done = true;
                   }),
                   &state);
  gtk_box_append(GTK_BOX(column), row);
  gtk_box_append(GTK_BOX(column), ok);
  gtk_window_set_child(window, column);
  gtk_window_set_default_widget(window, ok);
  gtk_window_set_focus(window, ok);

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                     gpointer data) -> gboolean {
        if (keyval != GDK_KEY_Escape && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter)
          return FALSE;
        static_cast<BoxState*>(data)->done = true;
        return TRUE;
      }),
      &state);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  PresentCentred(window);
  auto report = [&] {
    if (!HaveReportHook()) return;
    GuiWindowReport r;
    r.kind = "message";
    r.xid = WindowXid(window);
    r.title = std::string(caption);
    r.frame = WidgetOnScreen(GTK_WIDGET(window), window);
    r.parts["ok"] = WidgetOnScreen(ok, window);
    SendReport(r);
  };
  {
    PaintWatch watch(window, report);
    report();
    // A person may take as long as they like; the loop wakes on every event.
    while (!state.done) g_main_context_iteration(nullptr, TRUE);
  }
  DestroyWindow(window);
  g_object_unref(window);
}

}  // namespace fvn::ui::gui
