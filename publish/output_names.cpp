// Output names on POSIX: lstat for what a name is, device and inode for one file under two
// names, flock for the base name's lock.
#include "publish/output_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/messages/library_text.h"
#include "platform/runtime/new_file.h"

namespace fvn::publish {
namespace {

void Split(const std::string& path, std::string* dir, std::string* leaf) {
  const auto slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NotAFileName(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : runtime::FileErrorText(errno);
  if (S_ISREG(st.st_mode)) return {};
  // The words fill the sentence of the caller ("… es una carpeta"), in the operator's language.
  if (S_ISLNK(st.st_mode)) return Tr("un enlace simbólico");
  if (S_ISDIR(st.st_mode)) return Tr("una carpeta");
  if (S_ISFIFO(st.st_mode)) return Tr("una tubería");
  if (S_ISSOCK(st.st_mode)) return Tr("un socket");
  return Tr("un dispositivo");
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int RemoveLeftoversOf(const std::string& base, const std::string& report) {
  int removed = 0;
  std::string dir, leaf;
  if (!base.empty()) {
    Split(base, &dir, &leaf);
    removed += runtime::RemoveDeadTempFiles(dir, leaf, {"", ".syt", ".wsy"}, true);
  }
  if (!report.empty()) {
    Split(report, &dir, &leaf);
    removed += runtime::RemoveDeadTempFiles(dir, leaf, {""}, false);
  }
  return removed;
}

OutputLock::~OutputLock() {
  if (fd_ < 0) return;
  // The name goes before the lock: a run waiting on this file finds, once it holds the lock,
  // that the name no longer leads to it, and starts again on a new file.
  ::unlink(name_.c_str());
  ::close(fd_);
}

bool OutputLock::Take(const std::string& base, int wait_seconds, std::string* error) {
  name_ = base + ".lock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  for (;;) {
    const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      const std::string why = fd < 0 ? runtime::FileErrorText(errno) : "";
      *error = fd < 0 ? messages::Format(Tr("no se pudo bloquear %s: el sistema respondió «%s»"),
                                         name_.c_str(), why.c_str())
                      : messages::Format(Tr("no se pudo bloquear %s: no es un archivo regular"),
                                         name_.c_str());
      if (fd >= 0) ::close(fd);
      return false;
    }
    bool locked = false;
    while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0)) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *error = messages::Format(Tr("no se pudo bloquear %s: el sistema respondió «%s»"),
                                  name_.c_str(), runtime::FileErrorText(errno).c_str());
        ::close(fd);
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!locked) {
      char pid[32] = {};
      const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
      std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : "";
      while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
      if (holder.empty()) holder = Tr("desconocido");
      *error = messages::Format(
          TrN("la salida %s la usa otra ejecución (proceso %s, que tiene %s); se esperó %d "
              "segundo",
              "la salida %s la usa otra ejecución (proceso %s, que tiene %s); se esperó %d "
              "segundos",
              static_cast<unsigned long>(wait_seconds)),
          base.c_str(), holder.c_str(), name_.c_str(), wait_seconds);
      ::close(fd);
      return false;
    }
    // The lock counts only while the name still leads to the file locked: the holder before
    // may have removed it on its way out.
    struct stat named {};
    if (::lstat(name_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
      }
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
}

}  // namespace fvn::publish
