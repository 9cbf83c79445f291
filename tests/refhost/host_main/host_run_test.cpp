// The print command's set-up: the selection (arguments, --select-file, --all) read from a real
// SQLite database, the host variables and dialog script it leaves, and the set-up errors that
// stop it with exit status 1 (no database, which is never created; a library that cannot load).
#include "refhost/host_main/host_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/library_loader.h"
#include "refhost/host_main/options.h"
#include "refhost/kel55/dialog.h"
#include "tests/refhost/host_main/run_program.h"

namespace {

namespace hm = refhost::host_main;
using hm::Options;
using host_main_test::RunProgram;
using host_main_test::TempDir;

Options Parse(const std::vector<std::string>& args) {
  std::string error;
  auto o = hm::ParseOptions(args, &error);
  EXPECT_TRUE(o.has_value()) << error;
  return o.value_or(Options{});
}

class Selection : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(refhost::Connect(dir_ / "sel.sqlite", &error)) << error;
    ASSERT_TRUE(refhost::InitSchema(&error)) << error;
    // Out of order, one number twice, one NULL.
    refhost::Session() << "INSERT INTO FCT (CNSFCT) VALUES ('1003'), ('1001'), ('1002'), "
                          "('1001'), (NULL), ('Ñ1')";
  }
  void TearDown() override { refhost::Disconnect(); }
  TempDir dir_;
};

TEST_F(Selection, ArgumentsThenFileThenAllInOrder) {
  const std::string file = dir_ / "numbers.txt";
  std::ofstream(file, std::ios::binary) << "2001\r\n\r\n   2002  \n\t\n\xC3\x91"
                                           "3\n";
  std::string error;
  const auto queue =
      hm::BuildSelection(Parse({"print", "9", "--select-file", file, "--all", "8"}), &error);
  ASSERT_TRUE(queue.has_value()) << error;
  EXPECT_EQ(*queue, (std::vector<std::string>{"9", "8", "2001", "2002",
                                              "\xD1"
                                              "3",
                                              "1001", "1002", "1003",
                                              "\xD1"
                                              "1"}));
}

TEST_F(Selection, ABadLineOfTheFileIsRefusedWithItsNumber) {
  const std::string file = dir_ / "numbers.txt";
  std::ofstream(file, std::ios::binary) << "1\n2\n" << std::string(41, '3') << "\n";
  std::string error;
  EXPECT_FALSE(hm::BuildSelection(Parse({"print", "--select-file", file}), &error).has_value());
  EXPECT_NE(error.find("--select-file"), std::string::npos) << error;
  EXPECT_NE(error.find("línea 3"), std::string::npos) << error;
  EXPECT_FALSE(hm::BuildSelection(Parse({"print", "--select-file", dir_ / "missing.txt"}), &error)
                   .has_value());
  EXPECT_NE(error.find("--select-file"), std::string::npos) << error;
}

