// Runs without a person: each case is something that once came out wrong or missing with
// nobody told, and is now told in the run report (and on standard error) or printed whole. One
// table, on SQLite; each case brings its own rows and checks what it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_report.h"

namespace {

using e2e::HasText;
using e2e::PageTexts;
using e2e::RunHost;
using fvn_test::Json;
using fvn_test::LinesWith;

struct Outcome {
  e2e::RunResult run;
  std::vector<Json> report;
  std::vector<std::vector<std::string>> pages;  // the texts of each page written, in order
  std::vector<Json> Warnings(const std::string& kind) const {
    std::vector<Json> out;
    for (const Json& w : LinesWith(report, "warning"))
      if (w["warning"] == kind) out.push_back(w);
    return out;
  }
  bool Told(const std::string& line) const {
    const auto lines = run.ErrLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Every page's texts, joined into one list.
  std::vector<std::string> AllTexts() const {
    std::vector<std::string> out;
    for (const auto& p : pages) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

struct Case {
  const char* what;
  std::function<void(e2e::Workspace&)> data;  // rows beyond Basics
  std::vector<std::string> args;              // after the usual print options
  std::function<void(const Outcome&)> check;
  // The whole command line instead of the usual one (the case needs what that one gives:
  // no --preview, another base); WS gives the folder and the database.
  std::function<std::vector<std::string>(e2e::Workspace& ws)> own_args = nullptr;
  bool refused = false;  // the run is refused before it starts: no report
};

std::string Repeat(const std::string& word, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += (k ? " " : "") + word;
  return out;
}

// 277 characters, of which the first 99 end before "empacadas".
const std::string kLongConcept =
    "Suministro de cajas de carton corrugado de doble pared para exportacion, referencia "
    "CX-450, empacadas en estibas de madera tratada, con entrega en la bodega del cliente en "
    "la zona franca y transporte asegurado hasta el puerto, segun la orden de compra 4471 del "
    "mes de noviembre";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a concept line longer than its field is told with what it lost",
       [](e2e::Workspace& ws) { ws.Invoice("101", "C1", kLongConcept); },
       {"101"},
       [](const Outcome& o) {
         const auto cuts = o.Warnings("text-cut");
         ASSERT_EQ(cuts.size(), 1u) << o.run.err;
         EXPECT_EQ(cuts[0]["invoice"], "FV-101");
         EXPECT_EQ(cuts[0]["field"], "CONCEPTO");
         EXPECT_EQ(cuts[0]["line"], 1);
         EXPECT_EQ(cuts[0]["lost"], 178);
         EXPECT_EQ(cuts[0]["bare_lf"], false);
         EXPECT_TRUE(o.Told("Imprimir: No se imprime entero en la factura FV-101: "
                            "CONCEPTO l\xC3\xADnea 1 (178 caracteres perdidos)"))
             << o.run.err;
         // The stored invoice prints as it always did: its first 99 characters.
         EXPECT_TRUE(HasText(o.AllTexts(), kLongConcept.substr(0, 99)));
       }},
      {"observations stored with bare line feeds, and lines the footer does not show",
       [](e2e::Workspace& ws) {
         ws.Invoice("101", "C1", "uno", "primera\nsegunda\r\nb\r\nc\r\nd\r\ne\r\nsexta\r\nseptima");
       },
       {"101"},
       [](const Outcome& o) {
         const auto cuts = o.Warnings("text-cut");
         ASSERT_EQ(cuts.size(), 3u) << o.run.err;
         EXPECT_EQ(cuts[0]["field"], "OBSERVACIONES");
         EXPECT_EQ(cuts[0]["line"], 1);
         EXPECT_EQ(cuts[0]["lost"], 0);
         EXPECT_EQ(cuts[0]["bare_lf"], true);
         EXPECT_EQ(cuts[1]["line"], 6);
         EXPECT_EQ(cuts[1]["lost"], 5);  // "sexta"
         EXPECT_EQ(cuts[2]["line"], 7);
         EXPECT_EQ(cuts[2]["lost"], 7);  // "septima"
       }},
      {"Rpt:AjustarTexto wraps a long concept line and breaks at bare line feeds",
       [](e2e::Workspace& ws) {
         ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:AjustarTexto', 'S');");
         ws.Invoice("101", "C1", kLongConcept + "\nOtra linea", "una\ndos");
       },
       {"101"},
       [](const Outcome& o) {
         EXPECT_TRUE(o.Warnings("text-cut").empty()) << o.run.err;
         // Every word of the concept is printed, in order, over several lines, none longer
         // than its field.
         const auto texts = o.AllTexts();
         std::string joined;
         int lines = 0;
         bool inside = false;
         for (const auto& t : texts) {
           if (t.rfind("Suministro", 0) == 0) inside = true;
           if (!inside) continue;
           if (t == "Otra linea") break;
           EXPECT_LE(t.size(), 99u) << t;
           joined += (joined.empty() ? "" : " ") + t;
           ++lines;
         }
         EXPECT_EQ(joined, kLongConcept);
         EXPECT_GE(lines, 3);
         EXPECT_TRUE(HasText(texts, "Otra linea"));
         EXPECT_TRUE(HasText(texts, "una"));
         EXPECT_TRUE(HasText(texts, "dos"));
       }},
      {"Rpt:AjustarTexto: observations that wrap past the lines the footer shows are told",
       [](e2e::Workspace& ws) {
         ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:AjustarTexto', 'S');");
         ws.Invoice("101", "C1", "uno", Repeat("observacion", 60));
       },
       {"101"},
       [](const Outcome& o) {
         const auto cuts = o.Warnings("text-cut");
         ASSERT_EQ(cuts.size(), 1u) << o.run.err;
         EXPECT_EQ(cuts[0]["field"], "OBSERVACIONES");
         EXPECT_EQ(cuts[0]["line"], 1);
         EXPECT_GT(cuts[0]["lost"].get<int>(), 0);
         EXPECT_EQ(cuts[0]["bare_lf"], false);
       }},
      {"a missing customer names the invoice and the code looked up",
       [](e2e::Workspace& ws) { ws.Invoice("301", "NOBODY"); },
       {"301"},
       [](const Outcome& o) {
         const std::string told =
             "Tercero No Encontrado (factura FV-301, tercero \"NOBODY\")";
         EXPECT_TRUE(o.Told(told)) << o.run.err;
         const auto entries = LinesWith(o.report, "entry");
         ASSERT_EQ(entries.size(), 1u);
         EXPECT_EQ(entries[0]["reason"], told);
       }},
      {"a customer whose city is missing names the invoice, the customer and the code",
       [](e2e::Workspace& ws) {
         ws.Sql("INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES ('C2', 'Sin Ciudad', '99999');");
         ws.Invoice("101", "C2", "uno");
       },
       {"101"},
       [](const Outcome& o) {
         const auto missing = o.Warnings("city-not-found");
         ASSERT_EQ(missing.size(), 1u) << o.run.err;
         EXPECT_EQ(missing[0]["invoice"], "FV-101");
         EXPECT_EQ(missing[0]["customer"], "C2");
         EXPECT_EQ(missing[0]["city"], "99999");
         EXPECT_TRUE(o.Told("Imprimir: Ciudad No Encontrada (factura FV-101, tercero \"C2\", "
                            "ciudad \"99999\"): CIUDAD se imprime en blanco"))
             << o.run.err;
         EXPECT_EQ(LinesWith(o.report, "entry")[0]["status"], "printed");
       }},
      {"a setting cut by its place is told once per run, naming its key",
       [](e2e::Workspace& ws) {
         ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Fax', '(57 604) 444 5555');");
         ws.Invoice("101", "C1", "uno");
         ws.Invoice("102", "C1", "dos");
       },
       {"101", "102"},
       [](const Outcome& o) {
         const auto cut = o.Warnings("setting-cut");
         ASSERT_EQ(cut.size(), 1u) << o.run.err;  // the footer sentence's s14, on both pages
         EXPECT_EQ(cut[0]["key"], "Fct:Fax");
         EXPECT_EQ(cut[0]["control"], 95);
         EXPECT_EQ(cut[0]["value"], "(57 604) 444 5555");
         EXPECT_EQ(cut[0]["printed"], "(57 604) 444 5");
         ASSERT_EQ(o.pages.size(), 2u);
         EXPECT_TRUE(HasText(o.pages[1], "(57 604) 444 5555"));  // the header's place holds it
       }},
      {"the customer's NIT prints whole; a field the form still cuts is told with its invoice",
       [](e2e::Workspace& ws) {
         ws.Sql("INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, CIUDAD) VALUES ('C2', '" +
                Repeat("Distribuidora", 6) + "', '800.199.436-1', '05001');");
         ws.Invoice("101", "C2", "uno");
       },
       {"101"},
       [](const Outcome& o) {
         ASSERT_EQ(o.pages.size(), 1u);
         EXPECT_TRUE(HasText(o.pages[0], "800.199.436-1"));
         const auto cut = o.Warnings("field-cut");
         ASSERT_EQ(cut.size(), 1u) << o.run.err;
         EXPECT_EQ(cut[0]["invoice"], "FV-101");
         EXPECT_EQ(cut[0]["field"], "PRO:RAZONSOCIAL");
         EXPECT_EQ(cut[0]["value"], Repeat("Distribuidora", 6));
         EXPECT_LT(cut[0]["printed"].get<std::string>().size(), 83u);
       }},
      {"a logo that is not there and a numbering range that ends below its start",
       [](e2e::Workspace& ws) {
         e2e::WritePng(ws.Path("logo.png"), 262, 142);
         ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:logo', '" + ws.Path("Logo.png") +
                "');"
                "UPDATE VSV SET VALOR = '00000000000099' WHERE CLAVE = 'Fct:Num_Hasta';");
         ws.Invoice("101", "C1", "uno");
       },
       {"101"},
       [](const Outcome& o) {
         const auto logo = o.Warnings("logo-missing");
         ASSERT_EQ(logo.size(), 1u) << o.run.err;
         EXPECT_EQ(logo[0]["key"], "Rpt:logo");
         const auto range = o.Warnings("numbering-range");
         ASSERT_EQ(range.size(), 1u) << o.run.err;
         EXPECT_EQ(range[0]["from"], "00000000000100");
         EXPECT_EQ(range[0]["to"], "00000000000099");
       }},
      {"a landscape sheet tells once what of the form falls off it",
       [](e2e::Workspace& ws) {
         ws.Invoice("101", "C1", "uno", "una observacion");
         ws.Invoice("102", "C1", "dos");
       },
       {"--landscape", "101", "102"},
       [](const Outcome& o) {
         const auto cut = o.Warnings("form-cut");
         ASSERT_EQ(cut.size(), 1u) << o.run.err;
         std::vector<std::string> shows;
         for (const Json& c : cut[0]["controls"]) shows.push_back(c["shows"]);
         for (const char* lost : {"LOC:OBSERVACIONES1", "LOC:CONSIGNACION1", "LOC:SUCURSAL1_CIUDAD"})
           EXPECT_NE(std::find(shows.begin(), shows.end(), lost), shows.end()) << lost;
         // What is above it stays on the sheet.
         for (const char* kept : {"\"Retener : \"", "LOC:FORMA_PAGO", "LOC:RAZON"})
           EXPECT_EQ(std::find(shows.begin(), shows.end(), kept), shows.end()) << kept;
       }},
      {"the batch progress line gives a percentage",
       [](e2e::Workspace& ws) {
         ws.Invoice("101", "C1", "uno");
         ws.Invoice("102", "C1", "dos");
       },
       {"101", "102", "103"},
       [](const Outcome& o) {
         EXPECT_TRUE(o.Told("Generando facturas: 33 %")) << o.run.err;
         EXPECT_TRUE(o.Told("Generando facturas: 66 %")) << o.run.err;
         EXPECT_EQ(o.run.err.find("Generando Factura"), std::string::npos) << o.run.err;
       }},
      // Without a person a preview that prints must be answered; a closed one is said.
      {"nobody to answer the preview of a print to file",
       nullptr,
       {},
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 1);
         EXPECT_EQ(o.run.err,
                   "fvn27-host: sin una persona que responda la vista previa: indique --preview "
                   "print o --preview close\n");
       },
       [](e2e::Workspace& ws) {
         return std::vector<std::string>{"print", "--db", ws.Db(), "--destination",
                                         "Disco", "--tmpfile", ws.Path("c.pdf"), "101"};
       },
       true},
      {"a closed preview is said instead of invoices printed",
       [](e2e::Workspace& ws) { ws.Invoice("101", "C1", "uno"); },
       {"101"},
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0);
         EXPECT_TRUE(o.Told("1 factura: 1 exportada (vista previa cerrada: no se imprimi\xC3\xB3)"))
             << o.run.err;
       }},
      // Warnings are counted in the summary; --strict makes them exit 3.
      {"a company on the defaults is counted, and --strict fails the run",
       [](e2e::Workspace& ws) {
         ws.Sql("DELETE FROM VSV;");
         ws.Invoice("101", "C1", "uno");
       },
       {"--strict", "101"},
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 3);
         ASSERT_EQ(o.Warnings("company-defaults").size(), 1u);
         EXPECT_TRUE(o.Told("1 factura: 1 exportada (vista previa cerrada: no se imprimi\xC3\xB3), 1 aviso"))
             << o.run.err;
       }},
      // The output folder is checked before the run; a base of any length is taken.
      {"an output folder that is not there is refused before the run",
       nullptr,
       {},
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 1);
         EXPECT_NE(o.run.err.find("opción --tmpfile: la carpeta "), std::string::npos) << o.run.err;
         EXPECT_NE(o.run.err.find("/nowhere no existe"), std::string::npos) << o.run.err;
         EXPECT_EQ(o.run.err.find("Generando"), std::string::npos) << o.run.err;
       },
       [](e2e::Workspace& ws) {
         return std::vector<std::string>{"print", "--db", ws.Db(), "--destination",
                                         "MetaFile", "--preview", "close", "--tmpfile",
                                         ws.Path("nowhere/FAC"), "101"};
       },
       true},
      {"a base longer than KEL:TMPFILE holds is printed under its whole name",
       [](e2e::Workspace& ws) { ws.Invoice("101", "C1", "uno"); },
       {},
       [](const Outcome& o) {
         EXPECT_EQ(o.run.status, 0) << o.run.err;
         ASSERT_EQ(o.pages.size(), 1u);
         EXPECT_TRUE(HasText(o.pages[0], "FV-101"));
       },
       [](e2e::Workspace& ws) {
         return std::vector<std::string>{
             "print", "--db", ws.Db(), "--destination", "MetaFile", "--preview",
             "close", "--tmpfile", ws.Path("FAC" + std::string(70, 'x')), "--report",
             ws.Path("run.jsonl"), "101"};
       }},
  };
  return cases;
}

TEST(Unattended, EveryCaseIsToldOrPrintedWhole) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    e2e::Workspace ws;
    ws.Basics();
    if (c.data) c.data(ws);
    std::vector<std::string> more = {"--destination", "MetaFile", "--report", ws.Path("run.jsonl")};
    more.insert(more.end(), c.args.begin(), c.args.end());
    Outcome o;
    o.run = RunHost(c.own_args ? c.own_args(ws) : ws.PrintArgs(more));
    if (c.refused) {
      c.check(o);
      continue;
    }
    o.report = fvn_test::ReadReport(ws.Path("run.jsonl"));
    for (const auto& f : e2e::Files(ws.dir(), "FAC"))
      if (f.size() > 4 && f.substr(f.size() - 4) == ".wmf") o.pages.push_back(PageTexts(f));
    ASSERT_FALSE(o.report.empty()) << o.run.err;
    EXPECT_EQ(o.report.back()["run"], "complete") << o.run.err;
    c.check(o);
  }
}

}  // namespace
