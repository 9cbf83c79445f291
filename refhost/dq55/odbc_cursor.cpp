// The ODBC cursor. The text must be one statement (statement_scan.h); the driver prepares it,
// and one that gives no result set is refused before it runs. The query then runs inside a
// read-only transaction of the engine's own (or in the run's snapshot), which is rolled back
// as soon as its rows have been read: the rows are kept on the client, so that several cursors
// and the keyed lookups can share the connection whatever the driver allows.
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/dq55/result_cursor.h"
#include "refhost/dq55/statement_scan.h"

namespace refhost::dq55 {
namespace {

class OdbcCursor final : public ResultCursor {
 public:
  OdbcCursor(std::vector<std::string> names, std::vector<std::vector<std::optional<std::string>>> rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}

  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  std::string_view ColumnName(int column) const override { return names_[column]; }
  Step Next(std::string*) override {
    if (row_ + 1 >= rows_.size()) {
      row_ = rows_.size();
      return Step::kEnd;
    }
    ++row_;
    return Step::kRow;
  }
  Cell Get(int column) const override {
    Cell cell;
    const auto& value = rows_[row_][column];
    if (!value) return cell;
    cell.kind = Cell::Kind::kText;
    cell.text = *value;
    return cell;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  size_t row_ = static_cast<size_t>(-1);
};

}  // namespace

std::string OdbcDiagnostic(SQLSMALLINT type, void* handle, std::string* state_out) {
  std::string out;
  SQLCHAR state[6] = {0};
  SQLCHAR text[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT record = 1; record <= 3; ++record) {
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, static_cast<SQLHANDLE>(handle), record, state, &native,
                                     text, sizeof text, &length)))
      break;
    if (record == 1 && state_out) *state_out = reinterpret_cast<char*>(state);
    if (!out.empty()) out += "; ";
    out += reinterpret_cast<char*>(text);
  }
  return out.empty() ? "the driver gave no reason" : out;
}

namespace {

// SQLSTATE class 08: the connection is gone.
bool LostState(const std::string& state) { return state.rfind("08", 0) == 0; }

const char* BeginReadOnly(Dialect dialect) {
  switch (dialect) {
    case Dialect::kMysql:
      return "START TRANSACTION READ ONLY";
    case Dialect::kPostgres:
      return "BEGIN TRANSACTION READ ONLY";
    default:
      return nullptr;
  }
}

bool Exec(SQLHDBC dbc, const char* sql, std::string* error, std::string* state) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    *error = OdbcDiagnostic(SQL_HANDLE_DBC, dbc, state);
    return false;
  }
  const SQLRETURN rc =
      SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
  const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (!ok) *error = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, state);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

// One column's value of the current row as text; nullopt for NULL. A BIT column is read as
// its number, since a driver may hand its byte as text.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, bool bit, std::optional<std::string>* out) {
  if (bit) {
    unsigned char flag = 0;
    SQLLEN got = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_UTINYINT, &flag, sizeof flag, &got)))
      return false;
    *out = got == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(std::to_string(flag));
    return true;
  }
  std::string value;
  char buf[4096];
  for (;;) {
    SQLLEN got = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buf, sizeof buf, &got);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (got == SQL_NULL_DATA) {
      *out = std::nullopt;
      return true;
    }
    if (got == SQL_NO_TOTAL || got >= static_cast<SQLLEN>(sizeof buf)) {
      value.append(buf, sizeof buf - 1);  // a part: the buffer less its terminator
      continue;
    }
    value.append(buf, static_cast<size_t>(got));
    if (rc == SQL_SUCCESS) break;
  }
  *out = std::move(value);
  return true;
}

}  // namespace

