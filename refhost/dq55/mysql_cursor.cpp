// The MariaDB/MySQL cursor. The server prepares the statement first, without running it: a
// prepared statement is exactly one statement, and one that gives no result set (a change, a
// table made or dropped, a setting) is refused unseen, since a READ ONLY transaction on this
// engine would still let a definition through with its implicit commit. The query then runs
// as text inside a READ ONLY transaction (or in the run's snapshot), its rows stored on the
// client, so that several cursors and the keyed lookups can share the connection.
#include <mysql.h>
#include <errmsg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/dq55/result_cursor.h"
#include "refhost/dq55/statement_scan.h"

namespace refhost::dq55 {
namespace {

class MysqlCursor final : public ResultCursor {
 public:
  explicit MysqlCursor(MYSQL_RES* result) : result_(result) {
    const unsigned n = mysql_num_fields(result_);
    MYSQL_FIELD* fields = mysql_fetch_fields(result_);
    for (unsigned i = 0; i < n; ++i) {
      names_.emplace_back(fields[i].name, fields[i].name_length);
      bits_.push_back(fields[i].type == MYSQL_TYPE_BIT);
    }
    bit_text_.resize(n);
  }
  ~MysqlCursor() override { mysql_free_result(result_); }

  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  std::string_view ColumnName(int column) const override { return names_[column]; }
  Step Next(std::string*) override {
    row_ = mysql_fetch_row(result_);
    if (row_ == nullptr) return Step::kEnd;
    lengths_ = mysql_fetch_lengths(result_);
    return Step::kRow;
  }
  Cell Get(int column) const override {
    Cell cell;
    if (row_ == nullptr || row_[column] == nullptr) return cell;
    cell.kind = Cell::Kind::kText;
    cell.text = std::string_view(row_[column], lengths_[column]);
    if (bits_[column]) {
      // A BIT column arrives as its bytes; the host compares its flags as digits ("1").
      uint64_t value = 0;
      for (unsigned long i = 0; i < lengths_[column]; ++i)
        value = (value << 8) | static_cast<unsigned char>(row_[column][i]);
      bit_text_[column] = std::to_string(value);
      cell.text = bit_text_[column];
    }
    return cell;
  }

 private:
  MYSQL_RES* result_;
  std::vector<std::string> names_;
  std::vector<bool> bits_;                     // per column: a BIT column
  mutable std::vector<std::string> bit_text_;  // per column: a BIT value as its number
  MYSQL_ROW row_ = nullptr;
  unsigned long* lengths_ = nullptr;
};

bool LostErrno(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
         code == CR_CONN_HOST_ERROR || code == 4031 /* ER_CLIENT_INTERACTION_TIMEOUT */;
}

bool Run(MYSQL* conn, const char* sql) { return mysql_query(conn, sql) == 0; }

}  // namespace

bool MysqlConnectionLost(void* handle, std::string* error) {
  auto* conn = static_cast<MYSQL*>(handle);
  const unsigned code = mysql_errno(conn);
  if (!LostErrno(code)) return false;
  *error = std::string("connection lost: ") + mysql_error(conn);
  return true;
}

std::unique_ptr<ResultCursor> OpenMysqlCursor(void* handle, const std::string& sql,
                                              bool in_run_snapshot, int32_t* code,
                                              std::string* error) {
  auto* conn = static_cast<MYSQL*>(handle);
  *code = DQ_READ_ERROR;
  auto failed = [&](const std::string& what) -> std::unique_ptr<ResultCursor> {
    const unsigned number = mysql_errno(conn);
    *error = what + mysql_error(conn);
    if (LostErrno(number)) {
      *code = DQ_CONNECTION_LOST;
      *error = std::string("connection lost: ") + mysql_error(conn);
    }
    return nullptr;
  };
  auto refuse = [&](const char* why) -> std::unique_ptr<ResultCursor> {
    *code = DQ_REFUSED;
    *error = std::string("statement refused: ") + why + "; only one read-only query is run";
    return nullptr;
  };
  if (sql.find_first_not_of(" \t\r\n;") == std::string::npos)
    return refuse("it holds no statement");
  // The server would refuse a second statement as a syntax error; it is told as what it is.
  if (!IsOneStatement(sql, Dialect::kMysql)) return refuse("it holds more than one statement");

  MYSQL_STMT* stmt = mysql_stmt_init(conn);
  if (stmt == nullptr) return failed("cannot prepare the statement: ");
  if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
    const unsigned number = mysql_stmt_errno(stmt);
    const std::string message = mysql_stmt_error(stmt);
    mysql_stmt_close(stmt);
    if (LostErrno(number)) {
      *code = DQ_CONNECTION_LOST;
      *error = "connection lost: " + message;
      return nullptr;
    }
    // 1295: the server cannot prepare this kind of statement (a transaction or lock command).
    if (number == 1295) return refuse("it is no query");
    *error = message;
    return nullptr;
  }
  const unsigned columns = mysql_stmt_field_count(stmt);
  mysql_stmt_close(stmt);
  if (columns == 0) return refuse("it is no query");

  if (!in_run_snapshot && !Run(conn, "START TRANSACTION READ ONLY"))
    return failed("cannot open the read-only transaction: ");
  const bool ran = mysql_real_query(conn, sql.data(), sql.size()) == 0;
  MYSQL_RES* result = ran ? mysql_store_result(conn) : nullptr;
  std::string message = mysql_error(conn);
  const unsigned number = mysql_errno(conn);
  // Nothing the statement began may outlive it: further result sets are read and dropped.
  while (ran && mysql_more_results(conn) && mysql_next_result(conn) == 0)
    mysql_free_result(mysql_store_result(conn));
  const bool rolled_back = in_run_snapshot || Run(conn, "ROLLBACK");
  if (LostErrno(number) || LostErrno(mysql_errno(conn))) {
    if (result) mysql_free_result(result);
    *code = DQ_CONNECTION_LOST;
    *error = "connection lost: " + (message.empty() ? std::string(mysql_error(conn)) : message);
    return nullptr;
  }
  if (result == nullptr) {
    *error = message.empty() ? "the statement gave no rows" : message;
    return nullptr;
  }
  if (!rolled_back) {
    mysql_free_result(result);
    return failed("the read-only transaction could not be rolled back: ");
  }
  return std::make_unique<MysqlCursor>(result);
}

}  // namespace refhost::dq55
