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

Workspace::Workspace() {
  char tmpl[] = "/tmp/fvn27-e2e-XXXXXX";
  dir_ = mkdtemp(tmpl);
}

Workspace::~Workspace() {
  std::error_code ec;
  if (!::testing::Test::HasFailure()) fs::remove_all(dir_, ec);
}

const std::string& Workspace::Db() {
  if (db_.empty()) {
    db_ = Path("fixture.sqlite");
    const RunResult r = RunHost({"init-db", "--db", db_});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  return db_;
}

void Workspace::Sql(const std::string& sql) {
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
