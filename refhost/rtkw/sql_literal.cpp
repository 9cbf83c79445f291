// FNSQLFMT: a value as an SQL string literal. The value goes between single quotes with every
// quote doubled, which is the whole of the literal syntax wherever a backslash is an ordinary
// character: SQLite, PostgreSQL with standard_conforming_strings on, MariaDB/MySQL with
// NO_BACKSLASH_ESCAPES, SQL Server. The data library sets and checks that for its session on
// each engine (over ODBC for the engine the driver names, and refuses the statements of an
// engine it does not know), so nothing else needs escaping and no value can end the literal
// early. A C string holds no NUL, and the texts are Windows-1252 bytes, whose UTF-8 form never
// contains a quote byte.
#include <string>

#include "host/fvn27_host.h"
#include "refhost/common/call_log.h"
#include "refhost/rtkw/text_out.h"

extern "C" size_t FNSQLFMT(char* out, size_t out_cap, const char* value) {
  std::string literal = "'";
  for (const char* p = value ? value : ""; *p != '\0'; ++p) {
    if (*p == '\'') literal += '\'';
    literal += *p;
  }
  literal += '\'';
  refhost::LogCall("FNSQLFMT " + std::string(value ? value : ""));
  return refhost::CopyOut(out, out_cap, literal);
}
