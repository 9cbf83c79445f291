// libdq55_odbc.so: connecting through an ODBC driver with SOCI, set up for the engine the
// driver names, and the run's consistent snapshot on that connection. The statements themselves
// run in odbc_cursor.cpp, built into the same module.
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "refhost/dq55/connect_target.h"
#include "refhost/dq55/engine.h"
#include "refhost/dq55/keyed_lookup.h"
#include "refhost/dq55/session.h"

namespace refhost::dq55 {
namespace {

Dialect DialectOfDbms(const std::string& name) {
  auto has = [&](const char* what) { return name.find(what) != std::string::npos; };
  if (has("MySQL") || has("MariaDB") || has("mysql") || has("mariadb")) return Dialect::kMysql;
  if (has("PostgreSQL") || has("postgres")) return Dialect::kPostgres;
  if (has("SQL Server")) return Dialect::kSqlServer;
  if (has("SQLite")) return Dialect::kSqlite;
  return Dialect::kUnknown;
}

bool Connect(const std::string& target, ThreadState& state, std::string* error) {
  const std::string connect = target.substr(5);
  state.session = std::make_unique<soci::session>(soci::odbc, connect);
  auto* backend = static_cast<soci::odbc_session_backend*>(state.session->get_backend());
  state.native = backend->hdbc_;
  state.backend = BackendKind::kOdbc;
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  SQLGetInfo(backend->hdbc_, SQL_DBMS_NAME, name, sizeof name, &length);
  state.dbms_name = reinterpret_cast<char*>(name);
  state.dialect = DialectOfDbms(state.dbms_name);
  if (!CarriesUtf8(*state.session, state.dialect, target, error)) return false;
  switch (state.dialect) {
    case Dialect::kMysql:
      return SetUpMysqlSession(*state.session, target, error);
    case Dialect::kPostgres: {
      *state.session << "SET DateStyle = 'ISO, YMD'";
      *state.session << "SET standard_conforming_strings = on";
      std::string conforming;
      *state.session << "SHOW standard_conforming_strings", soci::into(conforming);
      if (conforming != "on") {
        *error = "cannot use " + MaskTarget(target) +
                 ": the server keeps standard_conforming_strings \"" + conforming +
                 "\", under which a backslash in an invoice number could change a statement";
        return false;
      }
      return true;
    }
    default:
      // SQL Server and SQLite read a backslash as an ordinary character already; an engine
      // this library does not know connects, and its statements are refused (odbc_cursor.cpp).
      return true;
  }
}

std::unique_ptr<ResultCursor> OpenCursor(ThreadState& state, const std::string& sql,
                                         int32_t* code, std::string* error) {
  return OpenOdbcCursor(state.native, state.dialect, sql, state.run_snapshot, code, error);
}

bool ConnectionLost(ThreadState&, std::string*) { return false; }

bool InTransaction(ThreadState&) { return true; }

// One consistent, read-only transaction for the run. The engines behind a driver cannot hand a
// snapshot to another connection: each connection of --jobs opens its own.
bool BeginSnapshot(ThreadState& state, const std::string&, std::string*, std::string* error) {
  const bool pg = state.dialect == Dialect::kPostgres;
  try {
    if (state.dialect == Dialect::kMysql) {
      *state.session << "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY";
    } else {
      // PostgreSQL and the other engines: the driver's repeatable reads, in a transaction of
      // the driver's, so that the driver knows it is in one (psqlODBC keeps its own savepoints
      // around each statement of a transaction it opened, and loses its place in one opened
      // by text).
      auto* dbc = static_cast<SQLHDBC>(state.native);
      SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                        reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0);
      SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY),
                        0);
      if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        throw std::runtime_error(OdbcDiagnostic(SQL_HANDLE_DBC, dbc, nullptr));
      // The first statement of the driver's transaction makes it read-only on PostgreSQL.
      if (pg) {
        try {
          *state.session << "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY";
        } catch (...) {
          SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
          SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
          throw;
        }
      }
    }
  } catch (const std::exception& e) {
    *error = std::string("cannot open the run's snapshot: ") + e.what();
    return false;
  }
  state.run_snapshot = true;
  if (state.lookups) state.lookups->KeepAnswers(true);
  return true;
}

void EndSnapshot(ThreadState& state) {
  try {
    if (state.dialect == Dialect::kMysql) {
      *state.session << "ROLLBACK";
    } else {
      auto* dbc = static_cast<SQLHDBC>(state.native);
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                        0);
      SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE,
                        reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0);
    }
  } catch (const std::exception&) {
    // A connection that is gone has no transaction left to end.
  }
}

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
