// The demo on every engine the host speaks: SQLite, PostgreSQL, MariaDB, and MariaDB and
// PostgreSQL through their ODBC drivers. Each server gets a database of this test's own, the
// demo fills and prints it, and the metafiles, the page list and the run report must be the
// ones SQLite gives, byte for byte; with --jobs too, and the settings listing reads alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_report.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunHost;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A URL's host and port ("scheme://user@host:port/db").
void HostPort(const std::string& url, std::string* host, std::string* port) {
  const size_t start = url.find('@') == std::string::npos ? url.find("://") + 3 : url.find('@') + 1;
  const size_t slash = url.find('/', start);
  const std::string hp = url.substr(start, slash - start);
  *host = hp.substr(0, hp.rfind(':'));
  *port = hp.substr(hp.rfind(':') + 1);
}

// Makes the database NAME afresh on the server of URL; false with the reason in *error.
bool MakeDatabase(const std::string& url, const std::string& name, std::string* error) {
  fvn_test::ProgramResult r;
  if (url.rfind("mysql://", 0) == 0) {
    std::string host, port;
    HostPort(url, &host, &port);
    r = fvn_test::RunProgram("/usr/bin/mariadb",
                             {"--no-defaults", "-h", host, "-P", port, "-u", "root", "-e",
                              "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name});
  } else {
    r = fvn_test::RunProgram("/usr/bin/psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", url, "-c",
                                               "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"});
    if (r.status == 0)
      r = fvn_test::RunProgram("/usr/bin/psql",
                               {"-X", "-q", "-v", "ON_ERROR_STOP=1", url, "-c",
                                "CREATE DATABASE " + name});
  }
  *error = r.err;
  return r.status == 0;
}

std::string WithDatabase(const std::string& url, const std::string& name) {
  return url.substr(0, url.rfind('/') + 1) + name;
}

std::string OdbcWithDatabase(const std::string& odbc, const std::string& name) {
  const size_t at = odbc.find("DATABASE=");
  const size_t end = odbc.find(';', at);
  return odbc.substr(0, at) + "DATABASE=" + name +
         (end == std::string::npos ? "" : odbc.substr(end));
}

struct Engine {
  const char* name;
  const char* server;  // the variable naming the server's own database
  const char* target;  // the variable naming how the host reaches it (the same, or ODBC's)
};

const Engine kServers[] = {
    {"postgres", "FVN27_TEST_PG", "FVN27_TEST_PG"},
    {"mysql", "FVN27_TEST_MYSQL", "FVN27_TEST_MYSQL"},
    {"odbc_mysql", "FVN27_TEST_MYSQL", "FVN27_TEST_ODBC_MYSQL"},
    {"odbc_postgres", "FVN27_TEST_PG", "FVN27_TEST_ODBC_PG"},
};

// What one engine gave: the demo's pages and page list, and the report of a print of every
// invoice, alone and with --jobs 2.
struct Printed {
  std::vector<std::string> pages;  // FAC001.wmf ... and FAC.wsy, each file's bytes
  std::vector<fvn_test::Json> report;
  std::vector<fvn_test::Json> jobs_report;
  std::vector<std::string> jobs_pages;
  std::vector<int> statuses;  // of the print alone and with --jobs 2
  std::string settings;
};

std::vector<std::string> Bytes(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& f : e2e::Files(dir, prefix)) {
    if (f.size() > 4 && f.substr(f.size() - 4) == ".pdf") continue;  // carries its time of writing
    out.push_back(fs::path(f).filename().string() + "\n" + e2e::ReadFile(f));
  }
  return out;
}

// The report without what may name the engine's way of reading (the snapshot) or the run's own
// places.
std::vector<fvn_test::Json> Comparable(std::vector<fvn_test::Json> report) {
  for (fvn_test::Json& line : report) line.erase("snapshot");
  return report;
}

