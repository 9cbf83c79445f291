// The data library's C functions on real databases: statements and their rows, keyed lookups,
// cutting and code page, unreadable values, refused statements, per-thread state.
#include <soci/soci.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/fvn27_host.h"
#include "platform/text/dates.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "refhost/dq55/thread_state.h"
#include "tests/refhost/support/db_fixture.h"

namespace dq55_test {
namespace {

using refhost_test::Db;
using refhost_test::DbName;
using refhost_test::DbTest;
using refhost_test::Params;

using fvn::text::DayNumberFromYmd;

class DataLibraryTest : public DbTest {
 protected:
  // Keeps answers (in SHARED, or the connection's own set) for customer T1, found as "Uno", and
  // for T2, not found; then changes T1 to "Cambiado" and adds T2 ("Dos") in the database.
  static void KeepAnAnswerAndAnAbsenceThenChangeBoth(
      std::shared_ptr<refhost::dq55::KeptAnswers> shared) {
    InsertPro({"T1", "Uno", "", "", "", ""});
    refhost::dq55::State().lookups->KeepAnswers(true, std::move(shared));
    DQ55_PRO()->CODIGO = "T1";
    ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
    DQ55_PRO()->CODIGO = "T2";
    EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_NOT_FOUND);
    Exec("UPDATE PRO SET RAZONSOCIAL = 'Cambiado' WHERE CODIGO = 'T1'");
    InsertPro({"T2", "Dos", "", "", "", ""});
  }
  static void InsertFct(const Params& p) {
    Exec(
        "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, "
        "CONCEPTO) VALUES (:a, :b, :c, :d, :e, :f, :g, :h)",
        p);
  }
  static void InsertFcti(const Params& p) {
    Exec(
        "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) "
        "VALUES (:a, :b, :c, :d, :e, :f)",
        p);
  }
  static void InsertPro(const Params& p) {
    Exec(
        "INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) "
        "VALUES (:a, :b, :c, :d, :e, :f)",
        p);
  }
  static void InsertCiu(const Params& p) {
    Exec("INSERT INTO CIU (CODIGO, NOMBRE) VALUES (:a, :b)", p);
  }
  static void InsertIpf(const Params& p) {
    Exec(
        "INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) "
        "VALUES (:a, :b, :c, :d, :e, :f)",
        p);
  }
  static void InsertVgsd(const Params& p) {
    Exec("INSERT INTO VGSD (TABLA, CODIGO, VARIABLE, VALOR) VALUES (:a, :b, :c, :d)", p);
  }
  // Two header rows share the number 1001; 1002 has one.
  static void TwoInvoices() {
    InsertFct({"1001", "T1", "FV-1", "2024-02-29", "2024-03-30", "30", "obs uno", "concepto uno"});
    InsertFct({"1001", "T2", "FV-2", "0001-01-01", "9999-12-31", "0", "obs dos", "concepto dos"});
    InsertFct({"1002", "T3", "FV-3", "2023-12-31", std::nullopt, "15", "", ""});
  }
};

TEST_P(DataLibraryTest, NumberWithoutHeaderRowGivesNoRow) {
  TwoInvoices();
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE FCT.CNSFCT = '9999'"), DQ_OK)
      << LastError();
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NO_MORE_ROWS);
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NO_MORE_ROWS);
  EXPECT_EQ(LastError(), "");
  EXPECT_FALSE(refhost::GetTableState(DQ_FCT).statement_open);
}

TEST_P(DataLibraryTest, BothHeaderRowsOfOneNumberArriveWithTheirValues) {
  TwoInvoices();
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE FCT.CNSFCT = '1001'"), DQ_OK)
      << LastError();
  using Row = std::tuple<std::string, std::string, std::string, int32_t, int32_t, int32_t,
                         std::string, std::string>;
  std::vector<Row> rows;
  while (DQ55_Next(DQ_FCT) == DQ_OK) {
    const DqFct& f = *DQ55_FCT();
    rows.emplace_back(f.CNSFCT.Str(), f.TERCERO.Str(), f.N_FACTURA.Str(), f.F_FACTURA, f.F_VENCE,
                      f.PLAZO, f.OBSERVACIONES.Str(), f.CONCEPTO.Str());
  }
  EXPECT_EQ(DQ55_ErrorCode(), DQ_NO_MORE_ROWS);
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return std::get<1>(a) < std::get<1>(b); });
  const std::vector<Row> expected = {
      {"1001", "T1", "FV-1", DayNumberFromYmd(2024, 2, 29), DayNumberFromYmd(2024, 3, 30), 30,
       "obs uno", "concepto uno"},
      {"1001", "T2", "FV-2", 1, DayNumberFromYmd(9999, 12, 31), 0, "obs dos", "concepto dos"}};
  EXPECT_EQ(rows, expected);
  EXPECT_FALSE(refhost::GetTableState(DQ_FCT).statement_open);
  EXPECT_EQ(refhost::GetTableState(DQ_FCT).rows_fetched, 2);
}

