// The PostgreSQL cursor: the statement goes through the extended query protocol, which takes
// exactly one statement, inside a READ ONLY transaction that is rolled back as soon as the rows
// have arrived. The rows are then read from the client-side result, so several cursors and the
// keyed lookups can share the connection.
#include <libpq-fe.h>

#include <cstring>

#include "host/fvn27_host.h"
#include "refhost/dq55/result_cursor.h"

namespace refhost::dq55 {
namespace {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class PostgresCursor final : public ResultCursor {
 public:
  explicit PostgresCursor(Result result)
      : result_(std::move(result)), rows_(PQntuples(result_.get())) {}

  int ColumnCount() const override { return PQnfields(result_.get()); }
  std::string_view ColumnName(int column) const override {
    const char* name = PQfname(result_.get(), column);
    return name ? name : "";
  }
  Step Next(std::string*) override {
    if (row_ + 1 >= rows_) {
      row_ = rows_;
      return Step::kEnd;
    }
    ++row_;
    return Step::kRow;
  }
  Cell Get(int column) const override {
    Cell cell;
    if (PQgetisnull(result_.get(), row_, column)) return cell;
    cell.kind = Cell::Kind::kText;
    cell.text = std::string_view(PQgetvalue(result_.get(), row_, column),
                                 static_cast<size_t>(PQgetlength(result_.get(), row_, column)));
    return cell;
  }

 private:
  Result result_;
  int rows_;
  int row_ = -1;
};

}  // namespace

std::unique_ptr<ResultCursor> OpenPostgresCursor(void* handle, const std::string& sql,
                                                 int32_t* code, std::string* error) {
  auto* conn = static_cast<PGconn*>(handle);
  *code = DQ_READ_ERROR;
  if (PQstatus(conn) != CONNECTION_OK) {
    *error = "connection lost: " + Trimmed(PQerrorMessage(conn));
    return nullptr;
  }
  // Rolling back at the end would also undo the work of a transaction someone else opened.
  if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
    *error = "a transaction is open on this connection; statements run only outside one";
    return nullptr;
  }
  Result begin(PQexec(conn, "BEGIN TRANSACTION READ ONLY"));
  if (PQresultStatus(begin.get()) != PGRES_COMMAND_OK) {
    *error = Trimmed(PQerrorMessage(conn));
    return nullptr;
  }
  Result rows(PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  Result rollback(PQexec(conn, "ROLLBACK"));

  const ExecStatusType status = PQresultStatus(rows.get());
  if (status == PGRES_TUPLES_OK) return std::make_unique<PostgresCursor>(std::move(rows));

  auto refuse = [&](const char* why) {
    *code = DQ_REFUSED;
    *error = std::string("statement refused: ") + why + "; only one read-only query is run";
    return nullptr;
  };
  if (status == PGRES_EMPTY_QUERY) return refuse("it holds no statement");
  if (status != PGRES_FATAL_ERROR && status != PGRES_NONFATAL_ERROR && rows != nullptr)
    return refuse("it is no query");

  const char* state = rows ? PQresultErrorField(rows.get(), PG_DIAG_SQLSTATE) : nullptr;
  const std::string message =
      Trimmed(rows ? PQresultErrorMessage(rows.get()) : PQerrorMessage(conn));
  if (state != nullptr && std::strcmp(state, "25006") == 0)  // read_only_sql_transaction
    return refuse("it would write");
  if (state != nullptr && std::strcmp(state, "42601") == 0 &&
      message.find("multiple commands") != std::string::npos)
    return refuse("it holds more than one statement");
  *error = PQstatus(conn) != CONNECTION_OK ? "connection lost: " + message : message;
  return nullptr;
}

}  // namespace refhost::dq55
