// Arbitrary invoice numbers through FNSQLFMT and then, inside the statement the invoice run
// builds, through the SQLite data library, as a selection queue entry travels. The literal must
// mean exactly the value: the rows fetched are the rows an independent query with the value as
// a bound parameter finds, and the database is unchanged afterwards (a checksum of every row
// of every table, the schema included).
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/host.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"

namespace {

std::string db_path;
sqlite3* checker = nullptr;  // an independent connection, read only
uint64_t initial_sum = 0;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void Mix(uint64_t* h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t k = 0; k < n; ++k) *h = (*h ^ p[k]) * 1099511628211ULL;
}

// FNV-1a over every value of every row of every table, in rowid order, and over the schema.
uint64_t DatabaseSum() {
  uint64_t h = 14695981039346656037ULL;
  sqlite3_stmt* tables = nullptr;
  Check(sqlite3_prepare_v2(checker, "SELECT name, sql FROM sqlite_master ORDER BY name", -1,
                           &tables, nullptr) == SQLITE_OK);
  while (sqlite3_step(tables) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
    const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(tables, 1));
    Mix(&h, name, std::strlen(name));
    if (sql == nullptr) continue;  // an automatic index
    Mix(&h, sql, std::strlen(sql));
    if (std::string_view(sql).rfind("CREATE TABLE", 0) != 0) continue;
    sqlite3_stmt* rows = nullptr;
    const std::string select = std::string("SELECT * FROM \"") + name + "\" ORDER BY rowid";
    Check(sqlite3_prepare_v2(checker, select.c_str(), -1, &rows, nullptr) == SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(rows); ++c) {
        const int type = sqlite3_column_type(rows, c);
        Mix(&h, &type, sizeof type);
        const void* blob = sqlite3_column_blob(rows, c);
        Mix(&h, blob, static_cast<std::size_t>(sqlite3_column_bytes(rows, c)));
      }
    }
    sqlite3_finalize(rows);
  }
  sqlite3_finalize(tables);
  return h;
}

int64_t BoundCount(const char* table, const std::string& utf8_value) {
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE CNSFCT = ?1";
  Check(sqlite3_prepare_v2(checker, sql.c_str(), -1, &s, nullptr) == SQLITE_OK);
  sqlite3_bind_text(s, 1, utf8_value.data(), static_cast<int>(utf8_value.size()), SQLITE_TRANSIENT);
  Check(sqlite3_step(s) == SQLITE_ROW);
  const int64_t n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return n;
}

// Sends the statement the invoice run sends for VALUE and counts the rows it gives.
int64_t FetchedCount(DqTable table, std::string_view prefix, const std::string& value) {
  const std::string statement = std::string(prefix) + fvn::host::SqlLiteral(value);
  Check(DQ55_SendSQL(table, statement.c_str()) == DQ_OK);
  int64_t n = 0;
  int32_t rc;
  while ((rc = DQ55_Next(table)) == DQ_OK) ++n;
  Check(rc == DQ_NO_MORE_ROWS);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/fvn27-fuzz-sql-XXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  static const std::string folder = tmpl;
  db_path = folder + "/host.sqlite";
  std::atexit([] {
    if (checker != nullptr) sqlite3_close(checker);
    std::remove(db_path.c_str());
    std::remove((db_path + "-journal").c_str());
    ::rmdir(folder.c_str());
  });
  std::string error;
  if (!refhost::Connect(db_path, &error) || !refhost::InitSchema(&error)) {
    std::fprintf(stderr, "fuzz_sql_literal: %s\n", error.c_str());
    std::abort();
  }
  // Numbers that a broken literal would confuse with others: quotes, backslashes, comment and
  // wildcard characters, blanks, accents.
  sqlite3* db = nullptr;
  Check(sqlite3_open(db_path.c_str(), &db) == SQLITE_OK);
  Check(sqlite3_exec(db,
                     "INSERT INTO FCT (CNSFCT, TERCERO, CONCEPTO) VALUES ('1', 'C1', 'uno'),"
                     "('1', 'C2', 'otra fila'), ('2', 'C1', ''), ('O''Brien', 'C1', ''),"
                     "('a''''b', 'C1', ''), ('\\', 'C1', ''), ('x'' OR ''1''=''1', 'C1', ''),"
                     "('A\xC3\xB1o', 'C1', ''), ('%', 'C1', ''), ('_', 'C1', ''), ('1 ', 'C1', ''),"
                     "(' 1', 'C1', ''), ('', 'C1', ''), ('--', 'C1', ''), (';', 'C1', ''),"
                     "(NULL, 'C1', '');"
                     "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR) VALUES ('1', '4135', 10),"
                     "('O''Brien', '4135', 20), ('x'' OR ''1''=''1', '4135', 30);",
                     nullptr, nullptr, nullptr) == SQLITE_OK);
  sqlite3_close(db);
  Check(sqlite3_open_v2(db_path.c_str(), &checker, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  initial_sum = DatabaseSum();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // A C string: the value ends at its first NUL, as FNSQLFMT reads it.
  std::string value(reinterpret_cast<const char*>(data), size);
  value.resize(std::strlen(value.c_str()));
  const std::string utf8 = fvn::text::Cp1252ToUtf8(value);
  // The value as the data library sends it: Windows-1252 turned into UTF-8.
  Check(FetchedCount(DQ_FCT, "SELECT * FROM FCT WHERE FCT.CNSFCT = ", value) ==
        BoundCount("FCT", utf8));
  Check(FetchedCount(DQ_FCTI, "SELECT * FROM FCTI WHERE FCTI.CNSFCT = ", value) ==
        BoundCount("FCTI", utf8));
  Check(DatabaseSum() == initial_sum);
  return 0;
}
