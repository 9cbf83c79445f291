// ItemsAndTaxes on real item rows: the worked invoices, a table of invoices that differ only in
// their rows, the long account codes and the refused invoice. Rows come back in the order they
// were inserted (SQLite reads equal index keys in row order), as the cases rely on.
#include "assembly/items_and_taxes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "refhost/dq55/session.h"
#include "tests/assembly/assembly_fixture.h"

namespace {

using assembly_test::Database;
using assembly_test::FormRun;
using fvn::host::FCT;
using fvn::host::GLO;

constexpr int kDescription = 49;  // DETAIL1: LOC:DES_IPF1
constexpr int kAmount = 50;       // DETAIL1: LOC:VALOR_IPF1, N(21.2)b

// The chart of accounts of company "01" that every case uses.
void Chart(Database& db) {
  db.Account("01", "4135", "Venta de mercancias", "", "1", "IN");  // X: printed income
  db.Account("01", "4140", "Servicios tecnicos", "", "1", "IN");   // S: printed income
  db.Account("01", "4136", "Fletes", "", "7", "IN");               // Y: folded into the lines
  db.Account("01", "2408", "IVA por pagar 16", "A", "", "");       // Z: IVA
  db.Account("01", "2409", "IVA por pagar 19", "A", "", "");       // Z2: IVA
  db.Account("01", "4175", "Servicios gravados", "A", "1", "IN");  // T: IVA and printed
  db.Account("01", "1305", "Clientes", "", "", "");                // W: neither
  db.Account("01", "2805", "Anticipos recibidos", "", "", "");     // V: advance account
  db.AdvanceFlag("2805", "1");
  db.Account("01", "2810", "Anticipo sin marca", "", "", "");  // flag not "1"
  db.AdvanceFlag("2810", "0");
  db.Account("01", "4135012345678901234501", "Linea larga uno", "", "1", "IN");
  db.Account("01", "4135012345678901234502", "Linea larga dos", "", "1", "IN");
  db.Account("01", "4135012345678901234503", "IVA de linea larga", "A", "", "");
  db.Account("01", "1175", "Servicio gravado bajo", "A", "1", "IN");  // IVA and printed
}

struct Row {
  const char* imputacion;
  double valor;
  const char* naturaleza;
  double tasa = 0;
  const char* ind_omite = "0";
};

struct InvoiceCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<std::pair<std::string, std::string>> lines;  // description, amount as printed
  double subtotal;
  double iva;
  double total;
  const char* tasa;
};

