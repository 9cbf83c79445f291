// What the renderer asks of cairo, as a table of functions. Every cairo call is in
// libfvn27_cairo.so, a module in fvn27/ beside the library that the renderer loads the first time
// a page goes to the screen, to PNG, or into a PDF whose faces our writer cannot embed: a run
// that writes metafiles or a PDF of its own never loads cairo (nor X11, xcb, pixman and GLib).
// The library lays the page out (PlacePage) and the module draws what was placed, so both keep
// one glyph placement.
#ifndef FVN27_PLATFORM_OUTPUT_CAIRO_DRAWING_H
#define FVN27_PLATFORM_OUTPUT_CAIRO_DRAWING_H

#include <string>

#include "platform/output/page_placement.h"

typedef struct _cairo cairo_t;

namespace fvn::output {

// Takes the next LENGTH bytes of a document; false stops it with a write error.
using WriteBytes = bool (*)(void* closure, const unsigned char* data, unsigned int length);

struct CairoDrawing {
  // Draws PLACED onto CR, its top-left corner at CR's origin, at SCALE device units per page
  // unit: a white page, the texts, the lines, the images and the filled boxes.
  void (*draw)(cairo_t* cr, const PlacedPage& placed, double scale);
  // PLACED, the page of the file WMF, as a PNG image of WIDTH x HEIGHT pixels at SCALE, written
  // through WRITE into the file PNG. False with the reason in *ERROR, naming the file.
  bool (*png)(const PlacedPage& placed, int width, int height, double scale, WriteBytes write,
              void* closure, const std::string& wmf, const std::string& png,
              std::string* error);
  // A PDF written through WRITE, its title and author (UTF-8) when not empty; null when cairo
  // cannot make one. Each page is added at its size in points, drawn at SCALE (false with
  // cairo's reason in *ERROR); the document is finished and freed by pdf_close, which answers
  // whether all of it was written.
  void* (*pdf_open)(WriteBytes write, void* closure, const std::string& title,
                    const std::string& author);
  bool (*pdf_page)(void* pdf, const PlacedPage& placed, double width_points,
                   double height_points, double scale, std::string* error);
  bool (*pdf_close)(void* pdf, std::string* error);
};

using CairoDrawingEntry = const CairoDrawing* (*)();
inline constexpr const char* kCairoDrawingEntry = "fvn27_cairo_drawing";
inline constexpr const char* kCairoModule = "libfvn27_cairo.so";

// The module's table, loaded at the first call; null with what the loader said in *ERROR
// (UTF-8, naming the module) when it cannot be loaded.
const CairoDrawing* Cairo(std::string* error);

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_CAIRO_DRAWING_H
