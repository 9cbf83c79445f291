// The statement watchdog of a PostgreSQL connection.
#include "refhost/dq55/watchdog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace refhost::dq55 {
namespace {

// How long a server has to answer a cancel request before its connection is cut.
constexpr std::chrono::seconds kCancelGrace{2};

// Statement numbers are unique in the process, so a guard can never disarm the next
// connection's statement.
std::atomic<uint64_t> g_statements{0};

std::atomic<void (*)()> g_cancel_hook{nullptr};

}  // namespace

Watchdog::Watchdog(std::shared_ptr<void> cancel, void (*send_cancel)(void*), int socket)
    : cancel_(std::move(cancel)), send_cancel_(send_cancel) {
  // Its own descriptor: libpq may close its own when the connection breaks, and the number must
  // not be reused by another file before the watchdog shuts it down.
  if (socket >= 0) socket_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  thread_ = std::thread([this] { Run(); });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

void Watchdog::SetCancelHook(void (*hook)()) { g_cancel_hook = hook; }

uint64_t Watchdog::Arm(std::chrono::seconds timeout) {
  {
    // A request still under way would cancel whatever runs when it arrives: this statement.
    std::unique_lock lock(cancels_->mutex);
    cancels_->done.wait_for(lock, kCancelGrace, [this] { return cancels_->in_flight == 0; });
  }
  const uint64_t statement = ++g_statements;
  {
    std::lock_guard lock(mutex_);
    armed_ = statement;
    deadline_ = std::chrono::steady_clock::now() + timeout;
  }
  wake_.notify_all();
  return statement;
}

void Watchdog::Disarm(uint64_t statement) {
  {
    std::lock_guard lock(mutex_);
    if (armed_ != statement) return;
    armed_ = 0;
  }
  wake_.notify_all();
}

Watchdog::Outcome Watchdog::OutcomeOf(uint64_t statement) const {
  std::lock_guard lock(mutex_);
  return outcome_of_ == statement ? outcome_ : Outcome::kNone;
}

void Watchdog::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (armed_ == 0) {
      wake_.wait(lock);
      continue;
    }
    const uint64_t statement = armed_;
    auto ended = [&] { return stop_ || armed_ != statement; };
    if (wake_.wait_until(lock, deadline_, ended)) continue;
    outcome_of_ = statement;
    outcome_ = Outcome::kCancelled;
    // PQcancel waits for the server to close its side, which a frozen server never does: it
    // runs on a thread of its own, which keeps the cancel data alive for as long as it needs it.
    {
      std::lock_guard count(cancels_->mutex);
      ++cancels_->in_flight;
    }
    std::thread([cancel = cancel_, send = send_cancel_, cancels = cancels_] {
      if (void (*hook)() = g_cancel_hook.load()) hook();
      if (cancel && send) send(cancel.get());
      {
        std::lock_guard count(cancels->mutex);
        --cancels->in_flight;
      }
      cancels->done.notify_all();
    }).detach();
    if (wake_.wait_for(lock, kCancelGrace, ended)) continue;
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    outcome_ = Outcome::kCut;
    wake_.wait(lock, ended);
  }
}

}  // namespace refhost::dq55
