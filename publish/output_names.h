// What a run checks of its output names before it starts, and holds while it runs: each name is
// a regular file or free (never a link, a folder, a pipe or a device), none is the database or
// another output of the same run, the base name is locked against a second run on it, and what
// dead runs left beside the names is removed.
#ifndef FVN27_PUBLISH_OUTPUT_NAMES_H
#define FVN27_PUBLISH_OUTPUT_NAMES_H

#include <string>
#include <vector>

namespace fvn::publish {

// Empty when PATH (UTF-8) is free or a regular file; else what it is, in the operator's
// language ("una carpeta", "un enlace simbólico", ...), or the system's reason it cannot be
// looked at.
std::string NotAFileName(const std::string& path);

// True when A and B (UTF-8) are one file: the same name, or two names of the same device and
// inode. Names that do not exist are one file only when they are the same name.
bool SameFile(const std::string& a, const std::string& b);

// Removes what dead runs of this host left under their temporary names beside BASE (UTF-8),
// every output a run makes under it (BASE itself, BASE.syt, BASE.wsy, the numbered metafiles),
// and beside REPORT when it is not empty. Answers how many files went.
int RemoveLeftoversOf(const std::string& base, const std::string& report);

// An exclusive lock on a run's output base name, held for the run: flock on BASE.lock beside it,
// which holds the holder's process id. The lock and its file go with the object; a process that
// dies leaves the file, unlocked, for the next run to take.
class OutputLock {
 public:
  OutputLock() = default;
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock on BASE (UTF-8), waiting up to WAIT_SECONDS for another holder. False with
  // the reason in *ERROR (UTF-8, naming the holder's process id when it is another run's).
  bool Take(const std::string& base, int wait_seconds, std::string* error);

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_OUTPUT_NAMES_H
