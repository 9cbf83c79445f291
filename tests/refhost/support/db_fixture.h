// A fixture for the tests that read the host's database: each test gets the schema on a fresh
// SQLite file and, on the servers the environment names, on a private database made for this
// test process and dropped after it: PostgreSQL (FVN27_TEST_PG), MariaDB (FVN27_TEST_MYSQL), and
// the same two through their ODBC drivers (FVN27_TEST_ODBC_MYSQL, FVN27_TEST_ODBC_PG). The dq55,
// kel55 and rtkw tests all use it.
#ifndef FVN27_TESTS_REFHOST_SUPPORT_DB_FIXTURE_H
#define FVN27_TESTS_REFHOST_SUPPORT_DB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace refhost_test {

enum class Db { kSqlite, kPostgres, kMysql, kOdbcMysql, kOdbcPostgres };

// Every engine, for the suites that run on all of them.
inline constexpr Db kEveryDb[] = {Db::kSqlite, Db::kPostgres, Db::kMysql, Db::kOdbcMysql,
                                  Db::kOdbcPostgres};

// "sqlite", "postgres", "mysql", "odbc_mysql" or "odbc_postgres": the suffix the test names
// carry, which the labels filter on.
std::string DbName(const testing::TestParamInfo<Db>& info);

// Bound parameters of Exec, in order; nullopt binds NULL.
using Params = std::vector<std::optional<std::string>>;

class DbTest : public testing::TestWithParam<Db> {
 protected:
  static void TearDownTestSuite();
  // Connects the calling thread to a database with the schema and empty tables, and clears the
  // record buffers. A case whose server is not named skips, or fails when CI=true.
  void SetUp() override;
  void TearDown() override;

  // Runs SQL (UTF-8) with positional bound parameters (":a", ":b", ...) on the calling thread's
  // session.
  static void Exec(const std::string& sql, const Params& params = {});
  static int64_t Count(const std::string& table);
  // Runs WORK on a thread of its own connected to the server's own database (FVN27_TEST_PG, or
  // FVN27_TEST_MYSQL for the MariaDB cases), so that it can create, drop or disturb the test's
  // database; false when that failed.
  static bool OnServer(const std::function<void()>& work);
  static bool OnServer(Db db, const std::function<void()>& work);
  // DQ55_LastError as Windows-1252 bytes.
  static std::string LastError();

  // Where this test's database is: a file path, a postgresql:// or mysql:// URL or an odbc:
  // string.
  std::string target_;
};

}  // namespace refhost_test

#endif  // FVN27_TESTS_REFHOST_SUPPORT_DB_FIXTURE_H
