// Reads what the code under test writes on stderr: fd 2 goes into a temporary file for the
// lifetime of the object, and Text() answers what arrived so far.
#ifndef FVN27_TESTS_PLATFORM_WINDOWS_STDERR_CAPTURE_H
#define FVN27_TESTS_PLATFORM_WINDOWS_STDERR_CAPTURE_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fvn::testing {

// Points file descriptor FD at another open file until destroyed.
class FdRedirect {
 public:
  FdRedirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) { ::dup2(target, fd); }
  ~FdRedirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  FdRedirect(const FdRedirect&) = delete;
  FdRedirect& operator=(const FdRedirect&) = delete;

 private:
  int fd_, saved_;
};

class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), redirect_(2, ::fileno(file_)) {}
  ~StderrCapture() { std::fclose(file_); }
  std::string Text() {
    std::fflush(stderr);
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(::fileno(file_), buf, sizeof buf, at);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  FILE* file_;
  FdRedirect redirect_;
};

}  // namespace fvn::testing

#endif  // FVN27_TESTS_PLATFORM_WINDOWS_STDERR_CAPTURE_H
