// A small tmpfs mounted on a folder for the life of the object (root only), for the tests of a
// full disk.
#ifndef FVN27_TESTS_RELIABILITY_SMALL_DISK_H
#define FVN27_TESTS_RELIABILITY_SMALL_DISK_H

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace reliability {

class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& options) : dir_(dir) {
    std::filesystem::create_directories(dir);
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Fills the disk until only KEEP bytes are free.
  void LeaveFree(long keep) {
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir_.c_str(), &st), 0);
    const long free_bytes = static_cast<long>(st.f_bavail) * static_cast<long>(st.f_frsize);
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    filler << std::string(static_cast<std::size_t>(std::max(0L, free_bytes - keep)), 'x');
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace reliability

#endif  // FVN27_TESTS_RELIABILITY_SMALL_DISK_H