// What is not a regular file that can be read is refused with the reason, before anything is
// read from it: a folder, a device that never ends, a pipe that would block.
TEST_F(Selection, ASelectFileThatIsNoReadableRegularFileIsRefusedWithTheReason) {
  std::filesystem::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } kCases[] = {
      {dir_ / "folder", "es una carpeta, no un archivo"},
      {"/dev/zero", "es un dispositivo, no un archivo"},
      {dir_ / "pipe", "es una tubería, no un archivo"},
      {dir_ / "missing.txt", "No such file or directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(hm::BuildSelection(Parse({"print", "--select-file", c.path}), &error));
    EXPECT_NE(error.find("opción --select-file: " + c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // And the program stops with exit status 1 and says so.
  const auto r = RunProgram({"print", "--db", dir_ / "sel.sqlite", "--select-file", "/dev/zero"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/dev/zero es un dispositivo, no un archivo"), std::string::npos) << r.err;
}

// A line that holds what no invoice number holds stops the selection, naming the line: a NUL
// (after which a C string would see another number) or any other control character, or more
// than an invoice number's characters, however long the line (no line is read whole).
TEST_F(Selection, ALineWithANulOrAControlCharacterOrTooLongIsRefusedByNumber) {
  const struct {
    std::string text;
    std::string complaint;
  } kCases[] = {
      {std::string("1001\n1002\0' OR '1'='1\n", 22), "línea 2: lleva un byte NUL"},
      {"1001\n\n10\x1b[2J02\n", "línea 3: lleva un carácter de control (0x1B)"},
      {"1001\r\n10\r02\r\n", "línea 2: lleva un carácter de control (0x0D)"},
      {"1001\n1002\x7f\n", "línea 2: lleva un carácter de control (0x7F)"},
      {"1001\n" + std::string(41, '3') + "\n", "línea 2: es más larga que un número de factura"},
      {"1001\n" + std::string(50'000'000, '7'), "línea 2: es más larga que un número de factura"},
  };
  const std::string file = dir_ / "numbers.txt";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.complaint);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    std::string error;
    EXPECT_FALSE(hm::BuildSelection(Parse({"print", "--select-file", file}), &error));
    EXPECT_NE(error.find("opción --select-file: " + file + ", " + c.complaint), std::string::npos)
        << error;
  }
}

TEST(HostSetUp, VariablesQueueAndDialogFollowTheOptions) {
  const Options o = Parse({"print",
                           "--company",
                           "02",
                           "--user",
                           "ana",
                           "--app",
                           "CARTERA",
                           "--printer",
                           "Oficina",
                           "--destination",
                           "Disco",
                           "--generic-printer",
                           "PDF",
                           "--tmpfile",
                           "out/X.pdf",
                           "--copies",
                           "2",
                           "--font",
                           "Arial,9,#102030,700italic",
                           "--landscape",
                           "--dialog",
                           "cancel",
                           "--ui",
                           "batch",
                           "--work-dir",
                           "/tmp/pages",
                           "1",
                           "2"});
  hm::SetUpHost(o, {"1", "2"});
  EXPECT_EQ(KEL55_Globals()->CIAUSR.View(), "02");
  EXPECT_EQ(KEL55_Kel()->USUARIO.View(), "ana");
  EXPECT_EQ(KEL55_Kel()->APLICACION.View(), "CARTERA     ");
  EXPECT_EQ(KEL55_Platform()->PRINTER.View(), "Oficina");
  EXPECT_EQ(KEL55_Platform()->WORK_DIR.View(), "/tmp/pages");
  EXPECT_EQ(KEL55_Platform()->UI, FVN_UI_BATCH);
  EXPECT_EQ(KEL55_Platform()->PREVIEW_ANSWER, FVN_PREVIEW_CLOSE);  // batch: nobody to ask
  EXPECT_EQ(KEL55_QgcigCount(), 2);
  const refhost::DialogScript& script = refhost::CurrentDialogScript();
  EXPECT_EQ(script.end, refhost::DialogEnd::kCancel);
  ASSERT_TRUE(script.settings.has_value());
  EXPECT_EQ(script.settings->destination, "Disco");
  EXPECT_EQ(script.settings->generic_printer, "PDF");
  EXPECT_EQ(script.settings->tmpfile, "out/X.pdf");
  EXPECT_EQ(script.settings->copies, 2);
  EXPECT_TRUE(script.settings->font_override);
  EXPECT_EQ(script.settings->font_color, 0x302010);
  EXPECT_TRUE(script.settings->landscape);

  hm::SetUpHost(Parse({"print", "--ui", "batch", "--preview", "print"}), {});
  EXPECT_EQ(KEL55_Platform()->PREVIEW_ANSWER, FVN_PREVIEW_PRINT);
  EXPECT_EQ(KEL55_Kel()->APLICACION.View(), "FACTURAS    ");
  EXPECT_EQ(KEL55_QgcigCount(), 0);
}

// The access check reads the rights from the database; when it cannot, that is no refusal
// (exit 2, silent) but a set-up error the host tells with the database's reason (exit 1). A
// database that another connection holds locked is waited for five seconds first.
TEST(PrintSetUp, AnAccessCheckThatCannotReadTheDatabaseIsToldAndEndsWithStatus1) {
  if (!std::filesystem::exists(hm::DefaultLibraryPath()))
    GTEST_SKIP() << "no libfvn27.so in this build tree";
  TempDir dir;
  std::ofstream(dir / "garbage.sqlite") << std::string(4096, 'x');
  ASSERT_EQ(RunProgram({"init-db", "--db", dir / "no-rights.sqlite"}).status, 0);
  ASSERT_EQ(RunProgram({"init-db", "--db", dir / "locked.sqlite"}).status, 0);
  std::string error;
  ASSERT_TRUE(refhost::Connect(dir / "no-rights.sqlite", &error)) << error;
  refhost::Session() << "DROP TABLE ACCESO";
  ASSERT_TRUE(refhost::Connect(dir / "locked.sqlite", &error)) << error;
  refhost::Session() << "INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES "
                        "('demo', 'FACTURAS', 'FVN27')";
  // Held by this connection until the end of the test: no other may read.
  refhost::Session() << "BEGIN EXCLUSIVE";

  const struct {
    std::string db;
    std::string reason;
    int min_seconds;
  } kCases[] = {
      {"garbage.sqlite", "file is not a database", 0},
      {"no-rights.sqlite", "no such table: ACCESO", 0},
      {"locked.sqlite", "the database stayed locked by another connection for 5 seconds", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.db);
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunProgram({"print", "--db", dir / c.db, "--ui", "batch", "--preview", "close", "1"});
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("fvn27-host: la comprobación de acceso no pudo leer los derechos: «"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LT(seconds, 30);
  }
  // The same in English, the database's words quoted as they are.
  const auto r = RunProgram({"print", "--db", dir / "garbage.sqlite", "--ui", "batch", "--preview",
                             "close", "1"},
                            ".", {"LANG=en_US.UTF-8"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("fvn27-host: the access check could not read the rights: \""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("file is not a database"), std::string::npos) << r.err;
  refhost::Disconnect();
}

TEST(PrintSetUp, AMissingDatabaseIsAnErrorAndIsNotCreated) {
  TempDir dir;
  const auto r = RunProgram({"print", "--db", dir / "none.sqlite", "--ui", "batch", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no hay ninguna base de datos en"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite"));
  // The default database is demo.sqlite in the current folder.
  const auto d = RunProgram({"print", "--ui", "batch", "1"}, dir.path());
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(d.err.find("demo.sqlite"), std::string::npos) << d.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "demo.sqlite"));
}

TEST(PrintSetUp, ALibraryThatCannotLoadIsAnError) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"init-db", "--db", dir / "x.sqlite"}).status, 0);
  const auto r = RunProgram({"print", "--db", dir / "x.sqlite", "--ui", "batch", "--preview", "close", "--library",
                             dir / "libnothing.so", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no se puede cargar"), std::string::npos) << r.err;
}

TEST(PrintSetUp, AskingInTheDialogNeedsATerminal) {
  TempDir dir;
  ASSERT_EQ(RunProgram({"init-db", "--db", dir / "x.sqlite"}).status, 0);
  // The program runs with no controlling terminal under the test runner's spawn only when the
  // runner itself has none; skip where a terminal is there.
  if (access("/dev/tty", R_OK | W_OK) == 0) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "this run has a terminal";
    }
  }
  const auto r = RunProgram({"print", "--db", dir / "x.sqlite", "--dialog", "ask", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--dialog ask"), std::string::npos) << r.err;
}

TEST(PrintSetUp, APasswordInTheTargetIsNeverPrintedTheUserIs) {
  // Port 1 on loopback: nothing listens, so the connection fails and says so, naming the role.
  const auto r = RunProgram(
      {"print", "--db", "postgresql://ana:s3cr3t-pw@127.0.0.1:1/contab?connect_timeout=2", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot connect to postgresql://ana:***@127.0.0.1:1/"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("s3cr3t-pw"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("s3cr3t-pw"), std::string::npos) << r.out;
}

TEST(PrintSetUp, TraceListsTheHostCallsInOrder) {
  if (!std::filesystem::exists(hm::DefaultLibraryPath()))
    GTEST_SKIP() << "no libfvn27.so in this build tree";
  TempDir dir;
  ASSERT_EQ(RunProgram({"init-db", "--db", dir / "x.sqlite"}).status, 0);
  std::string error;
  ASSERT_TRUE(refhost::Connect(dir / "x.sqlite", &error)) << error;
  refhost::Session() << "INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES "
                        "('demo', 'FACTURAS', 'FVN27')";
  refhost::Disconnect();
  const auto r = RunProgram(
      {"print", "--db", dir / "x.sqlite", "--ui", "batch", "--preview", "close", "--dialog",
       "abandon", "--trace", "1"});
  EXPECT_EQ(r.status, 2) << r.err;
  const size_t verify = r.err.find("trace: O_VERIFI demo|FACTURAS|FVN27\n");
  const size_t dialog = r.err.find("trace: O_GETDEV\n");
  EXPECT_NE(verify, std::string::npos) << r.err;
  EXPECT_NE(dialog, std::string::npos) << r.err;
  EXPECT_LT(verify, dialog) << r.err;
}

TEST(InitDb, CreatesEveryTable) {
  TempDir dir;
  const auto r = RunProgram({"init-db", "--db", dir / "new.sqlite"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  ASSERT_TRUE(refhost::Connect(dir / "new.sqlite", &error)) << error;
  for (const char* table : {"FCT", "FCTI", "PRO", "CIU", "IPF", "VGSD", "RET", "GCSS", "DTS",
                            "WDUM", "TRFI", "VSV", "ACCESO"}) {
    SCOPED_TRACE(table);
    long long rows = -1;
    EXPECT_NO_THROW(
        (refhost::Session() << std::string("SELECT COUNT(*) FROM ") + table, soci::into(rows)));
    EXPECT_EQ(rows, 0);
  }
  refhost::Disconnect();
  // Running it again on the same database keeps it as it is.
  EXPECT_EQ(RunProgram({"init-db", "--db", dir / "new.sqlite"}).status, 0);
}

}  // namespace
