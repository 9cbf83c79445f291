// Running an SQL script of our own (the demo data) statement by statement, the same text on
// SQLite and PostgreSQL.
#ifndef FVN27_REFHOST_HOST_MAIN_SQL_SCRIPT_H
#define FVN27_REFHOST_HOST_MAIN_SQL_SCRIPT_H

#include <string>
#include <string_view>
#include <vector>

namespace soci {
class session;
}

namespace refhost::host_main {

// The statements of SCRIPT: split at semicolons outside string literals, "--" comments outside
// literals dropped. A line break inside a literal becomes CR LF, the line end the host's texts
// use, whatever line ends the script file has.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Runs every statement of SCRIPT in one transaction; on failure rolls back and sets *ERROR.
bool RunSqlScript(soci::session& session, std::string_view script, std::string* error);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_SQL_SCRIPT_H
