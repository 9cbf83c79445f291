// libdq55_mysql.so: connecting to MariaDB/MySQL through SOCI and the run's consistent snapshot
// on that connection. The statements themselves run in mysql_cursor.cpp, built into the same
// module.
#include <mysql.h>
#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "refhost/dq55/connect_target.h"
#include "refhost/dq55/engine.h"
#include "refhost/dq55/keyed_lookup.h"
#include "refhost/dq55/session.h"

namespace refhost::dq55 {
namespace {

bool Connect(const std::string& target, ThreadState& state, std::string* error) {
  MysqlTarget t;
  std::string why;
  if (!ParseMysqlTarget(target, &t, &why)) {
    *error = "cannot connect to " + MaskTarget(target) + ": " + why;
    return false;
  }
  // The password: in the URL, in the file that password_file names (its first line), or in
  // MYSQL_PWD, as the server's own clients take it.
  std::string password = t.password;
  bool password_given = t.password_given;
  if (!password_given) {
    if (auto file = t.parameters.find("password_file"); file != t.parameters.end()) {
      std::ifstream in(file->second);
      if (!in || !std::getline(in, password)) {
        *error = "cannot connect to " + MaskTarget(target) + ": cannot read the password file " +
                 file->second;
        return false;
      }
      if (!password.empty() && password.back() == '\r') password.pop_back();
      password_given = true;
    } else if (const char* env = std::getenv("MYSQL_PWD")) {
      password = env;
      password_given = true;
    }
  }
  std::string timeout = kDefaultConnectTimeout;
  std::string connect = "charset=utf8mb4";
  auto add = [&](const char* key, const std::string& value) {
    // SOCI's MySQL back end takes key=value pairs split at blanks, a value in single quotes.
    if (value.find_first_of("' \t\r\n\\") != std::string::npos && std::string(key) != "password") {
      why = std::string("the connection's ") + key + " holds a blank, quote or backslash";
      return false;
    }
    std::string quoted = "'";
    for (char c : value) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    connect.append(" ").append(key).append("=").append(quoted).append("'");
    return true;
  };
  bool ok = true;
  if (!t.host.empty()) ok = ok && add("host", t.host);
  if (t.port != 0) ok = ok && add("port", std::to_string(t.port));
  if (!t.database.empty()) ok = ok && add("db", t.database);
  if (!t.user.empty()) ok = ok && add("user", t.user);
  if (password_given) ok = ok && add("password", password);
  std::string tls = "preferred";
  for (const auto& [key, value] : t.parameters) {
    if (key == "socket") {
      ok = ok && add("unix_socket", value);
    } else if (key == "connect_timeout") {
      timeout = value;
    } else if (key == "read_timeout" || key == "write_timeout") {
      ok = ok && add(key.c_str(), value);
    } else if (key == "sslca" || key == "sslcert" || key == "sslkey") {
      ok = ok && add(key.c_str(), value);
    } else if (key == "tls") {
      tls = value;
    } else if (key != "password_file" && key != "password") {
      why = "unknown parameter \"" + key +
            "\" (socket, connect_timeout, read_timeout, write_timeout, tls, sslca, sslcert, "
            "sslkey, password_file)";
      ok = false;
    }
  }
  if (tls != "preferred" && tls != "required") {
    why = "tls is \"" + tls + "\"; it takes preferred or required";
    ok = false;
  }
  // A server that accepts the connection and never answers must not hold the host forever.
  ok = ok && add("connect_timeout", timeout);
  if (!ok) {
    *error = "cannot connect to " + MaskTarget(target) + ": " + MaskMessage(why, target);
    return false;
  }
  state.session = std::make_unique<soci::session>(soci::mysql, connect);
  auto* backend = static_cast<soci::mysql_session_backend*>(state.session->get_backend());
  auto* conn = backend->conn_;
  state.native = conn;
  state.backend = BackendKind::kMysql;
  state.dialect = Dialect::kMysql;
  if (tls == "required" && mysql_get_ssl_cipher(conn) == nullptr) {
    *error = "cannot use " + MaskTarget(target) + ": tls=required, and the connection is not "
             "encrypted";
    return false;
  }
  // What the client asked for is what the server gives, or the texts would arrive in another
  // code page.
  std::string client, results;
  *state.session << "SELECT @@character_set_client, @@character_set_results", soci::into(client),
      soci::into(results);
  if (client != "utf8mb4" || results != "utf8mb4") {
    *error = "cannot use " + MaskTarget(target) + ": the connection's character set is \"" +
             client + "\"/\"" + results + "\", not utf8mb4";
    return false;
  }
  if (!SetUpMysqlSession(*state.session, target, error)) return false;
  // The server ends a statement that runs past the host's limit (MariaDB's variable; MySQL
  // has none by this name, and keeps its read_timeout).
  if (StatementTimeout() > 0) {
    try {
      *state.session << "SET SESSION max_statement_time = " + std::to_string(StatementTimeout());
    } catch (const std::exception&) {
    }
  }
  return true;
}

std::unique_ptr<ResultCursor> OpenCursor(ThreadState& state, const std::string& sql,
                                         int32_t* code, std::string* error) {
  return OpenMysqlCursor(state.native, sql, state.run_snapshot, code, error);
}

bool ConnectionLost(ThreadState& state, std::string* error) {
  return MysqlConnectionLost(state.native, error);
}

bool InTransaction(ThreadState&) { return true; }

// One consistent, read-only transaction for the run. The engine cannot hand a snapshot to
// another connection: each connection of --jobs opens its own.
bool BeginSnapshot(ThreadState& state, const std::string&, std::string*, std::string* error) {
  auto* conn = static_cast<MYSQL*>(state.native);
  if (mysql_query(conn, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY") != 0) {
    *error = std::string("cannot open the run's snapshot: ") + mysql_error(conn);
    return false;
  }
  state.run_snapshot = true;
  if (state.lookups) state.lookups->KeepAnswers(true);
  return true;
}

void EndSnapshot(ThreadState& state) { mysql_query(static_cast<MYSQL*>(state.native), "ROLLBACK"); }

std::unique_ptr<Watchdog> NoWatchdog(void*) { return nullptr; }
bool NoPassword(const std::string&) { return false; }

}  // namespace
}  // namespace refhost::dq55

extern "C" __attribute__((visibility("default"))) const refhost::dq55::Engine*
fvn27_dq55_engine() {
  using namespace refhost::dq55;
  static const Engine engine{&Connect,     &OpenCursor,    &ConnectionLost, &BeginSnapshot,
                             &EndSnapshot, &InTransaction, &NoWatchdog,     &NoPassword};
  return &engine;
}