std::unique_ptr<ResultCursor> OpenOdbcCursor(void* handle, Dialect dialect, const std::string& sql,
                                             bool in_run_snapshot, int32_t* code,
                                             std::string* error) {
  auto* dbc = static_cast<SQLHDBC>(handle);
  *code = DQ_READ_ERROR;
  auto refuse = [&](const char* why) -> std::unique_ptr<ResultCursor> {
    *code = DQ_REFUSED;
    *error = std::string("statement refused: ") + why + "; only one read-only query is run";
    return nullptr;
  };
  if (dialect == Dialect::kUnknown) {
    *code = DQ_REFUSED;
    *error =
        "statement refused: the ODBC driver's database is not one whose string literals this "
        "host knows (SQLite, PostgreSQL, MariaDB/MySQL or SQL Server), so an invoice number "
        "could not be written into a statement safely";
    return nullptr;
  }
  if (sql.find_first_not_of(" \t\r\n;") == std::string::npos)
    return refuse("it holds no statement");
  if (!IsOneStatement(sql, dialect)) return refuse("it holds more than one statement");

  std::string state;
  auto lost_or = [&](const std::string& message) -> std::unique_ptr<ResultCursor> {
    if (LostState(state)) {
      *code = DQ_CONNECTION_LOST;
      *error = "connection lost: " + message;
    } else {
      *error = message;
    }
    return nullptr;
  };
  // Where the engine has no read-only transaction of its own, the driver's transaction is
  // rolled back after the statement.
  const char* begin = BeginReadOnly(dialect);
  const bool driver_transaction = !in_run_snapshot && begin == nullptr;
  if (!in_run_snapshot) {
    std::string why;
    if (begin != nullptr && !Exec(dbc, begin, &why, &state))
      return lost_or("cannot open the read-only transaction: " + why);
    if (driver_transaction) {
      SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
  }
  auto end_transaction = [&]() {
    if (in_run_snapshot) return true;
    std::string why, ignored;
    if (driver_transaction) {
      const bool ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
      SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0);
      return ok;
    }
    return Exec(dbc, "ROLLBACK", &why, &ignored);
  };

  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    const std::string why = OdbcDiagnostic(SQL_HANDLE_DBC, dbc, &state);
    end_transaction();
    return lost_or("cannot make a statement: " + why);
  }
  struct Free {
    SQLHSTMT stmt;
    ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
  } free_stmt{stmt};

  SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str()));
  if (!SQL_SUCCEEDED(SQLPrepare(stmt, text, static_cast<SQLINTEGER>(sql.size())))) {
    const std::string why = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, &state);
    end_transaction();
    return lost_or(why);
  }
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns))) {
    const std::string why = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, &state);
    end_transaction();
    return lost_or(why);
  }
  if (columns <= 0) {
    end_transaction();
    return refuse("it is no query");
  }
  const SQLRETURN ran = SQLExecute(stmt);
  if (!SQL_SUCCEEDED(ran) && ran != SQL_NO_DATA) {
    const std::string why = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, &state);
    end_transaction();
    if (state == "25006") return refuse("it would write");  // PostgreSQL: read-only transaction
    return lost_or(why);
  }
  std::vector<std::string> names;
  std::vector<bool> bits;
  for (SQLSMALLINT c = 1; c <= columns; ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &length, &type, &size,
                   &digits, &nullable);
    names.emplace_back(reinterpret_cast<char*>(name));
    bits.push_back(type == SQL_BIT);
  }
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (;;) {
    const SQLRETURN rc = ran == SQL_NO_DATA ? SQL_NO_DATA : SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      const std::string why = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, &state);
      end_transaction();
      return lost_or("row " + std::to_string(rows.size() + 1) + ": " + why);
    }
    std::vector<std::optional<std::string>> row(static_cast<size_t>(columns));
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      if (!ReadColumn(stmt, static_cast<SQLUSMALLINT>(c), bits[static_cast<size_t>(c - 1)],
                      &row[static_cast<size_t>(c - 1)])) {
        const std::string why = OdbcDiagnostic(SQL_HANDLE_STMT, stmt, &state);
        end_transaction();
        return lost_or("row " + std::to_string(rows.size() + 1) + ": " + why);
      }
    }
    rows.push_back(std::move(row));
  }
  SQLCloseCursor(stmt);
  if (!end_transaction()) {
    *error = "the read-only transaction could not be rolled back: " +
             OdbcDiagnostic(SQL_HANDLE_DBC, dbc, &state);
    return nullptr;
  }
  return std::make_unique<OdbcCursor>(std::move(names), std::move(rows));
}

}  // namespace refhost::dq55
