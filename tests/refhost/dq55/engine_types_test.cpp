// Each engine's own column types read into the host's records alike: dates, times of day and
// moments with a zone, whole numbers and flags, decimals, blank-padded texts, a Windows-1252
// column, NULLs; and keys compared as the host compares them. One table of types a row, one
// column a value, on SQLite, PostgreSQL, MariaDB and both through ODBC.
#include <soci/soci.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/fvn27_host.h"
#include "platform/text/dates.h"
#include "refhost/dq55/session.h"
#include "tests/refhost/support/db_fixture.h"

namespace dq55_test {
namespace {

using fvn::text::DayNumberFromYmd;
using refhost_test::Db;
using refhost_test::DbTest;

class EngineTypesTest : public DbTest {
 protected:
  bool Mysql() const { return GetParam() == Db::kMysql || GetParam() == Db::kOdbcMysql; }
  bool Postgres() const { return GetParam() == Db::kPostgres || GetParam() == Db::kOdbcPostgres; }

  // The table of types in the engine's own words, with one row of values and one of NULLs. The
  // moment is 2026-12-15 04:37 UTC: 23:37 of the 14th in Bogota.
  void MakeTypes() {
    Exec("DROP TABLE IF EXISTS TIPOS");
    if (Mysql()) {
      Exec("CREATE TABLE TIPOS (K VARCHAR(20), D DATE, TS DATETIME, TZ TIMESTAMP NULL, "
           "N TINYINT, FLAG BIT(1), DEC_ DECIMAL(15,2), DBL DOUBLE, CH CHAR(4), "
           "NAME VARCHAR(40) CHARACTER SET latin1)");
      // A TIMESTAMP is stored in UTC and shown in the session's zone: written here in UTC.
      Exec("SET time_zone = '+00:00'");
      Exec("INSERT INTO TIPOS VALUES ('1', '2026-12-14', '2026-12-14 23:37:00', "
           "'2026-12-15 04:37:00', 30, b'1', 1234.50, 0.19, 'CR', :n)",
           {"\xC3\x91" "and\xC3\xBA \xE2\x82\xAC"});
    } else if (Postgres()) {
      Exec("CREATE TABLE TIPOS (K TEXT, D DATE, TS TIMESTAMP, TZ TIMESTAMPTZ, N SMALLINT, "
           "FLAG BIT(1), DEC_ NUMERIC(15,2), DBL DOUBLE PRECISION, CH CHAR(4), NAME VARCHAR(40))");
      Exec("INSERT INTO TIPOS VALUES ('1', '2026-12-14', '2026-12-14 23:37:00', "
           "'2026-12-15 04:37:00+00', 30, B'1', 1234.50, 0.19, 'CR', :n)",
           {"\xC3\x91" "and\xC3\xBA \xE2\x82\xAC"});
    } else {
      Exec("CREATE TABLE TIPOS (K TEXT, D TEXT, TS TEXT, TZ TEXT, N INTEGER, FLAG INTEGER, "
           "DEC_ NUMERIC, DBL REAL, CH TEXT, NAME TEXT)");
      Exec("INSERT INTO TIPOS VALUES ('1', '2026-12-14', '2026-12-14 23:37:00', "
           "'2026-12-15T04:37:00Z', 30, 1, 1234.50, 0.19, 'CR  ', :n)",
           {"\xC3\x91" "and\xC3\xBA \xE2\x82\xAC"});
    }
    Exec("INSERT INTO TIPOS (K) VALUES ('2')");
    // A fresh session, in the company's zone again.
    std::string error;
    ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  }

  static std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_P(EngineTypesTest, EachColumnTypeReadsAlikeNullsAsEmptyOrZero) {
  MakeTypes();
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT,
                         "SELECT K AS CNSFCT, D AS F_FACTURA, TS AS F_VENCE, N AS PLAZO, "
                         "NAME AS CONCEPTO, CH AS N_FACTURA FROM TIPOS ORDER BY K"),
            DQ_OK)
      << LastError();
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  const DqFct& fct = *DQ55_FCT();
  EXPECT_EQ(fct.F_FACTURA, DayNumberFromYmd(2026, 12, 14));
  EXPECT_EQ(fct.F_VENCE, DayNumberFromYmd(2026, 12, 14));  // a time of day keeps its date
  EXPECT_EQ(fct.PLAZO, 30);
  EXPECT_EQ(fct.CONCEPTO.Str(), "\xD1" "and\xFA \x80");  // Windows-1252 on every engine
  EXPECT_EQ(Trimmed(fct.N_FACTURA.Str()), "CR");        // CHAR pads or not: the same trimmed
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  EXPECT_EQ(fct.F_FACTURA, 0);
  EXPECT_EQ(fct.F_VENCE, 0);
  EXPECT_EQ(fct.PLAZO, 0);
  EXPECT_EQ(fct.CONCEPTO.Str(), "");
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NO_MORE_ROWS);

