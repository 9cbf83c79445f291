// The preview window. Pages are read back from their captured files when they are needed and
// drawn by the same renderer that prints them, so what the person sees is what prints. The view
// is drawn from tiles of the page at the zoom shown, rendered when they first come into sight
// and kept (within a memory budget) for when the person comes back to that page and zoom; so a
// page at 400 % shows as soon as its visible part is drawn. Thumbnails beside the view are
// rendered in idle time, those in sight first. Finding text reads the pages' own texts, never
// their pixels. The keys are taken before the focused widget sees them, so Page Up/Down and
// Home/End turn pages even while an entry has the focus.
#include "platform/windows/gui/gtk_preview_window.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <iterator>
#include <tuple>
#include <utility>

#include "platform/messages/library_text.h"
#include "platform/windows/gui/gtk_session.h"

namespace fvn::ui::gui {
namespace {

// A captured page read back through the library's table, released with it.
class Page {
 public:
  explicit Page(void* page) : page_(page) {}
  ~Page() { Services().close_page(page_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  int width() const { return Services().page_width(page_); }
  int height() const { return Services().page_height(page_); }
  void Draw(cairo_t* cr, double scale) const { Services().draw_page(cr, page_, scale); }
  std::vector<PageTextPlace> Texts() const {
    std::vector<PageTextPlace> texts;
    Services().page_texts(page_, &texts);
    return texts;
  }

 private:
  void* page_;
};

constexpr int kMargin = 12;        // pixels of grey around the page
constexpr int kTile = 512;         // pixels a side of one rendered piece of a page
constexpr size_t kTileBudget = 160u << 20;  // bytes of rendered tiles kept
constexpr int kThumbWidth = 96;    // pixels
constexpr size_t kThumbsKept = 400;
// The fixed zooms, in percent of the page's real size on the screen.
constexpr int kZooms[] = {25, 40, 50, 60, 75, 100, 125, 150, 200, 300, 400};
enum class Zoom { kFitPage, kFitWidth, kPercent };

cairo_surface_t* NewSurface(int w, int h) {
  return cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, w), std::max(1, h));
}

// Windows-1252 letters folded for finding: upper case to lower case, accented letters to their
// base letter, so that "bogota" finds "BOGOTÁ".
unsigned char Fold(unsigned char c) {
  static const char* const kLatin =  // 0xC0..0xFF
      "aaaaaaaceeeeiiii"
      "dnooooo\xD7ouuuuyts"
      "aaaaaaaceeeeiiii"
      "dnooooo\xF7ouuuuyty";
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= 0xC0) return static_cast<unsigned char>(kLatin[c - 0xC0]);
  if (c == 0x8A || c == 0x9A) return 's';
  if (c == 0x8E || c == 0x9E) return 'z';
  if (c == 0x9F) return 'y';
  return c;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return out;
}

class PreviewWindow {
 public:
  PreviewWindow(const report::PageFiles& files, const PreviewOptions& options)
      : files_(files), options_(options) {
    if (!files_.empty()) {
      std::string error;
      if (std::unique_ptr<Page> first = LoadPage(0, &error)) {
        first_page_w_ = std::max(1, first->width());
        first_page_h_ = std::max(1, first->height());
      }
    }
    Build();
    GoTo(std::clamp(options.first_page, 1, std::max(1, PageCount())) - 1);
  }

  ~PreviewWindow() {
    if (resize_idle_) g_source_remove(resize_idle_);
    if (thumb_idle_) g_source_remove(thumb_idle_);
    if (anchor_idle_) gtk_widget_remove_tick_callback(area_, anchor_idle_);
    DropTiles();
    for (auto& [index, thumb] : thumb_images_) cairo_surface_destroy(thumb);
    DestroyWindow(window_);
    g_object_unref(window_);
  }

  bool Run() {
    PresentCentred(window_);
    {
      PaintWatch watch(window_, [this] { Report(); });
      Report();
      // The person may take as long as they like; the loop wakes on every event.
      while (!done_) g_main_context_iteration(nullptr, TRUE);
    }
    return answer_;
  }

 private:
  int PageCount() const { return static_cast<int>(files_.size()); }

  // Sizes in 1/1000 inch of the page on screen; a page that cannot be read shows as a letter
  // page with the reason on it.
  double PageWidth() const { return page_ ? page_->width() : 8500; }
  double PageHeight() const { return page_ ? page_->height() : 11000; }

  // One inch of the page is one logical inch of the screen (the toolkit's font resolution).
  static double ActualScale() {
    int dpi_1024 = 0;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi_1024, nullptr);
    double dpi = dpi_1024 > 0 ? dpi_1024 / 1024.0 : 96.0;
    return dpi / 1000.0;
  }

  // The scale the page is drawn at in a view of WIDTH x HEIGHT pixels.
  double ScaleFor(int width, int height) const {
    double across = (width - 2.0 * kMargin) / PageWidth();
    double down = (height - 2.0 * kMargin) / PageHeight();
    switch (zoom_) {
      case Zoom::kFitPage:
        return std::max(0.001, std::min(across, down));
      case Zoom::kFitWidth:
        return std::max(0.001, across);
      case Zoom::kPercent:
        break;
    }
    return ActualScale() * percent_ / 100.0;
  }

  double CurrentScale() const {
    return ScaleFor(gtk_widget_get_width(scroller_), gtk_widget_get_height(scroller_));
  }