const std::vector<InvoiceCase>& Cases() {
  static const std::vector<InvoiceCase> cases = {
      {"worked invoice",
       {{"4135", 500, "CR"}, {"4136", 40, "CR"}, {"2408", 80, "CR", 16}, {"1305", 620, "DB"}},
       {{"Venta de mercancias", "540.00"}},
       540,
       80,
       620,
       "16 %"},
      {"worked invoice with an advance",
       {{"4135", 500, "CR"},
        {"4136", 40, "CR"},
        {"2408", 80, "CR", 16},
        {"1305", 520, "DB"},
        {"2805", 100, "DB"}},
       {{"Venta de mercancias", "440.00"}},
       440,
       80,
       520,
       "16 %"},
      {"no items", {}, {}, 0, 0, 0, ""},
      {"every item left out",
       {{"4135", 500, "CR", 0, "1"}, {"2408", 80, "CR", 16, "1"}},
       {},
       0,
       0,
       0,
       ""},
      {"items left out",
       {{"4135", 500, "CR"}, {"4135", 300, "CR", 0, "1"}, {"2408", 80, "CR", 16, "1"}},
       {{"Venta de mercancias", "500.00"}},
       500,
       0,
       500,
       ""},
      {"one account nets DB against CR",
       {{"4135", 100, "DB"}, {"4135", 30, "CR"}},
       {{"Venta de mercancias", "70.00"}},
       70,
       0,
       70,
       ""},
      {"a negative group is made absolute",
       {{"4135", 100, "DB"}, {"4135", 350, "CR"}},
       {{"Venta de mercancias", "250.00"}},
       250,
       0,
       250,
       ""},
      {"two printed groups each receive the 7 amount",
       {{"4140", 1200, "CR"}, {"4136", 40, "CR"}, {"4135", 500, "CR"}},
       {{"Venta de mercancias", "540.00"}, {"Servicios tecnicos", "1,240.00"}},
       1780,
       0,
       1780,
       ""},
      {"an advance DB lowers every line, even below zero",
       {{"4135", 300, "CR"}, {"4140", 900, "CR"}, {"2805", 500, "DB"}},
       {{"Venta de mercancias", "(200.00)"}, {"Servicios tecnicos", "400.00"}},
       200,
       0,
       200,
       ""},
      {"an advance CR raises every line",
       {{"4135", 300, "CR"}, {"2805", 500, "CR"}},
       {{"Venta de mercancias", "800.00"}},
       800,
       0,
       800,
       ""},
      {"an advance flag other than 1 is an ordinary item",
       {{"4135", 300, "CR"}, {"2810", 500, "DB"}},
       {{"Venta de mercancias", "300.00"}},
       300,
       0,
       300,
       ""},
      {"two IVA groups of two rates: their sum, and the rate text names both",
       {{"2409", 95, "CR", 19}, {"4135", 500, "CR"}, {"2408", 80, "CR", 16}},
       {{"Venta de mercancias", "500.00"}},
       500,
       175,
       675,
       "16 % + 19 %"},
      {"an IVA group's rate is its first row's",
       {{"2408", 80, "CR", 16}, {"2408", 20, "CR", 19}},
       {},
       0,
       100,
       100,
       "16 %"},
      {"a group both IVA and printed",
       {{"4175", 160, "CR", 7.5}},
       {{"Servicios gravados", "160.00"}},
       160,
       160,
       320,
       "7.5 %"},
      {"lower-case db and a blank nature are subtracted",
       {{"4135", 500, "CR"}, {"4135", 100, "db"}, {"4135", 50, ""}},
       {{"Venta de mercancias", "650.00"}},
       650,
       0,
       650,
       ""},
      {"an account missing from the catalogue reaches nothing",
       {{"4135", 500, "CR"}, {"9999", 1000, "CR", 16}},
       {{"Venta de mercancias", "500.00"}},
       500,
       0,
       500,
       ""},
      {"two rates in any sort order: ascending in the rate text",
       {{"2408", 80, "CR", 16}, {"1175", 200, "CR", 7.5}},
       {{"Servicio gravado bajo", "200.00"}},
       200,
       280,
       480,
       "7.5 % + 16 %"},
      {"accounts equal in 20 characters with other indicators stay apart",
       {{"4135012345678901234501", 100, "CR", 5}, {"4135012345678901234503", 16, "CR", 16}},
       {{"Linea larga uno", "100.00"}},
       100,
       16,
       116,
       "16 %"},
      {"account codes equal in their first 20 characters share a group",
       {{"4135012345678901234501", 100, "CR", 5}, {"4135012345678901234502", 50, "CR", 9}},
       {{"Linea larga uno", "150.00"}},
       150,
       0,
       150,
       ""},
  };
  return cases;
}

// The printed lines: each DETAIL1 band's description and amount, the amount without the
// picture's padding.
std::vector<std::pair<std::string, std::string>> PrintedLines(const FormRun& run) {
  const auto descriptions = run.Texts(kDescription);
  const auto amounts = run.Texts(kAmount);
  EXPECT_EQ(descriptions.size(), amounts.size());
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::size_t i = 0; i < descriptions.size() && i < amounts.size(); ++i) {
    const auto first = amounts[i].find_first_not_of(' ');
    lines.emplace_back(descriptions[i], first == std::string::npos ? "" : amounts[i].substr(first));
  }
  return lines;
}

void SetUpInvoice(Database& db, const std::string& cnsfct, const std::vector<Row>& rows) {
  Chart(db);
  for (const Row& r : rows)
    db.Item(cnsfct, r.imputacion, r.valor, r.naturaleza, r.tasa, r.ind_omite);
  db.Item("OTRA", "4135", 7777, "CR", 0, "0");  // another invoice's item is never read
  GLO().CIAUSR = "01";
  FCT().CNSFCT = cnsfct;
}

TEST(ItemsAndTaxes, TableOfInvoices) {
  for (const InvoiceCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Database db;
    SetUpInvoice(db, "F-1001", c.rows);
    FormRun run;
    std::string refusal;
    ASSERT_TRUE(fvn::assembly::ItemsAndTaxes(run.frame(), &refusal)) << refusal;
    EXPECT_DOUBLE_EQ(run.loc().SUBTOTAL, c.subtotal);
    EXPECT_DOUBLE_EQ(run.loc().IVA, c.iva);
    EXPECT_DOUBLE_EQ(run.loc().TOTAL, c.total);
    EXPECT_EQ(run.loc().TASA.Clipped(), c.tasa);
    run.Finish();
    EXPECT_EQ(PrintedLines(run), c.lines);
  }
}

