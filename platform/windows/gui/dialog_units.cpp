// Dialog units from the default font's metrics, measured through Pango as the widgets draw.
#include "platform/windows/gui/dialog_units.h"

#include <cmath>

namespace fvn::ui::gui {

int DialogUnits::X(int units) const {
  return static_cast<int>(std::lround(units * char_width / 4.0));
}

int DialogUnits::Y(int units) const {
  return static_cast<int>(std::lround(units * char_height / 8.0));
}

DialogUnits DialogUnitsOf(GtkWidget* widget) {
  DialogUnits units;
  PangoLayout* layout = gtk_widget_create_pango_layout(
      widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(gtk_widget_get_pango_context(widget), nullptr, nullptr);
  double ascent_descent = static_cast<double>(pango_font_metrics_get_ascent(metrics) +
                                              pango_font_metrics_get_descent(metrics)) /
                          PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  if (width > 0) units.char_width = width / 52.0;
  if (ascent_descent > 0) units.char_height = ascent_descent;
  return units;
}

}  // namespace fvn::ui::gui
