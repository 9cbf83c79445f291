// What a run tells its host: the exit status of fvn27-host print, its summary line, and the run
// report the library wrote, read as JSON. One table of the cases a new user meets, each of which
// once ended with status 0 and no trace of what went wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_report.h"

namespace {

using e2e::RunHost;
namespace fs = std::filesystem;
using fvn_test::Json;
using fvn_test::LinesWith;
using fvn_test::ReadReport;
using fvn_test::Statuses;

struct Case {
  const char* what;
  std::function<void(e2e::Workspace&)> data;  // rows beyond Basics and invoices 101 and 102
  std::vector<std::string> args;              // after the usual print options
  int status;
  std::string summary;  // the last line on standard error
  std::vector<std::string> statuses;
  std::function<void(const std::vector<Json>&, const e2e::RunResult&)> check;
};

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(prefix, 0) == 0;
  }));
}

// How the summary says that the preview was closed: nothing went to a printer.
#define CLOSED " (vista previa cerrada: no se imprimi\xC3\xB3)"

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"everything printed",
       nullptr,
       {"--destination", "MetaFile", "101", "102"},
       0,
       "2 facturas: 2 exportadas" CLOSED,
       {"printed", "printed"},
       [](const std::vector<Json>& report, const e2e::RunResult&) {
         const auto invoices = LinesWith(report, "entry");
         ASSERT_EQ(invoices.size(), 2u);
         EXPECT_EQ(invoices[0]["entry"], "101");
         EXPECT_EQ(invoices[0]["invoice"], "FV-101");
         EXPECT_EQ(invoices[0]["first_page"], 1);
         EXPECT_EQ(invoices[0]["last_page"], 1);
         EXPECT_EQ(invoices[1]["first_page"], 2);
         EXPECT_DOUBLE_EQ(invoices[0]["subtotal"].get<double>(), 1000.0);
         EXPECT_DOUBLE_EQ(invoices[0]["iva"].get<double>(), 160.0);
         EXPECT_DOUBLE_EQ(invoices[0]["total"].get<double>(), 1160.0);
         EXPECT_FALSE(invoices[0].contains("reason"));
         const auto output = LinesWith(report, "output");
         ASSERT_EQ(output.size(), 1u);
         EXPECT_EQ(output[0]["output"], "MetaFile");
         EXPECT_EQ(output[0]["preview"], "close");
         ASSERT_EQ(output[0]["files"].size(), 3u);  // two pages and the page list
         EXPECT_GT(output[0]["files"][0]["bytes"].get<int64_t>(), 0);
         EXPECT_TRUE(output[0]["jobs"].empty());
         EXPECT_TRUE(output[0]["not_exported"].empty());
         EXPECT_EQ(report.back(), (Json{{"run", "complete"}, {"invoices", 2}, {"printed", 2},
                                        {"refused", 0}, {"not_found", 0}, {"skipped", 0},
                                        {"failed", 0}}));
       }},
      {"a printer that does not exist",
       nullptr,
       {"--printer", "NoSuchQueue", "--preview", "print", "101"},
       3,
       "1 factura: 1 impresa; la salida no se complet\xC3\xB3",
       {"printed"},
       [](const std::vector<Json>& report, const e2e::RunResult&) {
         const auto output = LinesWith(report, "output");
         ASSERT_EQ(output.size(), 1u);
         EXPECT_EQ(output[0]["preview"], "print");
         ASSERT_EQ(output[0]["jobs"].size(), 1u);
         EXPECT_EQ(output[0]["jobs"][0]["printer"], "NoSuchQueue");
         EXPECT_EQ(output[0]["jobs"][0]["state"], "refused");
         EXPECT_TRUE(output[0]["jobs"][0]["id"].is_null());
       }},
      {"an invoice number that does not exist",
       nullptr,
       {"101", "9999"},
       3,
       "2 facturas: 1 preparada" CLOSED ", 1 no encontrada (9999)",
       {"printed", "not-found"},
       [](const std::vector<Json>& report, const e2e::RunResult&) {
         EXPECT_EQ(LinesWith(report, "entry")[1], (Json{{"entry", "9999"}, {"status", "not-found"}}));
       }},
      {"a customer that is missing",
       [](e2e::Workspace& ws) { ws.Invoice("301", "NOBODY"); },
       {"101", "301"},
       3,
       "2 facturas: 1 preparada" CLOSED ", 1 sin tercero (301)",
       {"printed", "skipped"},
       [](const std::vector<Json>& report, const e2e::RunResult& r) {
         const Json skipped = LinesWith(report, "entry")[1];
         EXPECT_EQ(skipped["invoice"], "FV-301");
         EXPECT_EQ(skipped["reason"], "Tercero No Encontrado (factura FV-301, tercero \"NOBODY\")");
         EXPECT_FALSE(skipped.contains("first_page"));
         EXPECT_EQ(Count(r.ErrLines(), "Tercero No Encontrado "), 1);
       }},
      {"a company that matches no account",
       nullptr,
       {"--company", "99", "101"},
       3,
       "1 factura: 0 preparadas" CLOSED ", 1 rechazada (101)",
       {"refused"},
       [](const std::vector<Json>& report, const e2e::RunResult& r) {
         const std::string reason = LinesWith(report, "entry")[0]["reason"];
         EXPECT_EQ(reason,
                   "Factura 101 no impresa: ninguna cuenta de sus \xC3\xADtems est\xC3\xA1 en el "
                   "plan de cuentas de la compa\xC3\xB1\xC3\xAD" "a 99: 4135, 2408");
         EXPECT_EQ(Count(r.ErrLines(), "Imprimir: " + reason), 1);
         EXPECT_TRUE(LinesWith(report, "output")[0]["files"].empty());
       }},
      {"some accounts missing from the chart",
       [](e2e::Workspace& ws) { ws.Item("101", "9999", 50, "CR"); },
       {"101"},
       0,
       "1 factura: 1 preparada" CLOSED ", 1 aviso",
       {"printed"},
       [](const std::vector<Json>& report, const e2e::RunResult& r) {
         const Json invoice = LinesWith(report, "entry")[0];
         const std::string told =
             "Factura 101: cuentas que no est\xC3\xA1n en el plan de cuentas de la "
             "compa\xC3\xB1\xC3\xAD" "a 01, ni impresas ni sumadas: 9999";
         EXPECT_EQ(invoice["reason"], told);
         EXPECT_DOUBLE_EQ(invoice["total"].get<double>(), 1160.0);
         EXPECT_EQ(Count(r.ErrLines(), "Imprimir: " + told), 1);
       }},
      {"a database with no company settings",
       [](e2e::Workspace& ws) { ws.Sql("DELETE FROM VSV;"); },
       {"101", "102"},
       0,
       "2 facturas: 2 preparadas" CLOSED ", 1 aviso",
       {"printed", "printed"},
       [](const std::vector<Json>& report, const e2e::RunResult& r) {
         const std::string told =
             "Datos de la empresa sin configurar: Fct:Resolucion, Fct:Fecha_Res, "
             "Fct:Razon_Social, Fct:Nit, Fct:Num_Desde, Fct:Num_Hasta";
         EXPECT_EQ(Count(r.ErrLines(), "Imprimir: " + told), 1);
         const auto warnings = LinesWith(report, "warning");
         ASSERT_EQ(warnings.size(), 1u);
         EXPECT_EQ(warnings[0]["warning"], "company-defaults");
         EXPECT_EQ(warnings[0]["keys"].size(), 6u);
         EXPECT_EQ(warnings[0]["message"], told);
       }},
      {"a column the table does not have",
       [](e2e::Workspace& ws) { ws.Sql("ALTER TABLE FCT DROP COLUMN PLAZO;"); },
       {"101", "102"},
       0,
       "2 facturas: 2 preparadas" CLOSED ", 1 aviso",
       {"printed", "printed"},
       [](const std::vector<Json>& report, const e2e::RunResult& r) {
         EXPECT_EQ(Count(r.ErrLines(), "Imprimir: Faltan columnas en la base de datos (se leen "
                                       "vac\xC3\xAD" "as): FCT.PLAZO"),
                   1);
         const auto warnings = LinesWith(report, "warning");
         ASSERT_EQ(warnings.size(), 1u);
         EXPECT_EQ(warnings[0]["columns"], Json::array({"FCT.PLAZO"}));
       }},
      // With --strict a warning is a run that did not go as it should.
      {"a company on the defaults, strict",
       [](e2e::Workspace& ws) { ws.Sql("DELETE FROM VSV;"); },
       {"--strict", "--destination", "MetaFile", "101"},
       3,
       "1 factura: 1 exportada" CLOSED ", 1 aviso",
       {"printed"},
       nullptr},
      {"a print to file and the preview printing it",
       nullptr,
       {"--destination", "Disco", "--generic-printer", "PDF", "--preview", "print", "101"},
       0,
       "1 factura: 1 impresa",
       {"printed"},
       nullptr},
      {"refused access",
       nullptr,
       {"--user", "nadie", "101"},
       2,
       "fvn27-host: acceso denegado al usuario «nadie», aplicación «FACTURAS», proceso «FVN27»: "
       "ninguna fila de ACCESO lo concede",
       {},
       [](const std::vector<Json>& report, const e2e::RunResult&) {
         EXPECT_EQ(report, (std::vector<Json>{{{"run", "not-run"}, {"why", "access-refused"}}}));
       }},
  };
  return cases;
}