  ASSERT_EQ(DQ55_SendSQL(DQ_FCTI,
                         "SELECT K AS CNSFCT, DEC_ AS VALOR, DBL AS TASA, FLAG AS IND_OMITE "
                         "FROM TIPOS ORDER BY K"),
            DQ_OK)
      << LastError();
  ASSERT_EQ(DQ55_Next(DQ_FCTI), DQ_OK) << LastError();
  const DqFcti& fcti = *DQ55_FCTI();
  EXPECT_EQ(fcti.VALOR, 1234.5);
  EXPECT_EQ(fcti.TASA, 0.19);
  EXPECT_EQ(fcti.IND_OMITE.Str(), "1");  // a bit flag reads as the digit the host compares
  ASSERT_EQ(DQ55_Next(DQ_FCTI), DQ_OK) << LastError();
  EXPECT_EQ(fcti.VALOR, 0);
  EXPECT_EQ(fcti.IND_OMITE.Str(), "");
}

// A moment stored with its zone is the day it is in the company's zone (Fct:ZonaHoraria,
// America/Bogota unless set), whatever zone the server or the environment gives the session.
TEST_P(EngineTypesTest, AMomentIsTheDayItIsInTheCompanysZone) {
  // libpq hands PGTZ to the server as the session's zone; the company's zone wins over it.
  setenv("PGTZ", "UTC", 1);
  struct Unset {
    ~Unset() { unsetenv("PGTZ"); }
  } unset;
  MakeTypes();
  // The moment as the engine gives it, and the day the server's own session makes of it.
  const char* statement =
      GetParam() == Db::kSqlite
          ? "SELECT K AS CNSFCT, TZ AS F_FACTURA, TZ AS F_VENCE FROM TIPOS WHERE K = '1'"
          : "SELECT K AS CNSFCT, TZ AS F_FACTURA, CAST(TZ AS DATE) AS F_VENCE FROM TIPOS "
            "WHERE K = '1'";
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_OK) << LastError();
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_FCT()->F_FACTURA, DayNumberFromYmd(2026, 12, 14));
  EXPECT_EQ(DQ55_FCT()->F_VENCE, DayNumberFromYmd(2026, 12, 14));

  // A company in Tokyo: 13:37 of the 15th.
  Exec("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:ZonaHoraria', ' Asia/Tokyo ')");
  std::string error;
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_OK) << LastError();
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  EXPECT_EQ(DQ55_FCT()->F_FACTURA, DayNumberFromYmd(2026, 12, 15));
  EXPECT_EQ(DQ55_FCT()->F_VENCE, DayNumberFromYmd(2026, 12, 15));

  // A value that is no zone, or no zone name at all, leaves the connection for the settings,
  // and its statements are refused with the reason, rather than dates read in a zone nobody
  // chose.
  for (const char* zone : {"Marte/Olimpo", "Bogota'; DROP TABLE FCT; --"}) {
    SCOPED_TRACE(zone);
    Exec("UPDATE VSV SET VALOR = :z WHERE CLAVE = 'Fct:ZonaHoraria'", {zone});
    ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
    EXPECT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_READ_ERROR);
    EXPECT_NE(LastError().find("Fct:ZonaHoraria"), std::string::npos) << LastError();
  }
  EXPECT_EQ(Count("FCT"), 0);
  // The next test of this database starts from no setting.
  Exec("DELETE FROM VSV");
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
}

// Keys made by init-db compare as the host compares them: case and trailing blanks count.
TEST_P(EngineTypesTest, KeysCompareExactlyCaseAndTrailingBlanksIncluded) {
  Exec("INSERT INTO PRO (CODIGO, RAZONSOCIAL) VALUES ('H1', 'Uno')");
  DQ55_PRO()->CODIGO = "H1";
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  for (const char* other : {"h1", "H1 "}) {
    SCOPED_TRACE(other);
    DQ55_PRO()->CODIGO = other;
    EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_NOT_FOUND) << LastError();
    const std::string statement =
        std::string("SELECT * FROM PRO WHERE CODIGO = '") + other + "'";
    ASSERT_EQ(DQ55_SendSQL(DQ_PRO, statement.c_str()), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_Next(DQ_PRO), DQ_NO_MORE_ROWS);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineTypesTest, testing::ValuesIn(refhost_test::kEveryDb),
                         refhost_test::DbName);

