// A thousand calls one after another on one thread: the resident memory of the process stays
// where it was after the first calls. The sanitizers' allocators keep freed memory on purpose,
// so this test runs in the plain build only (LeakSanitizer covers leaks there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/reliability/reliability_support.h"

namespace {

TEST(Memory, AThousandCallsKeepTheResidentMemoryFlat) {
  reliability::TempDir root;
  ASSERT_FALSE(root.path().empty());
  const std::string db = root.path() + "/demo.sqlite";
  reliability::MakeDemoDatabase(db, root.path() + "/logo.png");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::string error;
  ASSERT_TRUE(reliability::PrepareThread(db, &error)) << error;

  // The three ways a call ends in files: exported pages, a PDF through the generic printer, and
  // the text file with the host's print-to-file.
  std::vector<reliability::RunPlan> runs(3);
  runs[0].destination = "MetaFile";
  runs[0].selection = {"1002", "1003", "1012"};
  runs[1].destination = "Disco";
  runs[1].selection = {"1001", "1007"};
  runs[1].print = true;
  runs[2].destination = "Archivo";
  runs[2].selection = {"1005"};
  runs[2].print = true;
  runs[2].print_to_file = true;
  for (auto& s : runs) s.out_dir = root.path();

  ::testing::internal::CaptureStderr();
  // The first calls load what lives for the process (fonts, the logo, the allocator's pools).
  for (int k = 0; k < 60; ++k) ASSERT_EQ(reliability::RunOnce(runs[k % 3]), 1);
  const long before = reliability::ResidentBytes();
  const int calls = std::getenv("FVN27_QUICK") ? 150 : 1000;
  for (int k = 0; k < calls; ++k) ASSERT_EQ(reliability::RunOnce(runs[k % 3]), 1) << "call " << k;
  const long after = reliability::ResidentBytes();
  ::testing::internal::GetCapturedStderr();
  ASSERT_GT(before, 0);
  ::testing::Test::RecordProperty("resident_growth_bytes", std::to_string(after - before));
  // 2 MiB over a thousand calls is 2 KiB a call: the smallest real leak of a page or a record
  // buffer would pass it.
  EXPECT_LT(after - before, 2L << 20) << "before " << before << " after " << after;
  EXPECT_EQ(reliability::Outputs(root.path()).count("FAC001.wmf"), 1u);
}

}  // namespace
