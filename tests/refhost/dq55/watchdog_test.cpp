// The statement watchdog on a real server: a cancel request sent for a statement that then ended
// by itself must not reach the server while the connection's next statement runs.
#include "refhost/dq55/watchdog.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "refhost/dq55/engine.h"

namespace dq55_test {
namespace {

using namespace std::chrono_literals;

// The cancel request waits here until the test lets it go.
std::atomic<bool> g_let_cancel_go{false};
void HoldCancel() {
  while (!g_let_cancel_go) std::this_thread::sleep_for(5ms);
}

TEST(WatchdogOnAServer, ALateCancelDoesNotEndTheNextStatement) {
  const char* server = std::getenv("FVN27_TEST_PG");
  if (server == nullptr || *server == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "FVN27_TEST_PG is not set";
    GTEST_SKIP() << "FVN27_TEST_PG is not set";
  }
  PGconn* conn = PQconnectdb(server);
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  refhost::dq55::Watchdog::SetCancelHook(HoldCancel);
  {
    // The PostgreSQL engine's watchdog, as a connection gets it.
    std::string error;
    const refhost::dq55::Engine* engine =
        refhost::dq55::EngineOf(refhost::dq55::BackendKind::kPostgres, &error);
    ASSERT_NE(engine, nullptr) << error;
    const std::unique_ptr<refhost::dq55::Watchdog> made = engine->make_watchdog(conn);
    refhost::dq55::Watchdog& watchdog = *made;
    // The deadline passes at one second; the statement ends by itself half a second later,
    // within the grace, while its cancel request is still on its way.
    const uint64_t first = watchdog.Arm(1s);
    PGresult* r = PQexec(conn, "SELECT pg_sleep(1.5)");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    PQclear(r);
    watchdog.Disarm(first);
    EXPECT_EQ(watchdog.OutcomeOf(first), refhost::dq55::Watchdog::Outcome::kCancelled);

    // The request arrives a moment after the next statement would have started.
    std::thread late([] {
      std::this_thread::sleep_for(300ms);
      g_let_cancel_go = true;
    });
    const uint64_t second = watchdog.Arm(60s);
    r = PQexec(conn, "SELECT pg_sleep(1)");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    PQclear(r);
    watchdog.Disarm(second);
    EXPECT_EQ(watchdog.OutcomeOf(second), refhost::dq55::Watchdog::Outcome::kNone);
    late.join();
  }
  refhost::dq55::Watchdog::SetCancelHook(nullptr);
  PQfinish(conn);
}

}  // namespace
}  // namespace dq55_test