Printed RunOn(const std::string& dir, const std::string& db) {
  Printed p;
  fs::create_directories(dir);
  auto demo = RunHost({"demo", "--db", db}, {}, dir);
  EXPECT_EQ(demo.status, 0) << db << "\n" << demo.err;
  p.pages = Bytes(dir + "/out", "FAC");
  for (const bool jobs : {false, true}) {
    const std::string out = jobs ? "jobs" : "print";
    fs::create_directories(dir + "/" + out);
    std::vector<std::string> args = {"print",       "--db",      db,         "--all",
                                     "--destination", "MetaFile", "--tmpfile", out + "/FAC",
                                     "--preview",   "close",     "--report", out + "/run.json"};
    if (jobs) args.insert(args.end(), {"--jobs", "2"});
    auto r = RunHost(args, {}, dir);
    // The demo's data holds an invoice without its customer, on purpose: exit 3 is expected,
    // and it must be the same on every engine.
    p.statuses.push_back(r.status);
    EXPECT_TRUE(r.status == 0 || r.status == 3) << db << (jobs ? " --jobs 2" : "") << "\n" << r.err;
    (jobs ? p.jobs_report : p.report) =
        Comparable(fvn_test::ReadReport(dir + "/" + out + "/run.json"));
    if (jobs) p.jobs_pages = Bytes(dir + "/jobs", "FAC");
  }
  auto settings = RunHost({"settings", "--db", db}, {}, dir);
  EXPECT_EQ(settings.status, 0) << db << "\n" << settings.err;
  // The demo draws its logo in the folder it first ran in, which the listing names.
  p.settings = settings.out;
  const std::string root = fs::path(dir).parent_path().string() + "/";
  for (size_t at = p.settings.find(root); at != std::string::npos; at = p.settings.find(root)) {
    const size_t end = p.settings.find('/', at + root.size());
    p.settings.replace(at, end - at, "DIR");
  }
  return p;
}

TEST(Engines, TheDemoPrintsTheSamePagesAndReportsOnEveryEngine) {
  e2e::Workspace ws;
  const Printed sqlite = RunOn(ws.Path("sqlite"), "demo.sqlite");
  ASSERT_EQ(sqlite.pages.size(), 14u);  // 13 pages and the page list
  ASSERT_FALSE(sqlite.report.empty());
  ASSERT_EQ(sqlite.jobs_pages.size(), sqlite.pages.size());

  const std::string name = "fvn27_engines_" + std::to_string(getpid());
  for (const Engine& engine : kServers) {
    SCOPED_TRACE(engine.name);
    const std::string server = Env(engine.server), target = Env(engine.target);
    if (server.empty() || target.empty()) {
      if (InCi()) ADD_FAILURE() << engine.target << " is not set (CI=true): start the servers";
      continue;
    }
    std::string error;
    // The ODBC cases use the database the direct case of their server made and filled; the
    // demo fills an empty database only, so they print what it printed.
    const bool odbc = target.rfind("odbc:", 0) == 0;
    if (!odbc) {
      ASSERT_TRUE(MakeDatabase(server, name, &error)) << error;
    }
    const std::string db = odbc ? OdbcWithDatabase(target, name) : WithDatabase(target, name);
    const Printed got = RunOn(ws.Path(engine.name), db);
    auto same_files = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
      EXPECT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        EXPECT_TRUE(a[i] == b[i]) << "differs from SQLite's: " << a[i].substr(0, a[i].find('\n'));
    };
    same_files(got.pages, sqlite.pages);
    same_files(got.jobs_pages, sqlite.jobs_pages);
    EXPECT_EQ(got.statuses, sqlite.statuses);
    EXPECT_EQ(got.report, sqlite.report);
    EXPECT_EQ(got.jobs_report, sqlite.jobs_report);
    EXPECT_EQ(got.settings, sqlite.settings);
    // Only PostgreSQL can hand its snapshot to the parts of a run over several machines.
    if (std::string(engine.name) != "postgres") {
      auto snapshot = RunHost({"snapshot", "--db", db});
      EXPECT_EQ(snapshot.status, 1) << snapshot.out;
      EXPECT_NE(snapshot.err.find("no puede pasar una instantánea"), std::string::npos) << snapshot.err;
    }
  }
  for (const Engine& engine : {kServers[0], kServers[1]}) {
    const std::string server = Env(engine.server);
    if (server.empty()) continue;
    if (server.rfind("mysql://", 0) == 0) {
      std::string host, port;
      HostPort(server, &host, &port);
      fvn_test::RunProgram("/usr/bin/mariadb", {"--no-defaults", "-h", host, "-P", port, "-u",
                                                "root", "-e", "DROP DATABASE IF EXISTS " + name});
    } else {
      fvn_test::RunProgram("/usr/bin/psql", {"-X", "-q", server, "-c",
                                             "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"});
    }
  }
}

