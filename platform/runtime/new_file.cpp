// New files and work folders on POSIX: every name is reached through a descriptor of its folder
// (openat, renameat, unlinkat), so that the folder checked is the folder written, and nothing is
// opened or removed through a symbolic link.
#include "platform/runtime/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace fvn::runtime {
namespace {

std::atomic<FileStepHook> step_hook{nullptr};
// The longest last component of a name the file systems here take (NAME_MAX).
constexpr std::size_t kMaxNameLength = 255;
std::atomic<unsigned> temp_counter{0};

// This host's name, with anything but letters, digits, dots and underscores made "_", so that
// it can stand in a file name and the '-' after it still separates the process id.
const std::string& HostName() {
  static std::once_flag once;
  static std::string name;
  std::call_once(once, [] {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') std::strcpy(buf, "localhost");
    for (const char* p = buf; *p; ++p) {
      const char c = *p;
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_';
      name.push_back(plain ? c : '_');
    }
  });
  return name;
}

// The folder and the last component of PATH; the folder is "." for a bare name.
void Split(const std::string& path, std::string* dir, std::string* leaf) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *leaf = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *leaf = path.substr(slash + 1);
  }
}

int OpenFolder(const std::string& dir) {
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// 0 when LEAF in the folder DIR_FD is absent or a regular file, else why it may not be replaced.
int CheckFinalAt(int dir_fd, const std::string& leaf) {
  if (leaf.empty() || leaf == "." || leaf == "..") return EISDIR;
  struct stat st {};
  if (::fstatat(dir_fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return EINVAL;
}

bool WriteAll(int fd, const char* data, std::size_t size, int* err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The process id in a temporary name's tag "HOST-PID-N" when HOST is this host; 0 otherwise.
long OwnerOnThisHost(std::string_view tag) {
  const auto last = tag.rfind('-');
  if (last == std::string_view::npos || !AllDigits(tag.substr(last + 1))) return 0;
  const std::string_view rest = tag.substr(0, last);
  const auto before = rest.rfind('-');
  if (before == std::string_view::npos) return 0;
  const std::string_view pid = rest.substr(before + 1);
  if (!AllDigits(pid) || pid.size() > 9 || rest.substr(0, before) != HostName()) return 0;
  return std::strtol(std::string(pid).c_str(), nullptr, 10);
}

bool ProcessIsGone(long pid) {
  return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

// The names in the folder DIR_FD (without "." and "..").
std::vector<std::string> Entries(int dir_fd) {
  std::vector<std::string> names;
  const int copy = ::dup(dir_fd);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Empties the folder DIR_FD: files and links are unlinked (a link, never what it points to),
// folders emptied through a descriptor opened without following links, then removed.
void EmptyFolder(int dir_fd, int depth = 0) {
  for (const std::string& name : Entries(dir_fd)) {
    // Nearly every entry is a page: unlinked at once, without a look at it first; only a name
    // that turns out to be a folder (EISDIR) is emptied and removed.
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    {
      if (depth > 16) continue;
      const int sub = ::openat(dir_fd, name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      EmptyFolder(sub, depth + 1);
      ::close(sub);
      ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    }
  }
}

// A file at a temporary name of this process can only be what an earlier process of the same
// id on this host left (the counter never repeats within a process): when it is a regular file
// of this user, it goes, so that a reused process id is not blocked by a dead run's leftover.
// Anything else there (a link, a folder, another user's file) stays, and the name is refused.
bool RemoveOwnLeftover(int dir_fd, const std::string& leaf) {
  struct stat st {};
  return ::fstatat(dir_fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid() && ::unlinkat(dir_fd, leaf.c_str(), 0) == 0;
}

int OpenNewAt(int dir_fd, const std::string& leaf) {
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(dir_fd, leaf.c_str(), flags, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (!RemoveOwnLeftover(dir_fd, leaf)) {
    errno = EEXIST;
    return -1;
  }
  return ::openat(dir_fd, leaf.c_str(), flags, 0666);
}

int LinkNewAt(const std::string& source, int dir_fd, const std::string& leaf) {
  const int rc = ::linkat(AT_FDCWD, source.c_str(), dir_fd, leaf.c_str(), 0);
  if (rc == 0 || errno != EEXIST) return rc;
  if (!RemoveOwnLeftover(dir_fd, leaf)) {
    errno = EEXIST;
    return -1;
  }
  return ::linkat(AT_FDCWD, source.c_str(), dir_fd, leaf.c_str(), 0);
}

constexpr std::string_view kWorkPrefix = "fvn27p-";

bool IsWorkFolderName(std::string_view name) {
  if (name.size() != kWorkPrefix.size() + 6 || name.substr(0, kWorkPrefix.size()) != kWorkPrefix)
    return false;
  for (char c : name.substr(kWorkPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}

}  // namespace

void SetFileStepHook(FileStepHook hook) { step_hook.store(hook); }

void FileStep(const char* step) {
  if (FileStepHook hook = step_hook.load(std::memory_order_relaxed)) hook(step);
}

std::string FileErrorText(int err) {
  if (err == ELOOP) return "Is a symbolic link (not followed)";
  return std::strerror(err);
}

std::string TempNameFor(const std::string& final_path) {
  const std::string tag = ".~" + HostName() + "-" + std::to_string(::getpid()) + "-" +
                          std::to_string(temp_counter.fetch_add(1, std::memory_order_relaxed));
  // The temporary name must fit wherever the final one fits: a last component too long to take
  // the tag gives up the end of its own name for it (a leftover is still known by its tag and
  // by what is left of the name).
  const auto slash = final_path.rfind('/');
  const std::size_t leaf = final_path.size() - (slash == std::string::npos ? 0 : slash + 1);
  if (leaf + tag.size() <= kMaxNameLength) return final_path + tag;
  return final_path.substr(0, final_path.size() - (leaf + tag.size() - kMaxNameLength)) + tag;
}

int CheckFinalName(const std::string& final_path) {
  std::string dir, leaf;
  Split(final_path, &dir, &leaf);
  const int dir_fd = OpenFolder(dir);
  if (dir_fd < 0) return errno;
  const int err = CheckFinalAt(dir_fd, leaf);
  ::close(dir_fd);
  return err;
}

NewFile::~NewFile() {
  Discard();
  Close();
}

bool NewFile::Fail(int err) {
  error_ = err;
  return false;
}

bool NewFile::Create(const std::string& final_path) {
  Discard();
  Close();
  committed_ = false;
  failed_final_ = false;
  error_ = 0;
  final_ = final_path;
  std::string dir;
  Split(final_path, &dir, &final_leaf_);
  temp_ = TempNameFor(final_path);
  temp_leaf_ = temp_.substr(temp_.rfind('/') == std::string::npos ? 0 : temp_.rfind('/') + 1);
  dir_fd_ = OpenFolder(dir);
  if (dir_fd_ < 0) {
    failed_final_ = true;
    return Fail(errno);
  }
  if (const int err = CheckFinalAt(dir_fd_, final_leaf_)) {
    failed_final_ = true;
    return Fail(err);
  }
  fd_ = OpenNewAt(dir_fd_, temp_leaf_);
  if (fd_ < 0) return Fail(errno);
  FileStep("created");
  return true;
}

bool NewFile::Write(std::string_view data) {
  if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
  // The first failure sticks: bytes that did not reach the file leave a hole in it, and no later
  // write or commit may pass such a file off as whole.
  if (error_) return false;
  int err = 0;
  if (!WriteAll(fd_, data.data(), data.size(), &err)) return Fail(err);
  FileStep("written");
  return true;
}

bool NewFile::Commit(bool durable) {
  if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
  if (error_) return false;
  if (durable && ::fsync(fd_) != 0) return Fail(errno);
  FileStep("synced");
  if (const int err = CheckFinalAt(dir_fd_, final_leaf_)) {
    failed_final_ = true;
    return Fail(err);
  }
  if (::renameat(dir_fd_, temp_leaf_.c_str(), dir_fd_, final_leaf_.c_str()) != 0)
    return Fail(errno);
  committed_ = true;
  FileStep("renamed");
  if (durable && ::fsync(dir_fd_) != 0) return Fail(errno);
  return true;
}

bool NewFile::Close() {
  bool ok = true;
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) {
      error_ = errno;
      ok = false;
    }
    fd_ = -1;
  }
  if (dir_fd_ >= 0) {
    ::close(dir_fd_);
    dir_fd_ = -1;
  }
  return ok;
}

int NewFile::Release() {
  const int fd = committed_ ? fd_ : -1;
  if (committed_) fd_ = -1;
  return fd;
}

void NewFile::Discard() {
  if (fd_ >= 0 && !committed_ && dir_fd_ >= 0) {
    ::unlinkat(dir_fd_, temp_leaf_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
  }
}

int LinkOrCopy(const std::string& source, const std::string& final_path, bool durable) {
  LinkFolder folder;
  return folder.LinkOrCopy(source, final_path, durable);
}

LinkFolder::~LinkFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int LinkFolder::LinkOrCopy(const std::string& source, const std::string& final_path,
                           bool durable) {
  std::string dir, leaf;
  Split(final_path, &dir, &leaf);
  if (fd_ < 0 || dir != dir_) {
    if (fd_ >= 0) ::close(fd_);
    dir_ = dir;
    fd_ = OpenFolder(dir);
    if (fd_ < 0) return errno;
  }
  const int dir_fd = fd_;
  // A free final name takes the link itself: one step, the page appears whole, and a link
  // neither follows nor replaces anything already there. A taken name (an earlier run's page, or
  // something that is not a page) goes the long way below: checked, then replaced by a rename.
  if (::linkat(AT_FDCWD, source.c_str(), dir_fd, leaf.c_str(), 0) == 0) {
    FileStep("linked");
    if (durable && ::fsync(dir_fd) != 0) return errno;
    return 0;
  }
  if (const int err = CheckFinalAt(dir_fd, leaf)) return err;
  const std::string temp = TempNameFor(final_path);
  const std::string temp_leaf =
      temp.substr(temp.rfind('/') == std::string::npos ? 0 : temp.rfind('/') + 1);
  if (LinkNewAt(source, dir_fd, temp_leaf) == 0) {
    FileStep("created");
    int err = CheckFinalAt(dir_fd, leaf);
    if (err == 0 && ::renameat(dir_fd, temp_leaf.c_str(), dir_fd, leaf.c_str()) != 0) err = errno;
    if (err != 0) {
      ::unlinkat(dir_fd, temp_leaf.c_str(), 0);
      return err;
    }
    FileStep("renamed");
    if (durable && ::fsync(dir_fd) != 0) return errno;
    return 0;
  }
  const int link_err = errno;
  if (link_err != EXDEV && link_err != EPERM && link_err != EMLINK && link_err != EOPNOTSUPP)
    return link_err;

  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  NewFile out;
  bool ok = out.Create(final_path);
  char buf[1 << 16];
  int err = 0;
  while (ok) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ok = false;
      break;
    }
    ok = out.Write(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(in);
  ok = ok && out.Commit(durable) && out.Close();
  if (!ok) return err ? err : out.error();
  return 0;
}

std::string FolderOf(const std::string& path) {
  std::string dir, leaf;
  Split(path, &dir, &leaf);
  return dir;
}

void SyncFolder(const std::string& folder) {
  const int fd = OpenFolder(folder);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void SyncFileSystemOf(const std::string& folder) {
  const int fd = OpenFolder(folder);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
  FileStep("flushed");
}

int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::FILE* OpenForAppending(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) ::close(fd);
  return file;
}

int RemoveDeadTempFiles(const std::string& folder, const std::string& base_leaf,
                        std::initializer_list<std::string_view> suffixes, bool numbered_wmf) {
  const int dir_fd = OpenFolder(folder);
  if (dir_fd < 0 || base_leaf.empty()) {
    if (dir_fd >= 0) ::close(dir_fd);
    return 0;
  }
  int removed = 0;
  for (const std::string& name : Entries(dir_fd)) {
    // A name cut to fit holds only the start of the base's name.
    const bool cut = name.size() == kMaxNameLength;
    const auto tag_at = name.rfind(".~");
    if (cut && tag_at != std::string::npos &&
        base_leaf.compare(0, tag_at, name, 0, std::min(tag_at, base_leaf.size())) == 0 &&
        tag_at < base_leaf.size()) {
      if (!ProcessIsGone(OwnerOnThisHost(std::string_view(name).substr(tag_at + 2)))) continue;
      struct stat st {};
      if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_uid == ::geteuid() && ::unlinkat(dir_fd, name.c_str(), 0) == 0)
        ++removed;
      continue;
    }
    if (name.compare(0, base_leaf.size(), base_leaf) != 0) continue;
    const std::string_view rest = std::string_view(name).substr(base_leaf.size());
    const auto mark = rest.rfind(".~");
    if (mark == std::string_view::npos) continue;
    const std::string_view suffix = rest.substr(0, mark);
    bool derived = false;
    for (std::string_view s : suffixes) derived = derived || suffix == s;
    if (!derived && numbered_wmf && suffix.size() > 4 &&
        suffix.substr(suffix.size() - 4) == ".wmf")
      derived = AllDigits(suffix.substr(0, suffix.size() - 4));
    if (!derived || !ProcessIsGone(OwnerOnThisHost(rest.substr(mark + 2)))) continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  ::close(dir_fd);
  return removed;
}

int RemoveDeadWorkFolders(const std::string& base) {
  const int base_fd = OpenFolder(base);
  if (base_fd < 0) return 0;
  int removed = 0;
  for (const std::string& name : Entries(base_fd)) {
    if (!IsWorkFolderName(name)) continue;
    const int fd =
        ::openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A live run holds its folder locked; a folder nobody holds belongs to a run that is gone.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FileStep("removing leftover");
      EmptyFolder(fd);
      if (::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    ::close(fd);
  }
  ::close(base_fd);
  return removed;
}

int WorkFolder::Make(const std::string& base) {
  Remove();
  RemoveDeadWorkFolders(base);
  int err = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = base + "/" + std::string(kWorkPrefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // Another run's clean-up may have taken the fresh folder for a dead one between mkdtemp and
    // the lock: then it holds the lock, or the folder is no longer the one at that name. Where
    // the file system has no such locks, the folder goes unlocked: a clean-up there cannot lock
    // it either, and so never removes it.
    struct stat held {}, named {};
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (taken || ::fstat(fd, &held) != 0 || ::lstat(pattern.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      err = EAGAIN;
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = pattern;
    return 0;
  }
  return err;
}

void WorkFolder::Remove() {
  if (fd_ < 0) return;
  EmptyFolder(fd_);
  std::string dir, leaf;
  Split(path_, &dir, &leaf);
  const int parent = OpenFolder(dir);
  if (parent >= 0) {
    ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
    ::close(parent);
  }
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace fvn::runtime
