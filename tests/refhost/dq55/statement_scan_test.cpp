// The one-statement check of the ODBC and MariaDB cursors: each engine's quotes, quoted names
// and comments hide a semicolon exactly where that engine hides it, and a text the engine would
// run as two statements is never taken for one.
#include <gtest/gtest.h>

#include "refhost/dq55/statement_scan.h"

namespace dq55_test {
namespace {

using refhost::dq55::Dialect;
using refhost::dq55::IsOneStatement;

struct Case {
  const char* text;
  Dialect dialect;
  bool one;
};

TEST(StatementScan, EachEnginesQuotesAndCommentsAsThatEngineReadsThem) {
  const Case kCases[] = {
      // Every engine: a trailing semicolon and comments after it are still one statement.
      {"SELECT * FROM FCT", Dialect::kPostgres, true},
      {"SELECT * FROM FCT; ", Dialect::kMysql, true},
      {"SELECT * FROM FCT; -- all of them\n", Dialect::kPostgres, true},
      {"SELECT * FROM FCT; /* done */ ;", Dialect::kSqlServer, true},
      {"SELECT 1; SELECT 2", Dialect::kSqlServer, false},
      {"SELECT 1;DELETE FROM FCT", Dialect::kMysql, false},
      // A semicolon inside a literal, with its quotes doubled.
      {"SELECT * FROM FCT WHERE CNSFCT = '1''; DELETE FROM FCT; --'", Dialect::kPostgres, true},
      {"SELECT * FROM FCT WHERE CNSFCT = '1'; DELETE FROM FCT; --'", Dialect::kPostgres, false},
      // MariaDB runs with NO_BACKSLASH_ESCAPES: a backslash ends nothing.
      {"SELECT * FROM FCT WHERE CNSFCT = '\\'; DELETE FROM FCT; --'", Dialect::kMysql, false},
      {"SELECT * FROM FCT WHERE CNSFCT = '\\''; DELETE FROM FCT; --'", Dialect::kMysql, true},
      // PostgreSQL's E'' strings do take backslash escapes.
      {"SELECT E'\\''; DROP TABLE FCT; --'", Dialect::kPostgres, false},
      {"SELECT E'\\'; DROP TABLE FCT; --'", Dialect::kPostgres, true},
      // ... but not a plain one: "\''" is a backslash and a doubled quote, the literal goes on.
      {"SELECT 'E\\''; DROP TABLE FCT; --'", Dialect::kPostgres, true},
      // PostgreSQL's dollar quotes, with and without a tag.
      {"SELECT $$'$$; DROP TABLE FCT; --'", Dialect::kPostgres, false},
      {"SELECT $t$ ; $t$", Dialect::kPostgres, true},
      {"SELECT $t$ $$ ; $t$; DROP TABLE FCT", Dialect::kPostgres, false},
      // PostgreSQL's comments nest; MariaDB's do not, and run what /*! holds.
      {"SELECT 1 /* /* */ ' */ ; DROP TABLE FCT; --'", Dialect::kPostgres, false},
      {"SELECT 1 /* /* */ ; */", Dialect::kPostgres, true},
      {"SELECT 1 /*! ; DROP TABLE FCT */", Dialect::kMysql, false},
      {"SELECT 1 /* ; DROP TABLE FCT */", Dialect::kMysql, true},
      // MariaDB: "#" comments to the end of the line; "--" only before a blank.
      {"SELECT 1 #'\n; DROP TABLE FCT; --'", Dialect::kMysql, false},
      {"SELECT 1 # ; DROP TABLE FCT", Dialect::kMysql, true},
      // "--'" is no comment there: the quote opens a literal that runs to the last quote.
      {"SELECT 1 --'\n; DROP TABLE FCT; --'", Dialect::kMysql, true},
      {"SELECT 1 --'\n; DROP TABLE FCT; --'", Dialect::kPostgres, false},
      {"SELECT 1 -- ; DROP TABLE FCT", Dialect::kMysql, true},
      // Quoted names.
      {"SELECT `a;b` FROM FCT", Dialect::kMysql, true},
      {"SELECT \"a;b\" FROM FCT", Dialect::kPostgres, true},
      {"SELECT [a;b] FROM FCT", Dialect::kSqlServer, true},
      {"SELECT [a;b] FROM FCT", Dialect::kPostgres, false},
      // A quote that never ends: any semicolon in it counts.
      {"SELECT '1; DROP TABLE FCT", Dialect::kPostgres, false},
      {"SELECT '1", Dialect::kPostgres, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsOneStatement(c.text, c.dialect), c.one);
  }
}

}  // namespace
}  // namespace dq55_test