// A company on PostgreSQL whose invoice date is a moment with its zone (timestamptz): the
// invoice issued at 23:37 of the 14th in Bogota prints the 14th, though the session's zone
// from PGTZ is UTC, where it is already the 15th. And a login that fails names its role.
TEST(Engines, APostgresMomentPrintsTheCompanysDayAndAFailedLoginNamesItsRole) {
  const std::string server = Env("FVN27_TEST_PG");
  if (server.empty()) {
    if (InCi()) FAIL() << "FVN27_TEST_PG is not set (CI=true): start the servers";
    GTEST_SKIP() << "FVN27_TEST_PG is not set";
  }
  e2e::Workspace ws;
  const std::string name = "fvn27_moment_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(MakeDatabase(server, name, &error)) << error;
  const std::string db = WithDatabase(server, name);
  auto init = RunHost({"init-db", "--db", db});
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string sql =
      "ALTER TABLE FCT ALTER COLUMN F_FACTURA TYPE timestamptz;"
      "INSERT INTO ACCESO VALUES ('demo', 'FACTURAS', 'FVN27');"
      "INSERT INTO CIU VALUES ('05001', 'Medellin');"
      "INSERT INTO PRO VALUES ('C1', 'Comercial Andina S.A.', '800.123.456-7', 'Calle 10', "
      "'05001', '555 1234');"
      "INSERT INTO IPF VALUES ('01', '4135', 'Venta', '', '1', 'IN');"
      "INSERT INTO VSV (CLAVE, VALOR) VALUES " + std::string(e2e::kCompanyIdentity) + ";"
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO) VALUES "
      "('7001', 'C1', 'FV-7001', '2026-12-15 04:37:00+00', '2027-01-14', 30);"
      "INSERT INTO FCTI VALUES ('7001', '4135', 1000, 'CR', 0, '0');";
  auto load = fvn_test::RunProgram("/usr/bin/psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", db,
                                                     "-c", sql});
  ASSERT_EQ(load.status, 0) << load.err;
  auto r = RunHost({"print", "--db", db, "--preview", "close", "--destination", "MetaFile",
                    "--tmpfile", ws.Path("FAC"), "7001"},
                   {"PGTZ=UTC"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto pages = e2e::Files(ws.dir(), "FAC0");
  ASSERT_EQ(pages.size(), 1u) << r.err;
  const auto texts = e2e::PageTexts(pages[0]);
  EXPECT_TRUE(e2e::HasText(texts, "14.12.2026"));
  EXPECT_FALSE(e2e::HasText(texts, "15.12.2026"));

  // The role shows; a password would not.
  const std::string port = server.substr(server.rfind(':') + 1, server.rfind('/') - server.rfind(':') - 1);
  auto refused = RunHost({"print", "--db", "postgresql://nadie@127.0.0.1:" + port + "/" + name,
                          "--preview", "close", "7001"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("postgresql://nadie@127.0.0.1:" + port + "/" + name),
            std::string::npos)
      << refused.err;
  auto hidden = RunHost({"print", "--db",
                         "postgresql://nadie:Secreto99@127.0.0.1:" + port + "/" + name,
                         "--preview", "close", "7001"});
  EXPECT_EQ(hidden.err.find("Secreto99"), std::string::npos) << hidden.err;
  EXPECT_NE(hidden.err.find("nadie:***@"), std::string::npos) << hidden.err;
  fvn_test::RunProgram("/usr/bin/psql", {"-X", "-q", server, "-c",
                                         "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"});
}

}  // namespace
