// The PostgreSQL server stopped in the middle of a run, and PostgreSQL's own hostile values (NaN,
// infinities, years past 9999). Each test starts a private server of its own (initdb and pg_ctl
// from FVN27_TEST_PG_BIN, in a temporary folder, on loopback) so that it can stop it without
// disturbing the shared one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/reliability/output_check.h"
#include "tests/support/run_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Starts ARGV with standard output and error into the file LOG; answers the process id.
// The program speaks its default language (Spanish) whatever the machine's locale, or the one
// LANG names when it is given.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log,
            const std::string& lang = "C.UTF-8") {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LC_ALL=", 0) == 0 || entry.rfind("LC_MESSAGES=", 0) == 0 ||
        entry.rfind("LANG=", 0) == 0)
      continue;
    env_s.push_back(entry);
  }
  env_s.push_back("LANG=" + lang);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A private PostgreSQL server in a temporary folder. As root, the server runs as "postgres".
class PrivateServer {
 public:
  bool Start(std::string* error) {
    const char* bin = std::getenv("FVN27_TEST_PG_BIN");
    if (bin == nullptr || *bin == '\0') {
      *error = "FVN27_TEST_PG_BIN is not set (scripts/servers.sh sets it)";
      return false;
    }
    bin_ = bin;
    char tmpl[] = "/tmp/fvn27-pgstop-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return (*error = "mkdtemp failed"), false;
    dir_ = tmpl;
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (pw == nullptr) return (*error = "no postgres user"), false;
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return (*error = "chown"), false;
      as_ = {"runuser", "-u", "postgres", "--"};
    }
    port_ = FreePort();
    if (Run({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-E", "UTF8",
             "--locale=C.UTF-8", "-U", "postgres"},
            "initdb") != 0)
      return (*error = "initdb failed: " + e2e::ReadFile(dir_ + "/initdb.log")), false;
    if (Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-o",
             "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                 " -c fsync=off",
             "start"},
            "pg_ctl") != 0)
      return (*error = "pg_ctl start failed: " + e2e::ReadFile(dir_ + "/pg_ctl.log")), false;
    running_ = true;
    if (Run({bin_ + "/createdb", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "postgres",
             "fvn27"},
            "createdb") != 0)
      return (*error = "createdb failed"), false;
    return true;
  }
  // Starts the stopped server again on its data and port.
  bool Restart() {
    running_ = Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-o",
                    "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                        " -c fsync=off",
                    "start"},
                   "pg_ctl") == 0;
    return running_;
  }
  // Stops the server at once, as a crash or a pulled cable would: no client is waited for.
  void StopNow() {
    if (running_)
      Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}, "pg_stop");
    running_ = false;
  }
  ~PrivateServer() {
    StopNow();
    std::error_code ec;
    if (!dir_.empty() && !::testing::Test::HasFailure()) fs::remove_all(dir_, ec);
  }
  std::string Url() const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/fvn27";
  }
  // Runs SQL on the server's database; fails the test on an error.
  void Sql(const std::string& sql) {
    PGconn* conn = PQconnectdb(Url().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* res = PQexec(conn, sql.c_str());
    EXPECT_EQ(PQresultStatus(res), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
  }

 private:
  int Run(std::vector<std::string> args, const std::string& log_name) {
    args.insert(args.begin(), as_.begin(), as_.end());
    const pid_t pid = Spawn(args, dir_ + "/" + log_name + ".log");
    return pid < 0 ? -1 : Wait(pid);
  }
  std::string bin_, dir_;
  std::vector<std::string> as_;
  int port_ = 0;
  bool running_ = false;
};

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class PostgresFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!server_.Start(&error)) {
      if (InCi() || std::getenv("FVN27_TEST_PG_BIN") != nullptr) FAIL() << error;
      GTEST_SKIP() << error;
    }
    const auto r = e2e::RunHost({"init-db", "--db", server_.Url()});
    ASSERT_EQ(r.status, 0) << r.err;
    server_.Sql(
        "INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES ('demo', 'FACTURAS', 'FVN27');"
        "INSERT INTO CIU (CODIGO, NOMBRE) VALUES ('05001', 'Medellín');"
        "INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) VALUES "
        "('C1', 'Comercial Andina S.A.', '800.123.456-7', 'Calle 10', '05001', '555 1234');"
        "INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES "
        "('01', '4135', 'Venta de mercancías', '', '1', 'IN');"
        "INSERT INTO VSV (CLAVE, VALOR) VALUES " + std::string(e2e::kCompanyIdentity) + ";");
  }
  PrivateServer server_;
  e2e::Workspace ws;
};

