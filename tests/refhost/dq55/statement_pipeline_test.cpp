// Statements that try to write, change the session or leave the protocol, on both back ends; on
// PostgreSQL each travels with its BEGIN and ROLLBACK in one pipeline, and a connection that dies
// in the middle of one must be a plain read error, not a hang or a confused connection.
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <string>
#include <thread>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"
#include "tests/refhost/support/db_fixture.h"

namespace dq55_test {
namespace {

using refhost_test::Db;
using refhost_test::DbName;
using refhost_test::DbTest;

class StatementPipelineTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("INSERT INTO FCT (CNSFCT, TERCERO, PLAZO) VALUES ('1001', 'T1', 30)");
    Exec("INSERT INTO FCT (CNSFCT, TERCERO, PLAZO) VALUES ('1002', 'T1', 15)");
    Exec("INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR) VALUES ('1001', '4135', 10)");
    Exec("INSERT INTO PRO (CODIGO, RAZONSOCIAL) VALUES ('T1', 'Cliente Uno')");
  }

  // The connection still does everything a run needs, and still refuses to write; in the run's
  // snapshot it is still inside the run's transaction.
  void ExpectConnectionServesReads(bool in_run_snapshot = false) {
    ASSERT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1002'"), DQ_OK)
        << LastError();
    ASSERT_EQ(DQ55_Next(DQ_FCT), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_FCT()->PLAZO, 15);
    DQ55_PRO()->CODIGO = "T1";
    ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
    EXPECT_EQ(DQ55_PRO()->RAZONSOCIAL.Str(), "Cliente Uno");
    EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "DELETE FROM FCT"), DQ_REFUSED) << LastError();
    if (GetParam() == Db::kPostgres) {
      PGconn* conn =
          static_cast<soci::postgresql_session_backend*>(refhost::Session().get_backend())->conn_;
      EXPECT_EQ(PQpipelineStatus(conn), PQ_PIPELINE_OFF);
      EXPECT_EQ(PQtransactionStatus(conn), in_run_snapshot ? PQTRANS_INTRANS : PQTRANS_IDLE);
    }
  }
};

TEST_P(StatementPipelineTest, SmuggledWritesAndSessionChangesChangeNothing) {
  const bool pg = GetParam() == Db::kPostgres;
  // Each statement on its own, and each inside the run's snapshot (on SQLite: the same).
  for (const bool in_run_snapshot : {false, true}) {
    SCOPED_TRACE(in_run_snapshot ? "in the run's snapshot" : "on its own");
    std::string error;
    if (in_run_snapshot) {
      ASSERT_TRUE(refhost::BeginRunSnapshot("", nullptr, &error)) << error;
    }
    const bool in_transaction = in_run_snapshot && pg;
    struct Case {
      const char* statement;
      int32_t on_postgres;  // SQLite reads none of these as a query: refused or not understood
    };
    const Case cases[] = {
        {"WITH gone AS (DELETE FROM FCT RETURNING *) SELECT * FROM gone", DQ_REFUSED},
        {"DELETE FROM FCT RETURNING *", DQ_REFUSED},
        {"UPDATE FCT SET PLAZO = 99 RETURNING PLAZO", DQ_REFUSED},
        {"SELECT * FROM FCT FOR UPDATE", DQ_REFUSED},
        // Each would open the way for what follows it if it outlived its statement.
        {"SET default_transaction_read_only = off", DQ_REFUSED},
        {"SET TRANSACTION READ WRITE", DQ_REFUSED},
        {"SET search_path = pg_catalog", DQ_REFUSED},
        {"COMMIT", DQ_REFUSED},
        {"ROLLBACK", DQ_REFUSED},
        {"BEGIN", DQ_REFUSED},
        {"END", DQ_REFUSED},
        // A query whose setting is undone with its transaction.
        {"SELECT set_config('default_transaction_read_only', 'off', false) AS CNSFCT", DQ_OK},
        // Out of the row protocol: the data are drained and dropped.
        {"COPY FCT TO STDOUT", DQ_REFUSED},
        {"COPY FCT FROM STDIN", DQ_REFUSED},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.statement);
      const int32_t code = DQ55_SendSQL(DQ_FCT, c.statement);
      if (pg) {
        EXPECT_EQ(code, c.on_postgres) << LastError();
      } else {
        EXPECT_TRUE(code == DQ_REFUSED || code == DQ_READ_ERROR) << code << " " << LastError();
      }
      if (code != DQ_OK) {
        EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NOT_OPEN);
      }
      // One that ends the run's transaction ends its snapshot: the run goes on without it.
      const std::string statement = c.statement;
      const bool ends = statement == "COMMIT" || statement == "ROLLBACK" || statement == "END";
      ExpectConnectionServesReads(in_transaction && !ends);
      if (in_transaction && ends) {
        ASSERT_TRUE(refhost::BeginRunSnapshot("", nullptr, &error)) << error;
      }
    }
    refhost::EndRunSnapshot();
  }
  EXPECT_EQ(Count("FCT"), 2);
  EXPECT_EQ(Count("FCTI"), 1);
  long long plazo = 0;
  refhost::Session() << "SELECT SUM(PLAZO) FROM FCT", soci::into(plazo);
  EXPECT_EQ(plazo, 45);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementPipelineTest,
                         testing::Values(Db::kSqlite, Db::kPostgres), DbName);