TEST_P(DataLibraryTest, HeaderStaysPositionedWhileItemsAreReadAndLookupsRun) {
  TwoInvoices();
  InsertFcti({"1001", "4135", "1000", "CR", "0", "0"});
  InsertFcti({"1001", "2408", "190", "CR", "19", "0"});
  InsertFcti({"1001", "1305", "1190", "DB", "0", "1"});
  InsertFcti({"1002", "4135", "5", "CR", "0", "0"});
  InsertPro({"T1", "Cliente Uno", "900", "Calle 1", "11001", "555"});
  InsertPro({"T2", "Cliente Dos", "901", "Calle 2", "05001", "556"});
  InsertCiu({"11001", "Bogota"});
  InsertIpf({"01", "4135", "Ventas", "", "1", "IN"});
  InsertVgsd({"Cuentas", "4135", "CUE:Ind_Anticipo", "1"});

  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE FCT.CNSFCT = '1001'"), DQ_OK);
  std::vector<std::string> customers;
  int invoices = 0;
  while (DQ55_Next(DQ_FCT) == DQ_OK) {
    ++invoices;
    const std::string n_factura = DQ55_FCT()->N_FACTURA.Str();
    DQ55_PRO()->CODIGO = DQ55_FCT()->TERCERO.View();
    DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE);
    ASSERT_EQ(DQ55_ErrorCode(), DQ_OK) << LastError();
    customers.push_back(DQ55_PRO()->RAZONSOCIAL.Str());
    DQ55_Clear(DQ_CIU);
    DQ55_CIU()->CODIGO = DQ55_PRO()->CIUDAD.View();
    DQ55_Fetch(DQ_CIU, DQ_KEY_CIULLAVE);  // 05001 is missing: that is fine

    ASSERT_EQ(DQ55_SendSQL(DQ_FCTI, "SELECT * FROM FCTI WHERE FCTI.CNSFCT = '1001'"), DQ_OK);
    double total = 0;
    int items = 0, incomes = 0;
    while (DQ55_Next(DQ_FCTI) == DQ_OK) {
      ++items;
      total += DQ55_FCTI()->VALOR;
      DQ55_Clear(DQ_IPF);
      DQ55_IPF()->CIA = "01";
      DQ55_IPF()->IMPUTACION = DQ55_FCTI()->IMPUTACION.View();
      if (DQ55_Fetch(DQ_IPF, DQ_KEY_IPFLLAVE) == DQ_OK && DQ55_IPF()->PYG.Is("IN")) ++incomes;
      DQ55_Clear(DQ_VGSD);
      DQ55_VGSD()->TABLA = "Cuentas";
      DQ55_VGSD()->CODIGO = DQ55_FCTI()->IMPUTACION.Clipped();
      DQ55_VGSD()->VARIABLE = "CUE:Ind_Anticipo";
      DQ55_Fetch(DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR);
    }
    EXPECT_EQ(items, 3);
    EXPECT_EQ(incomes, 1);
    EXPECT_DOUBLE_EQ(total, 2380);
    // The header row is still the one fetched before the items.
    EXPECT_EQ(DQ55_FCT()->N_FACTURA.Str(), n_factura);
    EXPECT_TRUE(refhost::GetTableState(DQ_FCT).statement_open);
  }
  EXPECT_EQ(invoices, 2);
  std::sort(customers.begin(), customers.end());
  EXPECT_EQ(customers, (std::vector<std::string>{"Cliente Dos", "Cliente Uno"}));
}

