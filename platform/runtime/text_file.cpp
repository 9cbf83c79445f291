// The text file's operations on POSIX files.
#include "platform/runtime/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

namespace fvn::runtime {
namespace {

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
  if (fd_ >= 0 && !replacement_) ::close(fd_);
}

std::string TextFile::Path() const { return text::Cp1252ToUtf8(name.View()); }

bool TextFile::Open(Mode mode) {
  if (fd_ >= 0) Close();
  const int flags = (mode == Mode::kReadDenyAll ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC;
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
  if (replacement_) {
    // Not committed: the new file is dropped and the named one stays as it was.
    pending_.clear();
    fd_ = -1;
    replacement_.reset();
    last_error_ = 0;
    return true;
  }
  if (fd_ < 0) {
    last_error_ = EBADF;
    return false;
  }
  const int rc = ::close(fd_);
  fd_ = -1;
  last_error_ = rc == 0 ? 0 : errno;
  return rc == 0;
}

bool TextFile::BeginReplace() {
  if (fd_ >= 0) Close();
  auto file = std::make_unique<NewFile>();
  if (!file->Create(Path())) {
    last_error_ = file->error();
    return false;
  }
  if (::flock(file->fd(), LOCK_SH | LOCK_NB) != 0) {
    last_error_ = errno;
    return false;
  }
  replacement_ = std::move(file);
  fd_ = replacement_->fd();
  last_error_ = 0;
  return true;
}

bool TextFile::CommitReplace() {
  if (!replacement_) {
    last_error_ = EBADF;
    return false;
  }
  // The lines still waiting go in one write.
  const bool written = pending_.empty() || replacement_->Write(pending_);
  pending_.clear();
  pending_.shrink_to_fit();
  if (!written) {
    last_error_ = replacement_->error();
    return false;
  }
  if (!replacement_->Commit(true)) {
    last_error_ = replacement_->error();
    return false;
  }
  fd_ = replacement_->Release();
  replacement_.reset();
  last_error_ = 0;
  return true;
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
  if (replacement_) {
    // A file being replaced is nobody else's yet: its lines wait for the commit, written
    // 64 KB at a time, so that a long page list is neither written a line at a time nor
    // held whole.
    pending_ += line;
    if (pending_.size() >= (64u << 10)) {
      const bool written = replacement_->Write(pending_);
      pending_.clear();
      if (!written) {
        last_error_ = replacement_->error();
        return false;
      }
    }
    FileStep("appended");
    last_error_ = 0;
    return true;
  }
  std::size_t done = 0;
  if (::lseek(fd_, 0, SEEK_END) < 0) {
    last_error_ = errno;
    return false;
  }
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      last_error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  FileStep("appended");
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

int64_t TextFile::RegularFileSize() {
  struct stat st {};
  if (::lstat(Path().c_str(), &st) != 0) {
    last_error_ = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    last_error_ = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  last_error_ = 0;
  return static_cast<int64_t>(st.st_size);
}

bool TextFile::CopyUnchangingTo(std::string_view target_cp1252) {
  last_error_ = LinkOrCopy(Path(), text::Cp1252ToUtf8(target_cp1252), false);
  return last_error_ == 0;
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
