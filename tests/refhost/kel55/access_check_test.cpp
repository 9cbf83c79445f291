// O_VERIFI against a real ACCESO table: a row grants, anything else refuses; the application
// arrives as 12 blank-padded bytes without a terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/fvn27_host.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "tests/refhost/support/db_fixture.h"

namespace {

using refhost_test::Db;
using refhost_test::DbTest;

// KEL:APLICACION as the procedure passes it: 12 bytes, blank padded, followed here by bytes that
// are not part of it (the next variable of the record).
struct Application {
  char bytes[20];
  explicit Application(const char* text) {
    std::memset(bytes, 'X', sizeof bytes);
    std::memset(bytes, ' ', 12);
    std::memcpy(bytes, text, std::strlen(text) < 12 ? std::strlen(text) : 12);
  }
};

class AccessCheck : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* sql = "INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES (:u, :a, :p)";
    Exec(sql, {"demo", "FACTURAS", "FVN27"});
    Exec(sql, {"José", "CARTERA   ", "FVN27"});  // stored with trailing blanks
    Exec(sql, {"ana", "FACTURAS", "FVN28"});
  }
};

TEST_P(AccessCheck, ARowGrantsTheRight) {
  struct Case {
    const char* user;
    const char* application;
    const char* process;
    uint8_t expected;
  };
  const Case cases[] = {
      {"demo", "FACTURAS", "FVN27", 1},
      {"demo", "FACTURAS", "FVN27   ", 1},  // a padded process id is the same id
      {"Jos\xE9", "CARTERA", "FVN27", 1},   // Windows-1252 user, UTF-8 row, padded row
      {"demo", "FACTURASX", "FVN27", 0},
      {"demo", "CARTERA", "FVN27", 0},
      {"Demo", "FACTURAS", "FVN27", 0},  // the user is compared exactly
      {"demo ", "FACTURAS", "FVN27", 0},
      {"ana", "FACTURAS", "FVN27", 0},  // ana may run another process only
      {"", "FACTURAS", "FVN27", 0},
      {"demo' OR '1'='1", "FACTURAS", "FVN27", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "|" + c.application + "|" + c.process);
    const Application app(c.application);
    EXPECT_EQ(O_VERIFI(c.user, app.bytes, c.process), c.expected);
  }
}

TEST_P(AccessCheck, NoDatabaseOrNoTableRefuses) {
  const Application app("FACTURAS");
  Exec("DROP TABLE ACCESO");
  EXPECT_EQ(O_VERIFI("demo", app.bytes, "FVN27"), 0);
  refhost::Disconnect();
  EXPECT_EQ(O_VERIFI("demo", app.bytes, "FVN27"), 0);
}

TEST_P(AccessCheck, TheCallIsLogged) {
  const Application app("FACTURAS");
  refhost::EnableCallLog(true);
  refhost::TakeCallLog();
  O_VERIFI("demo", app.bytes, "FVN27");
  const auto log = refhost::TakeCallLog();
  refhost::EnableCallLog(false);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "O_VERIFI demo|FACTURAS|FVN27");
}

INSTANTIATE_TEST_SUITE_P(Backends, AccessCheck, testing::ValuesIn(refhost_test::kEveryDb),
                         refhost_test::DbName);

}  // namespace