TEST_P(DataLibraryTest, LookupsFillTheBufferFromItsKeyFields) {
  InsertPro({"T1", "Cliente Uno", "900.1", "Calle 1 # 2-3", "11001", "555 1234"});
  InsertCiu({"11001", "Bogota D.C."});
  InsertIpf({"01", "4135", "Ventas 01", "A", "1", "IN"});
  InsertIpf({"02", "4135", "Ventas 02", "", "7", "IN"});
  InsertVgsd({"Cuentas", "4135", "CUE:Ind_Anticipo", "1"});
  InsertVgsd({"Cuentas", "4135", "CUE:Otra", "0"});

  DQ55_PRO()->CODIGO = "T1";
  DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE);
  ASSERT_EQ(DQ55_ErrorCode(), DQ_OK) << LastError();
  const DqPro& pro = *DQ55_PRO();
  EXPECT_EQ(std::make_tuple(pro.CODIGO.Str(), pro.RAZONSOCIAL.Str(), pro.NIT.Str(),
                            pro.DIRECCION.Str(), pro.CIUDAD.Str(), pro.TELEFONOS.Str()),
            std::make_tuple("T1", "Cliente Uno", "900.1", "Calle 1 # 2-3", "11001", "555 1234"));

  DQ55_CIU()->CODIGO = "11001";
  ASSERT_EQ(DQ55_Fetch(DQ_CIU, DQ_KEY_CIULLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_CIU()->NOMBRE.Str(), "Bogota D.C.");

  DQ55_IPF()->CIA = "02";
  DQ55_IPF()->IMPUTACION = "4135";
  ASSERT_EQ(DQ55_Fetch(DQ_IPF, DQ_KEY_IPFLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_IPF()->DESCRIPCION.Str(), "Ventas 02");
  EXPECT_EQ(DQ55_IPF()->IND_APLICA.Str(), "7");

  DQ55_VGSD()->TABLA = "Cuentas";
  DQ55_VGSD()->CODIGO = "4135";
  DQ55_VGSD()->VARIABLE = "CUE:Ind_Anticipo";
  ASSERT_EQ(DQ55_Fetch(DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_VGSD()->VALOR.Str(), "1");
  EXPECT_EQ(LastError(), "");

  // A key that belongs to another table is refused, not looked up.
  EXPECT_EQ(DQ55_Fetch(DQ_CIU, DQ_KEY_PROLLAVE), DQ_REFUSED);
}

TEST_P(DataLibraryTest, MissingRecordsAreNotFound) {
  InsertPro({"T1", "Cliente Uno", "", "", "11001", ""});
  InsertCiu({"11001", "Bogota"});
  InsertIpf({"01", "4135", "Ventas", "", "1", "IN"});
  InsertVgsd({"Cuentas", "4135", "CUE:Ind_Anticipo", "1"});
  struct Case {
    const char* what;
    DqTable table;
    DqKey key;
    void (*fill)();
  };
  const Case cases[] = {
      {"PRO", DQ_PRO, DQ_KEY_PROLLAVE, [] { DQ55_PRO()->CODIGO = "T9"; }},
      {"CIU", DQ_CIU, DQ_KEY_CIULLAVE, [] { DQ55_CIU()->CODIGO = "99999"; }},
      {"IPF other company", DQ_IPF, DQ_KEY_IPFLLAVE,
       [] {
         DQ55_IPF()->CIA = "02";
         DQ55_IPF()->IMPUTACION = "4135";
       }},
      {"VGSD other variable", DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR,
       [] {
         DQ55_VGSD()->TABLA = "Cuentas";
         DQ55_VGSD()->CODIGO = "4135";
         DQ55_VGSD()->VARIABLE = "CUE:Otra";
       }},
      {"VGSD padded code", DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR,
       [] {
         DQ55_VGSD()->TABLA = "Cuentas";
         DQ55_VGSD()->CODIGO = "4135 ";
         DQ55_VGSD()->VARIABLE = "CUE:Ind_Anticipo";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fill();
    EXPECT_EQ(DQ55_Get(c.table, c.key), DQ_NOT_FOUND);
    EXPECT_EQ(DQ55_ErrorCode(), DQ_NOT_FOUND);
    EXPECT_NE(LastError().find(refhost::TableName(c.table)), std::string::npos) << LastError();
  }
  DQ55_PRO()->CODIGO = "T1";
  DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE);
  EXPECT_EQ(DQ55_ErrorCode(), DQ_OK);
  EXPECT_EQ(LastError(), "");
}

TEST_P(DataLibraryTest, NullColumnsReadAsEmptyTextAndZero) {
  TwoInvoices();
  InsertFct({"2000", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
             std::nullopt, std::nullopt});
  InsertFcti({"2000", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  InsertPro({"T0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});

  // Fill the buffers with a full row first, so that leftovers would show.
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1002'"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK);
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '2000'"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  const DqFct& f = *DQ55_FCT();
  EXPECT_EQ(f.CNSFCT.Str(), "2000");
  EXPECT_EQ(f.TERCERO.Str() + f.N_FACTURA.Str() + f.OBSERVACIONES.Str() + f.CONCEPTO.Str(), "");
  EXPECT_EQ(std::make_tuple(f.F_FACTURA, f.F_VENCE, f.PLAZO), std::make_tuple(0, 0, 0));

  DQ55_FCTI()->VALOR = 5;
  DQ55_FCTI()->TASA = 5;
  ASSERT_EQ(DQ55_SendSQL(DQ_FCTI, "SELECT * FROM FCTI"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCTI), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_FCTI()->VALOR, 0.0);
  EXPECT_EQ(DQ55_FCTI()->TASA, 0.0);
  EXPECT_EQ(DQ55_FCTI()->IMPUTACION.Str(), "");

  DQ55_PRO()->RAZONSOCIAL = "leftover";
  DQ55_PRO()->CODIGO = "T0";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "");
}

TEST_P(DataLibraryTest, NumbersArriveFromEveryStorageShape) {
  struct Case {
    const char* statement;
    double valor, tasa;
  };
  InsertFcti({"1", "4135", "1234.5", "CR", "19", "0"});
  InsertFcti({"2", "4135", "0.30000000000000004", "CR", "1e300", "0"});
  const Case cases[] = {
      {"SELECT VALOR, TASA FROM FCTI WHERE CNSFCT = '1'", 1234.5, 19},
      {"SELECT valor, Tasa FROM FCTI WHERE CNSFCT = '2'", 0.1 + 0.2, 1e300},  // every bit kept
      {"SELECT 100 AS VALOR, 12.25 AS TASA FROM FCTI", 100, 12.25},
      {"SELECT '7.25' AS VALOR, ' -3 ' AS TASA FROM FCTI", 7.25, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(DQ55_SendSQL(DQ_FCTI, c.statement), DQ_OK) << LastError();
    ASSERT_EQ(DQ55_Next(DQ_FCTI), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_FCTI()->VALOR, c.valor);
    EXPECT_EQ(DQ55_FCTI()->TASA, c.tasa);
  }
  TwoInvoices();
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT 30.0 AS PLAZO, '-7' AS plazo FROM FCT"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_FCT()->PLAZO, 30);  // the first column of a name wins
}

TEST_P(DataLibraryTest, OverlongTextsAreCutAtCapacity) {
  InsertPro({"T1", std::string(300, 'R'), "1234567890123456789012345", std::string(170, 'D'),
             "1100199", std::string(40, '5')});
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "\xC3\xA9";  // é, one byte in Windows-1252
    return s;
  }();
  InsertFct({"1", "T1", "FV-0123456789012345678", "2024-01-01", "2024-01-31", "30", accents,
             std::string(4100, 'c')});

  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  const DqPro& p = *DQ55_PRO();
  EXPECT_EQ(p.RAZONSOCIAL.Str(), std::string(200, 'R'));
  EXPECT_EQ(p.NIT.Str(), "12345678901234567890");
  EXPECT_EQ(p.DIRECCION.Str(), std::string(160, 'D'));
  EXPECT_EQ(p.CIUDAD.Str(), "11001");
  EXPECT_EQ(p.TELEFONOS.Str(), std::string(35, '5'));

  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_FCT()->N_FACTURA.Str(), "FV-0123456789012");
  EXPECT_EQ(DQ55_FCT()->OBSERVACIONES.Str(), std::string(4000, '\xE9'));
  EXPECT_EQ(DQ55_FCT()->CONCEPTO.Str(), std::string(4000, 'c'));
}

TEST_P(DataLibraryTest, TextsConvertBetweenUtf8AndWindows1252) {
  InsertCiu(
      {"\xC3\x91"
       "01",
       "Bogot\xC3\xA1 \xE2\x80\x93 \xC3\x91u\xC3\xB1oa \xE2\x82\xAC"});
  InsertPro({"T1", "\xCE\xA9mega \xE6\xBC\xA2\xE5\xAD\x97 Caf\xC3\xA9", "", "", "", ""});
  const std::string nombre = "Bogot\xE1 \x96 \xD1u\xF1oa \x80";

  DQ55_CIU()->CODIGO =
      "\xD1"
      "01";  // the key goes to the database as UTF-8
  ASSERT_EQ(DQ55_Fetch(DQ_CIU, DQ_KEY_CIULLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_CIU()->NOMBRE.Str(), nombre);

  // A statement built with Windows-1252 literals finds the same row.
  const std::string statement = "SELECT * FROM CIU WHERE NOMBRE = '" + nombre + "'";
  ASSERT_EQ(DQ55_SendSQL(DQ_CIU, statement.c_str()), DQ_OK) << LastError();
  ASSERT_EQ(DQ55_Next(DQ_CIU), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_CIU()->CODIGO.Str(),
            "\xD1"
            "01");

  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "?mega ?? Caf\xE9");
}

TEST_P(DataLibraryTest, UnreadableValuesAreReadErrorsNamingTheColumn) {
  TwoInvoices();
  InsertFcti({"1001", "4135", "10", "CR", "0", "0"});
  struct Case {
    DqTable table;
    const char* statement;
    const char* column;
  };
  const Case cases[] = {
      {DQ_FCT, "SELECT CNSFCT, 'treinta' AS PLAZO FROM FCT", "PLAZO"},
      {DQ_FCT, "SELECT CNSFCT, '' AS PLAZO FROM FCT", "PLAZO"},
      {DQ_FCT, "SELECT CNSFCT, 5000000000 AS PLAZO FROM FCT", "PLAZO"},
      {DQ_FCT, "SELECT CNSFCT, 7.5 AS PLAZO FROM FCT", "PLAZO"},
      {DQ_FCT, "SELECT CNSFCT, '2024-02-30' AS F_FACTURA FROM FCT", "F_FACTURA"},
      {DQ_FCT,
       "SELECT CNSFCT, 'ma\xF1"
       "ana' AS F_VENCE FROM FCT",
       "F_VENCE"},
      {DQ_FCT, "SELECT CNSFCT, '10000-01-01' AS f_vence FROM FCT", "F_VENCE"},
      {DQ_FCT, "SELECT CNSFCT, '0000-12-31' AS F_FACTURA FROM FCT", "F_FACTURA"},
      {DQ_FCT, "SELECT CNSFCT, 20240101 AS F_FACTURA FROM FCT", "F_FACTURA"},
      {DQ_FCTI, "SELECT CNSFCT, 'diez' AS VALOR FROM FCTI", "VALOR"},
      {DQ_FCTI, "SELECT CNSFCT, '1.5x' AS TASA FROM FCTI", "TASA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    DQ55_FCT()->CNSFCT = "before";
    DQ55_FCTI()->CNSFCT = "before";
    ASSERT_EQ(DQ55_SendSQL(c.table, c.statement), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_Next(c.table), DQ_READ_ERROR);
    const std::string message = LastError();
    EXPECT_NE(
        message.find(std::string(refhost::TableName(c.table)) + ": row 1, column " + c.column),
        std::string::npos)
        << message;
    // The buffer keeps what it had; the loop ends there.
    EXPECT_EQ(c.table == DQ_FCT ? DQ55_FCT()->CNSFCT.Str() : DQ55_FCTI()->CNSFCT.Str(), "before");
    EXPECT_EQ(DQ55_Next(c.table), DQ_NO_MORE_ROWS);
  }
}

TEST_P(DataLibraryTest, RefusedStatementsLeaveTheDatabaseUnchanged) {
  TwoInvoices();
  InsertFcti({"1001", "4135", "10", "CR", "0", "0"});
  const char* const refused[] = {
      "SELECT * FROM FCT; DELETE FROM FCT",
      "SELECT * FROM FCT;DELETE FROM FCT;",
      "SELECT 1 AS PLAZO; DROP TABLE FCTI",
      "UPDATE FCT SET PLAZO = 99",
      "DELETE FROM FCT",
      "INSERT INTO FCT (CNSFCT) VALUES ('X')",
      "DROP TABLE FCTI",
      "CREATE TABLE INTRUSO (A INTEGER)",
      "",
      " ; ",
  };
  for (const char* statement : refused) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_REFUSED) << LastError();
    EXPECT_NE(LastError().find("refused"), std::string::npos) << LastError();
    EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NOT_OPEN);
  }
  EXPECT_EQ(Count("FCT"), 3);
  EXPECT_EQ(Count("FCTI"), 1);
  long long plazo = 0;
  refhost::Session() << "SELECT SUM(PLAZO) FROM FCT", soci::into(plazo);
  EXPECT_EQ(plazo, 45);
  int intruders = 0;
  const bool mysql = GetParam() == Db::kMysql || GetParam() == Db::kOdbcMysql;
  refhost::Session() << (GetParam() == Db::kSqlite
                             ? "SELECT COUNT(*) FROM sqlite_master WHERE name = 'INTRUSO'"
                         : mysql ? "SELECT COUNT(*) FROM information_schema.tables WHERE "
                                   "table_schema = DATABASE() AND table_name = 'INTRUSO'"
                                 : "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'intruso'"),
      soci::into(intruders);
  EXPECT_EQ(intruders, 0);

  // A trailing semicolon or comment is still one statement.
  for (const char* statement : {"SELECT * FROM FCT;", "SELECT * FROM FCT; -- all of them\n"}) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_OK);
  }
  // A statement the database cannot run is a read error, not a refusal.
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM NO_SUCH_TABLE"), DQ_READ_ERROR);
  EXPECT_NE(LastError().find("FCT"), std::string::npos);
}

TEST_P(DataLibraryTest, HostileKeyValuesAreBoundNotPasted) {
  const std::string odd = "O'B'; DROP TABLE PRO";  // 20 bytes: fits PRO:CODIGO
  InsertPro({"T1", "Cliente Uno", "", "", "", ""});
  InsertPro({odd, "Cliente Raro", "", "", "", ""});
  InsertVgsd({"Cuentas", "4135", "CUE:Ind_Anticipo", "1"});

  DQ55_PRO()->CODIGO = "x' OR '1'='1";
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_NOT_FOUND);
  DQ55_PRO()->CODIGO = odd;
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "Cliente Raro");

  DQ55_VGSD()->TABLA = "Cuentas";
  DQ55_VGSD()->CODIGO = "' OR 1=1 --";
  DQ55_VGSD()->VARIABLE = "CUE:Ind_Anticipo";
  EXPECT_EQ(DQ55_Fetch(DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR), DQ_NOT_FOUND);
  EXPECT_EQ(Count("PRO"), 2);
}

