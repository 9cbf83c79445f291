// The data library's C functions: record buffers, open/use/close, clear, keyed lookups and the
// statement path, all on the calling thread's state. No exception leaves these functions: a
// failure is a result code with its message in DQ55_LastError.
#include <soci/soci.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/fvn27_host.h"
#include "platform/text/cp1252.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/engine.h"
#include "refhost/dq55/keyed_lookup.h"
#include "refhost/dq55/session.h"
#include "refhost/dq55/thread_state.h"

namespace refhost::dq55 {

ThreadState::~ThreadState() {
  FinishStatements();
  lookups.reset();
}

void ThreadState::FinishStatements() {
  for (TableSlot& slot : tables) {
    slot.cursor.reset();
    slot.column_fields.clear();
    slot.exhausted = false;
    slot.rows = 0;
  }
}

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

void* RecordBuffer(DqTable table) {
  ThreadState& s = State();
  switch (table) {
    case DQ_FCT:
      return &s.fct;
    case DQ_FCTI:
      return &s.fcti;
    case DQ_PRO:
      return &s.pro;
    case DQ_CIU:
      return &s.ciu;
    case DQ_IPF:
      return &s.ipf;
    case DQ_VGSD:
      return &s.vgsd;
    case DQ_RET:
    case DQ_GCSS:
    case DQ_DTS:
    case DQ_WDUM:
    case DQ_TRFI:
      return &s.other[table];
  }
  return nullptr;
}

namespace {

int32_t Done(int32_t code, std::string message = "") {
  ThreadState& s = State();
  s.error_code = code;
  s.last_error = std::move(message);
  return code;
}

int32_t Failed(DqTable table, int32_t code, const std::string& message) {
  const RecordDesc* record = DescribeTable(table);
  return Done(code, std::string("DQ55 ") + (record ? record->name : "?") + ": " + message);
}

bool ValidTable(DqTable table) { return DescribeTable(table) != nullptr; }

void LogTableCall(const char* what, DqTable table, int32_t mode) {
  if (!CallLogEnabled()) return;
  LogCall(std::string(what) + " " + TableName(table) + " " + std::to_string(mode));
}

// Whether the connection of S is gone, as its engine tells (its module is loaded: S is
// connected through it).
bool Lost(ThreadState& s, std::string* error) {
  const Engine* engine = EngineOf(s.backend, error);
  return engine != nullptr && engine->connection_lost(s, error);
}

bool InTransaction(ThreadState& s) {
  std::string error;
  const Engine* engine = EngineOf(s.backend, &error);
  return engine == nullptr || engine->in_transaction(s);
}

void FinishStatement(TableSlot& slot) {
  slot.cursor.reset();
  slot.column_fields.clear();
}

int32_t Lookup(DqTable table, DqKey key) {
  if (!ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
  if (KeyTable(key) != table)
    return Failed(table, DQ_REFUSED, "the key does not belong to the table");
  ThreadState& s = State();
  if (!s.lookups) return Failed(table, DQ_NOT_OPEN, "no database connection on this thread");
  std::string error;
  // A connection that broke (in a statement's pipeline, say) is named as such rather than by
  // whatever the next libpq call would say about it.
  if (s.backend == BackendKind::kPostgres && Lost(s, &error))
    return Failed(table, DQ_CONNECTION_LOST, error);
  StatementDeadline deadline;
  const int32_t code = s.lookups->Lookup(key, RecordBuffer(table), &error);
  if (code == DQ_NOT_FOUND) return Failed(table, code, "no record with this key");
  // A lookup the server died under is told as the lost connection it is.
  if (code != DQ_OK &&
      (s.backend == BackendKind::kPostgres || s.backend == BackendKind::kMysql) &&
      Lost(s, &error))
    return Failed(table, DQ_CONNECTION_LOST, error);
  if (code != DQ_OK) return Failed(table, code, deadline.Explain(error));
  return Done(DQ_OK);
}

int32_t SendSql(DqTable table, const char* statement) {
  if (!ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
  ThreadState& s = State();
  TableSlot& slot = s.tables[table];
  FinishStatement(slot);
  slot.exhausted = false;
  slot.rows = 0;
  if (s.backend == BackendKind::kNone)
    return Failed(table, DQ_NOT_OPEN, "no database connection on this thread");
  if (statement == nullptr) return Failed(table, DQ_REFUSED, "no statement");
  if (!s.zone_error.empty()) return Failed(table, DQ_READ_ERROR, s.zone_error);

  const std::string sql = fvn::text::Cp1252ToUtf8(statement);
  int32_t code = DQ_READ_ERROR;
  std::string error;
  StatementDeadline deadline;
  switch (s.backend) {
    case BackendKind::kSqlite:
      slot.cursor = OpenSqliteCursor(s.native, sql, &code, &error);
      break;
    case BackendKind::kPostgres:
    case BackendKind::kMysql:
    case BackendKind::kOdbc:
      if (const Engine* engine = EngineOf(s.backend, &error))
        slot.cursor = engine->open_cursor(s, sql, &code, &error);
      break;
    case BackendKind::kNone:
      break;
  }
  // A statement that ended the run's transaction (it is refused) ends its snapshot too: the rest
  // of the run reads as without one, each statement in a transaction of its own and every
  // keyed lookup asked of the database.
  if (s.run_snapshot && s.backend == BackendKind::kPostgres && !InTransaction(s)) {
    s.run_snapshot = false;
    if (s.lookups) s.lookups->KeepAnswers(false);
  }
  if (!slot.cursor) return Failed(table, code, deadline.Explain(error));

  // Columns map onto fields by name without regard to case; the first column of a name wins.
  const RecordDesc& record = *DescribeTable(table);
  std::vector<bool> taken(record.fields.size(), false);
  for (int c = 0; c < slot.cursor->ColumnCount(); ++c) {
    const FieldDesc* field = FindField(record, slot.cursor->ColumnName(c));
    if (field != nullptr) {
      const size_t index = static_cast<size_t>(field - record.fields.data());
      if (taken[index])
        field = nullptr;
      else
        taken[index] = true;
    }
    slot.column_fields.push_back(field);
  }
  return Done(DQ_OK);
}

int32_t HasColumn(DqTable table, const char* column) {
  if (!ValidTable(table) || column == nullptr) return -1;
  const TableSlot& slot = State().tables[table];
  if (!slot.cursor) return -1;
  const std::string_view wanted(column);
  for (int c = 0; c < slot.cursor->ColumnCount(); ++c) {
    const std::string_view name = slot.cursor->ColumnName(c);
    if (name.size() == wanted.size() &&
        std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return 1;
  }
  return 0;
}

int32_t Next(DqTable table) {
  if (!ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
  ThreadState& s = State();
  TableSlot& slot = s.tables[table];
  if (!slot.cursor) {
    if (slot.exhausted) return Done(DQ_NO_MORE_ROWS);
    return Failed(table, DQ_NOT_OPEN, "no statement was sent to the table");
  }
  std::string error;
  switch (slot.cursor->Next(&error)) {
    case ResultCursor::Step::kEnd:
      FinishStatement(slot);
      slot.exhausted = true;
      return Done(DQ_NO_MORE_ROWS);
    case ResultCursor::Step::kError:
      FinishStatement(slot);
      slot.exhausted = true;
      return Failed(table, DQ_READ_ERROR,
                    "row " + std::to_string(slot.rows + 1) + ": " + ExplainFailure(error));
    case ResultCursor::Step::kRow:
      break;
  }
  // The row is built aside and copied in whole, so a row that cannot be read leaves the buffer
  // with the previous row; fields the statement did not select are empty or zero.
  const RecordDesc& record = *DescribeTable(table);
  std::vector<char> row(record.size, 0);
  for (size_t c = 0; c < slot.column_fields.size(); ++c) {
    const FieldDesc* field = slot.column_fields[c];
    if (field == nullptr) continue;
    std::string why;
    if (!StoreCell(row.data(), *field, slot.cursor->Get(static_cast<int>(c)), &why)) {
      const std::string where = "row " + std::to_string(slot.rows + 1) + ", column " + field->name;
      FinishStatement(slot);
      slot.exhausted = true;
      return Failed(table, DQ_READ_ERROR, where + ": " + why);
    }
  }
  std::memcpy(RecordBuffer(table), row.data(), row.size());
  ++slot.rows;
  return Done(DQ_OK);
}

template <typename F>
int32_t Guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return Done(DQ_READ_ERROR, std::string("DQ55: ") + e.what());
  } catch (...) {
    return Done(DQ_READ_ERROR, "DQ55: unexpected failure");
  }
}

}  // namespace
}  // namespace refhost::dq55

using refhost::dq55::Done;
using refhost::dq55::Guarded;
using refhost::dq55::RecordBuffer;
using refhost::dq55::State;

extern "C" {

DqFct* DQ55_FCT(void) { return &State().fct; }
DqFcti* DQ55_FCTI(void) { return &State().fcti; }
DqPro* DQ55_PRO(void) { return &State().pro; }
DqCiu* DQ55_CIU(void) { return &State().ciu; }
DqIpf* DQ55_IPF(void) { return &State().ipf; }
DqVgsd* DQ55_VGSD(void) { return &State().vgsd; }

DqOther* DQ55_Other(DqTable table) {
  if (table < DQ_RET || table > DQ_TRFI) return nullptr;
  return &State().other[table];
}

int32_t DQ55_Open(DqTable table, int32_t mode) {
  return Guarded([&] {
    if (!refhost::dq55::ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
    refhost::dq55::LogTableCall("DQ55_Open", table, mode);
    ++State().tables[table].open_count;
    return Done(DQ_OK);
  });
}

int32_t DQ55_Close(DqTable table, int32_t mode) {
  return Guarded([&] {
    if (!refhost::dq55::ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
    refhost::dq55::LogTableCall("DQ55_Close", table, mode);
    auto& slot = State().tables[table];
    refhost::dq55::FinishStatement(slot);
    slot.exhausted = false;
    if (slot.open_count > 0) --slot.open_count;
    if (slot.open_count == 0) slot.use_count = 0;
    return Done(DQ_OK);
  });
}

int32_t DQ55_Use(DqTable table, int32_t mode) {
  return Guarded([&] {
    if (!refhost::dq55::ValidTable(table)) return Done(DQ_READ_ERROR, "DQ55: no such table");
    refhost::dq55::LogTableCall("DQ55_Use", table, mode);
    ++State().tables[table].use_count;
    return Done(DQ_OK);
  });
}

void DQ55_Clear(DqTable table) {
  if (const auto* record = refhost::dq55::DescribeTable(table))
    std::memset(RecordBuffer(table), 0, record->size);
  Done(DQ_OK);
}

int32_t DQ55_Fetch(DqTable table, DqKey key) {
  return Guarded([&] { return refhost::dq55::Lookup(table, key); });
}

int32_t DQ55_Get(DqTable table, DqKey key) {
  return Guarded([&] { return refhost::dq55::Lookup(table, key); });
}

int32_t DQ55_ErrorCode(void) { return State().error_code; }

int32_t DQ55_SendSQL(DqTable table, const char* statement) {
  return Guarded([&] { return refhost::dq55::SendSql(table, statement); });
}

int32_t DQ55_HasColumn(DqTable table, const char* column) {
  try {
    return refhost::dq55::HasColumn(table, column);
  } catch (...) {
    return -1;
  }
}

int32_t DQ55_Next(DqTable table) {
  return Guarded([&] { return refhost::dq55::Next(table); });
}

size_t DQ55_LastError(char* out, size_t out_cap) {
  const std::string text = fvn::text::Utf8ToCp1252(State().last_error);
  if (out != nullptr && out_cap > 0) {
    const size_t n = text.size() < out_cap - 1 ? text.size() : out_cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return text.size();
}

}  // extern "C"
