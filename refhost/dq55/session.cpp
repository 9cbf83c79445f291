// Per-thread connections over SOCI, the schema script, and the masking of passwords in the
// messages that name a connection target.
#include "refhost/dq55/session.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/runtime/data_dir.h"
#include "refhost/dq55/thread_state.h"

namespace refhost {
namespace {

bool IsPostgresTarget(const std::string& target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

// Where a URL's user part (user name and password, before the "@") stands: from the scheme to
// the last "@", so that a password holding "@" is hidden whole. False when there is none.
bool UserPart(const std::string& target, size_t* start, size_t* length) {
  const size_t scheme = target.find("://");
  if (scheme == std::string::npos) return false;
  const size_t at = target.rfind('@');
  if (at == std::string::npos || at < scheme + 3) return false;
  *start = scheme + 3;
  *length = at - *start;
  return true;
}

// libpq reads the user part only up to the first "@", "/" or "?": a password holding one of
// them would be split, and its pieces would show as a host or port name in libpq's messages.
bool AmbiguousUserPart(const std::string& target) {
  size_t start = 0, length = 0;
  if (!UserPart(target, &start, &length)) return false;
  return target.find_first_of("@/?", start) < start + length;
}

// The value of a "password=" parameter; empty when none.
std::string PasswordParameter(const std::string& target) {
  const size_t p = target.find("password=");
  if (p == std::string::npos) return "";
  const size_t end = target.find_first_of("& ", p);
  return target.substr(p + 9, end == std::string::npos ? std::string::npos : end - p - 9);
}

std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  if (what.empty()) return s;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
    s.replace(p, what.size(), with);
  return s;
}

std::string MaskedTarget(const std::string& target) {
  std::string out = target;
  size_t start = 0, length = 0;
  if (UserPart(target, &start, &length)) out.replace(start, length, "***");
  return ReplaceAll(out, PasswordParameter(target), "***");
}

// A message that may echo the target, with the target's user part and password hidden
// wherever they show.
std::string MaskMessage(std::string message, const std::string& target) {
  message = ReplaceAll(message, target, MaskedTarget(target));
  size_t start = 0, length = 0;
  if (UserPart(target, &start, &length)) {
    const std::string user_part = target.substr(start, length);
    message = ReplaceAll(message, user_part, "***");
    const size_t colon = user_part.find(':');
    if (colon != std::string::npos)
      message = ReplaceAll(message, user_part.substr(colon + 1), "***");
  }
  return ReplaceAll(message, PasswordParameter(target), "***");
}

void DropNotice(void*, const char*) {}

constexpr char kDefaultConnectTimeout[] = "10";

std::atomic<int> g_statement_timeout{60};

// SOCI hands libpq keyword=value pairs split at blanks, so a URL is turned into that form here;
// a value with a blank in it cannot pass that way (a password can still come from PGPASSWORD or
// a password file).
bool PostgresConnectString(const std::string& target, std::string* out, std::string* error) {
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &parse_error);
  if (options == nullptr) {
    *error = parse_error ? parse_error : "not a connection URL";
    PQfreemem(parse_error);
    while (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
  }
  out->clear();
  bool ok = true;
  bool timeout_given = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::string(o->keyword) == "connect_timeout") timeout_given = true;
    const std::string value = o->val;
    if (value.find_first_of(" \t\r\n") != std::string::npos) {
      *error = std::string("the connection's ") + o->keyword +
               " holds a blank, which cannot be passed on";
      ok = false;
      break;
    }
    std::string quoted = "'";
    for (char c : value) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    if (!out->empty()) out->push_back(' ');
    out->append(o->keyword).append("=").append(quoted).append("'");
  }
  // A server that accepts the connection and never answers must not hold the host forever.
  if (!timeout_given) {
    if (!out->empty()) out->push_back(' ');
    out->append("connect_timeout='").append(kDefaultConnectTimeout).append("'");
  }
  PQconninfoFree(options);
  return ok;
}

}  // namespace

std::string MaskTarget(const std::string& target) { return MaskedTarget(target); }