TEST_P(DataLibraryTest, OpenUseAndCloseAreRecordedAndCloseFinishesTheStatement) {
  TwoInvoices();
  refhost::EnableCallLog(true);
  refhost::TakeCallLog();
  DQ55_Open(DQ_FCT, 0);
  DQ55_Use(DQ_PRO, 2);
  DQ55_Use(DQ_TRFI, 2);
  EXPECT_EQ(refhost::GetTableState(DQ_FCT).open_count, 1);
  EXPECT_EQ(refhost::GetTableState(DQ_PRO).use_count, 1);

  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK);
  EXPECT_TRUE(refhost::GetTableState(DQ_FCT).statement_open);
  EXPECT_EQ(refhost::GetTableState(DQ_FCT).rows_fetched, 1);
  DQ55_Close(DQ_FCT, 0);
  EXPECT_EQ(refhost::GetTableState(DQ_FCT).open_count, 0);
  EXPECT_FALSE(refhost::GetTableState(DQ_FCT).statement_open);
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NOT_OPEN);
  EXPECT_EQ(refhost::TakeCallLog(),
            (std::vector<std::string>{"DQ55_Open FCT 0", "DQ55_Use PRO 2", "DQ55_Use TRFI 2",
                                      "DQ55_Close FCT 0"}));
  refhost::EnableCallLog(false);
}

