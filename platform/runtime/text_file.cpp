// The text file's operations on POSIX files.
#include "platform/runtime/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/text/cp1252.h"

namespace fvn::runtime {
namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<int> set_ups{0};

struct ThreadInstance {
  std::unique_ptr<TextFile> file;
};
ThreadInstance& Instance() {
  thread_local ThreadInstance instance;
  return instance;
}

}  // namespace

TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TextFile::Path() const { return text::Cp1252ToUtf8(name.View()); }

bool TextFile::Open(Mode mode) {
  if (fd_ >= 0) Close();
  const int flags = (mode == Mode::kReadDenyAll ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  const int fd = ::open(Path().c_str(), flags);
  if (fd < 0) {
    last_error_ = errno;
    return false;
  }
  const int lock = mode == Mode::kReadDenyAll ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    last_error_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  last_error_ = 0;
  return true;
}

bool TextFile::Close() {
  if (fd_ < 0) {
    last_error_ = EBADF;
    return false;
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  last_error_ = rc == 0 ? 0 : errno;
  return rc == 0;
}

bool TextFile::Create() {
  const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    last_error_ = errno;
    return false;
  }
  last_error_ = ::close(fd) == 0 ? 0 : errno;
  return last_error_ == 0;
}

bool TextFile::Remove() {
  if (::unlink(Path().c_str()) != 0) {
    last_error_ = errno;
    return false;
  }
  last_error_ = 0;
  return true;
}

bool TextFile::Append() {
  if (fd_ < 0) {
    last_error_ = EBADF;
    return false;
  }
  std::string line(STRING.Clipped());
  line.push_back('\n');
  if (::lseek(fd_, 0, SEEK_END) < 0 || !WriteAll(fd_, line.data(), line.size())) {
    last_error_ = errno;
    return false;
  }
  last_error_ = 0;
  return true;
}

int64_t TextFile::Size() {
  struct stat st {};
  const int rc = fd_ >= 0 ? ::fstat(fd_, &st) : ::stat(Path().c_str(), &st);
  if (rc != 0) {
    last_error_ = errno;
    return -1;
  }
  last_error_ = 0;
  return static_cast<int64_t>(st.st_size);
}

bool TextFile::CopyTo(std::string_view target_cp1252) {
  const std::string target = text::Cp1252ToUtf8(target_cp1252);
  const std::string temp = target + ".part";
  const int in = ::open(Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    last_error_ = errno;
    return false;
  }
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    last_error_ = errno;
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!WriteAll(out, buf, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  int err = ok ? 0 : errno;
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) ::unlink(temp.c_str());
  last_error_ = err;
  return ok;
}

bool TextFile::CopyUnchangingTo(std::string_view target_cp1252) {
  const std::string target = text::Cp1252ToUtf8(target_cp1252);
  const std::string temp = target + ".part";
  ::unlink(temp.c_str());
  if (::link(Path().c_str(), temp.c_str()) == 0) {
    if (::rename(temp.c_str(), target.c_str()) == 0) {
      last_error_ = 0;
      return true;
    }
    last_error_ = errno;
    ::unlink(temp.c_str());
    return false;
  }
  return CopyTo(target_cp1252);
}

TextFile& Asc4() {
  if (!Instance().file) SetUpAsc4();
  return *Instance().file;
}

bool Asc4IsSetUp() { return Instance().file != nullptr; }

void SetUpAsc4() {
  Instance().file = std::make_unique<TextFile>();
  set_ups.fetch_add(1, std::memory_order_relaxed);
}

int Asc4SetUpsInProcess() { return set_ups.load(std::memory_order_relaxed); }

}  // namespace fvn::runtime
