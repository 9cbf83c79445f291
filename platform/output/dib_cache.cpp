// A process-wide cache of a few decoded bitmaps behind one mutex. A run shows one logo (two
// threads printing at once, two), so four entries, replaced least recently used first, keep
// memory flat however many pages are read; bitmaps larger than any logo are not kept at all.
#include "platform/output/dib_cache.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace fvn::output {
namespace {

constexpr size_t kMaxEntries = 4;
// A logo's DIB stays under 28 KB (logo_cache.h); anything far larger is decoded each time.
constexpr size_t kMaxCachedBytes = 1u << 20;

struct Entry {
  std::string bytes;
  std::shared_ptr<const Image> image;
  uint64_t used = 0;
};

std::mutex g_mutex;
std::vector<Entry> g_entries;
uint64_t g_clock = 0;

// The entry holding exactly BYTES, its use refreshed; null when there is none. Under g_mutex.
Entry* Find(std::string_view bytes) {
  for (Entry& entry : g_entries) {
    if (entry.bytes.size() == bytes.size() &&
        std::memcmp(entry.bytes.data(), bytes.data(), bytes.size()) == 0) {
      entry.used = ++g_clock;
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

// The shared cache of decoded bitmaps, behind its lock.
static std::shared_ptr<const Image> DecodeDibSharedLocked(std::string_view dib,
                                                          std::string* error) {
  const bool cacheable = dib.size() <= kMaxCachedBytes;
  if (cacheable) {
    std::lock_guard lock(g_mutex);
    if (const Entry* entry = Find(dib)) return entry->image;
  }
  // Decoded outside the lock: the other printing thread is not held up meanwhile.
  auto image = std::make_shared<Image>();
  if (!DecodeDib(dib, 0, image.get(), error)) return nullptr;
  if (!cacheable) return image;
  std::lock_guard lock(g_mutex);
  if (const Entry* entry = Find(dib)) return entry->image;  // another thread got there first
  if (g_entries.size() < kMaxEntries) {
    g_entries.push_back({std::string(dib), image, ++g_clock});
  } else {
    Entry* oldest = &g_entries.front();
    for (Entry& entry : g_entries) {
      if (entry.used < oldest->used) oldest = &entry;
    }
    *oldest = Entry{std::string(dib), image, ++g_clock};
  }
  return image;
}

std::shared_ptr<const Image> DecodeDibShared(std::string_view dib, std::string* error) {
  const bool cacheable = dib.size() <= kMaxCachedBytes;
  // Each thread first compares with the bitmap it was handed last (the logo of every page of its
  // run), without the lock that threads printing at once would otherwise take turns at.
  thread_local std::string last_bytes;
  thread_local std::shared_ptr<const Image> last_image;
  if (cacheable && last_image && last_bytes.size() == dib.size() &&
      std::memcmp(last_bytes.data(), dib.data(), dib.size()) == 0)
    return last_image;
  std::shared_ptr<const Image> image = DecodeDibSharedLocked(dib, error);
  if (cacheable && image) {
    last_bytes.assign(dib);
    last_image = image;
  }
  return image;
}

}  // namespace fvn::output
