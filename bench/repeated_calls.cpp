// A host that calls FVN27 many times in one process, one invoice a call, each into a PDF: the
// clerk who prints the invoice just made. Prints the first call's time and the median and
// 90th percentile of the later ones, in milliseconds.
//   repeated_calls DB INVOICE OUT_DIR [CALLS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/options.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: repeated_calls DB INVOICE OUT_DIR [CALLS]\n");
    return 2;
  }
  const int calls = argc > 4 ? std::atoi(argv[4]) : 1000;
  using namespace refhost::host_main;
  std::string error;
  auto o = ParseOptions({"print", "--db", argv[1], "--destination", "Disco", "--generic-printer",
                         "PDF", "--preview", "print", "--ui", "batch", "--tmpfile",
                         std::string(argv[3]) + "/one.pdf", argv[2]},
                        &error);
  if (!o || !ConnectExisting(o->db, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<double> ms;
  for (int k = 0; k < calls; ++k) {
    SetUpHost(*o, o->invoices);
    // Nothing of the call's lines is wanted here but its end.
    KEL55_Platform()->BATCH_LINE = [](void*, int32_t, const char*) {};
    const auto start = std::chrono::steady_clock::now();
    if (CallFvn27(*o, &error) != kExitRun) {
      std::fprintf(stderr, "call %d: %s\n", k, error.c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           start)
                     .count());
  }
  refhost::Disconnect();
  const double first = ms.front();
  std::vector<double> later(ms.begin() + 1, ms.end());
  std::sort(later.begin(), later.end());
  const double median = later.empty() ? 0 : later[later.size() / 2];
  const double p90 = later.empty() ? 0 : later[later.size() * 9 / 10];
  std::printf("first_ms=%.2f later_median_ms=%.2f later_p90_ms=%.2f calls=%d\n", first, median,
              p90, calls);
  return 0;
}
