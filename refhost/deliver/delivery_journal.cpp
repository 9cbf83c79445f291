// The journal over SQLite: one row per try, the intent inserted and committed before the
// message goes out, its result written into the same row afterwards. Write-ahead logging with
// full synchronisation: a commit is on disk when it returns, at one flush of the log each.
#include "refhost/deliver/delivery_journal.h"

#include <sqlite3.h>

#include <ctime>

namespace refhost::deliver {
namespace {

// An invoice may have several rows, since the index on company and invoice is not unique. The id
// is SQLite's own rowid, which is how Intend can hand it back for Finish to use.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS sends ("
    " id INTEGER PRIMARY KEY,"
    " company TEXT NOT NULL,"
    " invoice TEXT NOT NULL,"
    " entry TEXT,"
    " file TEXT,"
    " sha256 TEXT,"
    " addresses TEXT,"
    " message_id TEXT,"
    " started TEXT NOT NULL,"  // the intent, UTC
    " finished TEXT,"          // the result, UTC; NULL: the run ended before it
    " outcome TEXT,"           // sent, rejected, not-sent, maybe-sent
    " answer TEXT,"            // the server's last answer
    " attempts INTEGER);"
    "CREATE INDEX IF NOT EXISTS sends_invoice ON sends (company, invoice);";

// The result takes 20 characters, as in 2024-01-31T08:05:09Z. Its fixed width makes text order the
// same as time order.
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Owns one prepared statement for a scope. If preparing fails, get() stays null, which callers
// test before stepping; finalizing null does nothing.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as
  // the result of Now() may be bound.
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// These words are stored in the journal and State's query compares against them, so changing one
// would misread existing rows.
const char* OutcomeWord(SendOutcome outcome) {
  switch (outcome) {
    case SendOutcome::kSent: return "sent";
    case SendOutcome::kRejected: return "rejected";
    case SendOutcome::kNotSent: return "not-sent";
    case SendOutcome::kMaybeSent: return "maybe-sent";
  }
  return "";
}

DeliveryJournal::~DeliveryJournal() { sqlite3_close(db_); }

bool DeliveryJournal::Open(const std::string& path, std::string* error) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                              SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // The handle stays in db_ even after a failed open, and the destructor closes it.
    return false;
  }
  // Set before the setup below, which may itself have to wait for another connection's lock.
  sqlite3_busy_timeout(db_, 5000);
  char* message = nullptr;
  // The synchronous setting belongs to the connection, not to the file, so it is made at every
  // open.
  const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") + kSchema;
  if (sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    *error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }
  return true;
}

JournalState DeliveryJournal::State(const std::string& company, const std::string& invoice,
                                    std::string* error) {
  // A comparison gives 1, 0 or NULL, and SUM skips NULLs. One rejected row and one unfinished row
  // give 0 and 1, hence kMaybeSent. With no rows both sums are NULL, read as 0, hence kNone.
  Statement s(db_,
              "SELECT SUM(outcome = 'sent'), SUM(outcome IS NULL OR outcome = 'maybe-sent') "
              "FROM sends WHERE company = ?1 AND invoice = ?2");
  s.Bind(1, company);
  s.Bind(2, invoice);
  if (s.get() == nullptr || sqlite3_step(s.get()) != SQLITE_ROW) {
    *error = sqlite3_errmsg(db_);
    return JournalState::kMaybeSent;  // unknown counts as possibly sent: never send blindly
  }
  // One sent row outweighs any doubtful try of the same invoice.
  if (sqlite3_column_int64(s.get(), 0) > 0) return JournalState::kSent;
  if (sqlite3_column_int64(s.get(), 1) > 0) return JournalState::kMaybeSent;
  return JournalState::kNone;
}

// Leaves outcome NULL, so until Finish fills the row State answers kMaybeSent, unless another row
// says sent. Returns the row's id, or 0 on failure.
int64_t DeliveryJournal::Intend(const SendIntent& in, std::string* error) {
  Statement s(db_,
              "INSERT INTO sends (company, invoice, entry, file, sha256, addresses, message_id, "
              "started) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  s.Bind(1, in.company);
  s.Bind(2, in.invoice);
  s.Bind(3, in.entry);
  s.Bind(4, in.file);
  s.Bind(5, in.sha256);
  s.Bind(6, in.addresses);
  s.Bind(7, in.message_id);
  s.Bind(8, Now());
  if (s.get() == nullptr || sqlite3_step(s.get()) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return 0;
  }
  return sqlite3_last_insert_rowid(db_);
}

bool DeliveryJournal::Finish(int64_t row, SendOutcome outcome, const std::string& answer,
                             int attempts, std::string* error) {
  Statement s(db_,
              "UPDATE sends SET finished = ?1, outcome = ?2, answer = ?3, attempts = ?4 "
              "WHERE id = ?5");
  s.Bind(1, Now());
  s.Bind(2, OutcomeWord(outcome));
  s.Bind(3, answer);
  sqlite3_bind_int(s.get(), 4, attempts);
  sqlite3_bind_int64(s.get(), 5, row);
  if (s.get() == nullptr || sqlite3_step(s.get()) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

}  // namespace refhost::deliver