TEST_P(DataLibraryTest, EachThreadHasItsOwnBuffersAndConnection) {
  TwoInvoices();
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1002'"), DQ_OK);
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK);
  DqFct* main_buffer = DQ55_FCT();

  DqFct* other_buffer = nullptr;
  int32_t unconnected = -1, connected = -1, fetched = -1;
  std::string other_invoice, error;
  std::thread other([&] {
    other_buffer = DQ55_FCT();
    unconnected = DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT");
    if (!refhost::Connect(target_, &error)) return;
    connected = DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1001'");
    fetched = DQ55_Next(DQ_FCT);
    other_invoice = DQ55_FCT()->CNSFCT.Str();
    refhost::Disconnect();
  });
  other.join();
  EXPECT_NE(other_buffer, main_buffer);
  EXPECT_EQ(unconnected, DQ_NOT_OPEN);
  EXPECT_EQ(connected, DQ_OK) << error;
  EXPECT_EQ(fetched, DQ_OK);
  EXPECT_EQ(other_invoice, "1001");
  EXPECT_EQ(DQ55_FCT()->CNSFCT.Str(), "1002");
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NO_MORE_ROWS);  // this thread's statement went on by itself
}

// While answers are kept, a key's values are asked once: a change after the first lookup does
// not show, and neither does a record added after a key was not found.
TEST_P(DataLibraryTest, KeptAnswersAreGivenAgainUntilKeepingEnds) {
  auto& lookups = *refhost::dq55::State().lookups;
  KeepAnAnswerAndAnAbsenceThenChangeBoth(nullptr);

  DQ55_PRO()->CODIGO = "T1";
  DQ55_PRO()->RAZONSOCIAL = "leftover";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "Uno");
  DQ55_PRO()->CODIGO = "T2";
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_NOT_FOUND);

  lookups.KeepAnswers(false);
  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "Cambiado");
  DQ55_PRO()->CODIGO = "T2";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "Dos");
}

