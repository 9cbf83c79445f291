// The month's run of a cron line as short as "fvn27-host print --all": the database, the
// destination, the output files, the preview's answer and the report all come from a
// configuration file, here named with --config, and the run leaves what the same options on the
// command line leave.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

TEST(ConfigFile, TheMonthsRunComesFromTheFile) {
  e2e::Workspace w;
  w.Basics();
  w.Invoice("1001", "C1", "Servicios de marzo");
  w.Item("1001", "4135", 100000, "CR", 19);
  w.Invoice("1002", "C1", "Servicios de abril");
  w.Item("1002", "4135", 50000, "CR", 19);
  const std::string conf = w.Path("fvn27-host.conf");
  std::ofstream(conf) << "; the month's run\n"
                         "[print]\n"
                         "db = " << w.Db() << "\n"
                         "company = 01\n"
                         "destination = MetaFile\n"
                         "tmpfile = " << w.Path("FAC") << "\n"
                         "preview = close\n"
                         "report = " << w.Path("run.jsonl") << "\n"
                         "[settings]\n"
                         "db = elsewhere.sqlite\n";

  // From another folder: nothing is read from the current one.
  const e2e::RunResult r = e2e::RunHost({"print", "--all", "--config", conf}, {}, "/");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(e2e::Files(w.dir(), "FAC0").size(), 2u);
  EXPECT_FALSE(e2e::ReadFile(w.Path("FAC.wsy")).empty());
  const std::string report = e2e::ReadFile(w.Path("run.jsonl"));
  EXPECT_NE(report.find("\"run\":\"complete\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"printed\":2"), std::string::npos) << report;

  // The command line still decides over the file: one invoice, into other files.
  const e2e::RunResult one =
      e2e::RunHost({"print", "--config", conf, "--tmpfile", w.Path("ONE"), "1002"}, {}, "/");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(e2e::Files(w.dir(), "ONE0").size(), 1u);
}

// The e-mail step reads its own section: a cron line of "fvn27-host deliver" alone finds the run
// report the file names (here one not written yet, which deliver then names).
TEST(ConfigFile, DeliverTakesItsSectionOfTheFile) {
  e2e::Workspace w;
  w.Basics();
  const std::string conf = w.Path("fvn27-host.conf");
  std::ofstream(conf) << "[print]\nreport = " << w.Path("print.jsonl") << "\n"
                         "[deliver]\ndb = " << w.Db() << "\nreport = " << w.Path("month.jsonl")
                      << "\nsmtp-insecure = true\n";
  const auto r =
      fvn_test::RunProgram(FVN27_HOST_PROGRAM, {"deliver", "--no-config", "--config", conf}, {}, "/");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(w.Path("month.jsonl")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("obligatoria"), std::string::npos) << r.err;
}

}  // namespace
