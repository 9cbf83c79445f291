// The per-thread call record of the reference host.
#include "refhost/common/call_log.h"

#include <utility>

namespace refhost {
namespace {
struct Log {
  bool on = false;
  std::vector<std::string> entries;
};
Log& ThreadLog() {
  thread_local Log log;
  return log;
}
}  // namespace

void EnableCallLog(bool on) { ThreadLog().on = on; }
bool CallLogEnabled() { return ThreadLog().on; }
void LogCall(std::string entry) {
  Log& log = ThreadLog();
  if (log.on) log.entries.push_back(std::move(entry));
}
std::vector<std::string> TakeCallLog() { return std::exchange(ThreadLog().entries, {}); }

}  // namespace refhost
