// LEERVSV on a real VSV table: the stored value or the default, the flag's rule for a blank
// value, NULL, accents, exact keys, a missing database, and that a read writes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/fvn27_host.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "tests/refhost/support/db_fixture.h"

namespace {

using refhost_test::Db;
using refhost_test::DbTest;

constexpr uint32_t kAllButExtras =
    LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE | LEERVSV_DEFAULT;

std::string Read(const char* key, uint8_t flag, const char* default_value,
                 uint32_t present = kAllButExtras) {
  char out[512];
  const size_t n = LEERVSV(out, sizeof out, key, flag, "Descripcion", "Alfanumerica", default_value,
                           nullptr, nullptr, present);
  EXPECT_LT(n, sizeof out);
  return std::string(out);
}

class SystemVariables : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* sql = "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (:k, :v, 'd', 't')";
    Exec(sql, {"Fct:Nit", "901.234.567 - 8"});
    Exec(sql, {"Fct:Blank", "   "});
    Exec(sql, {"Fct:Empty", ""});
    Exec(sql, {"Fct:Null", std::nullopt});
    Exec(sql, {"Fct:Contribuyente", "RESOLUCIÓN No. 000321"});
    Exec(sql, {"Fct:Padded", "  valor con blancos  "});
  }
};

TEST_P(SystemVariables, ValueOrDefaultUnderBothFlags) {
  struct Case {
    const char* key;
    uint8_t flag;
    const char* expected;
  };
  const Case cases[] = {
      {"Fct:Nit", 1, "901.234.567 - 8"},
      {"Fct:Nit", 0, "901.234.567 - 8"},
      {"Fct:Missing", 1, "DEFAULT"},
      {"Fct:Missing", 0, "DEFAULT"},
      {"fct:nit", 1, "DEFAULT"},  // keys are exact
      {"Fct:Nit ", 1, "DEFAULT"},
      {"Fct:Blank", 1, "DEFAULT"},  // flag 1: a blank value is no value
      {"Fct:Blank", 0, "   "},      // flag 0: what is stored is the answer
      {"Fct:Empty", 1, "DEFAULT"},
      {"Fct:Empty", 0, ""},
      {"Fct:Null", 1, "DEFAULT"},  // NULL is no value under both flags
      {"Fct:Null", 0, "DEFAULT"},
      {"Fct:Contribuyente", 0, "RESOLUCI\xD3N No. 000321"},  // UTF-8 stored, Windows-1252 read
      {"Fct:Padded", 1, "  valor con blancos  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " flag " + std::to_string(c.flag));
    EXPECT_EQ(Read(c.key, c.flag, "DEFAULT"), c.expected);
  }
}

TEST_P(SystemVariables, OmittedArguments) {
  // The logo read: only the key and the flag.
  EXPECT_EQ(Read("Fct:Nit", 1, nullptr, LEERVSV_FLAG), "901.234.567 - 8");
  EXPECT_EQ(Read("Rpt:logo", 1, nullptr, LEERVSV_FLAG), "");
  // A default that is passed but marked absent is not used.
  EXPECT_EQ(Read("Fct:Missing", 1, "DEFAULT", LEERVSV_FLAG), "");
  // Without the flag, a stored blank is the answer.
  EXPECT_EQ(Read("Fct:Blank", 1, "DEFAULT", LEERVSV_DEFAULT), "   ");
}

TEST_P(SystemVariables, ReadsWriteNothing) {
  const int64_t before = Count("VSV");
  for (int i = 0; i < 3; ++i) {
    Read("Fct:Missing", 1, "DEFAULT");
    Read("Fct:Null", 0, "DEFAULT");
  }
  EXPECT_EQ(Count("VSV"), before);
}

TEST_P(SystemVariables, CutAnswersTellTheirLengthAndCallsAreLogged) {
  refhost::EnableCallLog(true);
  refhost::TakeCallLog();
  char out[6];
  EXPECT_EQ(LEERVSV(out, sizeof out, "Fct:Nit", 1, "d", "t", "x", "", "", kAllButExtras), 15u);
  EXPECT_STREQ(out, "901.2");
  Read("Fct:Retenedor", 0, "AGENTES RETENEDORES DE IVA");
  const auto log = refhost::TakeCallLog();
  refhost::EnableCallLog(false);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0],
            "LEERVSV Fct:Nit flag=1 present=0x0f description=\"d\" type=\"t\" default=\"x\"");
  EXPECT_EQ(log[1].rfind("LEERVSV Fct:Retenedor flag=0 present=0x0f", 0), 0u) << log[1];
}

TEST_P(SystemVariables, WithoutADatabaseEveryReadIsTheDefault) {
  refhost::Disconnect();
  EXPECT_EQ(Read("Fct:Nit", 1, "000.111.222 - 3"), "000.111.222 - 3");
  EXPECT_EQ(Read("Fct:Nit", 1, nullptr, LEERVSV_FLAG), "");
}

TEST_P(SystemVariables, AMissingTableIsNoValue) {
  Exec("DROP TABLE VSV");
  EXPECT_EQ(Read("Fct:Nit", 1, "DEFAULT"), "DEFAULT");
}

INSTANTIATE_TEST_SUITE_P(Backends, SystemVariables, testing::ValuesIn(refhost_test::kEveryDb),
                         refhost_test::DbName);

}  // namespace