// The connections that read one snapshot keep one set of answers: an answer one of them kept is
// the other's too, and a set of another snapshot is apart.
TEST_P(DataLibraryTest, ConnectionsOfOneSnapshotShareTheirKeptAnswers) {
  auto& lookups = *refhost::dq55::State().lookups;
  KeepAnAnswerAndAnAbsenceThenChangeBoth(
      refhost::dq55::KeptAnswersOfSnapshot("00000003-0000001B-1"));

  std::string error, same, apart;
  int32_t second = -1;
  std::thread other([&] {
    if (!refhost::Connect(target_, &error)) return;
    auto& mine = *refhost::dq55::State().lookups;
    mine.KeepAnswers(true, refhost::dq55::KeptAnswersOfSnapshot("00000003-0000001B-1"));
    DQ55_PRO()->CODIGO = "T1";
    if (DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE) == DQ_OK) same = DQ55_PRO()->RAZONSOCIAL.Str();
    DQ55_PRO()->CODIGO = "T2";
    second = DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE);
    mine.KeepAnswers(true, refhost::dq55::KeptAnswersOfSnapshot("00000004-0000002C-1"));
    DQ55_PRO()->CODIGO = "T1";
    if (DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE) == DQ_OK) apart = DQ55_PRO()->RAZONSOCIAL.Str();
    refhost::Disconnect();
  });
  other.join();
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(same, "Uno");
  EXPECT_EQ(second, DQ_NOT_FOUND);
  EXPECT_EQ(apart, "Cambiado");
  lookups.KeepAnswers(false);
}

INSTANTIATE_TEST_SUITE_P(Backends, DataLibraryTest, testing::ValuesIn(refhost_test::kEveryDb),
                         DbName);

// An SQLite column holds a value of any kind whatever its declared type. A keyed lookup reads
// each one as SQLite's own text of it, byte for byte (a number as SQLite writes it, a text or a
// blob with every byte it has), cut to the field, the rest of the field zero.
class SqliteLookupTest : public DbTest {};

