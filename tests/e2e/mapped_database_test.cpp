// The view examples of examples/views, run as an integrator would: an existing database with
// its own names (existing_database.sql) is shown to the procedure through the views of
// sqlite.sql, postgresql.sql or mariadb.sql, and fvn27-host prints its invoice from them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;

const std::string kExamples = FVN27_SOURCE_DIR "/examples/views/";

// The texts an invoice of the example prints when every view maps its columns right: header
// and customer through FCT, PRO and CIU; the item line through FCTI and IPF, net of the advance
// that VGSD marks, the cancelled item left out; the settings through VSV.
void ExpectTheExampleInvoice(const std::vector<std::string>& texts) {
  auto has = [&](const std::string& want) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      const auto first = t.find_first_not_of(' ');
      const auto last = t.find_last_not_of(' ');
      return first != std::string::npos && t.substr(first, last - first + 1) == want;
    });
  };
  for (const char* want :
       {"FE-0004512", "05.03.2026", "04.04.2026", "Tienda La Esquina Dorada", "71222333-4",
        "Santa Marta del Valle", "Venta de caf\xE9 tostado", "700,000.00", "152,000.00",
        "852,000.00", "FORMA DE PAGO : TREINTA DIAS", "Entrega en la bodega del cliente.",
        "Caf\xE9 tostado en grano, 50 kilos", "COMERCIALIZADORA LOS ALMENDROS S.A.S.",
        "900.765.432 - 1", "LOS ALMENDROS", "Tel: (2) 555 0170", "PUERTO SALINAS"}) {
    EXPECT_TRUE(has(want)) << want;
  }
  EXPECT_FALSE(has("999,999.00"));
  EXPECT_FALSE(has("800,000.00"));  // the advance is netted off the line
}

// FVN27_TEST_ODBC_MYSQL or _PG, the ODBC string to the same server, with its DATABASE= and
// UID= values replaced; empty (or a failure with CI=true) when it is not set.
std::string OdbcTarget(const char* variable, const std::string& database, const std::string& user) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << variable << " is not set";
    return "";
  }
  std::string s(value);
  auto replace = [&](const std::string& key, const std::string& with) {
    const size_t at = s.find(key + "=");
    if (at == std::string::npos) {
      s += ";" + key + "=" + with;
      return;
    }
    const size_t end = s.find(';', at);
    s = s.substr(0, at) + key + "=" + with + (end == std::string::npos ? "" : s.substr(end));
  };
  replace("DATABASE", database);
  replace("UID", user);
  return s;
}

