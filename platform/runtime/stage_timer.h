// Where a call's time goes, by stage: each thread keeps its own clock and totals, so timing costs
// two reads of the steady clock per scope and no lock. Stages nest, and time is charged to the
// innermost stage only, so the stages of one call add up to its whole duration. While no
// accounting is under way on the thread a scope costs one test of a thread-local flag.
#ifndef FVN27_PLATFORM_RUNTIME_STAGE_TIMER_H
#define FVN27_PLATFORM_RUNTIME_STAGE_TIMER_H

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace fvn::runtime {

enum class Stage : int {
  kOther = 0,  // what no inner stage claims: set-up, messages, release
  kSql,        // the data library: statements, fetches, keyed lookups
  kFill,       // the invoice logic and the report filler
  kCapture,    // writing each finished page out
  kExport,     // copying the pages to their numbered names and the page list
  kPreview,    // the preview
  kPrint,      // the printer: the PDF written from the captured pages
  kCount
};

// Short lower-case name of STAGE, as the stats file writes it.
const char* StageName(Stage stage);

struct StageTotals {
  std::array<int64_t, static_cast<int>(Stage::kCount)> ns{};       // time charged, nanoseconds
  std::array<int64_t, static_cast<int>(Stage::kCount)> entries{};  // scopes entered
};

// Starts the accounting of the calling thread afresh, charging to kOther from now on.
void StageAccountingStart();
// Stops it and answers the totals; a later scope charges nothing until the next start.
StageTotals StageAccountingStop();
bool StageAccountingOn();

// Charges the time from its construction to its destruction to STAGE (minus inner scopes).
class StageScope {
 public:
  explicit StageScope(Stage stage);
  ~StageScope();
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  Stage outer_ = Stage::kOther;
  bool active_ = false;
};

// Calls F(ARGS...) inside a scope of STAGE and answers its result.
template <typename F, typename... Args>
auto Timed(Stage stage, F&& f, Args&&... args) {
  StageScope scope(stage);
  return f(std::forward<Args>(args)...);
}

// The accounting of one call: started when PATH (UTF-8) is not empty, stopped and appended to
// PATH when the object goes, on whatever path the call leaves.
class CallTimings {
 public:
  explicit CallTimings(std::string path) noexcept;
  ~CallTimings();
  CallTimings(const CallTimings&) = delete;
  CallTimings& operator=(const CallTimings&) = delete;

 private:
  std::string path_;
};

// Appends TOTALS to the file at PATH (UTF-8) as one line "fvn27 NAME_us=... NAME_n=..." per
// call, the stages in enum order and total_us last. False when the file cannot be written.
bool AppendStageTimings(const std::string& path, const StageTotals& totals);

}  // namespace fvn::runtime

#endif  // FVN27_PLATFORM_RUNTIME_STAGE_TIMER_H