TEST_P(SqliteLookupTest, EveryKindOfValueFillsTheFieldAsSqliteWritesIt) {
  struct Case {
    const char* code;
    const char* value;  // SQL
    std::string field;  // VALOR's bytes up to the first of its trailing zeros
  };
  const Case cases[] = {
      {"int", "42", "42"},
      {"neg", "-7", "-7"},
      {"big", "9223372036854775807", "9223372036854775807"},
      {"whole", "3.0", "3.0"},
      {"tenth", "0.1", "0.1"},
      {"third", "1.0 / 3", "0.333333333333333"},
      {"large", "1e20", "1.0e+20"},
      {"small", "1e-7", "1.0e-07"},
      {"null", "NULL", ""},
      {"empty", "''", ""},
      {"nul", "'x' || char(0) || 'y'", std::string("x\0y", 3)},
      {"blob", "x'41004243'", std::string("A\0BC", 4)},
      {"accent", "'a\xC3\xB1o \xE2\x82\xAC'", "a\xF1o \x80"},
      {"bad", "x'C3'", "?"},
      {"long", "printf('%.300c', 'v')", std::string(255, 'v')},
      {"longer", "'\xC3\xA9' || printf('%.300c', 'v')", "\xE9" + std::string(254, 'v')},
  };
  Exec("DROP TABLE VGSD");
  Exec("CREATE TABLE VGSD (TABLA, CODIGO, VARIABLE, VALOR)");  // no declared types
  for (const Case& c : cases)
    Exec(std::string("INSERT INTO VGSD VALUES ('T', :a, 'V', ") + c.value + ")", {c.code});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DqVgsd& v = *DQ55_VGSD();
    std::memset(v.VALOR.bytes, 'z', sizeof v.VALOR.bytes);  // leftovers would show
    v.TABLA = "T";
    v.CODIGO = c.code;
    v.VARIABLE = "V";
    ASSERT_EQ(DQ55_Fetch(DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR), DQ_OK) << LastError();
    std::string want = c.field;
    want.resize(sizeof v.VALOR.bytes, '\0');
    EXPECT_EQ(std::string(v.VALOR.bytes, sizeof v.VALOR.bytes), want);
  }
}

// Connections reading one file at once share what one connection would keep in its page cache.
TEST_P(SqliteLookupTest, ConnectionsReadingAtOnceShareOneConnectionsCache) {
  auto cache = [] {
    soci::session& session = *refhost::dq55::State().session;
    long long size = 0;
    session << "PRAGMA cache_size", soci::into(size);
    return size;
  };
  const long long alone = cache();
  ASSERT_NE(alone, 0);
  refhost::ShareSqliteCache(1);
  EXPECT_EQ(cache(), alone);
  refhost::ShareSqliteCache(8);
  EXPECT_EQ(cache(), alone / 8);
  // The rows still come.
  Exec("INSERT INTO PRO (CODIGO, RAZONSOCIAL) VALUES ('T1', 'Uno')");
  EXPECT_EQ(Count("PRO"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteLookupTest, testing::Values(Db::kSqlite), DbName);

// Faults that only a server shows.
class PostgresFaultTest : public DbTest {};

TEST_P(PostgresFaultTest, LostConnectionIsToldAsSuchWithItsText) {
  Exec("INSERT INTO PRO (CODIGO, RAZONSOCIAL) VALUES ('T1', 'Uno')");
  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  long long pid = 0;
  refhost::Session() << "SELECT pg_backend_pid()", soci::into(pid);
  ASSERT_TRUE(OnServer(
      [&] { refhost::Session() << "SELECT pg_terminate_backend(" + std::to_string(pid) + ")"; }));
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_CONNECTION_LOST);
  EXPECT_NE(LastError().find("FCT: "), std::string::npos) << LastError();
  EXPECT_NE(LastError().find("connection"), std::string::npos) << LastError();
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_CONNECTION_LOST);
  EXPECT_EQ(DQ55_ErrorCode(), DQ_CONNECTION_LOST);
}

TEST_P(PostgresFaultTest, StatementsRunOnlyOutsideAnOpenTransaction) {
  Exec("INSERT INTO FCT (CNSFCT) VALUES ('1')");
  refhost::Session().begin();
  Exec("INSERT INTO FCT (CNSFCT) VALUES ('2')");
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_READ_ERROR);
  refhost::Session().commit();  // the open transaction's work was not rolled back by us
  EXPECT_EQ(Count("FCT"), 2);
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_OK);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresFaultTest, testing::Values(Db::kPostgres), DbName);

class MysqlFaultTest : public DbTest {};

TEST_P(MysqlFaultTest, LostConnectionIsToldAsSuchWithItsText) {
  Exec("INSERT INTO PRO (CODIGO, RAZONSOCIAL) VALUES ('T1', 'Uno')");
  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  long long id = 0;
  refhost::Session() << "SELECT CONNECTION_ID()", soci::into(id);
  ASSERT_TRUE(OnServer([&] { refhost::Session() << "KILL " + std::to_string(id); }));
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_CONNECTION_LOST) << LastError();
  EXPECT_NE(LastError().find("FCT: connection lost"), std::string::npos) << LastError();
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_CONNECTION_LOST) << LastError();
}

INSTANTIATE_TEST_SUITE_P(Backends, MysqlFaultTest, testing::Values(Db::kMysql), DbName);

TEST(Dq55WithoutConnection, OperationsSayThereIsNoConnection) {
  refhost::Disconnect();
  EXPECT_FALSE(refhost::Connected());
  EXPECT_EQ(refhost::Backend(), "");
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT"), DQ_NOT_OPEN);
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NOT_OPEN);
  EXPECT_EQ(DQ55_Fetch(DQ_CIU, DQ_KEY_CIULLAVE), DQ_NOT_OPEN);
  char message[200];
  DQ55_LastError(message, sizeof message);
  EXPECT_NE(std::string(message).find("no database connection"), std::string::npos) << message;
  EXPECT_THROW(refhost::Session(), std::logic_error);
  EXPECT_EQ(DQ55_Other(DQ_FCT), nullptr);
  EXPECT_NE(DQ55_Other(DQ_TRFI), nullptr);
}