// One call and a batch in parts (four threads, parts of a hundred invoices) alike: the run goes
// on to its output with what printed before the stop, tells the loss once, and exits 3. The
// batch tells it once in English too (it recognises the library's line in either language).
TEST_F(PostgresFaults, ServerStoppedInTheMiddleOfARun) {
  constexpr int kInvoices = 3000;
  server_.Sql(
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, "
      "OBSERVACIONES, CONCEPTO) SELECT lpad(k::text, 5, '0'), 'C1', 'FV-' || k, "
      "'2004-03-05', '2004-04-04', 0, '', 'Concepto ' || k FROM generate_series(1, " +
      std::to_string(kInvoices) +
      ") AS k;"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) "
      "SELECT CNSFCT, '4135', 1000, 'CR', 0, '0' FROM FCT;");
  const struct {
    bool parts;
    bool english;
  } kRuns[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& run : kRuns) {
  const bool parts = run.parts;
  SCOPED_TRACE(std::string(parts ? "--jobs 4 --chunk 100" : "one call") +
               (run.english ? " in English" : ""));
  const char* progress = run.english ? "Generating" : "Generando";
  if (parts) {
    ASSERT_TRUE(server_.Restart());
    ws.RemoveFiles("FAC");
  }
  const std::string log = ws.Path("host.log");
  std::vector<std::string> args = {FVN27_HOST_PROGRAM, "print", "--no-config", "--db",
                                   server_.Url(), "--all", "--ui", "batch", "--destination",
                                   "MetaFile", "--preview", "close", "--tmpfile", ws.Path("FAC"),
                                   "--report", ws.Path("run.jsonl")};
  if (parts) args.insert(args.end(), {"--jobs", "4", "--chunk", "100"});
  const pid_t host = Spawn(args, log, run.english ? "en_US.UTF-8" : "C.UTF-8");
  ASSERT_GT(host, 0);
  // Once twenty invoices have gone through (a batch shows its share: at 20 % its first parts
  // have ended), the server goes away.
  const int enough = 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int progressed = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string so_far = e2e::ReadFile(log);
    progressed = 0;
    for (std::size_t at = so_far.find(progress); at != std::string::npos;
         at = so_far.find(progress, at + 1))
      ++progressed;
    if (progressed >= enough) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(progressed, enough) << e2e::ReadFile(log);
  server_.StopNow();
  const int status = Wait(host);
  const std::string err = e2e::ReadFile(log);

  // A run that met failures is still a run, one that did not print everything: exit status 3.
  EXPECT_EQ(status, 3) << err.substr(0, 2000);
  // The lost connection is told once, naming how many invoices were not printed and the first
  // and last of them; no invoice is told one by one, none is taken for a missing customer.
  std::istringstream lines(err);
  std::vector<std::string> told;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(run.english ? "Print: " : "Imprimir: No se imprimieron ", 0) == 0 &&
        line.find(run.english ? " invoices were not printed, from " : "") != std::string::npos)
      told.push_back(line);
    EXPECT_EQ(line.find(run.english ? " not printed: " : " no impresa: "), std::string::npos)
        << line;
    EXPECT_NE(line, "Tercero No Encontrado ");
  }
  ASSERT_EQ(told.size(), 1u) << err.substr(0, 2000);
  EXPECT_NE(told[0].find("DQ55"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("connection lost"), std::string::npos) << told[0];

  // The report: every invoice printed or failed, the failed ones those of the message, the run
  // gone on to its output and its end.
  const auto report = fvn_test::ReadReport(ws.Path("run.jsonl"));
  const auto invoices = fvn_test::LinesWith(report, "entry");
  ASSERT_EQ(invoices.size(), static_cast<std::size_t>(kInvoices));
  std::vector<std::string> failed;
  int printed = 0;
  for (const auto& line : invoices) {
    const std::string status = line["status"];
    if (status == "printed") {
      ++printed;
      EXPECT_TRUE(failed.empty()) << "an invoice printed after the connection was lost";
    } else {
      EXPECT_EQ(status, "failed") << line.dump();
      failed.push_back(line["entry"]);
    }
  }
  ASSERT_FALSE(failed.empty());
  EXPECT_NE(told[0].find(std::to_string(failed.size()) +
                         (run.english ? " invoices were not printed, from " : " facturas, de la ") +
                         failed.front() + (run.english ? " to " : " a la ") + failed.back() + ":"),
            std::string::npos)
      << told[0];
  ASSERT_EQ(fvn_test::LinesWith(report, "output").size(), 1u);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back().value("run", ""), "complete");
  EXPECT_EQ(report.back()["failed"], failed.size());
  EXPECT_EQ(report.back()["printed"], printed);

  // What was printed before the stop is exported whole and listed; nothing half-written.
  const int exported = reliability::CheckExportWhole(ws.dir(), "FAC");
  EXPECT_GE(exported, parts ? 1 : 20);
  EXPECT_EQ(exported, printed);
  EXPECT_TRUE(fs::exists(ws.Path("FAC.wsy")));
  // No invoice printed short: each exported page carries its item and its total.
  for (const auto& f : e2e::Files(ws.dir(), "FAC")) {
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".wmf") == 0) {
      EXPECT_TRUE(e2e::HasText(e2e::PageTexts(f), "1,000.00")) << f;
    }
  }
  }
}

