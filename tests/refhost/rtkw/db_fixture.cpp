// The fixture's databases: SQLite files in the test's temporary folder; on PostgreSQL one
// database per test process, created through the server's admin URL and dropped at the end.
#include "tests/refhost/rtkw/db_fixture.h"

#include <soci/soci.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"

namespace host_db_test {
namespace {

std::string& PgUrl() {
  static std::string url;
  return url;
}
std::string& PgName() {
  static std::string name;
  return name;
}

// ADMIN with its database name replaced by NAME.
std::string WithDatabase(const std::string& admin, const std::string& name) {
  const size_t host = admin.find("://") + 3;
  const size_t slash = admin.find('/', host);
  const size_t query = admin.find('?', host);
  std::string out = admin.substr(0, slash == std::string::npos ? query : slash) + "/" + name;
  if (query != std::string::npos) out += admin.substr(query);
  return out;
}

bool AdminExec(const std::string& sql, std::string* error) {
  if (!refhost::Connect(std::getenv("FVN27_TEST_PG"), error)) return false;
  try {
    refhost::Session() << sql;
  } catch (const std::exception& e) {
    *error = e.what();
    refhost::Disconnect();
    return false;
  }
  refhost::Disconnect();
  return true;
}

const char* const kTables[] = {"FCT",  "FCTI", "PRO",  "CIU",  "IPF", "VGSD",  "RET",
                               "GCSS", "DTS",  "WDUM", "TRFI", "VSV", "ACCESO"};

}  // namespace

std::string DbName(const testing::TestParamInfo<Db>& info) {
  return info.param == Db::kSqlite ? "sqlite" : "postgres";
}

void HostDbTest::TearDownTestSuite() {
  refhost::Disconnect();
  if (PgName().empty()) return;
  std::string error;
  if (!AdminExec("DROP DATABASE IF EXISTS " + PgName() + " WITH (FORCE)", &error))
    std::fprintf(stderr, "dropping %s: %s\n", PgName().c_str(), error.c_str());
  PgName().clear();
  PgUrl().clear();
}

void HostDbTest::SetUp() {
  if (GetParam() == Db::kSqlite) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    target_ = testing::TempDir() + "hostdb_" + std::to_string(getpid()) + "_" + name + ".db";
    std::filesystem::remove(target_);
  } else {
    const char* admin = std::getenv("FVN27_TEST_PG");
    if (admin == nullptr || *admin == '\0') {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true")
        FAIL() << "FVN27_TEST_PG is not set (CI=true): start the servers first";
      GTEST_SKIP() << "FVN27_TEST_PG is not set";
    }
    if (PgUrl().empty()) {
      const std::string name = "fvn27_hostdb_" + std::to_string(getpid());
      std::string error;
      ASSERT_TRUE(AdminExec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", &error)) << error;
      ASSERT_TRUE(AdminExec("CREATE DATABASE " + name, &error)) << error;
      PgName() = name;
      PgUrl() = WithDatabase(admin, name);
    }
    target_ = PgUrl();
  }
  std::string error;
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  ASSERT_TRUE(refhost::InitSchema(&error)) << error;
  for (const char* table : kTables) Exec(std::string("DELETE FROM ") + table);
}

void HostDbTest::TearDown() {
  refhost::Disconnect();
  if (GetParam() == Db::kSqlite && !target_.empty()) std::filesystem::remove(target_);
}

void HostDbTest::Exec(const std::string& sql,
                      const std::vector<std::optional<std::string>>& params) {
  std::vector<std::string> values(params.size());
  std::vector<soci::indicator> indicators(params.size());
  soci::statement st(refhost::Session());
  for (size_t i = 0; i < params.size(); ++i) {
    values[i] = params[i].value_or("");
    indicators[i] = params[i] ? soci::i_ok : soci::i_null;
    st.exchange(soci::use(values[i], indicators[i]));
  }
  st.alloc();
  st.prepare(sql);
  st.define_and_bind();
  st.execute(true);
}

int64_t HostDbTest::Count(const std::string& table) {
  long long n = -1;
  refhost::Session() << "SELECT COUNT(*) FROM " + table, soci::into(n);
  return n;
}

std::string HostDbTest::LastError() {
  char buf[1024];
  DQ55_LastError(buf, sizeof buf);
  return buf;
}

}  // namespace host_db_test
