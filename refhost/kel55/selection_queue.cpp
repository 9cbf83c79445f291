// GLO:QGCIG, one queue per thread. Each entry reads as a zero-terminated text of the queue's
// capacity; the entries are kept end to end in one buffer, so a month of invoice numbers costs
// a few bytes each rather than a whole entry's capacity.
#include "refhost/kel55/selection_queue.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "host/fvn27_host.h"

namespace refhost {
namespace {

struct Queue {
  std::string bytes;             // the entries, each cut at the capacity, end to end
  std::vector<uint32_t> starts;  // where each entry starts in BYTES; one more at the end
  Queue() { starts.push_back(0); }
  std::size_t size() const { return starts.size() - 1; }
};

Queue& ThreadQueue() {
  thread_local Queue queue;
  return queue;
}

}  // namespace

void AddToSelectionQueue(std::string_view number) {
  Queue& q = ThreadQueue();
  // An entry ends at its first NUL, as a zero-terminated text does.
  number = number.substr(0, std::min(number.find('\0'), number.size()));
  q.bytes.append(number.substr(0, FVN_QGCIG_ENTRY_CAP - 1));
  q.starts.push_back(static_cast<uint32_t>(q.bytes.size()));
}

void SetSelectionQueue(const std::vector<std::string>& numbers) {
  ClearSelectionQueue();
  for (const std::string& n : numbers) AddToSelectionQueue(n);
}

void ClearSelectionQueue() { ThreadQueue() = Queue(); }

}  // namespace refhost

extern "C" int32_t KEL55_QgcigCount(void) {
  return static_cast<int32_t>(refhost::ThreadQueue().size());
}

extern "C" int32_t KEL55_QgcigGet(int32_t pos, char* out) {
  const auto& q = refhost::ThreadQueue();
  if (pos < 1 || static_cast<size_t>(pos) > q.size() || out == nullptr) return 1;
  const uint32_t begin = q.starts[static_cast<size_t>(pos) - 1];
  const uint32_t end = q.starts[static_cast<size_t>(pos)];
  std::memset(out, 0, FVN_QGCIG_ENTRY_CAP);
  std::memcpy(out, q.bytes.data() + begin, end - begin);
  return 0;
}