// A role that may read every table but VSV: the settings read as not set (told once, in the
// database's words), and the run's snapshot stays open for the invoices, in one call and in
// parts alike.
TEST_F(PostgresFaults, SettingsTheRoleMayNotReadLeaveTheRunsSnapshotOpen) {
  server_.Sql(
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
      "CONCEPTO) VALUES ('1', 'C1', 'FV-1', '2004-03-05', '2004-04-04', 0, '', 'uno'), "
      "('2', 'C1', 'FV-2', '2004-03-05', '2004-04-04', 0, '', 'dos');"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES "
      "('1', '4135', 1000, 'CR', 0, '0'), ('2', '4135', 2000, 'CR', 0, '0');"
      "CREATE ROLE clerk LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO clerk;"
      "REVOKE SELECT ON VSV FROM clerk;");
  std::string url = server_.Url();
  url.replace(url.find("postgres@"), 9, "clerk@");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ws.RemoveFiles("FAC");
    const auto r = e2e::RunHost({"print", "--db", url, "--destination", "MetaFile", "--preview",
                                 "close", "--tmpfile", ws.Path("FAC"), "--jobs", jobs, "--chunk",
                                 "1", "1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.ErrLines().back(), "2 facturas: 2 exportadas (vista previa cerrada: no se imprimi\xC3\xB3), 1 aviso") << r.err;
    EXPECT_EQ(r.err.find("no longer open"), std::string::npos) << r.err;
    std::size_t told = 0;
    for (std::size_t at = 0; (at = r.err.find("no se pudieron leer los ajustes (VSV)", at)) !=
                             std::string::npos;
         ++at)
      ++told;
    EXPECT_EQ(told, 1u) << r.err;
    EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
  }
}

TEST_F(PostgresFaults, NaNInfinitiesAndFarYearsAreRefusedByName) {
  server_.Sql(
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
      "CONCEPTO) VALUES ('1', 'C1', 'FV-1', '2004-03-05', '2004-04-04', 0, '', 'nan'),"
      "('2', 'C1', 'FV-2', '2004-03-05', '2004-04-04', 0, '', 'infinito'),"
      "('3', 'C1', 'FV-3', '12000-03-05', '2004-04-04', 0, '', 'lejano'),"
      "('4', 'C1', 'FV-4', '0044-03-15 BC', '2004-04-04', 0, '', 'antes de Cristo'),"
      "('5', 'C1', 'FV-5', '2004-03-05', '2004-04-04', 0, '', 'bien');"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES "
      "('1', '4135', 'NaN', 'CR', 0, '0'), ('2', '4135', '-Infinity', 'CR', 0, '0'),"
      "('5', '4135', 1000, 'CR', 'Infinity', '0');");
  const auto r = e2e::RunHost({"print", "--db", server_.Url(), "--all", "--destination", "MetaFile",
                               "--preview", "close", "--tmpfile", ws.Path("FAC")});
  EXPECT_EQ(r.status, 3) << r.err;
  // Each is refused by name; with nothing left to print, no page file is left either.
  const std::vector<std::string> reasons = {
      "Factura 1 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB" "DQ55 FCTI: row 1, column VALOR: 'NaN' is no number",
      "Factura 2 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB" "DQ55 FCTI: row 1, column VALOR: '-Infinity' is no number",
      "Factura 3 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB" "DQ55 FCT: row 1, column F_FACTURA: '12000-03-05' is no date",
      "Factura 4 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB" "DQ55 FCT: row 1, column F_FACTURA: '0044-03-15 BC' is no date",
      "Factura 5 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB" "DQ55 FCTI: row 1, column TASA: 'Infinity' is no number"};
  for (const auto& reason : reasons)
    EXPECT_NE(r.err.find("Imprimir: " + reason), std::string::npos) << reason << "\n" << r.err;
  EXPECT_EQ(reliability::CheckExportWhole(ws.dir(), "FAC"), 0);
}

// The host's exit status, or -1 when it had not ended after SECONDS (it is killed then).
int WaitAtMost(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  Wait(pid);
  return -1;
}

// A connection of the test's own that holds TABLE locked until it is released.
class TableLock {
 public:
  TableLock(const std::string& url, const std::string& table) : conn_(PQconnectdb(url.c_str())) {
    PGresult* res =
        PQexec(conn_, ("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE").c_str());
    ok_ = PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
  }
  ~TableLock() { PQfinish(conn_); }
  bool ok() const { return ok_; }

 private:
  PGconn* conn_;
  bool ok_ = false;
};

// A server that takes the connection and never says a word (a listening socket that is never
// accepted from): connecting gives up after the URL's connect_timeout, 10 seconds unless it says
// otherwise, and the host says so.
TEST(PostgresWaits, AServerThatNeverAnswersIsGivenUpAtTheConnectTimeout) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url =
      "postgresql://postgres@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/fvn27";
  const struct {
    std::string url;
    int min_seconds, max_seconds;
  } kCases[] = {{url + "?connect_timeout=2", 2, 8}, {url, 9, 25}};
  e2e::Workspace ws;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const auto start = std::chrono::steady_clock::now();
    const pid_t host =
        Spawn({FVN27_HOST_PROGRAM, "print", "--db", c.url, "--ui", "batch", "1"}, ws.Path("log"));
    ASSERT_GT(host, 0);
    const int status = WaitAtMost(host, 40);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    const std::string err = e2e::ReadFile(ws.Path("log"));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("timeout expired"), std::string::npos) << err;
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LE(seconds, c.max_seconds);
  }
  ::close(fd);
}

