// Everything the data library keeps for one thread: its connection, its record buffers, each
// table's open count and statement, and the outcome of its last operation. Nothing is shared
// between threads, so nothing is locked.
#ifndef FVN27_REFHOST_DQ55_THREAD_STATE_H
#define FVN27_REFHOST_DQ55_THREAD_STATE_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/dq55/keyed_lookup.h"
#include "refhost/dq55/record_fields.h"
#include "refhost/dq55/result_cursor.h"
#include "refhost/dq55/watchdog.h"

namespace soci {
class session;
}

namespace refhost::dq55 {

enum class BackendKind { kNone, kSqlite, kPostgres, kMysql, kOdbc };

constexpr int kTableSlots = DQ_TRFI + 1;

struct TableSlot {
  int32_t open_count = 0;
  int32_t use_count = 0;
  std::unique_ptr<ResultCursor> cursor;
  std::vector<const FieldDesc*> column_fields;  // per result column; null when no field
  bool exhausted = false;  // the last statement ran out of rows (or failed while reading)
  int64_t rows = 0;
};

struct ThreadState {
  // Declared first so that it is destroyed last, after the cursors and lookups that use it.
  std::unique_ptr<soci::session> session;
  // The PostgreSQL connection's statement deadline; gone before the session is.
  std::unique_ptr<Watchdog> watchdog;
  BackendKind backend = BackendKind::kNone;
  void* native = nullptr;  // sqlite3*, PGconn*, MYSQL* or SQLHDBC of the session
  // The SQL the engine speaks; over ODBC, the engine the driver names (SQLGetInfo).
  Dialect dialect = Dialect::kNone;
  std::string dbms_name;  // ODBC: the engine's name as the driver gives it
  // Why the company's time zone (Fct:ZonaHoraria) cannot be used; the statements that would
  // read dates are refused with it, while settings and lookups still work.
  std::string zone_error;
  std::unique_ptr<KeyedLookups> lookups;
  std::array<TableSlot, kTableSlots> tables;

  DqFct fct{};
  DqFcti fcti{};
  DqPro pro{};
  DqCiu ciu{};
  DqIpf ipf{};
  DqVgsd vgsd{};
  std::array<DqOther, kTableSlots> other{};

  // The connection holds the run's consistent, read-only transaction (BeginRunSnapshot), so
  // every read sees one snapshot.
  bool run_snapshot = false;

  int32_t error_code = DQ_OK;
  std::string last_error;  // UTF-8

  ~ThreadState();
  void FinishStatements();
};

ThreadState& State();
// The calling thread's buffer of TABLE; null for a value that is no table.
void* RecordBuffer(DqTable table);

}  // namespace refhost::dq55

#endif  // FVN27_REFHOST_DQ55_THREAD_STATE_H
