// dlopen of libfvn27.so. RTLD_NOW so that a library that lacks a host symbol fails here, with the
// loader's message, rather than in the middle of a run.
#include "refhost/host_main/library_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace refhost::host_main {

std::string DefaultLibraryPath() {
#ifdef FVN27_BUILT_LIBRARY
  if (std::filesystem::exists(FVN27_BUILT_LIBRARY)) return FVN27_BUILT_LIBRARY;
#endif
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "libfvn27.so";
  return (self.parent_path() / "libfvn27.so").string();
}

LoadedLibrary::LoadedLibrary(const std::string& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return;
  }
  void* symbol = dlsym(handle_, "FVN27");
  if (symbol == nullptr) {
    *error = path + " does not export FVN27";
    return;
  }
  entry_ = reinterpret_cast<Fvn27Entry>(symbol);
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace refhost::host_main