// MariaDB's session: the account's password from the URL, a password file or MYSQL_PWD, never
// shown; the SQL mode the literals need, set and kept.
class MysqlSessionTest : public DbTest {};

TEST_P(MysqlSessionTest, PasswordsComeFromAFileOrTheEnvironmentAndNeverShow) {
  const std::string password = "Cl4ve con blanco";
  const std::string database = target_.substr(target_.rfind('/') + 1);
  ASSERT_TRUE(OnServer([&] {
    refhost::Session() << "CREATE USER IF NOT EXISTS 'fvn27_caja'@'%' IDENTIFIED BY '" + password +
                              "'";
    refhost::Session() << "GRANT SELECT ON " + database + ".* TO 'fvn27_caja'@'%'";
  }));
  const size_t host = target_.find("://") + 3;
  const size_t at = target_.find('@', host);
  const std::string url = target_.substr(0, host) + "fvn27_caja" + target_.substr(at);
  unsetenv("MYSQL_PWD");
  std::string error;

  // No password: refused, naming the account and nothing else.
  EXPECT_FALSE(refhost::Connect(url, &error));
  EXPECT_NE(error.find("fvn27_caja"), std::string::npos) << error;
  // A wrong one in the URL: hidden, written plain or %-encoded.
  for (const char* wrong : {"mal%40Clave", "malClave"}) {
    const std::string with = url.substr(0, host) + "fvn27_caja:" + wrong + url.substr(url.find('@'));
    EXPECT_FALSE(refhost::Connect(with, &error));
    EXPECT_EQ(error.find("mal"), std::string::npos) << error;
    EXPECT_NE(error.find("fvn27_caja:***@"), std::string::npos) << error;
  }
  // The first line of a password file; a file that cannot be read is named.
  const std::string file = testing::TempDir() + "fvn27_mysql_pw_" + std::to_string(getpid());
  {
    std::ofstream out(file);
    out << password << "\nsecond line\n";
  }
  EXPECT_TRUE(refhost::Connect(url + "?password_file=" + file, &error)) << error;
  EXPECT_FALSE(refhost::Connect(url + "?password_file=" + file + ".missing", &error));
  EXPECT_NE(error.find(".missing"), std::string::npos) << error;
  std::remove(file.c_str());
  // MYSQL_PWD, as the server's own clients read it.
  setenv("MYSQL_PWD", password.c_str(), 1);
  EXPECT_TRUE(refhost::Connect(url, &error)) << error;
  unsetenv("MYSQL_PWD");
  EXPECT_EQ(refhost::Backend(), "mysql");
  refhost::Disconnect();
}

TEST_P(MysqlSessionTest, TheSessionKeepsBackslashesOrdinaryAndStatementsCannotChangeThat) {
  std::string mode;
  refhost::Session() << "SELECT @@SESSION.sql_mode", soci::into(mode);
  EXPECT_NE(("," + mode + ",").find(",NO_BACKSLASH_ESCAPES,"), std::string::npos) << mode;
  EXPECT_NE(("," + mode + ",").find(",PIPES_AS_CONCAT,"), std::string::npos) << mode;
  for (const char* statement : {"SET sql_mode = ''", "SET SESSION sql_mode = 'ANSI'",
                                "SELECT 1 INTO @x", "SELECT * FROM FCT INTO OUTFILE '/tmp/x'"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(DQ55_SendSQL(DQ_FCT, statement), DQ_REFUSED) << LastError();
  }
  refhost::Session() << "SELECT @@SESSION.sql_mode", soci::into(mode);
  EXPECT_NE(mode.find("NO_BACKSLASH_ESCAPES"), std::string::npos) << mode;
  // Unknown parameters and TLS modes are refused before anything is sent.
  std::string error;
  EXPECT_FALSE(refhost::Connect(target_ + "?sslmode=require", &error));
  EXPECT_NE(error.find("unknown parameter \"sslmode\""), std::string::npos) << error;
  EXPECT_FALSE(refhost::Connect(target_ + "?tls=maybe", &error));
  EXPECT_NE(error.find("tls"), std::string::npos) << error;
  // The test server speaks no TLS: a run that requires it does not connect.
  EXPECT_FALSE(refhost::Connect(target_ + "?tls=required", &error));
  EXPECT_NE(error.find("not encrypted"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, MysqlSessionTest, testing::Values(Db::kMysql),
                         refhost_test::DbName);

}  // namespace
}  // namespace dq55_test
