// The end-to-end support: real processes, real files, a real SQLite database.
#include "tests/e2e/e2e_support.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/output/wmf_reader.h"

namespace e2e {
namespace fs = std::filesystem;

RunResult RunHost(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                  const std::string& cwd) {
  // The machine's and the user's configuration files are no part of a test.
  std::vector<std::string> host_args = {"--no-config"};
  host_args.insert(host_args.end(), args.begin(), args.end());
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a == "--ui"; })) {
    host_args.push_back("--ui");
    host_args.push_back("batch");
  }
  return fvn_test::RunProgram(FVN27_HOST_PROGRAM, host_args, extra_env, cwd);
}

namespace {

// The engine the workspace's database lives on: FVN27_E2E_ENGINE names one of the servers of
// scripts/servers.sh ("mysql", "odbc_mysql", "postgres", "odbc_postgres"); SQLite otherwise.
std::string Engine() {
  const char* engine = std::getenv("FVN27_E2E_ENGINE");
  return engine && *engine ? engine : "sqlite";
}

bool OnMysql(const std::string& engine) { return engine == "mysql" || engine == "odbc_mysql"; }

// The server's own URL (FVN27_TEST_MYSQL or FVN27_TEST_PG); fails the test when it is not set.
std::string ServerUrl(const std::string& engine) {
  const char* variable = OnMysql(engine) ? "FVN27_TEST_MYSQL" : "FVN27_TEST_PG";
  const char* url = std::getenv(variable);
  if (url == nullptr || *url == '\0') {
    ADD_FAILURE() << "FVN27_E2E_ENGINE=" << engine << " needs " << variable
                  << " (scripts/servers.sh sets it)";
    return "";
  }
  return url;
}

// HOST and PORT of a mysql://user@host:port/db URL.
void MysqlHostPort(const std::string& url, std::string* host, std::string* port) {
  const size_t at = url.find('@') + 1;
  const std::string hp = url.substr(at, url.find('/', at) - at);
  *host = hp.substr(0, hp.rfind(':'));
  *port = hp.substr(hp.rfind(':') + 1);
}

// Runs SQL on DATABASE of the engine's server with the server's own client; the MariaDB session
// reads "||" and backslashes as the data library's does, so that a script written for SQLite
// means the same there.
RunResult ServerSql(const std::string& engine, const std::string& database,
                    const std::string& sql) {
  const std::string url = ServerUrl(engine);
  if (OnMysql(engine)) {
    std::string host, port;
    MysqlHostPort(url, &host, &port);
    std::vector<std::string> args = {"--no-defaults", "-h", host, "-P", port, "-u", "root"};
    if (!database.empty()) args.push_back(database);
    args.insert(args.end(), {"-e",
                             "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                             "'PIPES_AS_CONCAT', 'NO_BACKSLASH_ESCAPES'); " + sql});
    return fvn_test::RunProgram("/usr/bin/mariadb", args);
  }
  const std::string target =
      database.empty() ? url : url.substr(0, url.rfind('/') + 1) + database;
  return fvn_test::RunProgram("/usr/bin/psql",
                              {"-X", "-q", "-v", "ON_ERROR_STOP=1", target, "-c", sql});
}

// A run of the suites on a server whose variables are not set skips every test, or fails every
// test with CI=true, as the database tests do.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string engine = Engine();
    if (engine == "sqlite") return;
    const bool odbc = engine == "odbc_mysql" || engine == "odbc_postgres";
    const char* needed[] = {OnMysql(engine) ? "FVN27_TEST_MYSQL" : "FVN27_TEST_PG",
                            odbc ? (OnMysql(engine) ? "FVN27_TEST_ODBC_MYSQL" : "FVN27_TEST_ODBC_PG")
                                 : nullptr};
    for (const char* variable : needed) {
      if (variable == nullptr) continue;
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') continue;
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true")
        FAIL() << variable << " is not set (CI=true): start the servers first";
      GTEST_SKIP() << variable << " is not set";
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kEngineEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

Workspace::Workspace() {
  char tmpl[] = "/tmp/fvn27-e2e-XXXXXX";
  dir_ = mkdtemp(tmpl);
}

Workspace::~Workspace() {
  std::error_code ec;
  if (!server_database_.empty()) {
    const std::string engine = Engine();
    ServerSql(engine, "",
              "DROP DATABASE IF EXISTS " + server_database_ + (OnMysql(engine) ? "" : " WITH (FORCE)"));
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir_, ec);
}

const std::string& Workspace::Db() {
  if (db_.empty()) {
    const std::string engine = Engine();
    if (engine == "sqlite") {
      db_ = Path("fixture.sqlite");
    } else {
      static int made = 0;
      const std::string name =
          "fvn27_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++made);
      const std::string drop =
          "DROP DATABASE IF EXISTS " + name + (OnMysql(engine) ? "" : " WITH (FORCE)");
      RunResult r = ServerSql(engine, "", drop);
      if (r.status == 0) r = ServerSql(engine, "", "CREATE DATABASE " + name);
      EXPECT_EQ(r.status, 0) << r.err;
      server_database_ = name;
      if (engine == "odbc_mysql" || engine == "odbc_postgres") {
        const char* odbc =
            std::getenv(engine == "odbc_mysql" ? "FVN27_TEST_ODBC_MYSQL" : "FVN27_TEST_ODBC_PG");
        EXPECT_TRUE(odbc && *odbc) << "FVN27_E2E_ENGINE=" << engine << " needs its ODBC string";
        std::string s = odbc ? odbc : "";
        const size_t at = s.find("DATABASE=");
        const size_t end = at == std::string::npos ? at : s.find(';', at);
        db_ = at == std::string::npos
                  ? s + ";DATABASE=" + name
                  : s.substr(0, at) + "DATABASE=" + name +
                        (end == std::string::npos ? "" : s.substr(end));
      } else {
        const std::string url = ServerUrl(engine);
        db_ = url.substr(0, url.rfind('/') + 1) + name;
      }
    }
    const RunResult r = RunHost({"init-db", "--db", db_});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  return db_;
}

void Workspace::Sql(const std::string& sql) {
  if (Engine() != "sqlite") {
    Db();
    const RunResult r = ServerSql(Engine(), server_database_, sql);
    EXPECT_EQ(r.status, 0) << r.err << "\n" << sql;
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Db().c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

void Workspace::Basics() {
  Sql("INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES ('demo', 'FACTURAS', 'FVN27');"
      "INSERT INTO CIU (CODIGO, NOMBRE) VALUES ('05001', 'Medellín');"
      "INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) VALUES "
      "('C1', 'Comercial Andina S.A.', '800.123.456-7', 'Calle 10 # 20-30', '05001', '555 1234');"
      "INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES "
      "('01', '4135', 'Venta de mercancías', '', '1', 'IN'),"
      "('01', '4175', 'Servicios conexos', '', '7', 'IN'),"
      "('01', '2408', 'IVA por pagar', 'A', '', ''),"
      "('01', '1305', 'Clientes', '', '', '');"
      "INSERT INTO VSV (CLAVE, VALOR) VALUES " +
      std::string(kCompanyIdentity) + ";");
}

void Workspace::Invoice(const std::string& cnsfct, const std::string& tercero,
                        const std::string& concepto, const std::string& observaciones, int plazo) {
  auto q = [](const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  };
  Sql("INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
      "CONCEPTO) VALUES (" +
      q(cnsfct) + ", " + q(tercero) + ", " + q("FV-" + cnsfct) + ", '2004-03-05', '2004-04-04', " +
      std::to_string(plazo) + ", " + q(observaciones) + ", " + q(concepto) + ");");
}

void Workspace::Item(const std::string& cnsfct, const std::string& imputacion, double valor,
                     const std::string& naturaleza, double tasa, const std::string& omite) {
  std::ostringstream s;
  s.precision(17);
  s << "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES ('"
    << cnsfct << "', '" << imputacion << "', " << valor << ", '" << naturaleza << "', " << tasa
    << ", '" << omite << "');";
  Sql(s.str());
}

std::vector<std::string> Workspace::PrintArgs(const std::vector<std::string>& more) const {
  std::vector<std::string> args = {"print", "--db",      db_,          "--preview",
                                   "close", "--tmpfile", dir_ + "/FAC"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void Workspace::RemoveFiles(const std::string& prefix) const {
  for (const auto& f : Files(dir_, prefix)) fs::remove(f);
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string PdfPageText(const std::string& pdf, int page) {
  const std::string k = std::to_string(page);
  return CommandOutput("pdftotext -q -f " + k + " -l " + k + " '" + pdf + "' - 2>/dev/null");
}

int PdfPageCount(const std::string& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::vector<std::string> PageTexts(const std::string& wmf_path) {
  std::string error;
  fvn::output::WmfPage page;
  std::vector<std::string> texts;
  const bool ok = fvn::output::ReadWmf(wmf_path, &page, &error);
  EXPECT_TRUE(ok) << wmf_path << ": " << error;
  if (ok)
    for (const auto& t : page.texts) texts.push_back(t.text);
  return texts;
}

int PageBitmaps(const std::string& wmf_path) {
  std::string error;
  fvn::output::WmfPage page;
  EXPECT_TRUE(fvn::output::ReadWmf(wmf_path, &page, &error)) << wmf_path << ": " << error;
  return static_cast<int>(page.bitmaps.size());
}

void WritePng(const std::string& path, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.9, 0.3, 0.1);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.4, 0.8);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

bool HasText(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::string> Files(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace e2e
