// The fixture's databases: SQLite files in the test's temporary folder; on PostgreSQL one
// database per test process, created with CREATE DATABASE on the server that FVN27_TEST_PG
// names and dropped when the suite ends.
#include "tests/refhost/support/db_fixture.h"

#include <soci/soci.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"

namespace refhost_test {
namespace {

// The server a case's database lives on: PostgreSQL for both PostgreSQL cases, MariaDB for
// both MariaDB cases.
bool OnMysql(Db db) { return db == Db::kMysql || db == Db::kOdbcMysql; }

const char* AdminVariable(Db db) { return OnMysql(db) ? "FVN27_TEST_MYSQL" : "FVN27_TEST_PG"; }

const char* TargetVariable(Db db) {
  switch (db) {
    case Db::kOdbcMysql:
      return "FVN27_TEST_ODBC_MYSQL";
    case Db::kOdbcPostgres:
      return "FVN27_TEST_ODBC_PG";
    default:
      return AdminVariable(db);
  }
}

// The process's database on each server; empty until made.
std::string& DatabaseName(bool mysql) {
  static std::string names[2];
  return names[mysql ? 1 : 0];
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

// An ODBC string with its DATABASE= value replaced by NAME.
std::string OdbcWithDatabase(const std::string& odbc, const std::string& name) {
  const size_t at = odbc.find("DATABASE=");
  if (at == std::string::npos) return odbc + ";DATABASE=" + name;
  const size_t end = odbc.find(';', at);
  return odbc.substr(0, at) + "DATABASE=" + name +
         (end == std::string::npos ? "" : odbc.substr(end));
}

const char* const kTables[] = {"FCT",  "FCTI", "PRO",  "CIU",  "IPF", "VGSD",  "RET",
                               "GCSS", "DTS",  "WDUM", "TRFI", "VSV", "ACCESO"};

}  // namespace

std::string DbName(const testing::TestParamInfo<Db>& info) {
  switch (info.param) {
    case Db::kSqlite:
      return "sqlite";
    case Db::kPostgres:
      return "postgres";
    case Db::kMysql:
      return "mysql";
    case Db::kOdbcMysql:
      return "odbc_mysql";
    case Db::kOdbcPostgres:
      return "odbc_postgres";
  }
  return "unknown";
}

void DbTest::TearDownTestSuite() {
  refhost::Disconnect();
  for (const bool mysql : {false, true}) {
    std::string& name = DatabaseName(mysql);
    if (name.empty()) continue;
    OnServer(mysql ? Db::kMysql : Db::kPostgres, [&] {
      refhost::Session() << "DROP DATABASE IF EXISTS " + name + (mysql ? "" : " WITH (FORCE)");
    });
    name.clear();
  }
}

void DbTest::SetUp() {
  if (GetParam() == Db::kSqlite) {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    target_ = testing::TempDir() + "refhost_db_" + std::to_string(getpid()) + "_" + name + ".db";
    std::filesystem::remove(target_);
  } else {
    const Db db = GetParam();
    const char* admin_url = std::getenv(AdminVariable(db));
    const char* target_url = std::getenv(TargetVariable(db));
    if (admin_url == nullptr || *admin_url == '\0' || target_url == nullptr ||
        *target_url == '\0') {
      const std::string missing =
          std::string(admin_url && *admin_url ? TargetVariable(db) : AdminVariable(db)) +
          " is not set";
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true")
        FAIL() << missing << " (CI=true): start the servers first";
      GTEST_SKIP() << missing;
    }
    std::string& name = DatabaseName(OnMysql(db));
    if (name.empty()) {
      const std::string made = "fvn27_refhost_" + std::to_string(getpid());
      ASSERT_TRUE(OnServer(db, [&] {
        refhost::Session() << "DROP DATABASE IF EXISTS " + made + (OnMysql(db) ? "" : " WITH (FORCE)");
        refhost::Session() << "CREATE DATABASE " + made;
      }));
      name = made;
    }
    target_ = db == Db::kOdbcMysql || db == Db::kOdbcPostgres
                  ? "odbc:" + OdbcWithDatabase(std::string(target_url).substr(5), name)
                  : WithDatabase(target_url, name);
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
  const Db db = GetParam();
  return OnServer(OnMysql(db) ? Db::kMysql : Db::kPostgres, work);
}

bool DbTest::OnServer(Db db, const std::function<void()>& work) {
  std::string error;
  std::thread server([&] {
    try {
      const char* admin = std::getenv(AdminVariable(db));
      if (admin == nullptr) throw std::runtime_error(std::string(AdminVariable(db)) + " is not set");
      if (refhost::Connect(admin, &error)) work();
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
