// libfvn27_demo_logo.so: the fictional mark of "Distribuidora Coralina del Sur", a sunrise over
// coral-coloured waves in a rounded frame, with the short name beside it, drawn with cairo. The
// demo loads it to make its logo, so that no other command of fvn27-host loads cairo.
#include <cairo.h>

#include <cmath>
#include <string>

#include "platform/messages/host_text.h"
#include "refhost/host_main/demo_logo.h"

namespace refhost::host_main {
namespace {

// Paints a logo of fixed size in memory with cairo and saves it as a PNG. The exported C function
// passes its arguments to DrawLogo, which owns the surface and the context, has Draw paint from
// back to front, and then writes the file. RoundedRect and Wave only build a path; the caller
// chooses the colour and fills, clips or strokes it. Cairo keeps the first error in the context,
// so the drawing calls go unchecked and the status is read once at the end.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Builds a closed area whose top edge is a sine around y and whose base is flat at bottom. x1 must
// be greater than x0, because the phase divides by their difference.
void Wave(cairo_t* cr, double x0, double x1, double y, double amplitude, double bottom) {
  cairo_move_to(cr, x0, bottom);
  cairo_line_to(cr, x0, y);
  // The phase runs from 0 to 3π, one and a half periods. As y grows downwards, a positive
  // amplitude starts with a trough and a negative one with a crest, which sets the two waves of
  // the emblem apart.
  for (double x = x0; x <= x1; x += 2)
    cairo_line_to(cr, x, y + amplitude * std::sin((x - x0) / (x1 - x0) * 3 * M_PI));
  cairo_line_to(cr, x1, bottom);
  cairo_close_path(cr);
}

void Draw(cairo_t* cr) {
  const double w = kDemoLogoWidth, h = kDemoLogoHeight;
  cairo_set_source_rgb(cr, 1, 1, 1);
  // A new RGB24 surface starts out black, so the background has to be painted.
  cairo_paint(cr);

  // The emblem: a sky gradient, the sun, two waves, inside a rounded frame.
  const double ex = 12, ey = 12, es = h - 24;
  // Saves the state without the clip; unless it is restored later, the lettering beside the emblem
  // would be cut away.
  cairo_save(cr);
  RoundedRect(cr, ex, ey, es, es, 36);
  // The preserving form keeps the path, which the sky's fill then uses.
  cairo_clip_preserve(cr);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, ey, 0, ey + es);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.13, 0.32, 0.62);
  cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.98, 0.62, 0.36);
  cairo_pattern_add_color_stop_rgb(sky, 1, 1.0, 0.86, 0.55);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so ours can be dropped here.
  cairo_pattern_destroy(sky);

  // With es = 260 the gradient reaches a radius of 78 and the disc drawn below only 67.6, so the
  // disc's edge stops short of the last colour.
  cairo_pattern_t* sun = cairo_pattern_create_radial(ex + es / 2, ey + es * 0.58, 8, ex + es / 2,
                                                     ey + es * 0.58, es * 0.3);
  cairo_pattern_add_color_stop_rgb(sun, 0, 1.0, 0.95, 0.45);
  cairo_pattern_add_color_stop_rgb(sun, 1, 0.99, 0.66, 0.12);
  cairo_set_source(cr, sun);
  cairo_arc(cr, ex + es / 2, ey + es * 0.58, es * 0.26, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(sun);

  cairo_set_source_rgb(cr, 0.96, 0.42, 0.38);  // coral
  Wave(cr, ex, ex + es, ey + es * 0.66, 10, ey + es);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.05, 0.55, 0.58);  // teal
  // Its mean height is 12 + 208 = 220, below the coral wave's 183.6, so it must be painted second
  // to cover the lower part of the coral.
  Wave(cr, ex, ex + es, ey + es * 0.80, -8, ey + es);
  cairo_fill(cr);
  cairo_restore(cr);

  // Stroked after the restore because half of the 6-pixel line lies outside the path, where the
  // clip would remove it.
  RoundedRect(cr, ex, ey, es, es, 36);
  cairo_set_line_width(cr, 6);
  cairo_set_source_rgb(cr, 0.10, 0.22, 0.45);
  cairo_stroke(cr);

  // The name.
  const double tx = ex + es + 22;
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // The name fills the room beside the emblem, whatever face "sans-serif" resolves to.
  cairo_set_font_size(cr, 100);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "CORALINA", &ext);
  // Scales the advance measured at size 100 to the room left: 524 - 294 - 16 = 214, so an advance
  // of 500 gives size 42.8. A zero advance is replaced by 1 to avoid dividing by zero.
  cairo_set_font_size(cr, 100 * (w - tx - 16) / (ext.x_advance > 0 ? ext.x_advance : 1));
  cairo_set_source_rgb(cr, 0.10, 0.22, 0.45);
  cairo_move_to(cr, tx, h * 0.45);
  cairo_show_text(cr, "CORALINA");
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 26);
  cairo_set_source_rgb(cr, 0.96, 0.42, 0.38);
  cairo_move_to(cr, tx + 2, h * 0.60);
  cairo_show_text(cr, "del Sur");
  cairo_set_source_rgb(cr, 0.05, 0.55, 0.58);
  cairo_rectangle(cr, tx, h * 0.68, w - tx - 16, 5);
  cairo_fill(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 17);
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.30);
  cairo_move_to(cr, tx, h * 0.79);
  cairo_show_text(cr, "DISTRIBUIDORA S.A.S.");
}

bool DrawLogo(const std::string& path, std::string* error) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDemoLogoWidth, kDemoLogoHeight);
  cairo_t* cr = cairo_create(surface);
  Draw(cr);
  // Read before the context is destroyed; an error in creating the surface shows up here too, and
  // then no file is written.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = fvn::messages::Format(Tr("no se puede dibujar el logotipo %s: «%s»"), path.c_str(),
                                   cairo_status_to_string(status));
    return false;
  }
  return true;
}

}  // namespace
}  // namespace refhost::host_main

// DrawDemoLogo looks this name up at run time, hence the C linkage and default visibility. The
// signature must match its Entry type, since the cast there hides any difference from the
// compiler.
extern "C" __attribute__((visibility("default"))) bool fvn27_demo_logo(const std::string* path,
                                                                      std::string* error) {
  return refhost::host_main::DrawLogo(*path, error);
}