TEST(Dq55WithoutConnection, PasswordsNeverShowInMessagesAndUserNamesDo) {
  std::string error;
  EXPECT_FALSE(refhost::Connect("postgresql://fvn:s3cr3tPa55@127.0.0.1:1/nodb", &error));
  EXPECT_EQ(error.find("s3cr3tPa55"), std::string::npos) << error;
  EXPECT_NE(error.find("postgresql://fvn:***@127.0.0.1:1/nodb"), std::string::npos) << error;
  // Only the password goes: it runs from the user name's ":" to the last "@", so a password
  // holding "@", "/", ":" or "?" is hidden whole, and the role that failed can be told.
  const struct {
    const char* target;
    const char* masked;
  } kCases[] = {
      {"postgresql://clerk:xx@tPW@db.example:5432/contab",
       "postgresql://clerk:***@db.example:5432/contab"},
      {"postgresql://clerk:a/b@c@db.example/contab", "postgresql://clerk:***@db.example/contab"},
      {"postgres://clerk:p?w:d@db.example/contab?sslmode=disable",
       "postgres://clerk:***@db.example/contab?sslmode=disable"},
      {"postgresql://clerk@db.example/contab", "postgresql://clerk@db.example/contab"},
      {"postgresql://h/db?user=u&password=pw1&sslmode=disable",
       "postgresql://h/db?user=u&password=***&sslmode=disable"},
      {"mysql://caja:p%40ss@db.example:3306/contab?tls=required",
       "mysql://caja:***@db.example:3306/contab?tls=required"},
      {"mysql://caja@db.example/contab?password_file=/etc/fvn27/pw",
       "mysql://caja@db.example/contab?password_file=/etc/fvn27/pw"},
      {"odbc:DSN=contab;UID=caja;PWD=s3cr;et", "odbc:DSN=contab;UID=caja;PWD=***;et"},
      {"odbc:DRIVER={MariaDB};SERVER=h;UID=caja;PWD={a;b}}c};DATABASE=x",
       "odbc:DRIVER={MariaDB};SERVER=h;UID=caja;PWD=***;DATABASE=x"},
      {"odbc:Driver=FreeTDS;Server=h;Uid=caja;Password=x1;Database=x",
       "odbc:Driver=FreeTDS;Server=h;Uid=caja;Password=***;Database=x"},
      {"odbc:DSN=contab", "odbc:DSN=contab"},
      {"/tmp/plain.db", "/tmp/plain.db"},
  };
  for (const auto& c : kCases) EXPECT_EQ(refhost::MaskTarget(c.target), c.masked);
  EXPECT_FALSE(refhost::Connect("postgresql://clerk:xx@tPW@127.0.0.1:1/nodb", &error));
  EXPECT_EQ(error.find("tPW"), std::string::npos) << error;
  EXPECT_EQ(error.find("xx"), std::string::npos) << error;
  // Written as %40 it is passed on, and hidden all the same.
  EXPECT_FALSE(refhost::Connect("postgresql://clerk:xx%40tPW@127.0.0.1:1/nodb", &error));
  EXPECT_NE(error.find("postgresql://clerk:***@127.0.0.1:1/nodb: "), std::string::npos) << error;
  EXPECT_EQ(error.find("tPW"), std::string::npos) << error;
  // A failed connection of each kind names its user and hides its password.
  for (const char* target :
       {"mysql://caja:Zq9%40pw@127.0.0.1:1/nodb", "odbc:DRIVER=NoSuchDriver;UID=caja;PWD=Zq9@pw"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(refhost::Connect(target, &error));
    EXPECT_EQ(error.find("Zq9"), std::string::npos) << error;
    EXPECT_NE(error.find("caja"), std::string::npos) << error;
  }
}

TEST(Dq55WithoutConnection, SchemaFromAnotherFileAndAMissingOne) {
  const std::string db = testing::TempDir() + "dq55_schema_" + std::to_string(::getpid()) + ".db";
  const std::string script = db + ".sql";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("-- one table; and a comment with a semicolon\nCREATE TABLE T1 (A TEXT);\n", f);
    std::fclose(f);
  }
  std::string error;
  ASSERT_TRUE(refhost::Connect(db, &error)) << error;
  EXPECT_EQ(refhost::Backend(), "sqlite3");
  EXPECT_TRUE(refhost::InitSchema(&error, script)) << error;
  int tables = 0;
  refhost::Session() << "SELECT COUNT(*) FROM sqlite_master WHERE name = 'T1'", soci::into(tables);
  EXPECT_EQ(tables, 1);
  EXPECT_FALSE(refhost::InitSchema(&error, script + ".missing"));
  EXPECT_NE(error.find(".missing"), std::string::npos);
  refhost::Disconnect();
  std::remove(db.c_str());
  std::remove(script.c_str());
}

}  // namespace
}  // namespace dq55_test
