// The database engines other than SQLite, each in a module of its own beside libdq55.so
// (libdq55_postgresql.so, libdq55_mysql.so, libdq55_odbc.so), loaded by the first connection
// that needs it: a host that reads SQLite never loads libpq, the MariaDB client or the ODBC
// driver manager, nor the TLS, Kerberos and LDAP libraries they bring. Each module answers a
// table of what the data library asks of its engine; the module links against libdq55.so for
// the rest (the thread's state, the keyed lookups, the masking of passwords).
#ifndef FVN27_REFHOST_DQ55_ENGINE_H
#define FVN27_REFHOST_DQ55_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>

#include "refhost/dq55/result_cursor.h"
#include "refhost/dq55/thread_state.h"

namespace soci {
class session;
}

namespace refhost::dq55 {

struct Engine {
  // Opens the connection to TARGET into STATE: its session, native handle, backend, dialect
  // (and PostgreSQL's watchdog), set up as the procedure's statements need it. False with the
  // reason in *ERROR (passwords masked); what SOCI throws goes through.
  bool (*connect)(const std::string& target, ThreadState& state, std::string* error);
  // The statement's cursor on STATE's connection, as result_cursor.h describes each engine's.
  std::unique_ptr<ResultCursor> (*open_cursor)(ThreadState& state, const std::string& sql,
                                               int32_t* code, std::string* error);
  // True when STATE's connection is gone, with "connection lost: " and the reason in *ERROR.
  bool (*connection_lost)(ThreadState& state, std::string* error);
  // Opens the run's read-only snapshot on STATE (BeginRunSnapshot): reading the one IMPORT names
  // when the engine can share one, else IMPORT is empty; its name in *EXPORTED when wanted and
  // the engine can export one. Marks STATE as in the run's snapshot.
  bool (*begin_snapshot)(ThreadState& state, const std::string& import, std::string* exported,
                         std::string* error);
  // Ends the run's transaction on STATE, if the connection still has one.
  void (*end_snapshot)(ThreadState& state);
  // True when STATE's connection is inside a transaction in good order (PostgreSQL; the others
  // answer true).
  bool (*in_transaction)(ThreadState& state);
  // PostgreSQL: the statement watchdog of the PGconn* CONN; the others answer null.
  std::unique_ptr<Watchdog> (*make_watchdog)(void* conn);
  // PostgreSQL: whether the connection URL TARGET carries a password, as libpq reads it; the
  // others answer false.
  bool (*holds_password)(const std::string& target);
};

// The module's entry point, looked up under kEngineEntry.
using EngineEntry = const Engine* (*)();
inline constexpr const char* kEngineEntry = "fvn27_dq55_engine";

// The engine of KIND (kPostgres, kMysql or kOdbc), loaded at its first use; null with *ERROR
// naming the module that could not be loaded.
const Engine* EngineOf(BackendKind kind, std::string* error);

// Shared by the engines' set-up (session.cpp): MariaDB/MySQL's session modes, checked; whether
// the connection carries UTF-8; the connect timeout used when the target names none.
bool SetUpMysqlSession(soci::session& session, const std::string& target, std::string* error);
bool CarriesUtf8(soci::session& session, Dialect dialect, const std::string& target,
                 std::string* error);
inline constexpr char kDefaultConnectTimeout[] = "10";

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_ENGINE_H
