// What only some runs need stands in modules of its own, loaded the first time a run needs them:
// in fvn27/ beside the library (CUPS jobs, cairo's drawing for the screen, PNG and cairo's PDF,
// the host's deliver command and the demo's logo), and the database
// engines other than SQLite beside the host's data library libdq55.so. A program and libraries
// that stand without them still print from SQLite into a file; what needs a missing module fails
// with the module's name, and nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace {

TEST(PrivateModules, AMissingModuleIsToldByNameAndTheRestGoesOn) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("811", "C1", "Concepto");
  // The program and the library alone in a folder: no fvn27/ module folder beside them.
  const std::string alone = ws.Path("sin-modulos");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(FVN27_HOST_PROGRAM, alone + "/fvn27-host");
  std::filesystem::copy_file(FVN27_LIBRARY, alone + "/libfvn27.so.1");
  // The data library found there first, without its engines beside it.
  std::filesystem::copy_file(FVN27_DQ55_LIBRARY, alone + "/libdq55.so");
  // Of the library's modules only the desktop's, which draws through cairo's.
  std::filesystem::create_directories(alone + "/fvn27");
  std::filesystem::copy_file(std::filesystem::path(FVN27_LIBRARY).parent_path() / "fvn27" /
                                 "libfvn27_gtk.so",
                             alone + "/fvn27/libfvn27_gtk.so");
  std::filesystem::create_directories(ws.Path("demo"));
  const std::string host = alone + "/fvn27-host";
  const std::string data =
      std::filesystem::path(FVN27_LIBRARY).parent_path().parent_path() / "share" / "fvn27";
  const std::vector<std::string> env = {"CUPS_SERVER=" + ws.Path("nadie.sock"),
                                        "LD_LIBRARY_PATH=" + alone};
  // Nothing listens at port 1: the module is missing before any connection is tried.
  auto from = [&](const std::string& db) {
    return std::vector<std::string>{"print", "--db", db, "--ui", "batch", "--destination",
                                    "MetaFile", "--tmpfile", ws.Path("FAC"), "811"};
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* module;  // named in what the run says; null: no module is needed
    std::string cwd = "";
    std::vector<std::string> more_env = {};
  } cases[] = {
      {"a job for a real printer",
       ws.PrintArgs({"--data-dir", data, "--printer", "FileQ", "--preview", "print", "811"}), 3,
       "libfvn27_cups.so"},
      {"print-to-file",
       ws.PrintArgs({"--data-dir", data, "--destination", "Disco", "--generic-printer", "PDF",
                     "--tmpfile", ws.Path("uno.pdf"), "--preview", "print", "811"}),
       0, nullptr},
      {"deliver", {"deliver", "--db", ws.Db(), "--report", ws.Path("run.jsonl")}, 1,
       "libfvn27_deliver.so"},
      {"PostgreSQL", from("postgresql://fvn27@127.0.0.1:1/nada"), 1, "libdq55_postgresql.so"},
      {"MariaDB", from("mysql://fvn27@127.0.0.1:1/nada"), 1, "libdq55_mysql.so"},
      {"ODBC", from("odbc:DSN=nada"), 1, "libdq55_odbc.so"},
      // The display is named but never reached: without cairo's module the desktop is not
      // loaded, and the run goes on in batch.
      {"the desktop",
       ws.PrintArgs({"--data-dir", data, "--ui", "gui", "--destination", "MetaFile", "811"}), 0,
       "libfvn27_cairo.so", "", {"DISPLAY=:98765"}},
      {"the demo's logo", {"demo", "--ui", "batch", "--data-dir", data}, 1,
       "libfvn27_demo_logo.so", ws.Path("demo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> run_env = env;
    run_env.insert(run_env.end(), c.more_env.begin(), c.more_env.end());
    const auto r = fvn_test::RunProgram(host, c.args, run_env, c.cwd);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.module != nullptr) {
      EXPECT_NE(r.err.find(c.module), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("libfvn27_"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(e2e::PdfPageCount(ws.Path("uno.pdf")), 1);
}

}  // namespace
