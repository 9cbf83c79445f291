// The fixture's databases: SQLite files in the test's temporary folder; on PostgreSQL one
// database per test process, created with CREATE DATABASE on the server that FVN27_TEST_PG
// names and dropped when the suite ends.
#include "tests/refhost/support/db_fixture.h"

#include <soci/soci.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"

namespace refhost_test {
namespace {

std::string& PgDatabaseUrl() {
  static std::string url;
  return url;
}
std::string& PgDatabaseName() {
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

const char* const kTables[] = {"FCT",  "FCTI", "PRO",  "CIU",  "IPF", "VGSD",  "RET",
                               "GCSS", "DTS",  "WDUM", "TRFI", "VSV", "ACCESO"};

}  // namespace

std::string DbName(const testing::TestParamInfo<Db>& info) {
  return info.param == Db::kSqlite ? "sqlite" : "postgres";
}

void DbTest::TearDownTestSuite() {
  refhost::Disconnect();
  if (PgDatabaseName().empty()) return;
  OnServer([] {
    refhost::Session() << "DROP DATABASE IF EXISTS " + PgDatabaseName() + " WITH (FORCE)";
  });
  PgDatabaseName().clear();
  PgDatabaseUrl().clear();
}

void DbTest::SetUp() {
  if (GetParam() == Db::kSqlite) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    target_ = testing::TempDir() + "refhost_db_" + std::to_string(getpid()) + "_" + name + ".db";
    std::filesystem::remove(target_);
  } else {
    const char* admin_url = std::getenv("FVN27_TEST_PG");
    if (admin_url == nullptr || *admin_url == '\0') {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true")
        FAIL() << "FVN27_TEST_PG is not set (CI=true): start the servers first";
      GTEST_SKIP() << "FVN27_TEST_PG is not set";
    }
    if (PgDatabaseUrl().empty()) {
      const std::string name = "fvn27_refhost_" + std::to_string(getpid());
      ASSERT_TRUE(OnServer([&] {
        refhost::Session() << "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)";
        refhost::Session() << "CREATE DATABASE " + name;
      }));
      PgDatabaseName() = name;
      PgDatabaseUrl() = WithDatabase(admin_url, name);
    }
    target_ = PgDatabaseUrl();
  }
  std::string error;
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  ASSERT_TRUE(refhost::InitSchema(&error)) << error;
  for (const char* table : kTables) Exec(std::string("DELETE FROM ") + table);
  // A record left over from an earlier test on this thread would hide a lookup that found nothing.
  for (const auto record : {DQ_FCT, DQ_FCTI, DQ_PRO, DQ_CIU, DQ_IPF, DQ_VGSD}) DQ55_Clear(record);
}

void DbTest::TearDown() {
  refhost::Disconnect();
  if (GetParam() == Db::kSqlite && !target_.empty()) std::filesystem::remove(target_);
}

void DbTest::Exec(const std::string& sql, const Params& params) {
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

int64_t DbTest::Count(const std::string& table) {
  long long n = -1;
  refhost::Session() << "SELECT COUNT(*) FROM " + table, soci::into(n);
  return n;
}

bool DbTest::OnServer(const std::function<void()>& work) {
  std::string error;
  std::thread server([&] {
    try {
      if (refhost::Connect(std::getenv("FVN27_TEST_PG"), &error)) work();
    } catch (const std::exception& e) {
      error = e.what();
    }
    refhost::Disconnect();
  });
  server.join();
  if (!error.empty()) ADD_FAILURE() << "on the server: " << error;
  return error.empty();
}

std::string DbTest::LastError() {
  char buf[1024];
  DQ55_LastError(buf, sizeof buf);
  return buf;
}

}  // namespace refhost_test