class BrokenPipelineTest : public StatementPipelineTest {};

TEST_P(BrokenPipelineTest, ConnectionDyingInsideTheStatementIsALostConnection) {
  DQ55_PRO()->CODIGO = "T1";
  ASSERT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_OK) << LastError();
  // The server ends this very session while running the statement, after BEGIN and before the
  // ROLLBACK that follows it in the same pipeline.
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "SELECT pg_terminate_backend(pg_backend_pid()) AS CNSFCT"),
            DQ_CONNECTION_LOST);
  EXPECT_NE(LastError().find("DQ55 FCT: connection lost: "), std::string::npos) << LastError();
  EXPECT_EQ(DQ55_Next(DQ_FCT), DQ_NOT_OPEN);

  // Everything after it says the same, at once.
  EXPECT_EQ(DQ55_SendSQL(DQ_FCTI, "SELECT * FROM FCTI"), DQ_CONNECTION_LOST);
  EXPECT_NE(LastError().find("DQ55 FCTI: connection lost: "), std::string::npos) << LastError();
  EXPECT_EQ(DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE), DQ_CONNECTION_LOST);
  EXPECT_NE(LastError().find("DQ55 PRO: connection lost: "), std::string::npos) << LastError();

  // A new connection finds the data as they were.
  std::string error;
  ASSERT_TRUE(refhost::Connect(target_, &error)) << error;
  EXPECT_EQ(Count("FCT"), 2);
  ExpectConnectionServesReads();
}

INSTANTIATE_TEST_SUITE_P(Backends, BrokenPipelineTest, testing::Values(Db::kPostgres), DbName);

// The run's snapshot: what another connection changes meanwhile is not seen, by statements or by
// keyed lookups, nor by a connection that takes the exported snapshot; the answers kept for the
// small tables are told apart by every value of their key; after the run the changes are there.
class RunSnapshotTest : public StatementPipelineTest {};

