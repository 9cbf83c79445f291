// The C++ face of the reference host's data library: each thread connects to its own database
// (an SQLite file, a PostgreSQL or MariaDB server, or what an ODBC driver reaches), and the
// host's other libraries run their own queries on that thread's session with bound parameters. The C functions DQ55_* work on the same state.
#ifndef FVN27_REFHOST_DQ55_SESSION_H
#define FVN27_REFHOST_DQ55_SESSION_H

#include <cstdint>
#include <string>

#include "host/fvn27_host.h"

namespace soci {
class session;
}

namespace refhost {

// Connects the calling thread, replacing any connection it had. TARGET is a path (an SQLite
// file, created when missing), a "postgresql://" URL (its password may also come from
// PGPASSWORD or a password file), a "mysql://" URL (its password may also come from the file
// its password_file parameter names, or MYSQL_PWD) or "odbc:" and an ODBC connection string.
// No value of a URL may hold a blank. The session reads dates in the company's time zone
// (Fct:ZonaHoraria of VSV, America/Bogota unless set). On failure returns false and sets *error
// (which shows the user name and never a password).
bool Connect(const std::string& target, std::string* error);
// Finishes the thread's statements, forgets its tables' open and use counts and closes its
// connection; the record buffers keep their contents.
void Disconnect();
bool Connected();

// Whether the PostgreSQL connection URL TARGET carries a password, as libpq reads it (the
// PostgreSQL engine's module is loaded for it). False for anything else, and when the module
// cannot be loaded: connecting then says why.
bool PostgresTargetHoldsPassword(const std::string& target);
// The calling thread's session; throws std::logic_error when the thread is not connected.
soci::session& Session();
// "sqlite3", "postgresql", "mysql" or "odbc"; empty when not connected.
std::string Backend();
// Runs the schema script on the connected database (its tables are created only when missing).
// SCHEMA_FILE empty means SchemaFile(), or schema-mysql.sql beside it on MariaDB/MySQL.
bool InitSchema(std::string* error, const std::string& schema_file = "");

// The data folder that holds db/schema.sql, for the process: a host that keeps it elsewhere
// than share/fvn27 beside its libraries names it here (fvn27-host --data-dir).
void SetDataDirectory(const std::string& dir);
// db/schema.sql of that folder, or of the share/fvn27 found beside libdq55.so.
std::string SchemaFile();

// PostgreSQL: opens on the calling thread's connection one REPEATABLE READ, READ ONLY
// transaction for a run, so that every statement and keyed lookup of the data library reads one
// snapshot (a statement then runs between a savepoint and the rollback to it), and the answers of
// the IPF and VGSD keys are kept for the run. With IMPORT not empty the transaction reads the
// snapshot another connection exported (pg_export_snapshot), whose transaction must still be
// open; with EXPORTED not null, this snapshot is exported and its name stored there. Open it
// only when nobody is waited for during the run, so that the transaction never sits idle. On
// SQLite it does nothing and answers true. False with *ERROR when the transaction cannot start.
// MariaDB/MySQL and ODBC: one consistent, read-only transaction of the connection's own
// (START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY; over ODBC the engine's repeatable
// read); IMPORT must be empty and *EXPORTED is left empty, since these engines cannot hand a
// snapshot to another connection.
bool BeginRunSnapshot(const std::string& import, std::string* exported, std::string* error);
// Ends the run's transaction (rolled back: it wrote nothing) and forgets the kept answers.
void EndRunSnapshot();
// Whether the calling thread's connection has the run's transaction open.
bool InRunSnapshot();
// Whether a statement of the host's that fails would end the run's transaction, so that it
// must stand between a savepoint and its release: PostgreSQL through libpq. MariaDB keeps its
// transaction after a failed statement, and PostgreSQL's ODBC driver wraps every statement of
// its transaction in a savepoint of its own (releasing it would also release one of ours).
bool FailedStatementEndsRunSnapshot();

// True when the calling thread's engine can hand its run snapshot to other connections
// (PostgreSQL), so that the parts of --jobs read one state of the database; false for SQLite
// (no snapshot is taken), MariaDB/MySQL and ODBC, where each part reads a snapshot of its own.
bool SnapshotSharedAcrossConnections();

// SQLite: gives the calling thread's connection its share of the page cache when CONNECTIONS
// connections read the same file at once: SQLite's default cache over CONNECTIONS, so that they
// keep together what one connection keeps (each connection's cache fills up to its size on a
// large file, and nothing else bounds it). Does nothing on PostgreSQL or without a connection.
void ShareSqliteCache(int connections);

// TARGET with its password, and only its password, replaced by "***", for messages: the user
// name stays. Covers a URL's "user:password@", a password= parameter and an ODBC string's PWD=.
std::string MaskTarget(const std::string& target);

// How long SQLite waits for a lock that another connection holds before it gives up.
constexpr int kSqliteBusySeconds = 5;
// The longest a statement on PostgreSQL may wait for the server before the data library cancels
// it, in seconds (0: no limit). One setting for the process; 60 unless set. A connection waits
// for the server at most the URL's connect_timeout (10 seconds unless the URL says otherwise).
void SetStatementTimeout(int seconds);
int StatementTimeout();

// Held around one statement of the calling thread: on PostgreSQL it arms the connection's
// deadline (see StatementTimeout) for as long as it lives.
class StatementDeadline {
 public:
  StatementDeadline();
  ~StatementDeadline();
  StatementDeadline(const StatementDeadline&) = delete;
  StatementDeadline& operator=(const StatementDeadline&) = delete;

  // The message of the statement's failure with what it does not say itself: that the deadline
  // passed and the statement was cancelled, or its connection closed; on SQLite, that a lock
  // outlasted the wait for it.
  std::string Explain(const std::string& message) const;

 private:
  uint64_t statement_ = 0;  // 0: not armed
  int seconds_ = 0;
};

// MESSAGE of a failed SQLite call made plain: a lock that outlasted the wait says so.
std::string ExplainFailure(const std::string& message);

// What the calling thread's data library holds for one table, so that tests and the host's
// trace can see the effect of DQ55_Open, DQ55_Use, DQ55_Close and DQ55_SendSQL.
struct TableState {
  int32_t open_count = 0;       // DQ55_Open calls not yet matched by DQ55_Close
  int32_t use_count = 0;        // DQ55_Use calls since the last close to zero
  bool statement_open = false;  // a statement was sent and still has rows to give
  int64_t rows_fetched = 0;     // rows DQ55_Next delivered from the last statement sent
};
TableState GetTableState(DqTable table);

// The table's name ("FCT"), or "" for a value that names no table.
const char* TableName(DqTable table);

}  // namespace refhost

#endif  // FVN27_REFHOST_DQ55_SESSION_H
