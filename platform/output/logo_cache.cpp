// A small process-wide cache of encoded logos. A run of many pages names one logo, so the
// cache stays tiny; it is emptied when it would hold more than a few dozen files. In front of
// it each thread keeps its last answer, so that the pages of a run neither look at the file
// nor take the cache's lock.
#include "platform/output/logo_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/output/image.h"

namespace fvn::output {
namespace {

using Key = std::tuple<std::string, int64_t, int64_t, int64_t>;  // path, mtime s, ns, size

std::mutex g_mutex;
std::map<Key, std::shared_ptr<const EncodedLogo>> g_logos;
constexpr size_t kMaxEntries = 32;

// Bumped by RecheckLogos; a thread's last answer stands while the count it was given under does.
std::atomic<uint64_t> g_generation{1};

struct LastAnswer {
  uint64_t generation = 0;
  std::string path;
  std::shared_ptr<const EncodedLogo> logo;
};

std::shared_ptr<const EncodedLogo> LookUp(const std::string& path);

}  // namespace

void RecheckLogos() { g_generation.fetch_add(1, std::memory_order_relaxed); }

bool LogoFileReadable(const std::string& path, std::string* why) {
  struct Verdict {
    Key key;
    bool readable = false;
    std::string why;
  };
  thread_local Verdict last;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *why = std::strerror(errno);  // the system's words; the caller quotes them
    return false;
  }
  Key key(path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size);
  if (last.key != key) {
    Image image;
    last.why.clear();
    last.readable = DecodeImageFile(path, &image, &last.why);
    last.key = key;
  }
  *why = last.why;
  return last.readable;
}

std::shared_ptr<const EncodedLogo> CachedLogo(const std::string& path) {
  thread_local LastAnswer last;
  const uint64_t generation = g_generation.load(std::memory_order_relaxed);
  if (last.generation == generation && last.path == path) return last.logo;
  std::shared_ptr<const EncodedLogo> logo = LookUp(path);
  last.generation = generation;
  last.path = path;
  last.logo = logo;
  return logo;
}

namespace {

std::shared_ptr<const EncodedLogo> LookUp(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  Key key(path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size);
  std::lock_guard lock(g_mutex);
  auto found = g_logos.find(key);
  if (found != g_logos.end()) return found->second;
  // Decoded under the lock: two threads asking for the same new logo decode it once.
  std::shared_ptr<const EncodedLogo> logo;
  Image image;
  if (DecodeImageFile(path, &image, nullptr)) {
    auto encoded = std::make_shared<EncodedLogo>();
    encoded->width = image.width;
    encoded->height = image.height;
    encoded->dib = EncodeDib(image, kLogoBudgetBytes);
    if (DibSize(encoded->dib, &encoded->dib_width, &encoded->dib_height))
      logo = std::move(encoded);
  }
  if (g_logos.size() >= kMaxEntries) g_logos.clear();
  g_logos.emplace(std::move(key), logo);  // a file that fails to decode is not tried again
  return logo;
}

}  // namespace

}  // namespace fvn::output
