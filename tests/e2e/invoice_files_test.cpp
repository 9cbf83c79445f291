// One file per invoice and a selection by what the invoices are: print-to-file with a name
// template writes each invoice's own PDF through the commit step, names each in the report,
// tells two invoices on one name and values that cannot stand in a file name; --from, --to and
// --customer choose the invoices by date and buyer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunHost;
using nlohmann::json;

class InvoiceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    ws.Sql(
        "INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) VALUES "
        "('C2', 'Otra S.A.', '900.555.111-2', 'Calle 1', '05001', '555');");
    // Three invoices in two months for two buyers; one number holds a '/'.
    Row("21", "FV-0000021", "2026-11-30", "C1");
    Row("22", "FV-0000022", "2026-12-01", "C2");
    Row("23", "FV/0000023", "2026-12-14", "C1");
  }
  void Row(const std::string& cnsfct, const std::string& number, const std::string& day,
           const std::string& customer) {
    ws.Sql("INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, "
           "OBSERVACIONES, CONCEPTO) VALUES ('" + cnsfct + "', '" + customer + "', '" + number +
           "', '" + day + "', '" + day + "', 0, '', 'concepto " + cnsfct + "');");
    ws.Item(cnsfct, "4135", 1000, "CR");
  }
  e2e::RunResult Print(const std::string& tmpl, std::vector<std::string> more) {
    std::vector<std::string> args = {"print",     "--db",      ws.Db(),  "--destination",
                                     "Disco",     "--generic-printer", "PDF", "--preview",
                                     "print",     "--tmpfile", tmpl,     "--report",
                                     ws.Path("run.jsonl")};
    args.insert(args.end(), more.begin(), more.end());
    return RunHost(args);
  }
  std::vector<json> Lines() {
    std::vector<json> out;
    std::ifstream in(ws.Path("run.jsonl"));
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  e2e::Workspace ws;
};

TEST_F(InvoiceFiles, EachInvoiceGetsItsOwnPdfNamedFromItsFields) {
  // One call, and a batch whose parts each write their own invoices' files.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"--jobs", "3", "--chunk", "1"}}) {
  SCOPED_TRACE(mode.empty() ? "one call" : "--jobs 3 --chunk 1");
  fs::remove_all(ws.Path("archivo"));
  const std::string tmpl = ws.Path("archivo/{anio}/{mes}/{prefijo}-{numero}.pdf");
  fs::create_directories(ws.Path("archivo/2026/11"));
  // An earlier run's file of a name is replaced by a whole new one.
  std::ofstream(ws.Path("archivo/2026/11/FV-0000021.pdf")) << "yesterday";
  std::vector<std::string> args = {"--all"};
  args.insert(args.end(), mode.begin(), mode.end());
  const auto r = Print(tmpl, args);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"archivo/2026/11/FV-0000021.pdf", "FV-0000021"},
      {"archivo/2026/12/FV-0000022.pdf", "FV-0000022"},
      {"archivo/2026/12/FV-0000023.pdf", "FV/0000023"}};
  for (const auto& [file, number] : expected) {
    SCOPED_TRACE(file);
    EXPECT_EQ(e2e::PdfPageCount(ws.Path(file)), 1);
    EXPECT_NE(e2e::PdfPageText(ws.Path(file), 1).find(number), std::string::npos);
    EXPECT_NE(e2e::CommandOutput("pdfinfo '" + ws.Path(file) + "'").find("Factura " + number),
              std::string::npos);
  }
  std::vector<std::string> named, published;
  for (const json& line : Lines()) {
    if (line.contains("entry")) named.push_back(line.value("file", ""));
    if (line.contains("output"))
      for (const auto& f : line["files"]) published.push_back(f["path"]);
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_LT(k, named.size());
    EXPECT_EQ(named[k], ws.Path(expected[k].first));
  }
  EXPECT_EQ(published, named);
  // Nothing of the run's staging is left in the template's fixed folder.
  for (const auto& e : fs::directory_iterator(ws.Path("archivo")))
    EXPECT_TRUE(e.path().filename() == "2026") << e.path();
  }
}

