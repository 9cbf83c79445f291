// dlopen of libfvn27.so. RTLD_NOW so that a library that lacks a host symbol fails here, with the
// loader's message, rather than in the middle of a run.
#include "refhost/host_main/library_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/messages/host_text.h"

namespace refhost::host_main {
namespace {

// The library's versioned name: a host loads the interface version it was built for.
#ifdef FVN27_LIBRARY_SONAME
constexpr const char* kLibraryName = FVN27_LIBRARY_SONAME;
#else
constexpr const char* kLibraryName = "libfvn27.so.1";
#endif

}  // namespace

// An installed program takes the library installed with it (libdir seen from bindir), then one
// beside it; a program of the build tree takes the build tree's library; else the loader's
// search path decides.
std::string DefaultLibraryPath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
#ifdef FVN27_LIBDIR_FROM_BINDIR
    const auto installed = self.parent_path() / FVN27_LIBDIR_FROM_BINDIR / kLibraryName;
    if (std::filesystem::exists(installed, ec)) return installed.lexically_normal().string();
#endif
    const auto beside = self.parent_path() / kLibraryName;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
#ifdef FVN27_BUILT_LIBRARY
  if (std::filesystem::exists(FVN27_BUILT_LIBRARY, ec)) return FVN27_BUILT_LIBRARY;
#endif
  return kLibraryName;
}

LoadedLibrary::LoadedLibrary(const std::string& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    *error = fvn::messages::Format(Tr("no se puede cargar %s: «%s»"), path.c_str(),
                                   why ? why : Tr("error desconocido"));
    return;
  }
  void* symbol = dlsym(handle_, "FVN27");
  if (symbol == nullptr) {
    *error = fvn::messages::Format(Tr("%s no exporta FVN27"), path.c_str());
    return;
  }
  entry_ = reinterpret_cast<Fvn27Entry>(symbol);
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace refhost::host_main
