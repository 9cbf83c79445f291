// RTLD_NODELETE because GLib and GTK register types and threads that cannot be torn down; the
// module stays for the life of the process once loaded, whatever the host does with the library.
#include "procedure/gui_loader.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/output/cairo_drawing.h"
#include "platform/runtime/data_dir.h"
#include "platform/text/cp1252.h"
#include "platform/windows/gui/library_gui_services.h"
#include "platform/windows/gui_services.h"
#include "platform/windows/window_system.h"

namespace fvn::procedure {

std::string LoadGuiModule() {
  static std::mutex mutex;
  static bool tried = false;
  static std::string failure;
  if (!ui::HaveDisplay()) return {};
  std::lock_guard lock(mutex);
  if (tried) return failure;
  tried = true;
  const std::string folder = runtime::BinaryFolder(reinterpret_cast<const void*>(&LoadGuiModule));
  const std::string path = GuiModulePath(folder);
  if (path.empty()) {
    failure = "no se sabe en qu\xE9 carpeta est\xE1 libfvn27.so (" + text::Utf8ToCp1252(folder) +
              "), y el m\xF3" "dulo solo se carga de la carpeta de la biblioteca";
    return failure;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    const char* why = dlerror();
    failure = text::Utf8ToCp1252(why != nullptr ? why : path);
    return failure;
  }
  auto entry = reinterpret_cast<ui::GuiModuleEntry>(dlsym(module, ui::kGuiModuleEntry));
  ui::GuiFactory factory = entry != nullptr ? entry(&ui::LibraryGuiServices()) : nullptr;
  if (factory == nullptr) {
    failure = text::Utf8ToCp1252(path + ": no desktop back end in it");
    return failure;
  }
  // The windows draw the pages through the renderer's cairo module: without it there is no
  // desktop to show them on.
  std::string why;
  if (output::Cairo(&why) == nullptr) {
    failure = text::Utf8ToCp1252(why);
    return failure;
  }
  ui::RegisterGuiBackend(factory);
  return {};
}

std::string GuiModulePath(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return {};
  return folder + "/fvn27/libfvn27_gtk.so";
}

}  // namespace fvn::procedure
