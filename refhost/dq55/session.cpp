// Per-thread connections over SOCI, the schema script, and the masking of passwords in the
// messages that name a connection target.
#include "refhost/dq55/session.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/runtime/data_dir.h"
#include "platform/runtime/private_module.h"
#include "refhost/dq55/connect_target.h"
#include "refhost/dq55/engine.h"
#include "refhost/dq55/thread_state.h"
#include "refhost/dq55/time_zone.h"

namespace refhost {
namespace {

std::string MaskMessage(const std::string& message, const std::string& target) {
  return dq55::MaskMessage(message, target);
}

std::atomic<int> g_statement_timeout{60};

}  // namespace

std::string MaskTarget(const std::string& target) { return dq55::MaskPassword(target); }

namespace dq55 {

// MariaDB/MySQL: the session reads a backslash as an ordinary character (FNSQLFMT's literals
// rely on it) and "||" as concatenation (the fixtures' scripts use it); both are checked before
// the first statement, as a setting the server refused would otherwise go unseen.
bool SetUpMysqlSession(soci::session& session, const std::string& target, std::string* error) {
  session << "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
             "'NO_BACKSLASH_ESCAPES', 'PIPES_AS_CONCAT')";
  std::string mode;
  session << "SELECT @@SESSION.sql_mode", soci::into(mode);
  const std::string wrapped = "," + mode + ",";
  for (const char* needed : {"NO_BACKSLASH_ESCAPES", "PIPES_AS_CONCAT"}) {
    if (wrapped.find(std::string(",") + needed + ",") == std::string::npos) {
      *error = "cannot use " + MaskTarget(target) + ": the session's sql_mode \"" + mode +
               "\" lacks " + needed + ", without which a backslash in an invoice number could "
               "change a statement";
      return false;
    }
  }
  return true;
}

// The text a UTF-8 connection gives back for "ñ": any other answer means the driver turns
// the database's texts into some other code page, and every accented name would print wrong.
bool CarriesUtf8(soci::session& session, Dialect dialect, const std::string& target,
                 std::string* error) {
  std::string echoed;
  // MariaDB's driver gives a bare literal's column a length that SOCI reads past; a cast
  // gives it its own.
  session << (dialect == Dialect::kMysql ? "SELECT CAST('\xC3\xB1' AS CHAR(4))"
                                                : "SELECT '\xC3\xB1'"),
      soci::into(echoed);
  if (echoed == "\xC3\xB1") return true;
  *error = "cannot use " + MaskTarget(target) +
           ": the connection does not carry UTF-8 text (\"\xC3\xB1\" came back as " +
           std::to_string(echoed.size()) + " other bytes); set the driver's character set to "
           "UTF-8 (MariaDB: CHARSET=utf8mb4)";
  return false;
}

const Engine* EngineOf(BackendKind kind, std::string* error) {
  const char* file = kind == BackendKind::kPostgres ? "libdq55_postgresql.so"
                     : kind == BackendKind::kMysql  ? "libdq55_mysql.so"
                     : kind == BackendKind::kOdbc   ? "libdq55_odbc.so"
                                                    : nullptr;
  if (file == nullptr) {
    *error = "no engine module for this connection";
    return nullptr;
  }
  // Beside this library: the build tree's folder of it, or the host's private folder.
  const std::string folder =
      fvn::runtime::BinaryFolder(reinterpret_cast<const void*>(&EngineOf));
  std::string why;
  auto entry = reinterpret_cast<EngineEntry>(
      fvn::runtime::ModuleEntryIn(folder, file, kEngineEntry, &why));
  if (entry == nullptr) *error = std::string("cannot load the module ") + file + ": " + why;
  return entry != nullptr ? entry() : nullptr;
}

}  // namespace dq55

namespace {

// The company's zone from its settings (VSV), read on the fresh connection: the default when
// the table or the key is missing or blank. False with *error for a value written as no zone
// name, so that dates are never read in a zone nobody chose.
bool ReadCompanyZone(soci::session& session, std::string* zone, std::string* error) {
  *zone = dq55::kDefaultTimeZone;
  std::string value;
  soci::indicator ind = soci::i_null;
  try {
    const std::string key = dq55::kTimeZoneKey;
    session << "SELECT VALOR FROM VSV WHERE CLAVE = :k", soci::use(key), soci::into(value, ind);
  } catch (const std::exception&) {
    // No VSV table (a database init-db has not filled yet): the default zone.
    return true;
  }
  if (!session.got_data() || ind == soci::i_null) return true;
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  if (!dq55::WellFormedZoneName(value)) {
    *error = std::string("the company's time zone ") + dq55::kTimeZoneKey + " \"" + value +
             "\" is no zone name (such as America/Bogota)";
    return false;
  }
  *zone = value;
  return true;
}

// A zone name as an SQL literal: its characters are checked (WellFormedZoneName), and no
// quote can stand in it.
std::string ZoneLiteral(const std::string& zone) { return "'" + zone + "'"; }

// The session's time zone, for an engine whose server turns moments into local times: the
// company's zone, whatever the server or PGTZ says. MariaDB without its zone tables takes the
// zone's offset of today.
bool SetSessionZone(dq55::ThreadState& state, const std::string& zone, const std::string& target,
                    std::string* error) {
  try {
    if (state.dialect == dq55::Dialect::kPostgres) {
      *state.session << "SET TimeZone = " + ZoneLiteral(zone);
    } else if (state.dialect == dq55::Dialect::kMysql) {
      try {
        *state.session << "SET time_zone = " + ZoneLiteral(zone);
      } catch (const std::exception&) {
        int offset = 0;
        std::string why;
        if (!dq55::ZoneOffsetAt(zone, static_cast<int64_t>(std::time(nullptr)), &offset, &why))
          throw std::runtime_error(why);
        char text[16];
        std::snprintf(text, sizeof text, "'%c%02d:%02d'", offset < 0 ? '-' : '+',
                      std::abs(offset) / 3600, std::abs(offset) % 3600 / 60);
        *state.session << std::string("SET time_zone = ") + text;
      }
    }
    return true;
  } catch (const std::exception& e) {
    *error = std::string("the company's time zone ") + dq55::kTimeZoneKey + " \"" + zone +
             "\" is not one the server knows: " + MaskMessage(e.what(), target);
    return false;
  }
}

}  // namespace

bool Connect(const std::string& target, std::string* error) {
  // Nothing reads SQLite's memory statistics, and keeping them takes one process-wide mutex on
  // every allocation: threads printing at once would queue on it. It can only be switched off
  // before SQLite starts, so before the first connection of the process.
  static std::once_flag memstatus_off;
  std::call_once(memstatus_off, [] { sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  Disconnect();
  auto& state = dq55::State();
  std::string failure;
  auto refuse = [&]() {
    if (error) *error = failure;
    Disconnect();
    return false;
  };
  try {
    const dq55::TargetKind kind = dq55::KindOfTarget(target);
    if (kind == dq55::TargetKind::kMysql || kind == dq55::TargetKind::kOdbc ||
        kind == dq55::TargetKind::kPostgres) {
      const dq55::BackendKind backend = kind == dq55::TargetKind::kMysql ? dq55::BackendKind::kMysql
                                        : kind == dq55::TargetKind::kOdbc
                                            ? dq55::BackendKind::kOdbc
                                            : dq55::BackendKind::kPostgres;
      std::string why;
      const dq55::Engine* engine = dq55::EngineOf(backend, &why);
      if (engine == nullptr) {
        failure = "cannot connect to " + MaskTarget(target) + ": " + why;
        return refuse();
      }
      if (!engine->connect(target, state, &failure)) return refuse();
    } else {
      if (target.empty() || target.find('"') != std::string::npos) {
        failure = "not a database file name: \"" + target + "\"";
        return refuse();
      }
      state.session = std::make_unique<soci::session>(
          soci::sqlite3, "db=\"" + target + "\" timeout=" + std::to_string(kSqliteBusySeconds));
      auto* backend = static_cast<soci::sqlite3_session_backend*>(state.session->get_backend());
      state.native = backend->conn_;
      dq55::InstallSqliteAuthorizer(state.native);
      state.backend = dq55::BackendKind::kSqlite;
      state.dialect = dq55::Dialect::kSqlite;
    }
    // A company zone that cannot be used leaves the connection for the settings and init-db;
    // its statements are refused with the reason (data_library.cpp), so that no date is read
    // in a zone nobody chose.
    std::string zone, zone_error;
    int offset = 0;
    if (ReadCompanyZone(*state.session, &zone, &zone_error) &&
        !dq55::ZoneOffsetAt(zone, static_cast<int64_t>(std::time(nullptr)), &offset,
                            &zone_error)) {
      zone_error = std::string("the company's time zone ") + dq55::kTimeZoneKey + " \"" + zone +
                   "\": " + zone_error;
    }
    if (zone_error.empty()) SetSessionZone(state, zone, target, &zone_error);
    state.zone_error = zone_error;
    dq55::SetThreadTimeZone(zone_error.empty() ? zone : dq55::kDefaultTimeZone);
    state.lookups = std::make_unique<dq55::KeyedLookups>(
        *state.session, state.backend == dq55::BackendKind::kSqlite ? state.native : nullptr);
    return true;
  } catch (const std::exception& e) {
    if (error)
      *error = "cannot connect to " + MaskTarget(target) + ": " + MaskMessage(e.what(), target);
    Disconnect();
    return false;
  }
}

namespace {

// MariaDB/MySQL and ODBC: one consistent, read-only transaction for the run, opened by the
// engine. These engines cannot hand a snapshot to another connection: each connection of --jobs
// opens its own.
bool BeginOwnSnapshot(dq55::ThreadState& state, const std::string& import, std::string* error) {
  if (!import.empty()) {
    *error = "cannot open the run's snapshot: this engine cannot share one snapshot between "
             "connections";
    return false;
  }
  const dq55::Engine* engine = dq55::EngineOf(state.backend, error);
  return engine != nullptr && engine->begin_snapshot(state, import, nullptr, error);
}

void EndOwnSnapshot(dq55::ThreadState& state) {
  if (state.backend == dq55::BackendKind::kSqlite) {
    sqlite_api::sqlite3_exec(static_cast<sqlite_api::sqlite3*>(state.native), "ROLLBACK",
                             nullptr, nullptr, nullptr);
    return;
  }
  std::string error;
  if (const dq55::Engine* engine = dq55::EngineOf(state.backend, &error))
    engine->end_snapshot(state);
}

}  // namespace

bool SnapshotSharedAcrossConnections() {
  return dq55::State().backend == dq55::BackendKind::kPostgres;
}

namespace {

// SQLite in WAL mode: one read transaction for the run, so that every statement reads the state
// at its start while the host's writers go on (in WAL a reader blocks no writer). In rollback
// journal mode a long read would block every writer for the run: statements then read one at a
// time, each its own state.
bool BeginSqliteSnapshot(dq55::ThreadState& state, const std::string& import, std::string* error) {
  if (!import.empty()) {
    *error = "cannot open the run's snapshot: SQLite cannot share one snapshot between "
             "connections";
    return false;
  }
  auto* db = static_cast<sqlite_api::sqlite3*>(state.native);
  std::string mode;
  sqlite_api::sqlite3_exec(
      db, "PRAGMA journal_mode",
      [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
        return 0;
      },
      &mode, nullptr);
  if (mode != "wal") return true;
  char* why = nullptr;
  // The read transaction starts at its first read: that is now, so that the selection and every
  // invoice read the state the run started with.
  if (sqlite_api::sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, &why) !=
      SQLITE_OK) {
    *error = std::string("cannot open the run's read transaction: ") + (why ? why : "");
    sqlite_api::sqlite3_free(why);
    sqlite_api::sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  state.run_snapshot = true;
  if (state.lookups) state.lookups->KeepAnswers(true);
  return true;
}

}  // namespace

bool BeginRunSnapshot(const std::string& import, std::string* exported, std::string* error) {
  auto& state = dq55::State();
  if (state.backend == dq55::BackendKind::kSqlite) {
    EndRunSnapshot();
    if (exported != nullptr) exported->clear();
    return BeginSqliteSnapshot(state, import, error);
  }
  if (state.backend == dq55::BackendKind::kMysql || state.backend == dq55::BackendKind::kOdbc) {
    EndRunSnapshot();
    if (exported != nullptr) exported->clear();
    return BeginOwnSnapshot(state, import, error);
  }
  if (state.backend != dq55::BackendKind::kPostgres) return true;
  EndRunSnapshot();
  const dq55::Engine* engine = dq55::EngineOf(state.backend, error);
  return engine != nullptr && engine->begin_snapshot(state, import, exported, error);
}

void ShareSqliteCache(int connections) {
  auto& state = dq55::State();
  if (state.backend != dq55::BackendKind::kSqlite || state.native == nullptr || connections <= 1)
    return;
  auto* db = static_cast<sqlite_api::sqlite3*>(state.native);
  // The cache as it stands (the build's default unless changed): negative in KiB, else pages.
  sqlite_api::sqlite3_stmt* stmt = nullptr;
  long long size = 0;
  if (sqlite_api::sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite_api::sqlite3_step(stmt) == SQLITE_ROW)
    size = sqlite_api::sqlite3_column_int64(stmt, 0);
  sqlite_api::sqlite3_finalize(stmt);
  if (size == 0) return;
  long long share = size / connections;
  if (share == 0) share = size < 0 ? -1 : 1;
  const std::string sql = "PRAGMA cache_size = " + std::to_string(share);
  sqlite_api::sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

bool InRunSnapshot() { return dq55::State().run_snapshot; }

bool FailedStatementEndsRunSnapshot() {
  return dq55::State().run_snapshot && dq55::State().backend == dq55::BackendKind::kPostgres;
}

void EndRunSnapshot() {
  auto& state = dq55::State();
  if (!state.run_snapshot) return;
  state.run_snapshot = false;
  if (state.lookups) state.lookups->KeepAnswers(false);
  EndOwnSnapshot(state);
}

void Disconnect() {
  auto& state = dq55::State();
  EndRunSnapshot();
  state.FinishStatements();
  for (auto& slot : state.tables) slot.open_count = slot.use_count = 0;
  state.lookups.reset();
  state.watchdog.reset();
  state.session.reset();
  state.native = nullptr;
  state.backend = dq55::BackendKind::kNone;
  state.dialect = dq55::Dialect::kNone;
  state.dbms_name.clear();
  state.zone_error.clear();
}

bool Connected() { return dq55::State().session != nullptr; }

bool PostgresTargetHoldsPassword(const std::string& target) {
  std::string error;
  const dq55::Engine* engine = dq55::EngineOf(dq55::BackendKind::kPostgres, &error);
  return engine != nullptr && engine->holds_password(target);
}

soci::session& Session() {
  auto& state = dq55::State();
  if (!state.session) throw std::logic_error("DQ55: this thread is not connected to a database");
  return *state.session;
}

std::string Backend() {
  switch (dq55::State().backend) {
    case dq55::BackendKind::kSqlite:
      return "sqlite3";
    case dq55::BackendKind::kPostgres:
      return "postgresql";
    case dq55::BackendKind::kMysql:
      return "mysql";
    case dq55::BackendKind::kOdbc:
      return "odbc";
    default:
      return "";
  }
}

namespace {
std::mutex g_data_dir_mutex;
std::string g_data_dir;
}  // namespace

void SetDataDirectory(const std::string& dir) {
  std::lock_guard lock(g_data_dir_mutex);
  g_data_dir = dir;
}

std::string SchemaFile() {
  std::string dir;
  {
    std::lock_guard lock(g_data_dir_mutex);
    dir = g_data_dir;
  }
  if (dir.empty()) dir = fvn::runtime::DataDirBeside(reinterpret_cast<const void*>(&SchemaFile));
  return (dir.empty() ? std::string("share/fvn27") : dir) + "/db/schema.sql";
}

bool InitSchema(std::string* error, const std::string& schema_file) {
  std::string path = schema_file.empty() ? SchemaFile() : schema_file;
  // MariaDB/MySQL takes its own types (keys of bounded length, binary collation): its script
  // stands beside the common one.
  if (schema_file.empty() && dq55::State().dialect == dq55::Dialect::kMysql)
    path = path.substr(0, path.size() - std::string("schema.sql").size()) + "schema-mysql.sql";
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read the schema " + path;
    return false;
  }
  // The script's statements end with a semicolon; "--" starts a comment to the end of the line.
  std::string script, line;
  while (std::getline(in, line)) {
    const size_t comment = line.find("--");
    if (comment != std::string::npos) line.resize(comment);
    script += line + "\n";
  }
  try {
    soci::session& sql = Session();
    std::istringstream statements(script);
    std::string statement;
    while (std::getline(statements, statement, ';')) {
      if (statement.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      StatementDeadline deadline;
      try {
        sql << statement;
      } catch (const std::exception& e) {
        throw std::runtime_error(deadline.Explain(e.what()));
      }
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = "schema " + path + ": " + e.what();
    return false;
  }
}

void SetStatementTimeout(int seconds) { g_statement_timeout = seconds < 0 ? 0 : seconds; }
int StatementTimeout() { return g_statement_timeout; }

StatementDeadline::StatementDeadline() {
  auto& state = dq55::State();
  seconds_ = StatementTimeout();
  if (state.watchdog && seconds_ > 0)
    statement_ = state.watchdog->Arm(std::chrono::seconds(seconds_));
}

StatementDeadline::~StatementDeadline() {
  auto& state = dq55::State();
  if (statement_ != 0 && state.watchdog) state.watchdog->Disarm(statement_);
}

std::string StatementDeadline::Explain(const std::string& message) const {
  auto& state = dq55::State();
  const auto outcome = statement_ != 0 && state.watchdog ? state.watchdog->OutcomeOf(statement_)
                                                         : dq55::Watchdog::Outcome::kNone;
  const std::string within =
      "the database gave no answer within " + std::to_string(seconds_) + " seconds";
  if (outcome == dq55::Watchdog::Outcome::kCancelled)
    return within + "; the statement was cancelled (" + message + ")";
  if (outcome == dq55::Watchdog::Outcome::kCut)
    return within + ", nor to the cancel request; the connection was closed (" + message + ")";
  return ExplainFailure(message);
}

std::string ExplainFailure(const std::string& message) {
  auto& state = dq55::State();
  if (state.backend != dq55::BackendKind::kSqlite || state.native == nullptr) return message;
  if (!dq55::SqliteLockedOut(state.native)) return message;
  return "the database stayed locked by another connection for " +
         std::to_string(kSqliteBusySeconds) + " seconds (" + message + ")";
}

TableState GetTableState(DqTable table) {
  TableState out;
  if (table < DQ_FCT || table > DQ_TRFI) return out;
  const auto& slot = dq55::State().tables[table];
  out.open_count = slot.open_count;
  out.use_count = slot.use_count;
  out.statement_open = slot.cursor != nullptr;
  out.rows_fetched = slot.rows;
  return out;
}

const char* TableName(DqTable table) {
  const dq55::RecordDesc* record = dq55::DescribeTable(table);
  return record ? record->name : "";
}

}  // namespace refhost
