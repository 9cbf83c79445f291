// The preview page queue reads back every name it was given, in order, whether the names follow
// the engine's numbering (kept as a folder and a count) or not (kept as a list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/working_data.h"

namespace {

std::vector<std::string> ReadBack(const fvn::assembly::PreviewPageQueue& q) {
  std::vector<std::string> names;
  for (int32_t k = 1; k <= q.Count(); ++k) names.push_back(q.Get(k).FILENAME.Str());
  return names;
}

TEST(PreviewPageQueue, GivesBackWhatWasAppended) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/tmp/x/page-000001.wmf", "/tmp/x/page-000002.wmf", "/tmp/x/page-000003.wmf"},
      // A gap, another folder, a name of another shape: each breaks the numbering.
      {"/tmp/x/page-000001.wmf", "/tmp/x/page-000003.wmf", "/tmp/x/page-000004.wmf"},
      {"/tmp/x/page-000001.wmf", "/tmp/y/page-000002.wmf"},
      {"/tmp/x/page-000002.wmf", "/tmp/x/page-000003.wmf"},
      {"/tmp/x/one.wmf", "/tmp/x/page-000002.wmf"},
  };
  for (const auto& names : cases) {
    SCOPED_TRACE(names.empty() ? "(empty)" : names.back());
    fvn::assembly::PreviewPageQueue q;
    for (const auto& n : names) q.Append(n);
    EXPECT_EQ(ReadBack(q), names);
    EXPECT_TRUE(q.Get(0).FILENAME.IsBlank());
    EXPECT_TRUE(q.Get(q.Count() + 1).FILENAME.IsBlank());
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
  }
}

}  // namespace
