// A run on a SQLite file in WAL mode reads one state: a row another connection changes during
// the run shows only after it, and the writer is not held up. In rollback-journal mode each
// statement reads its own state, since a long read would block the host's writers for the run.
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "refhost/dq55/session.h"

namespace {

std::string Value() {
  std::string value;
  refhost::Session() << "SELECT VALOR FROM VSV WHERE CLAVE = 'k'", soci::into(value);
  return value;
}

// Another program's connection writes VALUE; answers whether its write went through at once.
bool WriteFromElsewhere(const std::string& db, const std::string& value) {
  sqlite3* other = nullptr;
  if (sqlite3_open(db.c_str(), &other) != SQLITE_OK) return false;
  const std::string sql = "UPDATE VSV SET VALOR = '" + value + "' WHERE CLAVE = 'k'";
  const bool ok = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(other);
  return ok;
}

TEST(SqliteRunSnapshot, AWalRunReadsTheStateItStartedWith) {
  for (const char* mode : {"WAL", "DELETE"}) {
    SCOPED_TRACE(mode);
    const std::string db = std::filesystem::temp_directory_path() /
                           ("fvn27-snap-" + std::to_string(::getpid()) + mode + ".sqlite");
    std::filesystem::remove(db);
    {
      sqlite3* make = nullptr;
      ASSERT_EQ(sqlite3_open(db.c_str(), &make), SQLITE_OK);
      const std::string sql = std::string("PRAGMA journal_mode=") + mode +
                              "; CREATE TABLE VSV (CLAVE TEXT, VALOR TEXT);"
                              "INSERT INTO VSV VALUES ('k', 'before');";
      ASSERT_EQ(sqlite3_exec(make, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(make);
    }
    std::string error;
    ASSERT_TRUE(refhost::Connect(db, &error)) << error;
    ASSERT_TRUE(refhost::BeginRunSnapshot("", nullptr, &error)) << error;
    EXPECT_EQ(Value(), "before");
    const bool wal = std::string(mode) == "WAL";
    // In WAL the writer goes on while the run reads; in rollback-journal mode nothing holds a
    // lock between the run's statements either.
    EXPECT_TRUE(WriteFromElsewhere(db, "during"));
    EXPECT_EQ(Value(), wal ? "before" : "during");
    EXPECT_EQ(refhost::InRunSnapshot(), wal);
    refhost::EndRunSnapshot();
    EXPECT_EQ(Value(), "during");
    // A snapshot of another connection cannot be read on SQLite.
    EXPECT_FALSE(refhost::BeginRunSnapshot("00000003-1", nullptr, &error));
    EXPECT_NE(error.find("SQLite cannot share one snapshot"), std::string::npos) << error;
    refhost::Disconnect();
    std::filesystem::remove(db);
    std::filesystem::remove(db + "-wal");
    std::filesystem::remove(db + "-shm");
  }
}

}  // namespace
