// Loads the desktop back end, a module of its own beside the library, when a display is there.
#ifndef FVN27_PROCEDURE_GUI_LOADER_H
#define FVN27_PROCEDURE_GUI_LOADER_H

#include <string>

namespace fvn::procedure {

// With a display: loads fvn27/libfvn27_gtk.so from the library's folder (once per process, and
// never unloaded: GLib cannot be), hands it the library's table and registers its factory.
// Answers why the back end is not there (Windows-1252), or "" when it is, or when there is no
// display to want it for.
std::string LoadGuiModule();

// The module's path for a library in FOLDER (UTF-8): FOLDER/fvn27/libfvn27_gtk.so when FOLDER
// is absolute, else nothing: a module is never looked for relative to the current folder, where
// anybody's file of that name could be loaded into the host.
std::string GuiModulePath(const std::string& folder);

}  // namespace fvn::procedure

#endif  // FVN27_PROCEDURE_GUI_LOADER_H
