// GLO:QGCIG, one queue per thread, each entry a zero-terminated text of the queue's capacity.
#include "refhost/kel55/selection_queue.h"

#include <cstring>

#include "host/fvn27_host.h"
#include "host/text.h"

namespace refhost {
namespace {

using Entry = fvn::ZText<FVN_QGCIG_ENTRY_CAP>;

std::vector<Entry>& ThreadQueue() {
  thread_local std::vector<Entry> queue;
  return queue;
}

}  // namespace

void AddToSelectionQueue(std::string_view number) {
  Entry entry;
  entry.Assign(number);
  ThreadQueue().push_back(entry);
}

void SetSelectionQueue(const std::vector<std::string>& numbers) {
  ClearSelectionQueue();
  for (const std::string& n : numbers) AddToSelectionQueue(n);
}

void ClearSelectionQueue() { ThreadQueue().clear(); }

}  // namespace refhost

extern "C" int32_t KEL55_QgcigCount(void) {
  return static_cast<int32_t>(refhost::ThreadQueue().size());
}

extern "C" int32_t KEL55_QgcigGet(int32_t pos, char* out) {
  const auto& queue = refhost::ThreadQueue();
  if (pos < 1 || static_cast<size_t>(pos) > queue.size() || out == nullptr) return 1;
  std::memcpy(out, queue[static_cast<size_t>(pos) - 1].bytes, FVN_QGCIG_ENTRY_CAP);
  return 0;
}
