// The deadline of a statement on a PostgreSQL connection, kept by the client: a thread per
// connection waits while a statement runs, and when the deadline passes it sends the server a
// cancel request; if the server does not answer that either (a frozen server never does), it
// shuts the connection's socket down, which ends the statement's wait at once. SOCI's calls and
// the statement pipeline both wait inside libpq, so this is the one way to bound them all.
#ifndef FVN27_REFHOST_DQ55_WATCHDOG_H
#define FVN27_REFHOST_DQ55_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace refhost::dq55 {

class Watchdog {
 public:
  enum class Outcome {
    kNone,       // the statement ended before its deadline
    kCancelled,  // the deadline passed; a cancel request went to the server, which answered
    kCut,        // nor was the cancel answered in time: the connection was shut down
  };

  // CANCEL is the connection's cancel data (libpq's PGcancel, freed by its deleter), SEND_CANCEL
  // sends a cancel request with it and waits for the server's answer, SOCKET is the connection's
  // socket (-1 when it has none): the watchdog keeps its own descriptor of it. The PostgreSQL
  // engine makes it (engine.h), so that this library needs no libpq.
  Watchdog(std::shared_ptr<void> cancel, void (*send_cancel)(void* cancel), int socket);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A statement starts: answers its number for Disarm and OutcomeOf. A cancel request sent for
  // an earlier statement that ended by itself meanwhile is waited for first (up to the grace a
  // server has to answer one), so that it cannot reach the server while this statement runs.
  uint64_t Arm(std::chrono::seconds timeout);
  void Disarm(uint64_t statement);
  Outcome OutcomeOf(uint64_t statement) const;

  // For tests: HOOK runs on the thread of each cancel request just before the request is sent
  // (nullptr: nothing runs).
  static void SetCancelHook(void (*hook)());

 private:
  void Run();

  // The cancel requests under way; the threads that send them share it with the watchdog.
  struct Cancels {
    std::mutex mutex;
    std::condition_variable done;
    int in_flight = 0;
  };

  std::shared_ptr<void> cancel_;  // the connection's PGcancel
  void (*send_cancel_)(void*);
  std::shared_ptr<Cancels> cancels_ = std::make_shared<Cancels>();
  int socket_ = -1;               // a duplicate of the connection's socket
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t armed_ = 0;  // the statement running, 0 for none
  std::chrono::steady_clock::time_point deadline_;
  uint64_t outcome_of_ = 0;  // the statement OUTCOME_ belongs to
  Outcome outcome_ = Outcome::kNone;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_WATCHDOG_H
