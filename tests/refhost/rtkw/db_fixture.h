// A fixture for the host services that read the database: each test gets the schema on a fresh
// SQLite file and, when FVN27_TEST_PG names a server, on a private PostgreSQL database made for
// this test process. The kel55 tests use it too.
#ifndef FVN27_TESTS_REFHOST_RTKW_DB_FIXTURE_H
#define FVN27_TESTS_REFHOST_RTKW_DB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host_db_test {

enum class Db { kSqlite, kPostgres };

std::string DbName(const testing::TestParamInfo<Db>& info);

class HostDbTest : public testing::TestWithParam<Db> {
 protected:
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs SQL (UTF-8) with positional bound parameters (":a", ":b", ...); nullopt binds NULL.
  static void Exec(const std::string& sql,
                   const std::vector<std::optional<std::string>>& params = {});
  static int64_t Count(const std::string& table);
  static std::string LastError();  // DQ55_LastError

  std::string target_;
};

}  // namespace host_db_test

#endif  // FVN27_TESTS_REFHOST_RTKW_DB_FIXTURE_H
