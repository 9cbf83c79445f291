// What this machine gives to N cores at this moment, so that the benchmark can set a --jobs
// speed-up against the most that any program could get here:
//   core_scaling [LIST] [--repeat R] [--processes] [--seconds S]
// LIST is the numbers of threads to try, separated by commas (default 1,4,8). The work is a
// fixed loop of additions and multiplications that stays in registers (no memory, no lock, no
// system call), sized once at the start so that one thread alone takes about S seconds
// (default 0.5), and the same for every N. For each N, N threads (with --processes, N forked
// processes) are started, wait for one another, then each runs the work once and times itself
// with the monotonic clock. R rounds (default 3) go over every N in turn, so that a change in
// the machine's load falls on all of them, and each N keeps its best round: the one whose
// slowest thread finished soonest. One thread alone is always measured, whether LIST holds 1 or
// not.
// Prints one JSON line per N of LIST:
//   {"threads": N, "mode": "threads", "rounds": R, "iterations": I, "alone_s": A,
//    "slowest_s": S, "fastest_s": F, "mean_s": M, "ceiling": C}
// A is the best round of one thread alone; C = N * A / S, the speed-up that a CPU-bound job
// divided perfectly into N equal parts could reach here: on N free cores it is N, on fewer
// cores (or cores shared with other work, or slowed when many run at once) it is less.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxThreads = 1024;

// Where each loop's result goes, so that the compiler must compute it.
volatile std::uint64_t sink;

// The work: ITERATIONS rounds of a multiply and an add on registers, one dependent add a round.
// It is one function that is never inlined, so that every thread, every process and the
// calibration run the same instructions. On x86-64 the loop is written out in assembly and
// starts a 64-byte line: here, the same C loop compiled into several places ran some threads
// at 0.5 s and others at 0.85 s depending on where it fell (it crossed a 64-byte line), which
// would have measured the code's placement and not the cores. Elsewhere the empty asm
// statement tells the compiler that x may have changed in a way it cannot see, so it can
// neither fold the sum into a formula nor vectorise the loop.
[[gnu::noinline]] void Work(std::uint64_t iterations) {
  std::uint64_t x = 0;
  if (iterations == 0) return;
#if defined(__x86_64__)
  std::uint64_t i = 0, t = 0;
  asm volatile(
      ".p2align 6\n"
      "1:\n\t"
      "mov %[i], %[t]\n\t"
      "imul %[i], %[t]\n\t"
      "add %[t], %[x]\n\t"
      "add $1, %[i]\n\t"
      "cmp %[i], %[n]\n\t"
      "jne 1b"
      : [x] "+r"(x), [i] "+r"(i), [t] "=&r"(t)
      : [n] "r"(iterations)
      : "cc");
#else
  for (std::uint64_t i = 0; i < iterations; ++i) {
    x += i * i;
    asm volatile("" : "+r"(x));
  }
#endif
  sink = x;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double TimeWork(std::uint64_t iterations) {
  const auto start = Clock::now();
  Work(iterations);
  return Seconds(start, Clock::now());
}

// Iterations that take one thread about TARGET seconds: doubled until a run takes at least a
// tenth of a second, then scaled; the fastest of three runs of that size corrects the scale.
std::uint64_t Calibrate(double target) {
  std::uint64_t n = 1 << 20;
  double t = TimeWork(n);
  while (t < 0.1 && n < (std::uint64_t{1} << 40)) {
    n *= 2;
    t = TimeWork(n);
  }
  n = static_cast<std::uint64_t>(static_cast<double>(n) * target / t);
  double best = TimeWork(n);
  for (int k = 0; k < 2; ++k) best = std::min(best, TimeWork(n));
  const double scaled = static_cast<double>(n) * target / best;
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(scaled));
}

// One round with N threads: each waits until all are started, then times its own run.
std::vector<double> RunThreads(int n, std::uint64_t iterations) {
  std::vector<double> seconds(static_cast<std::size_t>(n));
  std::latch ready(n);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      ready.arrive_and_wait();
      seconds[static_cast<std::size_t>(k)] = TimeWork(iterations);
    });
  }
  for (auto& t : threads) t.join();
  return seconds;
}

