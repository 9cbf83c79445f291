// Hostile rows in the host's database, printed end to end by the real fvn27-host: NULL in every
// column, texts far beyond every capacity, invalid UTF-8, characters outside Windows-1252,
// infinite, NaN and 1e300 amounts, dates out of range, CR-only and NUL-laden texts, codes of
// 500 characters. Each invoice prints sensibly (cut, blank, "?", a row of '#') or is refused
// with a message naming the invoice, the column and the value; the run goes on to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::HasText;

std::string Q(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

class HostileData : public ::testing::Test {
 protected:
  void SetUp() override { ws.Basics(); }
  // The texts of every exported page, in page order.
  std::vector<std::vector<std::string>> Pages() {
    std::vector<std::vector<std::string>> pages;
    for (const auto& f : e2e::Files(ws.dir(), "FAC"))
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".wmf") == 0)
        pages.push_back(e2e::PageTexts(f));
    return pages;
  }
  // The first page that shows TEXT; fails the test when none does.
  std::vector<std::string> PageWith(const std::vector<std::vector<std::string>>& pages,
                                    const std::string& text) {
    for (const auto& p : pages)
      if (HasText(p, text)) return p;
    ADD_FAILURE() << "no page shows " << text;
    return {};
  }
  e2e::Workspace ws;
};

