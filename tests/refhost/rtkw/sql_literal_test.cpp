// FNSQLFMT: the literal of a hostile value, pasted into the procedure's own statement and sent
// through the data library to a real database, finds the row stored with exactly that value and
// nothing else, and leaves the database as it was.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <soci/soci.h>

#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "host/host.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"
#include "tests/refhost/support/db_fixture.h"

namespace {

using fvn::host::SqlLiteral;
using refhost_test::Db;
using refhost_test::DbTest;

// Windows-1252 values that would break a literal built without doubling, or with backslash
// escapes (PostgreSQL's standard_conforming_strings and MariaDB's NO_BACKSLASH_ESCAPES keep a
// backslash ordinary), or end it and comment out the rest in one engine's way ("#" on MariaDB).
// A sleep that ran would make its comparison true and find every row.
const std::vector<std::string> kHostile = {
    "",
    "'",
    "''",
    "O'Brien",
    "1' OR '1'='1",
    "1; DELETE FROM FCT",
    "1'; DELETE FROM FCT; --",
    "1' ; DROP TABLE FCT; SELECT '",
    "\\",
    "\\'",
    "a\\' OR 1=1 --",
    "\\' OR 1=1 --",
    "\\' OR pg_sleep(3) IS NULL--",
    "\\\\'; DELETE FROM FCT; --",
    "\\' OR SLEEP(0) = 0 #",
    "x' OR SLEEP(0) = 0 -- ",
    "\\' OR 1=1 #",
    "x' || '",
    "`FCT`",
    "\"quoted\"",
    "-- comment",
    "/* open comment",
    "E'\\x41'",
    "$$dollar$$",
    "\xD1"
    "and\xFA O'Higgins \x80",  // Ñandú O'Higgins €
    "tab\tnewline\r\nend",
};

class SqlLiteralTest : public DbTest {
 protected:
  void HostileValuesFindOnlyTheirOwnRow();
};
class SqlLiteralPostgresTest : public SqlLiteralTest {};

TEST(SqlLiteralShape, QuotesAroundAndEveryQuoteDoubled) {
  EXPECT_EQ(SqlLiteral(""), "''");
  EXPECT_EQ(SqlLiteral("1001"), "'1001'");
  EXPECT_EQ(SqlLiteral("O'Brien"), "'O''Brien'");
  EXPECT_EQ(SqlLiteral("''"), "''''''");
  EXPECT_EQ(SqlLiteral("a\\b"), "'a\\b'");
  // A C string ends at its first NUL: what follows is not part of the value at all.
  const char with_nul[] = "7\0' OR '1'='1";
  char out[64];
  EXPECT_EQ(FNSQLFMT(out, sizeof out, with_nul), 3u);
  EXPECT_STREQ(out, "'7'");
  // A cut answer still tells its full length.
  char small[4];
  EXPECT_EQ(FNSQLFMT(small, sizeof small, "O'Brien"), 10u);
  EXPECT_STREQ(small, "'O'");
}

// Stores every hostile value, then sends the procedure's statement for each one.
void SqlLiteralTest::HostileValuesFindOnlyTheirOwnRow() {
  Exec("INSERT INTO FCT (CNSFCT, TERCERO) VALUES ('1', 'bystander')");
  for (const std::string& v : kHostile)
    Exec("INSERT INTO FCT (CNSFCT, TERCERO) VALUES (:v, 'stored')", {fvn::text::Cp1252ToUtf8(v)});
  const int64_t rows = Count("FCT");

  for (const std::string& v : kHostile) {
    SCOPED_TRACE("value: " + fvn::text::Cp1252ToUtf8(v));
    const std::string literal = SqlLiteral(v);

    // The literal is the value itself, as the data library reads it back.
    const std::string echo = "SELECT " + literal + " AS CNSFCT";
    ASSERT_EQ(DQ55_SendSQL(DQ_FCT, echo.c_str()), DQ_OK) << LastError();
    ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
    EXPECT_EQ(fvn::host::FCT().CNSFCT.View(), v);

    // The procedure's statement finds exactly the row stored with that value.
    const std::string statement = "SELECT * FROM FCT WHERE FCT.CNSFCT = " + literal;
    ASSERT_EQ(DQ55_SendSQL(DQ_FCT, statement.c_str()), DQ_OK) << LastError();
    ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
    EXPECT_EQ(fvn::host::FCT().CNSFCT.View(), v);
    EXPECT_TRUE(fvn::host::FCT().TERCERO.Is("stored"));
    EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NO_MORE_ROWS) << LastError();
  }
  EXPECT_EQ(Count("FCT"), rows);
  EXPECT_EQ(Count("FCTI"), 0);
}

TEST_P(SqlLiteralTest, HostileValuesFindOnlyTheirOwnRowAndChangeNothing) {
  HostileValuesFindOnlyTheirOwnRow();
}

// A database whose owner switched standard_conforming_strings off, where a backslash would
// escape the quote after it: the data library switches it on for its own session.
TEST_P(SqlLiteralPostgresTest, HostileValuesFindOnlyTheirOwnRowWithBackslashEscapesOn) {
  const std::string url = target_.substr(0, target_.find('?'));
  const std::string name = url.substr(url.rfind('/') + 1);
  ASSERT_TRUE(OnServer([&] {
    refhost::Session() << "ALTER DATABASE " + name + " SET standard_conforming_strings = off";
  }));
  struct Reset {
    std::string name;
    ~Reset() {
      OnServer([&] {
        refhost::Session() << "ALTER DATABASE " + name + " RESET standard_conforming_strings";
      });
    }
  } reset{name};
  // A session of its own sees the setting off.
  PGconn* plain = PQconnectdb(target_.c_str());
  ASSERT_EQ(PQstatus(plain), CONNECTION_OK) << PQerrorMessage(plain);
  EXPECT_STREQ(PQparameterStatus(plain, "standard_conforming_strings"), "off");
  PQfinish(plain);

  std::string error;
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  // A statement that switches it off again is undone with its read-only transaction.
  ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT set_config('standard_conforming_strings', 'off', false)"),
            DQ_OK)
      << LastError();
  ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
  HostileValuesFindOnlyTheirOwnRow();
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlLiteralTest, testing::ValuesIn(refhost_test::kEveryDb),
                         refhost_test::DbName);
INSTANTIATE_TEST_SUITE_P(Backends, SqlLiteralPostgresTest, testing::Values(Db::kPostgres),
                         refhost_test::DbName);

}  // namespace
