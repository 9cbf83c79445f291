// A fixture that runs each data-library test on a fresh SQLite file and, when FVN27_TEST_PG names
// a server, on a private PostgreSQL database made for this test process and dropped after it.
#ifndef FVN27_TESTS_REFHOST_DQ55_DQ55_FIXTURE_H
#define FVN27_TESTS_REFHOST_DQ55_DQ55_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dq55_test {

enum class Db { kSqlite, kPostgres };

std::string DbName(const testing::TestParamInfo<Db>& info);

using Params = std::vector<std::optional<std::string>>;

class Dq55Test : public testing::TestWithParam<Db> {
 protected:
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Runs SQL (UTF-8, bound parameters; nullopt binds NULL) on the calling thread's session.
  static void Exec(const std::string& sql, const Params& params = {});
  static int64_t Count(const std::string& table);
  // Runs WORK on a thread of its own connected to the server's own database (FVN27_TEST_PG), so
  // that it can create, drop or disturb the test's database; false when that failed.
  static bool OnServer(const std::function<void()>& work);
  // DQ55_LastError as Windows-1252 bytes.
  static std::string LastError();

  // Where this test's database is: a file path or a postgresql:// URL.
  std::string target_;
};

}  // namespace dq55_test

#endif  // FVN27_TESTS_REFHOST_DQ55_DQ55_FIXTURE_H