bool Connect(const std::string& target, std::string* error) {
  // Nothing reads SQLite's memory statistics, and keeping them takes one process-wide mutex on
  // every allocation: threads printing at once would queue on it. It can only be switched off
  // before SQLite starts, so before the first connection of the process.
  static std::once_flag memstatus_off;
  std::call_once(memstatus_off, [] { sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  Disconnect();
  auto& state = dq55::State();
  try {
    if (IsPostgresTarget(target)) {
      if (AmbiguousUserPart(target)) {
        if (error)
          *error = "cannot connect to " + MaskTarget(target) +
                   ": write an \"@\", \"/\" or \"?\" of the user name or password as %40, %2F "
                   "or %3F";
        return false;
      }
      std::string conninfo, why;
      if (!PostgresConnectString(target, &conninfo, &why)) {
        if (error)
          *error = "cannot connect to " + MaskTarget(target) + ": " + MaskMessage(why, target);
        return false;
      }
      state.session = std::make_unique<soci::session>(soci::postgresql, conninfo);
      auto* backend = static_cast<soci::postgresql_session_backend*>(state.session->get_backend());
      state.native = backend->conn_;
      state.backend = dq55::BackendKind::kPostgres;
      state.watchdog = std::make_unique<dq55::Watchdog>(state.native);
      // Notices ("relation already exists, skipping") are no business of the host's user.
      PQsetNoticeProcessor(backend->conn_, DropNotice, nullptr);
      StatementDeadline deadline;
      *state.session << "SET client_encoding = 'UTF8'";
      // Dates arrive as 'YYYY-MM-DD', the form the buffers are filled from.
      *state.session << "SET DateStyle = 'ISO, YMD'";
      // FNSQLFMT's literals keep a backslash as an ordinary character, as SQL does; a database
      // set to read it as an escape would let "\'" end the literal early. A statement cannot
      // undo this: each runs in a read-only transaction that is rolled back, settings with it.
      *state.session << "SET standard_conforming_strings = on";
      std::string conforming;
      *state.session << "SHOW standard_conforming_strings", soci::into(conforming);
      if (conforming != "on") {
        if (error)
          *error = "cannot use " + MaskTarget(target) +
                   ": the server keeps standard_conforming_strings \"" + conforming +
                   "\", under which a backslash in an invoice number could change a statement";
        Disconnect();
        return false;
      }
    } else {
      if (target.empty() || target.find('"') != std::string::npos) {
        if (error) *error = "not a database file name: \"" + target + "\"";
        return false;
      }
      state.session = std::make_unique<soci::session>(
          soci::sqlite3, "db=\"" + target + "\" timeout=" + std::to_string(kSqliteBusySeconds));
      auto* backend = static_cast<soci::sqlite3_session_backend*>(state.session->get_backend());
      state.native = backend->conn_;
      dq55::InstallSqliteAuthorizer(state.native);
      state.backend = dq55::BackendKind::kSqlite;
    }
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

bool BeginRunSnapshot(const std::string& import, std::string* exported, std::string* error) {
  auto& state = dq55::State();
  if (state.backend != dq55::BackendKind::kPostgres) return true;
  EndRunSnapshot();
  auto* conn = static_cast<PGconn*>(state.native);
  // A snapshot's name is hexadecimal digits and dashes; anything else never reaches the server.
  if (import.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
    *error = "the snapshot name \"" + import + "\" is not one the server makes";
    return false;
  }
  auto run = [&](const std::string& sql, ExecStatusType want, std::string* value) {
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = result != nullptr && PQresultStatus(result) == want;
    if (!ok) {
      *error = "cannot open the run's snapshot: " +
               std::string(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
      while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
    } else if (value != nullptr && PQntuples(result) == 1) {
      *value = PQgetvalue(result, 0, 0);
    }
    PQclear(result);
    return ok;
  };
  if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
    *error = "cannot open the run's snapshot: a transaction is open on this connection";
    return false;
  }
  const bool ok =
      run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", PGRES_COMMAND_OK, nullptr) &&
      (import.empty() ||
       run("SET TRANSACTION SNAPSHOT '" + import + "'", PGRES_COMMAND_OK, nullptr)) &&
      (exported == nullptr || run("SELECT pg_export_snapshot()", PGRES_TUPLES_OK, exported));
  if (!ok) {
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
    return false;
  }
  state.run_snapshot = true;
  // The connections that read one exported snapshot keep one set of answers between them.
  if (state.lookups)
    state.lookups->KeepAnswers(true, import.empty() ? nullptr : dq55::KeptAnswersOfSnapshot(import));
  return true;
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

void EndRunSnapshot() {
  auto& state = dq55::State();
  if (!state.run_snapshot) return;
  state.run_snapshot = false;
  if (state.lookups) state.lookups->KeepAnswers(false);
  auto* conn = static_cast<PGconn*>(state.native);
  if (conn != nullptr && PQtransactionStatus(conn) != PQTRANS_IDLE)
    PQclear(PQexec(conn, "ROLLBACK"));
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
}

bool Connected() { return dq55::State().session != nullptr; }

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
  const std::string path = schema_file.empty() ? SchemaFile() : schema_file;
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
