// The library's private modules: parts that only some runs need (CUPS printing, the QR coder),
// each a shared object of its own in the folder fvn27/ beside the binary, loaded with dlopen the
// first time a run needs it, so that a run that never prints to CUPS never loads libcups and
// everything libcups loads.
#ifndef FVN27_PLATFORM_RUNTIME_PRIVATE_MODULE_H
#define FVN27_PLATFORM_RUNTIME_PRIVATE_MODULE_H

#include <string>

namespace fvn::runtime {

// The entry ENTRY of the module FILE (a file name, e.g. "libfvn27_cups.so"), loaded once per
// process and never unloaded. Null when the module cannot be loaded or lacks the entry, with
// what the loader said in *ERROR (UTF-8, in the system's words, naming the module's file or
// path); the caller words the sentence. The answer, good or bad, is kept for later calls.
void* PrivateModuleEntry(const std::string& file, const char* entry, std::string* error);

// The same for a module in FOLDER (absolute): for a library whose modules stand beside it.
void* ModuleEntryIn(const std::string& folder, const std::string& file, const char* entry,
                    std::string* error);

// The folder the modules are loaded from: FOLDER when it was set, else fvn27/ beside the binary
// that holds this code (libfvn27.so's folder, installed or built), else, for a binary of the
// build tree, the build tree's module folder. Empty when none can be told: a module is never
// looked for relative to the current folder.
std::string PrivateModuleFolder();

// A program whose modules are not beside it (the reference host, in bindir, whose modules are
// those of the libfvn27.so it loads) names their folder (absolute, UTF-8) before the first
// load. An empty FOLDER restores the default.
void SetPrivateModuleFolder(const std::string& folder);

}  // namespace fvn::runtime

#endif  // FVN27_PLATFORM_RUNTIME_PRIVATE_MODULE_H
