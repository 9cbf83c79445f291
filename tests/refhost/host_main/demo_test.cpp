// The demo database that `fvn27-host demo` creates: its logo and the data that takes every path
// of the invoice print, in a folder of the test's own. The library is pointed at a file that is
// not there, so the program stops after the database is made (the runs are end-to-end matter).
#include <gtest/gtest.h>
#include <soci/soci.h>

#include <filesystem>
#include <string>

#include "refhost/dq55/session.h"
#include "refhost/host_main/sql_script.h"
#include "tests/refhost/host_main/run_program.h"

namespace {

using host_main_test::ReadFile;
using host_main_test::RunProgram;
using host_main_test::TempDir;

long long Scalar(const std::string& sql) {
  long long n = -1;
  refhost::Session() << sql, soci::into(n);
  return n;
}

std::string Text(const std::string& sql) {
  std::string s;
  soci::indicator ind = soci::i_null;
  refhost::Session() << sql, soci::into(s, ind);
  return ind == soci::i_ok ? s : "<null>";
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(Demo, CreatesTheDemoDatabaseWithItsLogoOnce) {
  TempDir dir;
  const std::vector<std::string> args = {"demo", "--ui", "batch", "--library",
                                         dir / "absent/libfvn27.so"};
  const auto first = RunProgram(args, dir.path());
  EXPECT_EQ(first.status, 1);  // the library is not there
  EXPECT_NE(first.err.find("se crearon los datos de demostración en demo.sqlite"), std::string::npos) << first.err;
  ASSERT_TRUE(std::filesystem::exists(dir / "demo.sqlite"));

  // The logo: a full-colour PNG of at least 262 x 142 pixels beside the database.
  const std::string png = ReadFile(dir / "demo-logo.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_GE(BigEndian(png, 16), 262u);
  EXPECT_GE(BigEndian(png, 20), 142u);
  EXPECT_TRUE(png[25] == 2 || png[25] == 6) << "colour type " << int(png[25]);

  std::string error;
  ASSERT_TRUE(refhost::Connect(dir / "demo.sqlite", &error)) << error;
  const std::string logo = std::filesystem::canonical(dir / "demo-logo.png").string();
  EXPECT_EQ(Text("SELECT VALOR FROM VSV WHERE CLAVE = 'Rpt:logo'"), logo);
  // The legal header's fourteen keys, the branch offices' nineteen and the electronic
  // invoice's eight.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VSV WHERE CLAVE LIKE 'Fct:%'"), 41);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VSV WHERE CLAVE LIKE 'Fct:Sucursal%'"), 19);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ACCESO WHERE USUARIO = 'demo' AND "
                   "APLICACION = 'FACTURAS' AND PROCESO = 'FVN27'"),
            1);
  // About ten customers in several cities, one city code missing from CIU.
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM PRO"), 10);
  EXPECT_GE(Scalar("SELECT COUNT(DISTINCT CIUDAD) FROM PRO"), 4);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM PRO WHERE CIUDAD NOT IN (SELECT CODIGO FROM CIU)"), 1);
  // The chart of accounts of company 01.
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM IPF WHERE CIA = '01' AND PYG = 'IN' AND "
                   "IND_APLICA = '1'"),
            2);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM IPF WHERE CIA = '01' AND PYG = 'IN' AND "
                   "IND_APLICA = '7'"),
            1);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM IPF WHERE CIA = '01' AND INDCPTORET = 'A'"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VGSD WHERE TABLA = 'Cuentas' AND "
                   "VARIABLE = 'CUE:Ind_Anticipo' AND VALOR = '1'"),
            1);
  // A dozen invoices that take every path, all of them electronic invoices: one with the code
  // the invoicing service stored, the others computed.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT CNSFCT) FROM FCT"), 13);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FCT WHERE LENGTH(CUFE) = 96"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FCT WHERE H_FACTURA IS NULL"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM (SELECT CNSFCT FROM FCT GROUP BY CNSFCT "
                   "HAVING COUNT(*) = 2) AS twice"),
            1);
  EXPECT_GE(Scalar("SELECT COUNT(DISTINCT F.IMPUTACION) FROM FCTI F WHERE F.CNSFCT = '1002'"), 5);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM FCTI WHERE IND_OMITE = '1'"), 1);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM FCT WHERE PLAZO = 30"), 1);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM FCT WHERE TERCERO NOT IN (SELECT CODIGO FROM PRO)"), 1);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM FCTI WHERE IMPUTACION NOT IN "
                   "(SELECT IMPUTACION FROM IPF WHERE CIA = '01')"),
            1);
  EXPECT_GE(Scalar("SELECT COUNT(*) FROM FCT WHERE CNSFCT NOT IN (SELECT CNSFCT FROM FCTI)"), 1);
  const std::string concept_text = Text("SELECT CONCEPTO FROM FCT WHERE CNSFCT = '1002'");
  EXPECT_NE(concept_text.find("\r\n"), std::string::npos);
  EXPECT_EQ(concept_text.find("\r\n\r\n"), std::string::npos);
  const std::string observations = Text("SELECT OBSERVACIONES FROM FCT WHERE CNSFCT = '1003'");
  size_t breaks = 0;
  for (size_t p = observations.find("\r\n"); p != std::string::npos;
       p = observations.find("\r\n", p + 2))
    ++breaks;
  EXPECT_GE(breaks, 5u);  // more than five lines
  EXPECT_NE(Text("SELECT RAZONSOCIAL FROM PRO WHERE CODIGO = 'C003'").find("Añil"),
            std::string::npos);  // UTF-8 in the database
  const long long rows = Scalar("SELECT COUNT(*) FROM FCT");
  refhost::Disconnect();

  // A second demo finds the data there and adds nothing.
  std::filesystem::remove(dir / "demo-logo.png");
  const auto second = RunProgram(args, dir.path());
  EXPECT_NE(second.err.find("se usa demo.sqlite"), std::string::npos) << second.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo-logo.png"));  // drawn again where it was
  ASSERT_TRUE(refhost::Connect(dir / "demo.sqlite", &error)) << error;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FCT"), rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VSV WHERE CLAVE = 'Rpt:logo'"), 1);
  refhost::Disconnect();
}

TEST(SqlScript, SplitsOutsideLiteralsAndGivesLiteralsCrLf) {
  const auto statements = refhost::host_main::SplitSqlScript(
      "-- the company's data; not a statement\n"
      "INSERT INTO T VALUES ('a;b', 'it''s -- no comment');\n"
      "INSERT INTO T VALUES ('line 1\nline 2\r\nline 3'); -- trailing comment's quote\n"
      "  ;\n"
      "SELECT 1");
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0], "INSERT INTO T VALUES ('a;b', 'it''s -- no comment')");
  EXPECT_EQ(statements[1], "INSERT INTO T VALUES ('line 1\r\nline 2\r\nline 3')");
  EXPECT_EQ(statements[2], "SELECT 1");
}

}  // namespace
