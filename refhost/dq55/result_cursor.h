// One read-only query running on the thread's connection, read a row at a time. Each back end
// opens it natively, so that the statement text reaches the database exactly as built and the
// database itself enforces "one statement, read only"; both give their values as cells.
#ifndef FVN27_REFHOST_DQ55_RESULT_CURSOR_H
#define FVN27_REFHOST_DQ55_RESULT_CURSOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "refhost/dq55/record_fields.h"
#include "refhost/dq55/statement_scan.h"

namespace refhost::dq55 {

class ResultCursor {
 public:
  enum class Step { kRow, kEnd, kError };

  virtual ~ResultCursor() = default;
  virtual int ColumnCount() const = 0;
  virtual std::string_view ColumnName(int column) const = 0;
  // Moves to the next row; kError leaves the database's reason in *error.
  virtual Step Next(std::string* error) = 0;
  // A value of the current row; valid until the next call of Next.
  virtual Cell Get(int column) const = 0;
};

// Both return null on failure, with *code DQ_REFUSED (more than one statement, or one that does
// not only read) or DQ_READ_ERROR (the database could not run it) and the reason in *error.
// A refused statement has not been run (SQLite), or has been rolled back unseen (PostgreSQL,
// where the query runs inside a read-only transaction).
// Installs the read-only authorizer on an SQLite connection, once, before its lookups are
// prepared.
void InstallSqliteAuthorizer(void* db);
std::unique_ptr<ResultCursor> OpenSqliteCursor(void* db, const std::string& utf8_statement,
                                               int32_t* code, std::string* error);
// IN_RUN_SNAPSHOT: the connection holds the run's read-only snapshot transaction, and the
// statement runs inside it between a savepoint and the rollback to it, instead of in a read-only
// transaction of its own.
std::unique_ptr<ResultCursor> OpenPostgresCursor(void* conn, const std::string& utf8_statement,
                                                 bool in_run_snapshot, int32_t* code,
                                                 std::string* error);
// MariaDB/MySQL (CONN is the MYSQL*): the statement is prepared by the server first and runs
// only when it is one statement that gives a result set.
std::unique_ptr<ResultCursor> OpenMysqlCursor(void* conn, const std::string& utf8_statement,
                                              bool in_run_snapshot, int32_t* code,
                                              std::string* error);
// True when the last call on the MYSQL* CONN failed because its connection is gone, with
// "connection lost: " and the client's reason in *error.
bool MysqlConnectionLost(void* conn, std::string* error);
// ODBC (DBC is the SQLHDBC), for the engine DIALECT behind the driver.
std::unique_ptr<ResultCursor> OpenOdbcCursor(void* dbc, Dialect dialect,
                                             const std::string& utf8_statement,
                                             bool in_run_snapshot, int32_t* code,
                                             std::string* error);
// The driver's diagnostic records of HANDLE (of ODBC handle TYPE) as one text; the first
// record's SQLSTATE in *STATE when not null.
std::string OdbcDiagnostic(short type, void* handle, std::string* state);
// True when the last call on the SQLite connection DB failed because another connection held
// the database locked past the busy timeout.
bool SqliteLockedOut(void* db);
// True when the PostgreSQL connection CONN is inside a transaction in good order.
bool PostgresInTransaction(void* conn);
// True when the PostgreSQL connection CONN is broken, with "connection lost: " and libpq's reason
// in *error.
bool PostgresConnectionLost(void* conn, std::string* error);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_RESULT_CURSOR_H
