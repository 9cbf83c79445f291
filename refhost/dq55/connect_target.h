// The connection targets the data library takes (an SQLite path, a postgresql:// or mysql://
// URL, an odbc: connection string), what kind each is, where its password stands, and the
// masking of that password in every message that names a target or may echo it.
#ifndef FVN27_REFHOST_DQ55_CONNECT_TARGET_H
#define FVN27_REFHOST_DQ55_CONNECT_TARGET_H

#include <map>
#include <string>

namespace refhost::dq55 {

enum class TargetKind { kSqlite, kPostgres, kMysql, kOdbc };

TargetKind KindOfTarget(const std::string& target);

// TARGET with its password, and only its password, replaced by "***": the user name stays, so
// that a message tells which account failed. Covers a URL's "user:password@", a "password="
// parameter, and an ODBC string's PWD= and PASSWORD= values (braced or not).
std::string MaskPassword(const std::string& target);
// MESSAGE with every form of TARGET's password in it (as written, and %-decoded) replaced by
// "***", and TARGET itself shown masked.
std::string MaskMessage(const std::string& message, const std::string& target);

// The parts of a mysql:// URL: mysql://[user[:password]@]host[:port][/database][?k=v&...].
struct MysqlTarget {
  std::string user;
  std::string password;
  bool password_given = false;
  std::string host;
  int port = 0;  // 0: the client's default
  std::string database;
  std::map<std::string, std::string> parameters;  // %-decoded
};
// False with *error when TARGET is no such URL or a part is not written right.
bool ParseMysqlTarget(const std::string& target, MysqlTarget* out, std::string* error);

// %XX sequences of S decoded; false when one is malformed.
bool PercentDecode(const std::string& s, std::string* out);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_CONNECT_TARGET_H