// A statement the server does not answer (it waits for a lock that another connection holds,
// and nothing on the server bounds the wait) is cancelled by the client at its deadline,
// whichever statement it is: the access check, the invoice's header statement, a lookup.
TEST_F(PostgresFaults, AStatementWithoutAnAnswerIsCancelledAtItsDeadline) {
  server_.Sql(
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
      "CONCEPTO) VALUES ('1', 'C1', 'FV-1', '2004-03-05', '2004-04-04', 0, '', 'uno');"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES "
      "('1', '4135', 1000, 'CR', 0, '0');");
  const std::string cancelled =
      "the database gave no answer within 2 seconds; the statement was cancelled";
  const struct {
    std::string table;
    int status;
    std::string message;
  } kCases[] = {
      {"ACCESO", 1, "fvn27-host: la comprobación de acceso no pudo leer los derechos: «" + cancelled},
      {"FCT", 3, "DQ55 FCT: " + cancelled},
      {"PRO", 3, "DQ55 PRO: " + cancelled},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    TableLock lock(server_.Url(), c.table);
    ASSERT_TRUE(lock.ok());
    const pid_t host = Spawn(
        {FVN27_HOST_PROGRAM, "print", "--db", server_.Url(), "--ui", "batch", "--statement-timeout",
         "2", "--destination", "MetaFile", "--preview", "close", "--tmpfile", ws.Path("FAC"), "1"},
        ws.Path("log"));
    ASSERT_GT(host, 0);
    const int status = WaitAtMost(host, 40);
    const std::string err = e2e::ReadFile(ws.Path("log"));
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// A frozen server (here the server process of the host's connection, stopped while its
// statement waits) answers neither the statement nor the cancel request: the connection is
// closed, and the run ends with a message instead of hanging.
TEST_F(PostgresFaults, AFrozenServerIsLeftWhenItDoesNotAnswerTheCancelEither) {
  server_.Sql(
      "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
      "CONCEPTO) VALUES ('1', 'C1', 'FV-1', '2004-03-05', '2004-04-04', 0, '', 'uno'),"
      "('2', 'C1', 'FV-2', '2004-03-05', '2004-04-04', 0, '', 'dos');");
  TableLock lock(server_.Url(), "FCT");
  ASSERT_TRUE(lock.ok());
  const pid_t host = Spawn({FVN27_HOST_PROGRAM, "print", "--db", server_.Url(), "--ui", "batch",
                            "--statement-timeout", "2", "--destination", "MetaFile", "--preview",
                            "close", "--tmpfile", ws.Path("FAC"), "1", "2"},
                           ws.Path("log"));
  ASSERT_GT(host, 0);
  // The host's server process, once its header statement waits for the lock.
  PGconn* watcher = PQconnectdb(server_.Url().c_str());
  pid_t backend = 0;
  for (int k = 0; k < 500 && backend == 0; ++k) {
    PGresult* res = PQexec(watcher,
                           "SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                           "AND query LIKE 'SELECT * FROM FCT%'");
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
      backend = static_cast<pid_t>(std::atoi(PQgetvalue(res, 0, 0)));
    PQclear(res);
    if (backend == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PQfinish(watcher);
  ASSERT_GT(backend, 0) << e2e::ReadFile(ws.Path("log"));
  ASSERT_EQ(::kill(backend, SIGSTOP), 0);
  const int status = WaitAtMost(host, 40);
  ::kill(backend, SIGCONT);
  const std::string err = e2e::ReadFile(ws.Path("log"));
  EXPECT_EQ(status, 3) << err;
  EXPECT_NE(err.find("DQ55 FCT: the database gave no answer within 2 seconds, nor to the cancel "
                     "request; the connection was closed"),
            std::string::npos)
      << err;
}

}  // namespace