TEST(RunReport, EachCaseGivesItsExitStatusSummaryAndReport) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    e2e::Workspace ws;
    ws.Basics();
    for (const char* n : {"101", "102"}) {
      ws.Invoice(n, "C1");
      ws.Item(n, "4135", 1000, "CR");
      ws.Item(n, "2408", 160, "CR", 16);
    }
    if (c.data) c.data(ws);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--report", ws.Path("run.jsonl")});
    const auto r = RunHost(ws.PrintArgs(args), {"CUPS_SERVER=/nonexistent/cups.sock"});
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto lines = r.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.summary) << r.err;
    const auto report = ReadReport(ws.Path("run.jsonl"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(Statuses(report), c.statuses);
    if (c.check) c.check(report, r);
  }
}

// Nobody is there to answer the preview and no answer is given: a destination that prints
// through the preview is refused before the call instead of closing the preview by itself;
// MetaFile exports its pages whatever the preview says, and runs.
TEST(RunReport, WithoutAPersonAPreviewThatPrintsMustBeAnswered) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("101", "C1");
  ws.Item("101", "4135", 1000, "CR");
  for (const std::vector<std::string>& destination :
       {std::vector<std::string>{"--destination", "Disco", "--generic-printer", "PDF"},
        std::vector<std::string>{"--printer", "Cola"}}) {
    std::vector<std::string> args = {"print", "--db", ws.Db(), "--tmpfile", ws.Path("c.pdf")};
    args.insert(args.end(), destination.begin(), destination.end());
    args.push_back("101");
    const auto r = RunHost(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err,
              "fvn27-host: sin una persona que responda la vista previa: indique --preview print "
              "o --preview close\n");
    EXPECT_FALSE(fs::exists(ws.Path("c.pdf")));
  }
  const auto r = RunHost({"print", "--db", ws.Db(), "--destination", "MetaFile", "--tmpfile",
                          ws.Path("FAC"), "101"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.ErrLines().back(), "1 factura: 1 exportada" CLOSED);
}