TEST_F(InvoiceFiles, TwoInvoicesOnOneNameAndValuesThatCannotBeANameAreTold) {
  // {nit} of one buyer twice: the later invoice is not written and is told as failed.
  for (const char* jobs : {"1", "3"}) {
  SCOPED_TRACE(std::string("--jobs ") + jobs);
  fs::remove_all(ws.Path("por-nit"));
  fs::create_directories(ws.Path("por-nit"));
  auto r = Print(ws.Path("por-nit/{nit}.pdf"), {"--jobs", jobs, "--chunk", "1", "21", "22", "23"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("Imprimir: Factura FV/0000023 no escrita: el archivo " +
                       ws.Path("por-nit/800.123.456-7.pdf") +
                       " es el de otra factura de esta ejecuci\xC3\xB3n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 fallida (23)"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(ws.Path("por-nit/800.123.456-7.pdf")));
  EXPECT_TRUE(fs::exists(ws.Path("por-nit/900.555.111-2.pdf")));
  EXPECT_EQ(e2e::PdfPageText(ws.Path("por-nit/800.123.456-7.pdf"), 1).find("FV/0000023"),
            std::string::npos);
  }
  // A '/' in a number cannot stand in a name: it becomes '_', and that is told.
  fs::create_directories(ws.Path("por-numero"));
  const auto one = Print(ws.Path("por-numero/{factura}.pdf"), {"23"});
  const auto& r2 = one;
  EXPECT_EQ(r2.status, 0) << r2.err;
  EXPECT_TRUE(fs::exists(ws.Path("por-numero/FV_0000023.pdf")));
  bool told = false;
  for (const json& line : Lines())
    told = told || line.value("warning", "") == "file-name";
  EXPECT_TRUE(told);
}

TEST_F(InvoiceFiles, ARunOfFilesIsCheckedBeforeItStarts) {
  // The fixed folder must be there; folders below it are made.
  auto r = Print(ws.Path("nowhere/{factura}.pdf"), {"21"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("opción --tmpfile: la carpeta " + ws.Path("nowhere") + " no existe"),
            std::string::npos)
      << r.err;
  // Without a person the preview must be answered beforehand.
  fs::create_directories(ws.Path("a"));
  r = RunHost({"print", "--db", ws.Db(), "--destination", "Disco", "--tmpfile",
               ws.Path("a/{factura}.pdf"), "21"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(fs::is_empty(ws.Path("a")));
}

TEST_F(InvoiceFiles, FromToAndCustomerChooseTheInvoices) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {{"--from", "2026-12-01", "--to", "2026-12-31"}, {"22", "23"}},
      {{"--to", "2026-11-30"}, {"21"}},
      {{"--customer", "800.123.456-7"}, {"21", "23"}},
      {{"--customer", "800.123.456-7", "--from", "2026-12-01"}, {"23"}},
      // With numbers the filters keep the matching ones, in the order given.
      {{"--from", "2026-12-01", "23", "21", "22"}, {"23", "22"}},
      // A value that would end the literal finds nothing.
      {{"--customer", "x' OR '1'='1"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"print", "--db", ws.Db(), "--destination", "MetaFile",
                                     "--preview", "close", "--tmpfile", ws.Path("FAC"),
                                     "--report", ws.Path("sel.jsonl")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto r = RunHost(args);
    EXPECT_NE(r.status, 1) << r.err;
    std::vector<std::string> entries;
    std::ifstream in(ws.Path("sel.jsonl"));
    for (std::string line; std::getline(in, line);) {
      const json j = json::parse(line);
      if (j.contains("entry")) entries.push_back(j["entry"]);
    }
    EXPECT_EQ(entries, c.entries);
  }
  for (const char* bad : {"2026-02-30", "26-12-01", "2026-12-1", "yesterday"}) {
    const auto r = RunHost({"print", "--db", ws.Db(), "--from", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("opción --from: «" + std::string(bad) + "» no es un día escrito AAAA-MM-DD"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
