// libdq55_postgresql.so: connecting to PostgreSQL through SOCI, the run's exported snapshot,
// the statement watchdog's cancel requests and libpq's reading of a connection URL. The
// statements themselves run in postgres_cursor.cpp, built into the same module.
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <memory>
#include <string>

#include "refhost/dq55/connect_target.h"
#include "refhost/dq55/engine.h"
#include "refhost/dq55/keyed_lookup.h"
#include "refhost/dq55/session.h"

namespace refhost::dq55 {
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

void DropNotice(void*, const char*) {}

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

std::unique_ptr<Watchdog> MakeWatchdog(void* handle) {
  auto* conn = static_cast<PGconn*>(handle);
  std::shared_ptr<void> cancel(PQgetCancel(conn), [](void* c) {
    if (c != nullptr) PQfreeCancel(static_cast<PGcancel*>(c));
  });
  // PQcancel waits for the server to close its side; the watchdog calls it on a thread of its
  // own.
  auto send = [](void* c) {
    char why[256];
    PQcancel(static_cast<PGcancel*>(c), why, sizeof why);
  };
  return std::make_unique<Watchdog>(std::move(cancel), +send, PQsocket(conn));
}

bool Connect(const std::string& target, ThreadState& state, std::string* error) {
  if (AmbiguousUserPart(target)) {
    *error = "cannot connect to " + MaskTarget(target) +
             ": write an \"@\", \"/\" or \"?\" of the user name or password as %40, %2F or %3F";
    return false;
  }
  std::string conninfo, why;
  if (!PostgresConnectString(target, &conninfo, &why)) {
    *error = "cannot connect to " + MaskTarget(target) + ": " + MaskMessage(why, target);
    return false;
  }
  state.session = std::make_unique<soci::session>(soci::postgresql, conninfo);
  auto* backend = static_cast<soci::postgresql_session_backend*>(state.session->get_backend());
  state.native = backend->conn_;
  state.backend = BackendKind::kPostgres;
  state.watchdog = MakeWatchdog(state.native);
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
    *error = "cannot use " + MaskTarget(target) +
             ": the server keeps standard_conforming_strings \"" + conforming +
             "\", under which a backslash in an invoice number could change a statement";
    return false;
  }
  state.dialect = Dialect::kPostgres;
  return true;
}

std::unique_ptr<ResultCursor> OpenCursor(ThreadState& state, const std::string& sql,
                                         int32_t* code, std::string* error) {
  return OpenPostgresCursor(state.native, sql, state.run_snapshot, code, error);
}

bool ConnectionLost(ThreadState& state, std::string* error) {
  return PostgresConnectionLost(state.native, error);
}

bool InTransaction(ThreadState& state) { return PostgresInTransaction(state.native); }

bool BeginSnapshot(ThreadState& state, const std::string& import, std::string* exported,
                   std::string* error) {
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
    state.lookups->KeepAnswers(true, import.empty() ? nullptr : KeptAnswersOfSnapshot(import));
  return true;
}

void EndSnapshot(ThreadState& state) {
  auto* conn = static_cast<PGconn*>(state.native);
  if (conn != nullptr && PQtransactionStatus(conn) != PQTRANS_IDLE)
    PQclear(PQexec(conn, "ROLLBACK"));
}

bool HoldsPassword(const std::string& target) {
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(target.c_str(), &parse_error);
  PQfreemem(parse_error);
  if (options == nullptr) return false;  // not a URL: connecting will say so
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string(o->keyword) == "password" && o->val != nullptr) password = true;
  }
  PQconninfoFree(options);
  return password;
}

}  // namespace
}  // namespace refhost::dq55

extern "C" __attribute__((visibility("default"))) const refhost::dq55::Engine*
fvn27_dq55_engine() {
  using namespace refhost::dq55;
  static const Engine engine{&Connect,       &OpenCursor,  &ConnectionLost, &BeginSnapshot,
                             &EndSnapshot,   &InTransaction, &MakeWatchdog, &HoldsPassword};
  return &engine;
}