TEST_P(RunSnapshotTest, ARunReadsOneSnapshotAndSharesIt) {
  Exec(
      "INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION) VALUES ('01', '4135', 'Ventas'),"
      " ('014', '135', 'Otra cuenta')");
  auto account = [](const char* cia, const char* imputacion) {
    DQ55_Clear(DQ_IPF);
    DQ55_IPF()->CIA = cia;
    DQ55_IPF()->IMPUTACION = imputacion;
    const int32_t code = DQ55_Fetch(DQ_IPF, DQ_KEY_IPFLLAVE);
    return code == DQ_OK ? DQ55_IPF()->DESCRIPCION.Str() : "code " + std::to_string(code);
  };
  auto plazo = []() {
    if (DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1002'") != DQ_OK ||
        DQ55_Next(DQ_FCT) != DQ_OK)
      return -1;
    return static_cast<int>(DQ55_FCT()->PLAZO);
  };
  std::string error, exported;
  ASSERT_TRUE(refhost::BeginRunSnapshot("", &exported, &error)) << error;
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(account("01", "4135"), "Ventas");
  EXPECT_EQ(account("014", "135"), "Otra cuenta");
  EXPECT_EQ(account("01", "9999"), "code " + std::to_string(DQ_NOT_FOUND));

  std::thread([&] {
    std::string why;
    ASSERT_TRUE(refhost::Connect(target_, &why)) << why;
    Exec("UPDATE IPF SET DESCRIPCION = 'Cambiada'");
    Exec("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION) VALUES ('01', '9999', 'Nueva')");
    Exec("UPDATE FCT SET PLAZO = 60");
    refhost::Disconnect();
  }).join();
  EXPECT_EQ(account("01", "4135"), "Ventas");
  EXPECT_EQ(account("01", "9999"), "code " + std::to_string(DQ_NOT_FOUND));
  EXPECT_EQ(account("014", "135"), "Otra cuenta");
  EXPECT_EQ(plazo(), 15);

  std::thread([&] {
    std::string why;
    ASSERT_TRUE(refhost::Connect(target_, &why)) << why;
    ASSERT_TRUE(refhost::BeginRunSnapshot(exported, nullptr, &why)) << why;
    EXPECT_EQ(account("014", "135"), "Otra cuenta");
    EXPECT_EQ(plazo(), 15);
    refhost::Disconnect();
  }).join();

  refhost::EndRunSnapshot();
  EXPECT_EQ(account("01", "4135"), "Cambiada");
  EXPECT_EQ(account("01", "9999"), "Nueva");
  EXPECT_EQ(plazo(), 60);

  // A name that is not a snapshot's never reaches the server.
  EXPECT_FALSE(refhost::BeginRunSnapshot("1'; SELECT 1; --", nullptr, &error));
  EXPECT_NE(error.find("is not one the server makes"), std::string::npos) << error;
  EXPECT_EQ(plazo(), 60);
}

INSTANTIATE_TEST_SUITE_P(Backends, RunSnapshotTest, testing::Values(Db::kPostgres), DbName);

// MariaDB, and the engines behind ODBC: the run reads one snapshot of its connection's own,
// which cannot be handed to another connection.
class OwnSnapshotTest : public StatementPipelineTest {};

TEST_P(OwnSnapshotTest, ARunReadsOneSnapshotOfItsOwn) {
  auto plazo = []() {
    if (DQ55_SendSQL(DQ_FCT, "SELECT * FROM FCT WHERE CNSFCT = '1002'") != DQ_OK ||
        DQ55_Next(DQ_FCT) != DQ_OK)
      return -1;
    return static_cast<int>(DQ55_FCT()->PLAZO);
  };
  auto customer = []() {
    DQ55_PRO()->CODIGO = "T1";
    return DQ55_Get(DQ_PRO, DQ_KEY_PROLLAVE) == DQ_OK ? DQ55_PRO()->RAZONSOCIAL.Str() : "";
  };
  EXPECT_FALSE(refhost::SnapshotSharedAcrossConnections());
  std::string error, exported = "left over";
  ASSERT_TRUE(refhost::BeginRunSnapshot("", &exported, &error)) << error;
  EXPECT_EQ(exported, "");
  EXPECT_EQ(plazo(), 15);
  EXPECT_EQ(customer(), "Cliente Uno");
  std::thread([&] {
    std::string why;
    ASSERT_TRUE(refhost::Connect(target_, &why)) << why;
    Exec("UPDATE FCT SET PLAZO = 60");
    Exec("UPDATE PRO SET RAZONSOCIAL = 'Cambiado'");
    refhost::Disconnect();
  }).join();
  EXPECT_EQ(plazo(), 15);
  EXPECT_EQ(customer(), "Cliente Uno");
  // A statement that tries to end the run's transaction is refused, and the snapshot holds.
  EXPECT_EQ(DQ55_SendSQL(DQ_FCT, "COMMIT"), DQ_REFUSED) << LastError();
  EXPECT_EQ(plazo(), 15);
  refhost::EndRunSnapshot();
  EXPECT_EQ(plazo(), 60);
  EXPECT_EQ(customer(), "Cambiado");
  EXPECT_FALSE(refhost::BeginRunSnapshot("00000003-0000001B-1", nullptr, &error));
  EXPECT_NE(error.find("cannot share"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnSnapshotTest,
                         testing::Values(Db::kMysql, Db::kOdbcMysql, Db::kOdbcPostgres), DbName);

}  // namespace
}  // namespace dq55_test