TEST(ItemsAndTaxes, WorkedInvoiceGroupsPassesAndStatement) {
  Database db;
  // A quote in the number: the statement carries it as a literal and still finds the rows.
  SetUpInvoice(
      db, "F'7",
      {{"4135", 500, "CR"}, {"4136", 40, "CR"}, {"2408", 80, "CR", 16}, {"1305", 620, "DB"}});
  FormRun run;
  fvn::assembly::Loc& loc = run.loc();
  // What an earlier invoice left behind is reset first.
  loc.SUBTOTAL = loc.IVA = loc.TOTAL = loc.VALOR_IPF1 = 9;
  loc.COD_IPF1 = "X";
  loc.DES_IPF1 = "vieja";
  loc.OBSERVACIONES[3] = "vieja";
  run.locals().VLR_ANTICIPO = 55;

  std::string refusal;
  ASSERT_TRUE(fvn::assembly::ItemsAndTaxes(run.frame(), &refusal)) << refusal;

  EXPECT_EQ(loc.FILTRADO.View().substr(0, 39), "SELECT * FROM FCTI WHERE FCTI.CNSFCT = ");
  EXPECT_EQ(loc.FILTRADO.View().substr(39), fvn::host::SqlLiteral("F'7"));
  std::vector<std::pair<std::string, double>> groups;
  for (const auto& e : run.frame().qfcti) groups.emplace_back(e.IMPUTACION.Str(), e.VALOR);
  const std::vector<std::pair<std::string, double>> sorted = {
      {"1305", 620}, {"2408", 80}, {"4135", 540}, {"4136", 40}};
  EXPECT_EQ(groups, sorted);
  EXPECT_EQ(run.frame().qfcti[1].DESCRIPCION.Str(), "IVA por pagar 16");
  EXPECT_DOUBLE_EQ(run.frame().qfcti[1].TASA, 16);
  EXPECT_DOUBLE_EQ(run.locals().VLR_APLICA7, 40);
  EXPECT_DOUBLE_EQ(run.locals().VLR_ANTICIPO, 0);
  // The "7" group came last: it reset the line fields after the printed line.
  EXPECT_TRUE(loc.COD_IPF1.IsBlank());
  EXPECT_TRUE(loc.DES_IPF1.IsBlank());
  EXPECT_DOUBLE_EQ(loc.VALOR_IPF1, 0);
  EXPECT_TRUE(loc.OBSERVACIONES[3].IsEmpty());
  EXPECT_DOUBLE_EQ(loc.TOTAL, 620);
  run.Finish();
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"Venta de mercancias", "540.00"}};
  EXPECT_EQ(PrintedLines(run), lines);
}

TEST(ItemsAndTaxes, LongAccountCodesKeepTwentyCharactersInTheGroup) {
  Database db;
  SetUpInvoice(db, "F-1",
               {{"4135012345678901234501", 100, "CR", 5}, {"4135012345678901234502", 50, "CR", 9}});
  FormRun run;
  std::string refusal;
  ASSERT_TRUE(fvn::assembly::ItemsAndTaxes(run.frame(), &refusal)) << refusal;
  ASSERT_EQ(run.frame().qfcti.size(), 1u);
  const auto& group = run.frame().qfcti[0];
  EXPECT_EQ(group.IMPUTACION.Str(), "41350123456789012345");
  EXPECT_EQ(group.DESCRIPCION.Str(), "Linea larga uno");  // the account of the first row,
  EXPECT_DOUBLE_EQ(group.TASA, 5);                        // looked up with all 22 characters
}

TEST(ItemsAndTaxes, AnUnreadableRowRefusesTheInvoiceAndPrintsNothing) {
  Database db;
  SetUpInvoice(db, "F-9", {{"4135", 500, "CR"}, {"2408", 80, "CR", 16}});
  db.Exec(
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) "
      "VALUES ('F-9', '4135', 'quinientos', 'CR', 0, '0')");
  db.Item("F-9", "4140", 300, "CR", 0, "0");
  FormRun run;
  std::string refusal;
  EXPECT_FALSE(fvn::assembly::ItemsAndTaxes(run.frame(), &refusal));
  EXPECT_FALSE(refusal.empty());
  EXPECT_NE(refusal.find("FCTI"), std::string::npos) << refusal;
  run.Finish();
  EXPECT_TRUE(run.Texts(kDescription).empty());
  EXPECT_TRUE(run.Texts(kAmount).empty());
}

TEST(ItemsAndTaxes, AStatementThatCannotBeSentIsARefusalToo) {
  refhost::Disconnect();
  GLO().CIAUSR = "01";
  FCT().CNSFCT = "F-1";
  FormRun run;
  std::string refusal;
  EXPECT_FALSE(fvn::assembly::ItemsAndTaxes(run.frame(), &refusal));
  EXPECT_FALSE(refusal.empty());
  run.Finish();
  EXPECT_TRUE(run.Texts(kDescription).empty());
}

}  // namespace