// One round with N processes: each child blocks reading a pipe whose writing end the parent
// closes once every child is forked, so that all start at once; each writes its time into a
// shared page. Empty when a child could not be made or did not finish.
std::vector<double> RunProcesses(int n, std::uint64_t iterations) {
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::fprintf(stderr, "core_scaling: mmap: %s\n", std::strerror(errno));
    return {};
  }
  auto* times = static_cast<double*>(shared);
  for (int k = 0; k < n; ++k) times[k] = -1;
  int go[2];
  if (pipe(go) != 0) {
    std::fprintf(stderr, "core_scaling: pipe: %s\n", std::strerror(errno));
    munmap(shared, bytes);
    return {};
  }
  std::vector<pid_t> children;
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    const pid_t pid = fork();
    if (pid < 0) {
      std::fprintf(stderr, "core_scaling: fork: %s\n", std::strerror(errno));
      ok = false;
      break;
    }
    if (pid == 0) {
      close(go[1]);
      char c;
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      times[k] = TimeWork(iterations);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // every child's read returns now
  for (pid_t pid : children) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  std::vector<double> seconds(times, times + n);
  munmap(shared, bytes);
  if (!ok || std::any_of(seconds.begin(), seconds.end(), [](double s) { return s < 0; })) {
    return {};
  }
  return seconds;
}

struct Round {
  double slowest = 0, fastest = 0, mean = 0;
};

Round Summarise(const std::vector<double>& seconds) {
  Round r;
  r.slowest = *std::max_element(seconds.begin(), seconds.end());
  r.fastest = *std::min_element(seconds.begin(), seconds.end());
  for (double s : seconds) r.mean += s;
  r.mean /= static_cast<double>(seconds.size());
  return r;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: core_scaling [LIST] [--repeat R] [--processes] [--seconds S]\n"
               "  LIST: numbers of threads 1..%d separated by commas (default 1,4,8)\n",
               kMaxThreads);
  std::exit(2);
}

// A whole number from MIN to MAX, all of TEXT.
bool ParseInt(const char* text, long min, long max, long& out) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseList(const std::string& text, std::vector<int>& out) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                            : comma - start);
    long v = 0;
    if (!ParseInt(item.c_str(), 1, kMaxThreads, v)) return false;
    if (std::find(out.begin(), out.end(), static_cast<int>(v)) == out.end()) {
      out.push_back(static_cast<int>(v));
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> list;
  long repeat = 3;
  bool processes = false;
  double target = 0.5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--processes") {
      processes = true;
    } else if (arg == "--repeat" && i + 1 < argc) {
      if (!ParseInt(argv[++i], 1, 1000, repeat)) Usage();
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      target = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(target >= 0.01 && target <= 60)) Usage();
    } else if (!arg.empty() && arg[0] != '-' && list.empty()) {
      if (!ParseList(arg, list)) Usage();
    } else {
      Usage();
    }
  }
  if (list.empty()) list = {1, 4, 8};

  // One thread alone is the measure of every ceiling, so it is run in every round.
  std::vector<int> counts = list;
  if (std::find(counts.begin(), counts.end(), 1) == counts.end()) counts.insert(counts.begin(), 1);

  const std::uint64_t iterations = Calibrate(target);
  std::vector<Round> best(counts.size());
  std::vector<bool> have(counts.size(), false);
  for (long r = 0; r < repeat; ++r) {
    for (std::size_t c = 0; c < counts.size(); ++c) {
      const std::vector<double> seconds =
          processes ? RunProcesses(counts[c], iterations) : RunThreads(counts[c], iterations);
      if (seconds.empty()) return 1;
      const Round round = Summarise(seconds);
      if (!have[c] || round.slowest < best[c].slowest) best[c] = round;
      have[c] = true;
    }
  }
  const double alone =
      best[static_cast<std::size_t>(std::find(counts.begin(), counts.end(), 1) - counts.begin())]
          .slowest;
  for (int n : list) {
    const Round& b =
        best[static_cast<std::size_t>(std::find(counts.begin(), counts.end(), n) - counts.begin())];
    std::printf(
        "{\"threads\": %d, \"mode\": \"%s\", \"rounds\": %ld, \"iterations\": %llu, "
        "\"alone_s\": %.4f, \"slowest_s\": %.4f, \"fastest_s\": %.4f, \"mean_s\": %.4f, "
        "\"ceiling\": %.2f}\n",
        n, processes ? "processes" : "threads", repeat,
        static_cast<unsigned long long>(iterations), alone, b.slowest, b.fastest, b.mean,
        n * alone / b.slowest);
  }
  return 0;
}
