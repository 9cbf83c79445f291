// Loads libfvn27.so as a host application does, with dlopen, and finds its one entry FVN27.
#ifndef FVN27_REFHOST_HOST_MAIN_LIBRARY_LOADER_H
#define FVN27_REFHOST_HOST_MAIN_LIBRARY_LOADER_H

#include <string>

namespace refhost::host_main {

using Fvn27Entry = void (*)();

// The library to load when --library is not given, by its versioned name libfvn27.so.1: the one
// installed with this program (libdir seen from the program's folder), else one beside the
// program, else the one the build tree made, else whatever the loader's search path finds.
std::string DefaultLibraryPath();

// Keeps the library loaded for its lifetime; the entry is null when loading failed.
class LoadedLibrary {
 public:
  LoadedLibrary(const std::string& path, std::string* error);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  Fvn27Entry entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  Fvn27Entry entry_ = nullptr;
};

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_LIBRARY_LOADER_H
