// dlopen of a private module, once per module and process. RTLD_NOW so that a module that lacks
// a symbol fails when it is loaded, with the loader's message, not half-way through a job;
// RTLD_NODELETE because a module's libraries (libcups keeps per-thread state) cannot be torn
// down safely while other threads may still hold what they gave.
#include "platform/runtime/private_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "platform/runtime/data_dir.h"

namespace fvn::runtime {
namespace {

std::mutex g_mutex;
std::string g_folder;  // set by the program; empty: the default

struct Loaded {
  void* entry = nullptr;
  std::string error;
};
std::map<std::pair<std::string, std::string>, Loaded> g_loaded;  // by path and entry

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string DefaultFolder() {
  const std::string own = BinaryFolder(reinterpret_cast<const void*>(&PrivateModuleEntry));
  if (own.empty() || own.front() != '/') return {};
  if (IsFolder(own + "/fvn27")) return own + "/fvn27";
#ifdef FVN27_BUILD_TREE
  // A test program or a tool of the build tree, which does not stand beside the library: the
  // build tree's modules, and only for a binary that is itself inside the build tree.
  const std::string tree = FVN27_BUILD_TREE;
  if (own.compare(0, tree.size() + 1, tree + "/") == 0 || own == tree)
    return FVN27_BUILD_MODULE_DIR;
#endif
  return own + "/fvn27";
}

}  // namespace

std::string PrivateModuleFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_folder.empty()) return g_folder;
  }
  return DefaultFolder();
}

void SetPrivateModuleFolder(const std::string& folder) {
  std::lock_guard lock(g_mutex);
  g_folder = folder;
}

void* PrivateModuleEntry(const std::string& file, const char* entry, std::string* error) {
  return ModuleEntryIn(PrivateModuleFolder(), file, entry, error);
}

void* ModuleEntryIn(const std::string& folder, const std::string& file, const char* entry,
                    std::string* error) {
  const std::string path = folder + "/" + file;
  std::lock_guard lock(g_mutex);
  auto [it, fresh] = g_loaded.try_emplace({path, entry});
  Loaded& loaded = it->second;
  if (fresh) {
    if (folder.empty() || folder.front() != '/') {
      loaded.error = file + ": the folder of the binary that loads it is not known";
    } else if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      loaded.entry = dlsym(module, entry);
      if (loaded.entry == nullptr) loaded.error = path + ": the module has no entry " + entry;
    } else {
      const char* why = dlerror();
      loaded.error = why ? why : path;
    }
  }
  if (loaded.entry == nullptr && error != nullptr) *error = loaded.error;
  return loaded.entry;
}

}  // namespace fvn::runtime
