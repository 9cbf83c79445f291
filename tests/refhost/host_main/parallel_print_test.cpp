// How a selection is cut for --jobs: one part a thread for a short run, more parts for a long one
// so that threads take turns, each part still of at least the chunk's invoices.
#include "refhost/host_main/parallel_print.h"

#include <gtest/gtest.h>

#include <numeric>

namespace refhost::host_main {
namespace {

TEST(PartCount, OneAThreadForShortRunsUpToFourAThreadForLongOnes) {
  struct Case {
    size_t count;
    int jobs;
    long chunk;
    size_t parts;
  };
  const Case cases[] = {
      {0, 8, 2500, 0},        // nothing to print
      {5, 8, 2500, 5},        // never more parts than invoices
      {1000, 8, 2500, 8},     // short: one part a thread
      {10000, 8, 2500, 8},    // four parts of 2,500 would leave threads idle
      {30000, 8, 2500, 12},   // as many parts of at least 2,500 as there are
      {100000, 8, 2500, 32},  // four a thread at most
      {20000, 2, 2500, 8},    // two threads take their parts in turn
      {8, 3, 1, 8},           // small chunks: one invoice a part
      {100000, 256, 1, 999},  // the parts' folders have at most three digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " invoices, " + std::to_string(c.jobs) + " jobs");
    EXPECT_EQ(PartCount(c.count, c.jobs, c.chunk), c.parts);
    const std::vector<size_t> sizes = PartSizes(c.count, static_cast<int>(c.parts));
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), size_t{0}), c.count);
    // Parts beyond one a thread are never smaller than the chunk.
    if (c.parts > std::min(c.count, static_cast<size_t>(c.jobs))) {
      EXPECT_GE(sizes.back(), static_cast<size_t>(c.chunk));
    }
  }
}

}  // namespace
}  // namespace refhost::host_main