TEST(RunReport, AnOldReportIsReplacedAndALinkAtItsNameIsNotFollowed) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("101", "C1");
  const std::string report = ws.Path("run.jsonl");
  {
    std::ofstream old(report);
    old << "not json, from yesterday\n";
  }
  auto r = RunHost(ws.PrintArgs({"--report", report, "101"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Statuses(ReadReport(report)), (std::vector<std::string>{"printed"}));

  // A link planted at the report's name: refused before the run, its target as it was.
  const std::string target = ws.Path("precious.txt");
  {
    std::ofstream keep(target);
    keep << "keep me";
  }
  ASSERT_EQ(::unlink(report.c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), report.c_str()), 0);
  r = RunHost(ws.PrintArgs({"--report", report, "101"}));
  EXPECT_EQ(fvn_test::ReadFile(target), "keep me");
  // (What the name is, is said in the library's words.)
  EXPECT_NE(r.err.find("opción --report: " + report + " es "), std::string::npos)
      << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
}

}  // namespace

namespace {

// The line of KEY in the settings listing, its blanks between columns made single.
std::string SettingLine(const std::string& listing, const std::string& key) {
  const auto at = listing.find("  " + key + " ");
  if (at == std::string::npos) return "";
  std::string line = listing.substr(at + 2, listing.find('\n', at) - at - 2);
  std::string squeezed;
  for (char ch : line)
    if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
  return squeezed;
}

TEST(Settings, EveryVariableWithItsSourceTheRightsAndTheChart) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Telefono', '   '),"
         "('Fct:FE_ClaveTecnica', 'fc8eac422eba16e22ffd8c6f94b3f40a6e38162c');");
  const auto r = RunHost({"settings", "--db", ws.Db(), "--company", "99"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SettingLine(r.out, "Fct:Nit"), "Fct:Nit base de datos \"900.000.001 - 1\"");
  // A blank value under flag 1 is no value: the default is in force.
  EXPECT_EQ(SettingLine(r.out, "Fct:Telefono"), "Fct:Telefono por omisión \"(57 4) 5550101\"");
  EXPECT_EQ(SettingLine(r.out, "Fct:Retenedor"),
            "Fct:Retenedor por omisión \"AGENTES RETENEDORES DE IVA\"");
  EXPECT_EQ(SettingLine(r.out, "Rpt:logo"), "Rpt:logo sin valor \"\"");
  EXPECT_EQ(SettingLine(r.out, "Rpt:MarcaCopias"), "Rpt:MarcaCopias por omisión \"N\"");
  // A secret is shown masked, never in the clear.
  EXPECT_EQ(SettingLine(r.out, "Fct:FE_ClaveTecnica"),
            "Fct:FE_ClaveTecnica base de datos \"********\"");
  EXPECT_EQ(r.out.find("fc8eac42"), std::string::npos) << r.out;
  for (const char* key : {"Fct:Resolucion", "Fct:Fecha_Res", "Fct:Razon_Social",
                          "Fct:Razon_Social_Alt", "Fct:Iva_Reg", "Fct:Direccion", "Fct:Ciudad",
                          "Fct:Fax", "Fct:Num_Desde", "Fct:Num_Hasta", "Fct:Contribuyente"})
    EXPECT_NE(SettingLine(r.out, key), "") << key << "\n" << r.out;
  EXPECT_NE(r.out.find("  usuario «demo», aplicación «FACTURAS»\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("empresa «99» (IPF): 0 cuentas"), std::string::npos) << r.out;
  EXPECT_EQ(SettingLine(r.out, "Fct:FE_UrlQR"),
            "Fct:FE_UrlQR por omisión \"https://catalogo-vpfe.dian.gov.co/document/searchqr?documentkey=\"");

  // The query address's default follows the environment, as the procedure reads it.
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Ambiente', '2');");
  const auto tests = RunHost({"settings", "--db", ws.Db()});
  ASSERT_EQ(tests.status, 0) << tests.err;
  EXPECT_EQ(SettingLine(tests.out, "Fct:FE_UrlQR"),
            "Fct:FE_UrlQR por omisión "
            "\"https://catalogo-vpfe-hab.dian.gov.co/document/searchqr?documentkey=\"");
}

}  // namespace