TEST_F(HostileData, EveryInvoicePrintsSensiblyOrIsRefusedAndTheRunGoesOn) {
  const std::string long_account = "4135" + std::string(496, '9');
  ws.Sql(
      // 1: NULL in every column but the number: no customer, so it is skipped with a message.
      "INSERT INTO FCT (CNSFCT) VALUES ('1');"
      // 2: a customer, a city, an account and items whose every other column is NULL.
      "INSERT INTO PRO (CODIGO) VALUES ('CNULL');"
      "INSERT INTO CIU (CODIGO) VALUES ('99999');"
      "INSERT INTO IPF (CIA, IMPUTACION) VALUES ('01', '5555');"
      "INSERT INTO FCT (CNSFCT, TERCERO) VALUES ('2', 'CNULL');"
      "INSERT INTO FCTI (CNSFCT) VALUES ('2');"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION) VALUES ('2', '4135');"
      "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR) VALUES ('2', '5555', 10);"
      // 3: every text far beyond its capacity.
      "INSERT INTO PRO VALUES ('CLONG', " +
      Q(std::string(10000, 'R')) + ", " + Q(std::string(500, 'N')) + ", " +
      Q(std::string(5000, 'D')) + ", '05001', " + Q(std::string(999, 'T')) +
      ");"
      "INSERT INTO FCT VALUES ('3', 'CLONG', " +
      Q(std::string(1000, 'F')) + ", '2004-03-05', '2004-04-04', 0, " + Q([] {
        std::string s;
        for (int k = 0; k < 200; ++k) s += std::string(300, 'O') + "\r\n";
        return s;
      }()) +
      ", " + Q([] {
        std::string s;
        for (int k = 0; k < 700; ++k) s += std::string(150, 'C') + "\r\n";
        return s;
      }()) +
      ");"
      "INSERT INTO FCTI VALUES ('3', '4135', 100, 'CR', 0, '0');"
      // 4: invalid UTF-8 (a broken pair, an overlong form, a lone 0xFF) and characters that
      // Windows-1252 lacks.
      "INSERT INTO PRO VALUES ('CBAD', CAST(X'4D616CC328E2828220FF' AS TEXT), 'nit', "
      "'日本語 😀 Ω', '05001', '');"
      "INSERT INTO FCT VALUES ('4', 'CBAD', 'FV-4', '2004-03-05', '2004-04-04', 0, "
      "CAST(X'C0AF2E2E' AS TEXT), 'Concepto 😀 → ok');"
      // 5, 6, 7: an infinite amount, amounts and a rate of 1e300, a NaN amount.
      "INSERT INTO FCT VALUES ('5', 'C1', 'FV-5', '2004-03-05', '2004-04-04', 0, '', 'inf');"
      "INSERT INTO FCTI VALUES ('5', '4135', 9e999, 'CR', 0, '0');"
      "INSERT INTO FCT VALUES ('6', 'C1', 'FV-6', '2004-03-05', '2004-04-04', 0, '', 'huge');"
      "INSERT INTO FCTI VALUES ('6', '4135', 1e300, 'CR', 0, '0'),"
      "  ('6', '2408', 1e300, 'CR', 1e300, '0');"
      "INSERT INTO FCT VALUES ('7', 'C1', 'FV-7', '2004-03-05', '2004-04-04', 0, '', 'nan');"
      "INSERT INTO FCTI VALUES ('7', '4135', 'NaN', 'CR', 0, '0');"
      // 8, 9, 10: a year past 9999, a 30 February, a term beyond any whole number.
      "INSERT INTO FCT VALUES ('8', 'C1', 'FV-8', '10000-01-01', '2004-04-04', 0, '', '');"
      "INSERT INTO FCT VALUES ('9', 'C1', 'FV-9', '2004-02-30', '2004-04-04', 0, '', '');"
      "INSERT INTO FCT VALUES ('10', 'C1', 'FV-10', '2004-03-05', '2004-04-04', 1e12, '', '');"
      // 11, 12: line ends of a lone CR; NUL bytes inside the texts.
      "INSERT INTO FCT VALUES ('11', 'C1', 'FV-11', '2004-03-05', '2004-04-04', 0, "
      "  'obs' || char(13) || 'cr', 'uno' || char(13) || 'dos' || char(13) || char(13) || "
      "  'tres' || char(13));"
      "INSERT INTO FCT VALUES ('12', 'C1', 'FV-12', '2004-03-05', '2004-04-04', 0, "
      "  'ob' || char(0) || 's', 'abc' || char(0) || 'def');"
      // 13, 14: a customer code and an account code of 500 characters.
      "INSERT INTO IPF VALUES ('01', " +
      Q(long_account) +
      ", 'Cuenta larga', '', '1', 'IN');"
      "INSERT INTO FCT VALUES ('13', " +
      Q("C1" + std::string(498, 'x')) +
      ", 'FV-13', '2004-03-05', '2004-04-04', 0, '', '');"
      "INSERT INTO FCT VALUES ('14', 'C1', 'FV-14', '2004-03-05', '2004-04-04', 0, '', 'cuenta');"
      "INSERT INTO FCTI VALUES ('14', " +
      Q(long_account) +
      ", 100, 'CR', 0, '0'), ('14', '4135', 50, 'CR', 0, '0');"
      // 15: a plain invoice after all of them.
      "INSERT INTO FCT VALUES ('15', 'C1', 'FV-15', '2004-03-05', '2004-04-04', 0, '', 'normal');"
      "INSERT INTO FCTI VALUES ('15', '4135', 1000, 'CR', 0, '0');");

  std::vector<std::string> args = {"--destination", "MetaFile"};
  for (int n = 1; n <= 15; ++n) args.push_back(std::to_string(n));
  const auto r = e2e::RunHost(ws.PrintArgs(args));
  ASSERT_EQ(r.status, 3) << r.err;

  // The refusals, each naming the invoice, the record, the column and the value.
  std::vector<std::string> told;
  for (const auto& line : r.ErrLines())
    // What is cut short or not found, told without stopping an invoice, is the unattended
    // test's to check.
    if (line.rfind("Generando", 0) != 0 && line.rfind("Imprimir: No se imprime entero", 0) != 0 &&
        line.rfind("Imprimir: Ciudad No Encontrada", 0) != 0)
      told.push_back(line);
  const std::vector<std::string> refusals = {
      "Tercero No Encontrado (factura 1, tercero \"\")",
      "Imprimir: Factura 2: cuentas que no est\xC3\xA1n en el plan de cuentas de la "
      "compa\xC3\xB1\xC3\xAD" "a 01, ni impresas ni sumadas: (en blanco)",
      // The data library's words stand quoted after the library's own.
      "Imprimir: Factura 5 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB"
      "DQ55 FCTI: row 1, column VALOR: the value is no finite number\xC2\xBB",
      "Imprimir: Factura 7 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB"
      "DQ55 FCTI: row 1, column VALOR: 'NaN' is no number\xC2\xBB",
      "Imprimir: Factura 8 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB"
      "DQ55 FCT: row 1, column F_FACTURA: '10000-01-01' is no date (YYYY-MM-DD, years 1 to 9999)"
      "\xC2\xBB",
      "Imprimir: Factura 9 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB"
      "DQ55 FCT: row 1, column F_FACTURA: '2004-02-30' is no date (YYYY-MM-DD, years 1 to 9999)"
      "\xC2\xBB",
      "Imprimir: Factura 10 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB"
      "DQ55 FCT: row 1, column PLAZO: 1000000000000 is out of range\xC2\xBB",
      "Tercero No Encontrado (factura FV-13, tercero \"C1xxxxxxxxxxxxxxxxxx\")",
      "Imprimir: Factura 14: cuentas que no est\xC3\xA1n en el plan de cuentas de la "
      "compa\xC3\xB1\xC3\xAD" "a 01, ni impresas ni sumadas: 4135" + std::string(36, '9'),
      "15 facturas: 8 exportadas (vista previa cerrada: no se imprimi\xC3\xB3), 5 rechazadas (5, 7, 8, 9, 10), "
      "2 sin tercero (1, 13), 48 avisos",
  };
  EXPECT_EQ(told, refusals);

  const auto pages = Pages();
  // Invoices 2, 3 (two pages: its concept is cut at 4000 bytes), 4, 6, 11, 12, 14 and 15.
  ASSERT_EQ(pages.size(), 9u);
  for (const auto& page : pages) {
    EXPECT_TRUE(HasText(page, "FACTURA DE VENTA Nro :"));
    for (const auto& text : page) {
      EXPECT_EQ(text.find('\0'), std::string::npos);
      EXPECT_EQ(text.find("nan"), std::string::npos) << text;
      EXPECT_EQ(text.find("inf"), std::string::npos) << text;
      EXPECT_EQ(text.find("e+"), std::string::npos) << text;
    }
  }
  // 2: the NULLs print blank and as zero; the first page is this invoice.
  EXPECT_TRUE(HasText(pages[0], "0.00"));
  EXPECT_FALSE(HasText(pages[0], "Comercial Andina S.A."));
  // 3: every text cut at its variable's capacity or its control's picture.
  EXPECT_TRUE(HasText(pages[1], std::string(16, 'F')));
  EXPECT_TRUE(HasText(pages[1], std::string(60, 'R')));
  EXPECT_TRUE(HasText(pages[1], std::string(60, 'D')));
  EXPECT_TRUE(HasText(pages[1], std::string(99, 'C')));
  for (const auto& text : pages[1]) EXPECT_LE(text.size(), 100u);
  // 4: what cannot be read or shown becomes "?", the rest stays.
  const auto four = PageWith(pages, "FV-4");
  EXPECT_TRUE(HasText(four, "Mal?(? ?"));
  EXPECT_TRUE(HasText(four, "??? ? ?"));
  EXPECT_TRUE(HasText(four, "Concepto ? ? ok"));
  // 6: amounts too wide for their pictures print as a row of '#'.
  const auto six = PageWith(pages, "FV-6");
  EXPECT_TRUE(HasText(six, std::string(21, '#')));
  // 11: a lone CR ends a line, and the byte after it is passed over as a line feed would be.
  const auto eleven = PageWith(pages, "FV-11");
  EXPECT_TRUE(HasText(eleven, "uno"));
  EXPECT_TRUE(HasText(eleven, "os"));
  EXPECT_TRUE(HasText(eleven, "tres"));
  // 12: a text ends at its first NUL.
  const auto twelve = PageWith(pages, "FV-12");
  EXPECT_TRUE(HasText(twelve, "abc"));
  EXPECT_FALSE(HasText(twelve, "abcdef"));
  // 14: the account of 500 characters is not in the chart once cut, so only the other item
  // counts.
  const auto fourteen = PageWith(pages, "FV-14");
  EXPECT_TRUE(HasText(fourteen, "50.00"));
  EXPECT_FALSE(HasText(fourteen, "Cuenta larga"));
  // 15: the plain invoice after all of them prints whole.
  const auto fifteen = PageWith(pages, "FV-15");
  EXPECT_TRUE(HasText(fifteen, "1,000.00"));
  EXPECT_TRUE(HasText(fifteen, "Comercial Andina S.A."));
}

}  // namespace
