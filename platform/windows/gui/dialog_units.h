// Dialog units, the measure the progress window is laid out in, converted to pixels from the
// average character size of the toolkit's default font (its dialog font): one horizontal unit
// is a quarter of the average character width, one vertical unit an eighth of the height.
#ifndef FVN27_PLATFORM_WINDOWS_GUI_DIALOG_UNITS_H
#define FVN27_PLATFORM_WINDOWS_GUI_DIALOG_UNITS_H

#include <gtk/gtk.h>

namespace fvn::ui::gui {

struct DialogUnits {
  double char_width = 6;    // pixels: average width of the 52 Latin letters
  double char_height = 13;  // pixels: ascent plus descent of the font

  int X(int units) const;
  int Y(int units) const;
};

// The dialog units of WIDGET's font.
DialogUnits DialogUnitsOf(GtkWidget* widget);

}  // namespace fvn::ui::gui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_DIALOG_UNITS_H
