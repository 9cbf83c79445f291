// Whether a statement text is one statement, read as the engine behind an ODBC driver reads it:
// a driver may run a text of several statements one after the other, and a second statement
// could end the read-only transaction the first one runs in. Only what each engine takes as a
// quote, an identifier or a comment hides a semicolon; when in doubt the text counts as more
// than one statement.
#ifndef FVN27_REFHOST_DQ55_STATEMENT_SCAN_H
#define FVN27_REFHOST_DQ55_STATEMENT_SCAN_H

#include <string_view>

namespace refhost::dq55 {

// The SQL an engine speaks, as far as the data library must know it: how a string literal is
// written and where a statement ends. kUnknown: an ODBC driver for an engine this library does
// not know, whose statements it refuses rather than guess at their quoting.
enum class Dialect { kNone, kSqlite, kPostgres, kMysql, kSqlServer, kUnknown };

// True when TEXT holds one statement, followed at most by blanks and semicolons.
bool IsOneStatement(std::string_view text, Dialect dialect);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_STATEMENT_SCAN_H