std::vector<std::string> PrintedTexts(const e2e::Workspace& ws, const std::string& db) {
  const auto r = RunHost({"print", "--db", db, "--preview", "close", "--destination", "MetaFile",
                          "--tmpfile", ws.Path("FAC"), "7001"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto pages = e2e::Files(ws.dir(), "FAC0");
  EXPECT_EQ(pages.size(), 1u) << r.err;
  return pages.empty() ? std::vector<std::string>{} : e2e::PageTexts(pages[0]);
}

TEST(MappedDatabase, SqliteViewsOverAnExistingDatabase) {
  e2e::Workspace ws;
  const std::string db = ws.Path("company.db");
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  for (const char* script : {"existing_database.sql", "sqlite.sql"}) {
    const std::string sql = fvn_test::ReadFile(kExamples + script);
    ASSERT_FALSE(sql.empty()) << script;
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << script << ": " << (message ? message : "");
    sqlite3_free(message);
  }
  sqlite3_close(handle);
  ExpectTheExampleInvoice(PrintedTexts(ws, db));
}

// The example as its two people run it: the administrator makes the reading role, then the
// tables' owner, who may not make roles, creates the tables, the views and the grants.
TEST(MappedDatabase, PostgresqlViewsMadeByTheOwnerReadByARoleThatMayOnlyReadThem) {
  const char* server = std::getenv("FVN27_TEST_PG");
  if (server == nullptr || *server == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "FVN27_TEST_PG is not set";
    GTEST_SKIP() << "FVN27_TEST_PG is not set";
  }
  // A database and an owner of this test's own on the test server, named after the process.
  const std::string admin(server);
  const std::string suffix = std::to_string(getpid());
  const std::string name = "fvn27_views_" + suffix;
  const std::string owner_role = "fvn27_owner_" + suffix;
  const std::string base = admin.substr(0, admin.rfind('/') + 1);
  auto as = [&](const std::string& role) {
    std::string target = base + name;
    target.replace(target.find("//") + 2, target.find('@') - target.find("//") - 2, role);
    return target;
  };
  auto psql = [&](const std::string& target, const std::string& what) {
    return fvn_test::RunProgram("/usr/bin/psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", target,
                                                  "-c", what});
  };
  auto psql_file = [&](const std::string& target, const std::string& file) {
    return fvn_test::RunProgram("/usr/bin/psql",
                                {"-X", "-q", "-v", "ON_ERROR_STOP=1", target, "-f", file});
  };
  auto drop = [&] {
    psql(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    psql(admin, "DROP ROLE IF EXISTS " + owner_role);
  };
  drop();
  ASSERT_EQ(psql(admin, "CREATE ROLE " + owner_role + " LOGIN NOSUPERUSER NOCREATEROLE").status, 0);
  ASSERT_EQ(psql(admin, "CREATE DATABASE " + name + " OWNER " + owner_role).status, 0);
  const auto made = psql_file(base + name, kExamples + "postgresql-admin.sql");
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* script : {"existing_database.sql", "postgresql.sql"}) {
    const auto r = psql_file(as(owner_role), kExamples + script);
    ASSERT_EQ(r.status, 0) << script << " as the owner: " << r.err;
  }
  // The host connects as the reading role; the tables under the views are closed to it.
  const std::string reader = as("fvn27_lector");
  EXPECT_NE(psql(reader, "SELECT COUNT(*) FROM facturas").status, 0);
  e2e::Workspace ws;
  ExpectTheExampleInvoice(PrintedTexts(ws, reader));
  // The same through PostgreSQL's ODBC driver.
  if (const std::string odbc = OdbcTarget("FVN27_TEST_ODBC_PG", name, "fvn27_lector");
      !odbc.empty()) {
    e2e::Workspace through_odbc;
    ExpectTheExampleInvoice(PrintedTexts(through_odbc, odbc));
  }
  drop();
}

TEST(MappedDatabase, MariadbViewsReadByAnAccountThatMayOnlyReadThem) {
  const char* server = std::getenv("FVN27_TEST_MYSQL");
  if (server == nullptr || *server == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "FVN27_TEST_MYSQL is not set";
    GTEST_SKIP() << "FVN27_TEST_MYSQL is not set";
  }
  // mysql://root@HOST:PORT/db: the server's own account makes a database of this test's own.
  const std::string url(server);
  const size_t at = url.find('@') + 1;
  const std::string host_port = url.substr(at, url.find('/', at) - at);
  const std::string host = host_port.substr(0, host_port.rfind(':'));
  const std::string port = host_port.substr(host_port.rfind(':') + 1);
  const std::string name = "fvn27_views_" + std::to_string(getpid());
  auto mariadb = [&](const std::string& what) {
    return fvn_test::RunProgram("/usr/bin/mariadb", {"--no-defaults", "-h", host, "-P", port,
                                                     "-u", "root", "-e", what});
  };
  ASSERT_EQ(mariadb("DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name).status, 0);
  for (const char* script : {"existing_database.sql", "mariadb.sql"}) {
    const auto r = fvn_test::RunProgram("/usr/bin/mariadb",
                                        {"--no-defaults", "-h", host, "-P", port, "-u", "root",
                                         name, "-e", "source " + kExamples + script});
    ASSERT_EQ(r.status, 0) << script << ": " << r.err;
  }
  // The host connects as the reading account; the tables under the views are closed to it.
  const std::string reader = "mysql://fvn27_lector@" + host_port + "/" + name;
  EXPECT_NE(fvn_test::RunProgram("/usr/bin/mariadb", {"--no-defaults", "-h", host, "-P", port, "-u",
                                                      "fvn27_lector", name, "-e",
                                                      "SELECT COUNT(*) FROM facturas"})
                .status,
            0);
  e2e::Workspace ws;
  ExpectTheExampleInvoice(PrintedTexts(ws, reader));
  // The same through MariaDB's ODBC driver.
  if (const std::string odbc = OdbcTarget("FVN27_TEST_ODBC_MYSQL", name, "fvn27_lector");
      !odbc.empty()) {
    e2e::Workspace through_odbc;
    ExpectTheExampleInvoice(PrintedTexts(through_odbc, odbc));
  }
  mariadb("DROP DATABASE IF EXISTS " + name);
}

}  // namespace
