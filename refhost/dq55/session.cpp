// Per-thread connections over SOCI, the schema script, and the masking of passwords in the
// messages that name a connection target.
#include "refhost/dq55/session.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/mysql/soci-mysql.h>
#include <soci/odbc/soci-odbc.h>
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
#include "refhost/dq55/connect_target.h"
#include "refhost/dq55/thread_state.h"
#include "refhost/dq55/time_zone.h"

namespace refhost {
namespace {

// Where a URL's user part (user name and password, before the "@") stands: from the scheme to
// the last "@", so that a password holding "@" is found whole. False when there is none.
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

std::string MaskMessage(const std::string& message, const std::string& target) {
  return dq55::MaskMessage(message, target);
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

std::string MaskTarget(const std::string& target) { return dq55::MaskPassword(target); }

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
bool CarriesUtf8(soci::session& session, dq55::Dialect dialect, const std::string& target,
                 std::string* error) {
  std::string echoed;
  // MariaDB's driver gives a bare literal's column a length that SOCI reads past; a cast
  // gives it its own.
  session << (dialect == dq55::Dialect::kMysql ? "SELECT CAST('\xC3\xB1' AS CHAR(4))"
                                                : "SELECT '\xC3\xB1'"),
      soci::into(echoed);
  if (echoed == "\xC3\xB1") return true;
  *error = "cannot use " + MaskTarget(target) +
           ": the connection does not carry UTF-8 text (\"\xC3\xB1\" came back as " +
           std::to_string(echoed.size()) + " other bytes); set the driver's character set to "
           "UTF-8 (MariaDB: CHARSET=utf8mb4)";
  return false;
}

bool ConnectMysql(const std::string& target, dq55::ThreadState& state, std::string* error) {
  dq55::MysqlTarget t;
  std::string why;
  if (!dq55::ParseMysqlTarget(target, &t, &why)) {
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
  state.backend = dq55::BackendKind::kMysql;
  state.dialect = dq55::Dialect::kMysql;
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

dq55::Dialect DialectOfDbms(const std::string& name) {
  auto has = [&](const char* what) { return name.find(what) != std::string::npos; };
  if (has("MySQL") || has("MariaDB") || has("mysql") || has("mariadb")) return dq55::Dialect::kMysql;
  if (has("PostgreSQL") || has("postgres")) return dq55::Dialect::kPostgres;
  if (has("SQL Server")) return dq55::Dialect::kSqlServer;
  if (has("SQLite")) return dq55::Dialect::kSqlite;
  return dq55::Dialect::kUnknown;
}

bool ConnectOdbc(const std::string& target, dq55::ThreadState& state, std::string* error) {
  const std::string connect = target.substr(5);
  state.session = std::make_unique<soci::session>(soci::odbc, connect);
  auto* backend = static_cast<soci::odbc_session_backend*>(state.session->get_backend());
  state.native = backend->hdbc_;
  state.backend = dq55::BackendKind::kOdbc;
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  SQLGetInfo(backend->hdbc_, SQL_DBMS_NAME, name, sizeof name, &length);
  state.dbms_name = reinterpret_cast<char*>(name);
  state.dialect = DialectOfDbms(state.dbms_name);
  if (!CarriesUtf8(*state.session, state.dialect, target, error)) return false;
  switch (state.dialect) {
    case dq55::Dialect::kMysql:
      return SetUpMysqlSession(*state.session, target, error);
    case dq55::Dialect::kPostgres: {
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
    if (kind == dq55::TargetKind::kMysql) {
      if (!ConnectMysql(target, state, &failure)) return refuse();
    } else if (kind == dq55::TargetKind::kOdbc) {
      if (!ConnectOdbc(target, state, &failure)) return refuse();
    } else if (kind == dq55::TargetKind::kPostgres) {
      if (AmbiguousUserPart(target)) {
        failure = "cannot connect to " + MaskTarget(target) +
                   ": write an \"@\", \"/\" or \"?\" of the user name or password as %40, %2F "
                   "or %3F";
        return refuse();
      }
      std::string conninfo, why;
      if (!PostgresConnectString(target, &conninfo, &why)) {
        failure = "cannot connect to " + MaskTarget(target) + ": " + MaskMessage(why, target);
        return refuse();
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
        failure = "cannot use " + MaskTarget(target) +
                   ": the server keeps standard_conforming_strings \"" + conforming +
                   "\", under which a backslash in an invoice number could change a statement";
        return refuse();
      }
      state.dialect = dq55::Dialect::kPostgres;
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

// MariaDB/MySQL and ODBC: one consistent, read-only transaction for the run. These engines
// cannot hand a snapshot to another connection: each connection of --jobs opens its own.
bool BeginOwnSnapshot(dq55::ThreadState& state, const std::string& import, std::string* error) {
  if (!import.empty()) {
    *error = "cannot open the run's snapshot: this engine cannot share one snapshot between "
             "connections";
    return false;
  }
  const bool mysql = state.dialect == dq55::Dialect::kMysql;
  const bool pg = state.dialect == dq55::Dialect::kPostgres;
  try {
    if (state.backend == dq55::BackendKind::kMysql) {
      auto* conn = static_cast<MYSQL*>(state.native);
      if (mysql_query(conn, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY") != 0)
        throw std::runtime_error(mysql_error(conn));
    } else if (mysql) {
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
        throw std::runtime_error(dq55::OdbcDiagnostic(SQL_HANDLE_DBC, dbc, nullptr));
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

void EndOwnSnapshot(dq55::ThreadState& state) {
  try {
    if (state.backend == dq55::BackendKind::kSqlite) {
      sqlite_api::sqlite3_exec(static_cast<sqlite_api::sqlite3*>(state.native), "ROLLBACK",
                               nullptr, nullptr, nullptr);
    } else if (state.backend == dq55::BackendKind::kMysql) {
      mysql_query(static_cast<MYSQL*>(state.native), "ROLLBACK");
    } else if (state.dialect == dq55::Dialect::kMysql) {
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

bool FailedStatementEndsRunSnapshot() {
  return dq55::State().run_snapshot && dq55::State().backend == dq55::BackendKind::kPostgres;
}

void EndRunSnapshot() {
  auto& state = dq55::State();
  if (!state.run_snapshot) return;
  state.run_snapshot = false;
  if (state.lookups) state.lookups->KeepAnswers(false);
  if (state.backend != dq55::BackendKind::kPostgres) {
    EndOwnSnapshot(state);
    return;
  }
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
  state.dialect = dq55::Dialect::kNone;
  state.dbms_name.clear();
  state.zone_error.clear();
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
