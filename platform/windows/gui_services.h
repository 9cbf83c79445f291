// What the desktop back end needs of the library, as a table of functions. The back end is a
// module of its own (libfvn27_gtk.so), loaded only when a display is there, so that the library
// itself needs no toolkit; the library exports FVN27 alone, so the module cannot link against
// it and is handed this table instead when it is loaded.
#ifndef FVN27_PLATFORM_WINDOWS_GUI_SERVICES_H
#define FVN27_PLATFORM_WINDOWS_GUI_SERVICES_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/messages.h"
#include "platform/windows/window_system.h"

typedef struct _cairo cairo_t;

namespace fvn::ui {

// One text of a page as the preview's search sees it: its characters and where each stands.
struct PageTextPlace {
  std::string text;           // Windows-1252, as captured
  std::vector<double> edges;  // page units from the page's left: character i spans edges[i]
                              // to edges[i + 1] (text.size() + 1 values)
  double top = 0, bottom = 0;  // page units from the page's top: the text line's height
};

struct GuiServices {
  // Reads the captured page file PATH; null with *ERROR when it cannot be read. The page is
  // released with close_page.
  void* (*open_page)(const std::string& path, std::string* error);
  void (*close_page)(void* page);
  // The page's size in page units (1/1000 inch).
  int (*page_width)(const void* page);
  int (*page_height)(const void* page);
  // Draws the page on CR at SCALE device units per page unit, with the renderer that prints.
  void (*draw_page)(cairo_t* cr, const void* page, double scale);
  // A Windows-1252 text in UTF-8, for the toolkit.
  std::string (*to_utf8)(std::string_view cp1252);
  // Draws MARK over the page from now on (a copy's mark; an empty one adds nothing).
  void (*mark_page)(void* page, const report::PageMark& mark);
  // The page's texts, in the order they were captured (a copy's mark included), for finding
  // text in the pages.
  void (*page_texts)(const void* page, std::vector<PageTextPlace>* out);
  // A UTF-8 text of the toolkit in Windows-1252 ("?" for what the code page lacks).
  std::string (*from_utf8)(std::string_view utf8);
  // The calling thread's language of the operator, as the library's call set it: the module keeps
  // a language of its own per thread, and speaks this one.
  messages::Language (*language)();
};

// The module's entry point, looked up under kGuiModuleEntry: it keeps SERVICES (which outlive
// it) and answers the back end's factory.
using GuiModuleEntry = GuiFactory (*)(const GuiServices* services);
inline constexpr const char* kGuiModuleEntry = "fvn27_gui_module";

}  // namespace fvn::ui

#endif  // FVN27_PLATFORM_WINDOWS_GUI_SERVICES_H