  static GtkWidget* Button(const char* label, const char* tip) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_tooltip_text(button, tip);
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
  }

  // The page-turning, fitting and zoom buttons carry icons, so that the bar fits a screen 1024
  // pixels wide; their names are in the tooltips.
  static GtkWidget* IconButton(const char* icon, const char* tip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tip);
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
  }

  static GtkWidget* IconToggle(const char* icon, const char* tip) {
    GtkWidget* toggle = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(toggle), icon);
    gtk_widget_set_tooltip_text(toggle, tip);
    return toggle;
  }

  static GtkWidget* Bar() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_margin_start(bar, 6);
    gtk_widget_set_margin_end(bar, 6);
    gtk_widget_set_margin_top(bar, 6);
    gtk_widget_set_margin_bottom(bar, 6);
    return bar;
  }

  void Build() {
    window_ = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, Tr("Vista previa"));
    gtk_window_set_modal(window_, TRUE);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = Bar();
    print_ = Button(Tr("Imprimir"), Tr("Imprimir las páginas (Ctrl+P)"));
    save_ = Button(Tr("Guardar como PDF…"), Tr("Guardar las páginas en un archivo PDF (Ctrl+S)"));
    close_ = Button(Tr("Cerrar"), Tr("Cerrar sin imprimir (Esc)"));
    first_ = IconButton("go-first-symbolic", Tr("Primera página (Inicio)"));
    previous_ = IconButton("go-previous-symbolic", Tr("Página anterior (Re Pág)"));
    next_ = IconButton("go-next-symbolic", Tr("Página siguiente (Av Pág)"));
    last_ = IconButton("go-last-symbolic", Tr("Última página (Fin)"));
    entry_ = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(entry_), 4);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(entry_), 6);
    gtk_entry_set_alignment(GTK_ENTRY(entry_), 1.0f);
    gtk_widget_set_tooltip_text(entry_, Tr("Ir a la página (Ctrl+G, Intro)"));
    count_ = gtk_label_new(messages::Format(Tr("de %d"), PageCount()).c_str());
    fit_page_ = IconToggle("zoom-fit-best-symbolic", Tr("Página completa"));
    fit_width_ = IconToggle("object-flip-horizontal-symbolic", Tr("Ancho de página"));
    actual_size_ = gtk_toggle_button_new_with_label("100 %");
    gtk_widget_set_tooltip_text(actual_size_, Tr("Tamaño real (0)"));
    gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(fit_width_), GTK_TOGGLE_BUTTON(fit_page_));
    gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(actual_size_), GTK_TOGGLE_BUTTON(fit_page_));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fit_page_), TRUE);
    for (GtkWidget* toggle : {fit_page_, fit_width_, actual_size_})
      gtk_widget_set_focus_on_click(toggle, FALSE);
    zoom_out_ = IconButton("zoom-out-symbolic", Tr("Reducir (−, Ctrl+rueda)"));
    zoom_in_ = IconButton("zoom-in-symbolic", Tr("Ampliar (+, Ctrl+rueda)"));
    zoom_label_ = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(zoom_label_), 5);
    gtk_label_set_xalign(GTK_LABEL(zoom_label_), 1.0f);
    find_ = IconButton("edit-find-symbolic", Tr("Buscar texto en las páginas (Ctrl+F)"));

    gtk_box_append(GTK_BOX(bar), print_);
    gtk_box_append(GTK_BOX(bar), save_);
    gtk_box_append(GTK_BOX(bar), close_);
    gtk_box_append(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    gtk_box_append(GTK_BOX(bar), first_);
    gtk_box_append(GTK_BOX(bar), previous_);
    gtk_box_append(GTK_BOX(bar), entry_);
    gtk_box_append(GTK_BOX(bar), count_);
    gtk_box_append(GTK_BOX(bar), next_);
    gtk_box_append(GTK_BOX(bar), last_);
    gtk_box_append(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    gtk_box_append(GTK_BOX(bar), fit_page_);
    gtk_box_append(GTK_BOX(bar), fit_width_);
    gtk_box_append(GTK_BOX(bar), actual_size_);
    gtk_box_append(GTK_BOX(bar), zoom_out_);
    gtk_box_append(GTK_BOX(bar), zoom_label_);
    gtk_box_append(GTK_BOX(bar), zoom_in_);
    gtk_box_append(GTK_BOX(bar), find_);
    gtk_widget_set_visible(print_, options_.allow_print);
    gtk_widget_set_visible(save_, static_cast<bool>(options_.save_pdf));
    gtk_widget_set_visible(count_, options_.show_page_count);

    // The find row, shown by Ctrl+F.
    find_bar_ = Bar();
    find_entry_ = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(find_entry_), 24);
    gtk_entry_set_placeholder_text(GTK_ENTRY(find_entry_), Tr("Buscar: factura, cliente, NIT…"));
    find_previous_ = IconButton("go-up-symbolic", Tr("Anterior (Mayús+Intro, Mayús+F3)"));
    find_next_ = IconButton("go-down-symbolic", Tr("Siguiente (Intro, F3)"));
    find_count_ = gtk_label_new("");
    GtkWidget* find_close = IconButton("window-close-symbolic", Tr("Cerrar la búsqueda (Esc)"));
    gtk_box_append(GTK_BOX(find_bar_), gtk_label_new(Tr("Buscar")));
    gtk_box_append(GTK_BOX(find_bar_), find_entry_);
    gtk_box_append(GTK_BOX(find_bar_), find_previous_);
    gtk_box_append(GTK_BOX(find_bar_), find_next_);
    gtk_box_append(GTK_BOX(find_bar_), find_count_);
    gtk_box_append(GTK_BOX(find_bar_), find_close);
    gtk_widget_set_visible(find_bar_, FALSE);

    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_widget_set_focusable(area_, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), &PreviewWindow::Draw, this, nullptr);
    scroller_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), area_);
    gtk_widget_set_vexpand(scroller_, TRUE);
    gtk_widget_set_hexpand(scroller_, TRUE);

    // The thumbnails, one a page, in a column of their own.
    thumbs_box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(thumbs_box_, 8);
    gtk_widget_set_margin_end(thumbs_box_, 8);
    gtk_widget_set_margin_top(thumbs_box_, 8);
    gtk_widget_set_margin_bottom(thumbs_box_, 8);
    for (int i = 0; i < PageCount(); ++i) {
      GtkWidget* thumb = gtk_drawing_area_new();
      gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(thumb), kThumbWidth + 4);
      gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(thumb), ThumbHeight() + 4);
      g_object_set_data(G_OBJECT(thumb), "fvn27-page", GINT_TO_POINTER(i));
      gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(thumb), &PreviewWindow::DrawThumb, this,
                                     nullptr);
      gtk_widget_set_tooltip_text(thumb, messages::Format(Tr("Página %d"), i + 1).c_str());
      GtkGesture* click = gtk_gesture_click_new();
      g_signal_connect(click, "released",
                       G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double,
                                      PreviewWindow* self) {
                         GtkWidget* w =
                             gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                         self->GoTo(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "fvn27-page")));
                       }),
                       this);
      gtk_widget_add_controller(thumb, GTK_EVENT_CONTROLLER(click));
      GtkWidget* cell = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
      gtk_box_append(GTK_BOX(cell), thumb);
      gtk_box_append(GTK_BOX(cell), gtk_label_new(std::to_string(i + 1).c_str()));
      gtk_box_append(GTK_BOX(thumbs_box_), cell);
      thumb_widgets_.push_back(thumb);
    }
    thumbs_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(thumbs_), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(thumbs_), thumbs_box_);
    gtk_widget_set_vexpand(thumbs_, TRUE);
    gtk_widget_set_visible(thumbs_, PageCount() > 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(row), thumbs_);
    gtk_box_append(GTK_BOX(row), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    gtk_box_append(GTK_BOX(row), scroller_);
    gtk_widget_set_vexpand(row, TRUE);

    status_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(status_), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_margin_start(status_, 8);
    gtk_widget_set_margin_top(status_, 2);
    gtk_widget_set_margin_bottom(status_, 2);
    gtk_widget_set_visible(status_, FALSE);

    gtk_box_append(GTK_BOX(column), bar);
    gtk_box_append(GTK_BOX(column), find_bar_);
    gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(column), row);
    gtk_box_append(GTK_BOX(column), status_);
    gtk_window_set_child(window_, column);
    gtk_window_set_focus(window_, area_);
    SetDefaultSize();

    Connect(print_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->Answer(true); });
    Connect(save_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->SavePdf(); });
    Connect(close_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->Answer(false); });
    Connect(first_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->GoTo(0); });
    Connect(previous_, "clicked",
            +[](GtkWidget*, PreviewWindow* self) { self->GoTo(self->current_ - 1); });
    Connect(next_, "clicked",
            +[](GtkWidget*, PreviewWindow* self) { self->GoTo(self->current_ + 1); });
    Connect(last_, "clicked",
            +[](GtkWidget*, PreviewWindow* self) { self->GoTo(self->PageCount() - 1); });
    Connect(entry_, "activate", +[](GtkWidget*, PreviewWindow* self) { self->EntryActivated(); });
    Connect(fit_page_, "toggled", +[](GtkWidget* w, PreviewWindow* self) {
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) self->SetZoom(Zoom::kFitPage, 0);
    });
    Connect(fit_width_, "toggled", +[](GtkWidget* w, PreviewWindow* self) {
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) self->SetZoom(Zoom::kFitWidth, 0);
    });
    Connect(actual_size_, "toggled", +[](GtkWidget* w, PreviewWindow* self) {
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) self->SetZoom(Zoom::kPercent, 100);
    });
    Connect(zoom_in_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->ZoomStep(+1); });
    Connect(zoom_out_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->ZoomStep(-1); });
    Connect(find_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->OpenFind(); });
    Connect(find_entry_, "activate",
            +[](GtkWidget*, PreviewWindow* self) { self->FindStep(+1); });
    Connect(find_entry_, "changed", +[](GtkWidget*, PreviewWindow* self) { self->FindChanged(); });
    Connect(find_next_, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->FindStep(+1); });
    Connect(find_previous_, "clicked",
            +[](GtkWidget*, PreviewWindow* self) { self->FindStep(-1); });
    Connect(find_close, "clicked", +[](GtkWidget*, PreviewWindow* self) { self->CloseFind(); });
    g_signal_connect(area_, "resize", G_CALLBACK(&PreviewWindow::AreaResized), this);
    g_signal_connect(window_, "close-request",
                     G_CALLBACK(+[](GtkWindow*, PreviewWindow* self) -> gboolean {
                       self->Answer(false);
                       return TRUE;
                     }),
                     this);
    // Scrolling shows parts of the page not drawn yet.
    for (GtkAdjustment* adjustment :
         {gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller_)),
          gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_))}) {
      g_signal_connect(adjustment, "value-changed",
                       G_CALLBACK(+[](GtkAdjustment*, PreviewWindow* self) {
                         gtk_widget_queue_draw(self->area_);
                       }),
                       this);
    }
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(thumbs_)),
                     "value-changed", G_CALLBACK(+[](GtkAdjustment*, PreviewWindow* self) {
                       self->WantThumbs();
                     }),
                     this);

    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&PreviewWindow::KeyPressed), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);

    // Where the pointer is over the view, for zooming about it; Ctrl + wheel zooms.
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter",
                     G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y,
                                    PreviewWindow* self) { self->pointer_ = std::make_pair(x, y); }),
                     this);
    g_signal_connect(motion, "motion",
                     G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y,
                                    PreviewWindow* self) { self->pointer_ = std::make_pair(x, y); }),
                     this);
    g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*,
                                                      PreviewWindow* self) { self->pointer_.reset(); }),
                     this);
    gtk_widget_add_controller(scroller_, motion);
    GtkEventController* wheel = gtk_event_controller_scroll_new(
        static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL |
                                                   GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(&PreviewWindow::Scrolled), this);
    gtk_widget_add_controller(scroller_, wheel);
  }

  template <typename Handler>
  void Connect(GtkWidget* widget, const char* signal, Handler handler) {
    g_signal_connect(widget, signal, G_CALLBACK(handler), this);
  }

  int ThumbHeight() const {
    return static_cast<int>(std::lround(kThumbWidth * first_page_h_ / first_page_w_));
  }

  // Tall enough for most of the screen, wide enough for the thumbnails and a whole page at
  // that height.
  void SetDefaultSize() {
    int screen_w = 1024, screen_h = 768;
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(window_)));
    if (g_list_model_get_n_items(monitors) > 0) {
      auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      g_object_unref(monitor);
      screen_w = area.width;
      screen_h = area.height;
    }
    const int toolbar = 48;
    int height = screen_h * 9 / 10;
    int width = static_cast<int>((height - toolbar - 2.0 * kMargin) * first_page_w_ /
                                 first_page_h_) +
                2 * kMargin + (PageCount() > 0 ? kThumbWidth + 40 : 0);
    gtk_window_set_default_size(window_, std::clamp(width, 640, screen_w * 9 / 10), height);
  }

  std::unique_ptr<Page> LoadPage(int index, std::string* error) const {
    void* page = Services().open_page(files_[index], error);
    if (page != nullptr) Services().mark_page(page, options_.mark);
    return page != nullptr ? std::make_unique<Page>(page) : nullptr;
  }

  void GoTo(int index) {
    if (PageCount() == 0) {
      current_ = 0;
      page_.reset();
      page_error_ = Tr("No hay páginas.");
    } else {
      index = std::clamp(index, 0, PageCount() - 1);
      if (index != current_ || (!page_ && page_error_.empty())) {
        const int before = current_;
        current_ = index;
        page_error_.clear();
        page_ = LoadPage(index, &page_error_);
        if (!page_ && page_error_.empty()) page_error_ = Tr("no se pudo leer");
        if (before >= 0 && before < PageCount())
          gtk_widget_queue_draw(thumb_widgets_[static_cast<size_t>(before)]);
        gtk_widget_queue_draw(thumb_widgets_[static_cast<size_t>(current_)]);
        ShowThumb(current_);
      }
    }
    gtk_editable_set_text(GTK_EDITABLE(entry_),
                          std::to_string(PageCount() == 0 ? 0 : current_ + 1).c_str());
    gtk_widget_set_sensitive(first_, current_ > 0);
    gtk_widget_set_sensitive(previous_, current_ > 0);
    gtk_widget_set_sensitive(next_, current_ + 1 < PageCount());
    gtk_widget_set_sensitive(last_, current_ + 1 < PageCount());
    gtk_widget_set_sensitive(entry_, PageCount() > 1);
    UpdateContentSize();
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_lower(vertical));
    gtk_widget_queue_draw(area_);
  }

  void EntryActivated() {
    std::string text = gtk_editable_get_text(GTK_EDITABLE(entry_));
    int number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size() && number >= 1)
      GoTo(number - 1);
    else
      GoTo(current_);
    gtk_widget_grab_focus(area_);
  }

  // "Ir a la página": the page number, selected, ready to be typed over.
  void FocusPageNumber() {
    if (!gtk_widget_get_sensitive(entry_)) return;
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  }

  // The percent the page is shown at now, whatever the zoom.
  double ShownPercent() const { return CurrentScale() / ActualScale() * 100.0; }

  // One fixed zoom up (+1) or down (-1) from what is shown.
  void ZoomStep(int direction) {
    const double shown = ShownPercent();
    int target = 0;
    if (direction > 0) {
      target = kZooms[std::size(kZooms) - 1];
      for (int z : kZooms)
        if (z > shown + 0.5) {
          target = z;
          break;
        }
    } else {
      target = kZooms[0];
      for (int z : kZooms)
        if (z < shown - 0.5) target = z;
    }
    SetZoom(Zoom::kPercent, target);
  }

  // Changes the zoom keeping the point of the page under the pointer where it is (or the
  // point in the middle of the view when the pointer is not over it).
  void SetZoom(Zoom zoom, int percent) {
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scroller_);
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(sw);
    const double view_w = gtk_widget_get_width(scroller_), view_h = gtk_widget_get_height(scroller_);
    const double at_x = pointer_ ? pointer_->first : view_w / 2;
    const double at_y = pointer_ ? pointer_->second : view_h / 2;
    // The page point under (at_x, at_y), in page units.
    const double old_scale = drawn_scale_ > 0 ? drawn_scale_ : CurrentScale();
    const double page_x = (gtk_adjustment_get_value(h) + at_x - drawn_.x) / old_scale;
    const double page_y = (gtk_adjustment_get_value(v) + at_y - drawn_.y) / old_scale;

    zoom_ = zoom;
    if (zoom == Zoom::kPercent) percent_ = std::clamp(percent, kZooms[0], kZooms[std::size(kZooms) - 1]);
    // The toggles follow without setting the zoom again: the one that names the zoom is down,
    // none at a zoom they do not name.
    for (GtkWidget* toggle : {fit_page_, fit_width_, actual_size_}) {
      const bool named = (toggle == fit_page_ && zoom == Zoom::kFitPage) ||
                         (toggle == fit_width_ && zoom == Zoom::kFitWidth) ||
                         (toggle == actual_size_ && zoom == Zoom::kPercent && percent_ == 100);
      g_signal_handlers_block_matched(toggle, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), named);
      g_signal_handlers_unblock_matched(toggle, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    }
    UpdateContentSize();
    if (zoom != Zoom::kFitPage) {
      anchor_ = Anchor{page_x, page_y, at_x, at_y};
      ScheduleAnchor();
    }
    gtk_widget_queue_draw(area_);
  }

  // Whether the view has been laid out at the size last asked for: the scrollbars' ranges
  // are those of the drawing area's content.
  bool LaidOut() const {
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scroller_);
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(sw);
    const double want_w = std::max<double>(gtk_drawing_area_get_content_width(GTK_DRAWING_AREA(area_)),
                                           gtk_adjustment_get_page_size(h));
    const double want_h = std::max<double>(gtk_drawing_area_get_content_height(GTK_DRAWING_AREA(area_)),
                                           gtk_adjustment_get_page_size(v));
    return std::abs(gtk_adjustment_get_upper(h) - want_w) < 1 &&
           std::abs(gtk_adjustment_get_upper(v) - want_h) < 1;
  }

  // The scrolling waits for the frames that lay the view out at its new size: checked at the
  // start of each frame, a second's worth at most.
  void ScheduleAnchor() {
    anchor_tries_ = 0;
    if (!anchor_idle_)
      anchor_idle_ = gtk_widget_add_tick_callback(area_, &PreviewWindow::ApplyAnchor, this, nullptr);
  }

  // Once the view has its new size: scrolls so that the anchored page point is back where it
  // was in the view.
  static gboolean ApplyAnchor(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    if (!self->anchor_) {
      self->anchor_idle_ = 0;
      return G_SOURCE_REMOVE;
    }
    if (!self->LaidOut() && ++self->anchor_tries_ < 60) return G_SOURCE_CONTINUE;
    self->anchor_idle_ = 0;
    const Anchor a = *self->anchor_;
    self->anchor_.reset();
    const int width = gtk_widget_get_width(self->area_), height = gtk_widget_get_height(self->area_);
    const double scale = self->ScaleFor(width, height);
    const Origin o = self->OriginFor(width, height, scale);
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(self->scroller_);
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(sw),
                             o.x + a.page_x * scale - a.view_x);
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(sw),
                             o.y + a.page_y * scale - a.view_y);
    gtk_widget_queue_draw(self->area_);
    return G_SOURCE_REMOVE;
  }

  // The drawing area asks for the room the page needs at fixed zooms, and for none when the
  // page fits the window; at page width its height follows the width it was given.
  void UpdateContentSize() {
    int width = 1, height = 1;
    if (zoom_ == Zoom::kPercent) {
      double scale = ActualScale() * percent_ / 100.0;
      width = static_cast<int>(std::lround(PageWidth() * scale)) + 2 * kMargin;
      height = static_cast<int>(std::lround(PageHeight() * scale)) + 2 * kMargin;
    } else if (zoom_ == Zoom::kFitWidth) {
      int area_width = gtk_widget_get_width(scroller_);
      if (area_width > 2 * kMargin) {
        double scale = (area_width - 2.0 * kMargin) / PageWidth();
        height = static_cast<int>(std::lround(PageHeight() * scale)) + 2 * kMargin;
      }
    }
    if (gtk_drawing_area_get_content_width(GTK_DRAWING_AREA(area_)) != width)
      gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area_), width);
    if (gtk_drawing_area_get_content_height(GTK_DRAWING_AREA(area_)) != height)
      gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area_), height);
  }

  static void AreaResized(GtkDrawingArea*, int, int, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    if (self->zoom_ != Zoom::kFitWidth) return;
    // Changing the requested size during an allocation is not allowed; do it right after.
    if (self->resize_idle_) return;
    self->resize_idle_ = g_idle_add(
        [](gpointer window) -> gboolean {
          auto* preview = static_cast<PreviewWindow*>(window);
          preview->resize_idle_ = 0;
          preview->UpdateContentSize();
          return G_SOURCE_REMOVE;
        },
        self);
  }

  static gboolean Scrolled(GtkEventControllerScroll* controller, double, double dy,
                           gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    GdkModifierType state =
        gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    if ((state & GDK_CONTROL_MASK) == 0 || dy == 0) return FALSE;
    self->ZoomStep(dy < 0 ? +1 : -1);
    return TRUE;
  }

  struct Origin {
    int x, y;
  };
  // Where the page's top left corner is drawn in an area of WIDTH x HEIGHT at SCALE.
  Origin OriginFor(int width, int height, double scale) const {
    int page_w = static_cast<int>(std::lround(PageWidth() * scale));
    int page_h = static_cast<int>(std::lround(PageHeight() * scale));
    int x = std::max(kMargin, (width - page_w) / 2);
    int y = zoom_ == Zoom::kFitPage ? std::max(kMargin, (height - page_h) / 2) : kMargin;
    return {x, y};
  }

  // The rendered tiles of the page on screen, by page, scale and place, least recently used
  // first out.
  // While the view waits to scroll after a zoom, only tiles already rendered are shown (null
  // for the others): what is in sight then is about to move away.
  using TileKey = std::tuple<int, int64_t, int, int>;
  cairo_surface_t* Tile(int index, double scale, int tx, int ty) {
    const TileKey key{index, std::llround(scale * 1e9), tx, ty};
    auto found = tiles_.find(key);
    if (found != tiles_.end()) {
      tile_order_.splice(tile_order_.end(), tile_order_, found->second.second);
      return found->second.first;
    }
    if (anchor_) return nullptr;
    cairo_surface_t* tile = NewSurface(kTile, kTile);
    cairo_t* cr = cairo_create(tile);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, -tx * kTile, -ty * kTile);
    page_->Draw(cr, scale);
    cairo_destroy(cr);
    ++tiles_rendered_;
    tile_order_.push_back(key);
    tiles_[key] = {tile, std::prev(tile_order_.end())};
    while (tiles_.size() * kTile * kTile * 4 > kTileBudget && tile_order_.size() > 1) {
      auto oldest = tiles_.find(tile_order_.front());
      cairo_surface_destroy(oldest->second.first);
      tiles_.erase(oldest);
      tile_order_.pop_front();
    }
    return tile;
  }

  void DropTiles() {
    for (auto& [key, entry] : tiles_) cairo_surface_destroy(entry.first);
    tiles_.clear();
    tile_order_.clear();
  }

  static void Draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    const double scale = self->ScaleFor(width, height);
    int page_w = static_cast<int>(std::lround(self->PageWidth() * scale));
    int page_h = static_cast<int>(std::lround(self->PageHeight() * scale));
    const Origin o = self->OriginFor(width, height, scale);
    const int x = o.x, y = o.y;

    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, x + 3, y + 3, page_w, page_h);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, page_w, page_h);
    cairo_clip(cr);
    if (self->page_) {
      // Only the tiles in sight are drawn: the part of the area the scrolled window shows.
      GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(self->scroller_);
      GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
      GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(sw);
      const double left = gtk_adjustment_get_value(h) - x, top = gtk_adjustment_get_value(v) - y;
      const double right = left + gtk_widget_get_width(self->scroller_);
      const double bottom = top + gtk_widget_get_height(self->scroller_);
      const int tx0 = std::max(0, static_cast<int>(std::floor(left / kTile)));
      const int ty0 = std::max(0, static_cast<int>(std::floor(top / kTile)));
      const int tx1 = std::min((page_w - 1) / kTile, static_cast<int>(std::floor(right / kTile)));
      const int ty1 = std::min((page_h - 1) / kTile, static_cast<int>(std::floor(bottom / kTile)));
      for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
          cairo_surface_t* tile = self->Tile(self->current_, scale, tx, ty);
          if (tile) {
            cairo_set_source_surface(cr, tile, tx * kTile, ty * kTile);
          } else {
            cairo_set_source_rgb(cr, 1, 1, 1);
          }
          cairo_rectangle(cr, tx * kTile, ty * kTile, kTile, kTile);
          cairo_fill(cr);
        }
      }
      self->DrawMatch(cr, scale);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      std::string message = self->PageCount() == 0
                                ? self->page_error_
                                : messages::Format(Tr("No se pudo mostrar la página %d: %s"),
                                                   self->current_ + 1, self->page_error_.c_str());
      PangoLayout* layout = gtk_widget_create_pango_layout(self->area_, message.c_str());
      pango_layout_set_width(layout, std::max(1, page_w - 40) * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      cairo_set_source_rgb(cr, 0.6, 0, 0);
      cairo_move_to(cr, 20, 20);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
    cairo_restore(cr);
    self->drawn_ = {x, y, page_w, page_h};
    self->drawn_scale_ = scale;
    self->drawn_page_ = self->current_ + 1;
    gtk_label_set_text(GTK_LABEL(self->zoom_label_),
                       (std::to_string(static_cast<int>(std::lround(scale / ActualScale() * 100))) +
                        " %")
                           .c_str());
  }

  // The thumbnail column: each page drawn small once, in idle time, those in sight first.
  static void DrawThumb(GtkDrawingArea* area, cairo_t* cr, int, int, gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "fvn27-page"));
    const int w = kThumbWidth, h = self->ThumbHeight();
    if (index == self->current_) {
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
      cairo_rectangle(cr, 0, 0, w + 4, h + 4);
      cairo_fill(cr);
    }
    auto found = self->thumb_images_.find(index);
    if (found != self->thumb_images_.end()) {
      cairo_set_source_surface(cr, found->second, 2, 2);
      cairo_paint(cr);
    } else {
      cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
      cairo_rectangle(cr, 2, 2, w, h);
      cairo_fill(cr);
      self->WantThumbs();
    }
  }

  // Whether thumbnail INDEX is in sight in the thumbnail column.
  bool ThumbInSight(int index) const {
    GtkWidget* thumb = thumb_widgets_[static_cast<size_t>(index)];
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(thumb, thumbs_, &box)) return false;
    const double view_h = gtk_widget_get_height(thumbs_);
    return box.origin.y + box.size.height >= 0 && box.origin.y <= view_h;
  }

  void WantThumbs() {
    if (!thumb_idle_ && PageCount() > 0)
      thumb_idle_ = g_idle_add_full(G_PRIORITY_LOW, &PreviewWindow::RenderThumbs, this, nullptr);
  }

  // Renders one missing thumbnail in sight; again while there are more.
  static gboolean RenderThumbs(gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    for (int i = 0; i < self->PageCount(); ++i) {
      if (self->thumb_images_.count(i) || !self->ThumbInSight(i)) continue;
      self->RenderThumb(i);
      return G_SOURCE_CONTINUE;
    }
    self->thumb_idle_ = 0;
    return G_SOURCE_REMOVE;
  }

  void RenderThumb(int index) {
    const int w = kThumbWidth, h = ThumbHeight();
    cairo_surface_t* thumb = NewSurface(w, h);
    cairo_t* cr = cairo_create(thumb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    std::string error;
    std::unique_ptr<Page> loaded = index == current_ ? nullptr : LoadPage(index, &error);
    const Page* page = index == current_ ? page_.get() : loaded.get();
    if (page) {
      page->Draw(cr, std::min(w / static_cast<double>(page->width()),
                              h / static_cast<double>(page->height())));
    }
    cairo_destroy(cr);
    if (thumb_images_.size() >= kThumbsKept) {
      // The one farthest from the page shown makes room.
      auto farthest = thumb_images_.begin();
      for (auto it = thumb_images_.begin(); it != thumb_images_.end(); ++it)
        if (std::abs(it->first - current_) > std::abs(farthest->first - current_)) farthest = it;
      cairo_surface_destroy(farthest->second);
      thumb_images_.erase(farthest);
    }
    thumb_images_[index] = thumb;
    thumb_order_.push_back(index + 1);
    gtk_widget_queue_draw(thumb_widgets_[static_cast<size_t>(index)]);
  }

  // Scrolls the thumbnail column so that page INDEX's thumbnail is in sight.
  void ShowThumb(int index) {
    if (index < 0 || index >= PageCount() || !gtk_widget_get_realized(thumbs_)) return;
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(thumb_widgets_[static_cast<size_t>(index)], thumbs_box_, &box))
      return;
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(thumbs_));
    const double value = gtk_adjustment_get_value(v), page = gtk_adjustment_get_page_size(v);
    if (box.origin.y < value)
      gtk_adjustment_set_value(v, box.origin.y - 8);
    else if (box.origin.y + box.size.height > value + page)
      gtk_adjustment_set_value(v, box.origin.y + box.size.height + 24 - page);
  }

  // Finding text: every page's texts are read once, on the first search.
  struct Match {
    int page;
    size_t text, start, length;
  };

  void OpenFind() {
    gtk_widget_set_visible(find_bar_, TRUE);
    gtk_widget_grab_focus(find_entry_);
    gtk_editable_select_region(GTK_EDITABLE(find_entry_), 0, -1);
  }

  void CloseFind() {
    gtk_widget_set_visible(find_bar_, FALSE);
    match_.reset();
    gtk_widget_grab_focus(area_);
    gtk_widget_queue_draw(area_);
  }

  void FindChanged() {
    matches_.clear();
    match_.reset();
    searched_.clear();
    gtk_label_set_text(GTK_LABEL(find_count_), "");
    gtk_widget_queue_draw(area_);
  }

  void ReadAllTexts() {
    if (texts_read_) return;
    texts_read_ = true;
    page_texts_.resize(static_cast<size_t>(PageCount()));
    for (int i = 0; i < PageCount(); ++i) {
      std::string error;
      if (auto page = LoadPage(i, &error)) page_texts_[static_cast<size_t>(i)] = page->Texts();
    }
  }

  void Search(const std::string& query) {
    searched_ = query;
    matches_.clear();
    ReadAllTexts();
    const std::string needle = Folded(Services().from_utf8(query));
    if (needle.empty()) return;
    for (int p = 0; p < PageCount(); ++p) {
      const auto& texts = page_texts_[static_cast<size_t>(p)];
      for (size_t t = 0; t < texts.size(); ++t) {
        const std::string hay = Folded(texts[t].text);
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
          matches_.push_back({p, t, at, needle.size()});
      }
    }
  }

  // The next (+1) or previous (-1) match from the one shown, or from the page shown.
  void FindStep(int direction) {
    const std::string query = gtk_editable_get_text(GTK_EDITABLE(find_entry_));
    if (query != searched_ || (matches_.empty() && !query.empty())) Search(query);
    if (matches_.empty()) {
      match_.reset();
      gtk_label_set_text(GTK_LABEL(find_count_), query.empty() ? "" : Tr("No se encontró"));
      gtk_widget_queue_draw(area_);
      return;
    }
    const int n = static_cast<int>(matches_.size());
    int next = 0;
    if (match_) {
      next = (*match_ + direction + n) % n;
    } else if (direction > 0) {
      next = 0;
      while (next < n && matches_[static_cast<size_t>(next)].page < current_) ++next;
      if (next == n) next = 0;
    } else {
      next = n - 1;
      while (next >= 0 && matches_[static_cast<size_t>(next)].page > current_) --next;
      if (next < 0) next = n - 1;
    }
    match_ = next;
    const Match& m = matches_[static_cast<size_t>(next)];
    GoTo(m.page);
    gtk_label_set_text(GTK_LABEL(find_count_),
                       messages::Format(Tr("%d de %d"), next + 1, n).c_str());
    RevealMatch();
    gtk_widget_queue_draw(area_);
  }

  // The match's box in page units.
  std::optional<std::array<double, 4>> MatchBox() const {
    if (!match_) return std::nullopt;
    const Match& m = matches_[static_cast<size_t>(*match_)];
    if (m.page != current_) return std::nullopt;
    const PageTextPlace& t = page_texts_[static_cast<size_t>(m.page)][m.text];
    return std::array<double, 4>{t.edges[m.start], t.top, t.edges[m.start + m.length], t.bottom};
  }

  // Scrolls the view (after its size settles) so that the match is in sight.
  void RevealMatch() {
    auto box = MatchBox();
    if (!box || zoom_ == Zoom::kFitPage) return;
    const double view_w = gtk_widget_get_width(scroller_), view_h = gtk_widget_get_height(scroller_);
    anchor_ = Anchor{((*box)[0] + (*box)[2]) / 2, ((*box)[1] + (*box)[3]) / 2, view_w / 2,
                     view_h / 2};
    ScheduleAnchor();
  }

  // The match outlined: a box a little larger than its letters, in a colour the form does not
  // use.
  void DrawMatch(cairo_t* cr, double scale) {
    match_rect_ = {};
    auto box = MatchBox();
    if (!box) return;
    const double x0 = std::floor((*box)[0] * scale) - 2, y0 = std::floor((*box)[1] * scale) - 2;
    const double x1 = std::ceil((*box)[2] * scale) + 2, y1 = std::ceil((*box)[3] * scale) + 2;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 1.0, 0.85, 0.0, 0.25);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.4, 0.0);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2);
    cairo_stroke(cr);
    cairo_restore(cr);
    match_rect_ = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0)};
  }

  // "Guardar como PDF…": asks where, writes the pages there as the file printer writes them,
  // and says on the status line what became of it.
  void SavePdf() {
    if (!options_.save_pdf) return;
    std::optional<std::string> path = AskPdfName();
    // Painted again either way, so that whoever watches the window sees it back.
    gtk_widget_queue_draw(area_);
    if (!path) return;
    std::string error;
    const bool saved = options_.save_pdf(*path, &error);
    status_text_ = saved ? messages::Format(Tr("PDF guardado: %s"), path->c_str())
                         : messages::Format(Tr("No se pudo guardar el PDF: %s"), error.c_str());
    gtk_label_set_text(GTK_LABEL(status_), status_text_.c_str());
    gtk_widget_set_visible(status_, TRUE);
    gtk_widget_grab_focus(area_);
  }

  // A small modal window with the file's name, proposed in the current folder; the person
  // confirms with Enter or "Guardar".
  std::optional<std::string> AskPdfName() {
    struct State {
      bool done = false, save = false;
    } state;
    GtkWindow* dialog = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(dialog);
    gtk_window_set_title(dialog, Tr("Guardar como PDF"));
    gtk_window_set_modal(dialog, TRUE);
    gtk_window_set_transient_for(dialog, window_);
    gtk_window_set_resizable(dialog, FALSE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto* set : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                      &gtk_widget_set_margin_start, &gtk_widget_set_margin_end})
      set(column, 14);
    GtkWidget* name = gtk_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(name), 48);
    char* cwd = g_get_current_dir();
    char* proposed = g_build_filename(cwd, "facturas.pdf", nullptr);
    gtk_editable_set_text(GTK_EDITABLE(name), proposed);
    g_free(proposed);
    g_free(cwd);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    GtkWidget* cancel = gtk_button_new_with_label(Tr("Cancelar"));
    GtkWidget* save = gtk_button_new_with_label(Tr("Guardar"));
    gtk_box_append(GTK_BOX(buttons), cancel);
    gtk_box_append(GTK_BOX(buttons), save);
    gtk_box_append(GTK_BOX(column), gtk_label_new(Tr("Nombre del archivo PDF:")));
    gtk_box_append(GTK_BOX(column), name);
    gtk_box_append(GTK_BOX(column), buttons);
    gtk_window_set_child(dialog, column);
    auto finish = +[](GtkWidget* w, State* s) {
      s->save = g_object_get_data(G_OBJECT(w), "fvn27-save") != nullptr;
      s->done = true;
    };
    g_object_set_data(G_OBJECT(save), "fvn27-save", GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(name), "fvn27-save", GINT_TO_POINTER(1));
    g_signal_connect(save, "clicked", G_CALLBACK(finish), &state);
    g_signal_connect(name, "activate", G_CALLBACK(finish), &state);
    g_signal_connect(cancel, "clicked", G_CALLBACK(finish), &state);
    g_signal_connect(dialog, "close-request", G_CALLBACK(+[](GtkWindow*, State* s) -> gboolean {
                       s->done = true;
                       return TRUE;
                     }),
                     &state);
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                    State* s) -> gboolean {
                       if (keyval != GDK_KEY_Escape) return FALSE;
                       s->done = true;
                       return TRUE;
                     }),
                     &state);
    gtk_widget_add_controller(GTK_WIDGET(dialog), keys);
    gtk_window_set_focus(dialog, name);
    PresentCentred(dialog);
    auto report = [&] {
      if (!HaveReportHook()) return;
      GuiWindowReport r;
      r.kind = "save_pdf";
      r.xid = WindowXid(dialog);
      r.title = gtk_window_get_title(dialog);
      r.frame = WidgetOnScreen(GTK_WIDGET(dialog), dialog);
      r.parts["name"] = WidgetOnScreen(name, dialog);
      r.parts["save"] = WidgetOnScreen(save, dialog);
      r.parts["cancel"] = WidgetOnScreen(cancel, dialog);
      SendReport(r);
    };
    {
      PaintWatch watch(dialog, report);
      report();
      while (!state.done) g_main_context_iteration(nullptr, TRUE);
    }
    std::string chosen = gtk_editable_get_text(GTK_EDITABLE(name));
    DestroyWindow(dialog);
    g_object_unref(dialog);
    if (!state.save || chosen.empty()) return std::nullopt;
    return chosen;
  }

  // The arrow keys move the page in the view by a tenth of the view.
  void ScrollBy(int across, int down) {
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scroller_);
    for (auto [adjustment, step] : {std::pair{gtk_scrolled_window_get_hadjustment(sw), across},
                                    std::pair{gtk_scrolled_window_get_vadjustment(sw), down}}) {
      if (step == 0) continue;
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) +
                                               step * gtk_adjustment_get_page_size(adjustment) / 10);
    }
  }

  // Keys that also type into an entry act on the pages only when no entry has the focus.
  bool TypingInEntry() const {
    GtkWidget* focus = gtk_window_get_focus(window_);
    return focus && (gtk_widget_is_ancestor(focus, entry_) || focus == entry_ ||
                     gtk_widget_is_ancestor(focus, find_entry_) || focus == find_entry_);
  }

  static gboolean KeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                             gpointer data) {
    auto* self = static_cast<PreviewWindow*>(data);
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    const bool shift = (state & GDK_SHIFT_MASK) != 0;
    switch (keyval) {
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        self->GoTo(self->current_ + 1);
        return TRUE;
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        self->GoTo(self->current_ - 1);
        return TRUE;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
        if (self->TypingInEntry() && !control) return FALSE;
        self->GoTo(0);
        return TRUE;
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        if (self->TypingInEntry() && !control) return FALSE;
        self->GoTo(self->PageCount() - 1);
        return TRUE;
      case GDK_KEY_Left:
      case GDK_KEY_Right:
      case GDK_KEY_Up:
      case GDK_KEY_Down:
        if (self->TypingInEntry()) return FALSE;
        self->ScrollBy(keyval == GDK_KEY_Left ? -1 : keyval == GDK_KEY_Right ? 1 : 0,
                       keyval == GDK_KEY_Up ? -1 : keyval == GDK_KEY_Down ? 1 : 0);
        return TRUE;
      case GDK_KEY_Escape:
        if (gtk_widget_get_visible(self->find_bar_)) {
          self->CloseFind();
          return TRUE;
        }
        self->Answer(false);
        return TRUE;
      case GDK_KEY_F3:
        self->FindStep(shift ? -1 : +1);
        return TRUE;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        if (shift && gtk_window_get_focus(self->window_) &&
            gtk_widget_is_ancestor(gtk_window_get_focus(self->window_), self->find_entry_)) {
          self->FindStep(-1);
          return TRUE;
        }
        return FALSE;
      case GDK_KEY_plus:
      case GDK_KEY_KP_Add:
      case GDK_KEY_equal:
        if (self->TypingInEntry() && !control) return FALSE;
        self->ZoomStep(+1);
        return TRUE;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        if (self->TypingInEntry() && !control) return FALSE;
        self->ZoomStep(-1);
        return TRUE;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        if (self->TypingInEntry() && !control) return FALSE;
        self->SetZoom(Zoom::kPercent, 100);
        return TRUE;
      case GDK_KEY_g:
      case GDK_KEY_G:
        if (!control) return FALSE;
        self->FocusPageNumber();
        return TRUE;
      case GDK_KEY_f:
      case GDK_KEY_F:
        if (!control) return FALSE;
        self->OpenFind();
        return TRUE;
      case GDK_KEY_s:
      case GDK_KEY_S:
        if (!control) return FALSE;
        self->SavePdf();
        return TRUE;
      case GDK_KEY_p:
      case GDK_KEY_P:
        if (!control) return FALSE;
        if (self->options_.allow_print) self->Answer(true);
        return TRUE;
      default:
        return FALSE;
    }
  }

  void Answer(bool print) {
    answer_ = print && options_.allow_print;
    done_ = true;
  }

  void Report() {
    if (!HaveReportHook() || drawn_page_ == 0) return;
    GuiWindowReport report;
    report.kind = "preview";
    report.xid = WindowXid(window_);
    report.title = gtk_window_get_title(window_);
    report.frame = WidgetOnScreen(GTK_WIDGET(window_), window_);
    const std::pair<const char*, GtkWidget*> parts[] = {
        {"print", print_},           {"save_pdf", save_},        {"close", close_},
        {"first", first_},           {"previous", previous_},    {"next", next_},
        {"last", last_},             {"page_number", entry_},    {"fit_page", fit_page_},
        {"fit_width", fit_width_},   {"actual_size", actual_size_}, {"zoom_in", zoom_in_},
        {"zoom_out", zoom_out_},     {"find", find_},            {"view", scroller_},
        {"thumbnails", thumbs_},     {"find_entry", find_entry_}, {"find_next", find_next_},
        {"find_previous", find_previous_}, {"status", status_}};
    for (const auto& [name, widget] : parts)
      if (gtk_widget_get_visible(widget) && gtk_widget_get_mapped(widget))
        report.parts[name] = WidgetOnScreen(widget, window_);
    for (int i = 0; i < PageCount(); ++i) {
      if (ThumbInSight(i))
        report.parts["thumbnail_" + std::to_string(i + 1)] =
            WidgetOnScreen(thumb_widgets_[static_cast<size_t>(i)], window_);
    }
    ScreenRect area = WidgetOnScreen(area_, window_);
    report.parts["page"] = {area.x + drawn_.x, area.y + drawn_.y, drawn_.w, drawn_.h};
    if (match_rect_.w > 0) {
      report.parts["match"] = {area.x + drawn_.x + match_rect_.x, area.y + drawn_.y + match_rect_.y,
                               match_rect_.w, match_rect_.h};
    }
    report.page = drawn_page_;
    report.page_count = PageCount();
    report.scale = drawn_scale_;
    report.zoom_percent = static_cast<int>(std::lround(drawn_scale_ / ActualScale() * 100));
    report.page_number_text = gtk_editable_get_text(GTK_EDITABLE(entry_));
    report.tiles_rendered = tiles_rendered_;
    report.thumbnails = thumb_order_;
    report.match_count = static_cast<int>(matches_.size());
    report.match = match_ ? *match_ + 1 : 0;
    report.status = status_text_;
    report.settled = !anchor_ && !anchor_idle_;
    SendReport(report);
  }

  const report::PageFiles& files_;
  PreviewOptions options_;
  GtkWindow* window_ = nullptr;
  GtkWidget *print_ = nullptr, *save_ = nullptr, *close_ = nullptr, *first_ = nullptr,
            *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr, *entry_ = nullptr,
            *count_ = nullptr, *fit_page_ = nullptr, *fit_width_ = nullptr,
            *actual_size_ = nullptr, *zoom_in_ = nullptr, *zoom_out_ = nullptr,
            *zoom_label_ = nullptr, *find_ = nullptr, *area_ = nullptr, *scroller_ = nullptr,
            *thumbs_ = nullptr, *thumbs_box_ = nullptr, *find_bar_ = nullptr,
            *find_entry_ = nullptr, *find_next_ = nullptr, *find_previous_ = nullptr,
            *find_count_ = nullptr, *status_ = nullptr;
  std::vector<GtkWidget*> thumb_widgets_;
  int current_ = -1;
  std::unique_ptr<Page> page_;
  std::string page_error_;
  // The first page's size sets the thumbnails' and the window's proportions.
  double first_page_w_ = 8500, first_page_h_ = 11000;
  Zoom zoom_ = Zoom::kFitPage;
  int percent_ = 100;
  guint resize_idle_ = 0;
  guint thumb_idle_ = 0;
  guint anchor_idle_ = 0;  // the tick callback that scrolls after a zoom
  int anchor_tries_ = 0;
  // The pointer over the view, in the view's pixels; none when it is elsewhere.
  std::optional<std::pair<double, double>> pointer_;
  struct Anchor {
    double page_x, page_y;  // a point of the page, page units
    double view_x, view_y;  // where in the view it should be, pixels
  };
  std::optional<Anchor> anchor_;
  std::map<TileKey, std::pair<cairo_surface_t*, std::list<TileKey>::iterator>> tiles_;
  std::list<TileKey> tile_order_;
  int tiles_rendered_ = 0;
  std::map<int, cairo_surface_t*> thumb_images_;
  std::vector<int> thumb_order_;  // page numbers, in the order their thumbnails were rendered
  bool texts_read_ = false;
  std::vector<std::vector<PageTextPlace>> page_texts_;
  std::string searched_;
  std::vector<Match> matches_;
  std::optional<int> match_;
  ScreenRect match_rect_;  // the outline drawn, relative to the page's corner
  std::string status_text_;
  bool done_ = false;
  bool answer_ = false;
  // What the last paint showed: the page's box inside the drawing area, its scale and number.
  ScreenRect drawn_;
  double drawn_scale_ = 0;
  int drawn_page_ = 0;
};

}  // namespace

bool RunGtkPreview(const report::PageFiles& page_files, const PreviewOptions& options) {
  PreviewWindow window(page_files, options);
  return window.Run();
}

}  // namespace fvn::ui::gui
