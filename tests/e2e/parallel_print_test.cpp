// fvn27-host print --jobs: the selection printed in parts on several threads and joined gives
// what one call gives, page for page; the runs that need a person are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;
namespace fs = std::filesystem;

using e2e::CommandOutput;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

class ParallelPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    // Invoice 13 has income lines enough for more than one page, so that the numbering of a
    // part that follows it depends on all its pages.
    std::string accounts =
        "INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, "
        "IND_APLICA, PYG) VALUES ";
    for (int k = 0; k < 45; ++k)
      accounts += std::string(k ? "," : "") + "('01', '42" + std::to_string(50 + k) +
                  "', 'Ingreso " + std::to_string(k) + "', '', '1', 'IN')";
    ws.Sql(accounts + ";");
    for (int n = 11; n <= 17; ++n) {
      const std::string number = std::to_string(n);
      ws.Invoice(number, "C1", "concepto de la factura " + number, "observación " + number);
      ws.Item(number, "4135", 100.0 * n, "CR");
      ws.Item(number, "1305", 100.0 * n, "DB");
    }
    for (int k = 0; k < 45; ++k) ws.Item("13", "42" + std::to_string(50 + k), 10 + k, "CR");
  }

  // The selection, with a number that has no invoice among the others.
  std::vector<std::string> Selection() const {
    return {"11", "12", "13", "99", "14", "15", "16", "17"};
  }

  std::vector<std::string> Args(const std::string& base, std::vector<std::string> more) const {
    std::vector<std::string> args = ws.PrintArgs({"--tmpfile", ws.Path(base)});
    args.insert(args.end(), more.begin(), more.end());
    for (const std::string& n : Selection()) args.push_back(n);
    return args;
  }

  e2e::Workspace ws;
};

TEST_F(ParallelPrint, JoinedMetafilesAreThePagesOfOneCall) {
  // The number without an invoice makes every run end with status 3, parts or not.
  const auto one = RunHost(Args("ONE", {"--destination", "MetaFile"}));
  ASSERT_EQ(one.status, 3) << one.err;
  ASSERT_EQ(one.ErrLines().back(),
            "8 facturas: 7 exportadas (vista previa cerrada: no se imprimi\xC3\xB3), 1 no encontrada (99)");
  const std::string list = e2e::ReadFile(ws.Path("ONE.wsy"));
  // One part a thread, and (with --chunk 1) a part an invoice taken in turn by three threads,
  // each part's pages joined while the others print.
  const std::vector<std::vector<std::string>> runs = {
      {"--jobs", "3"}, {"--jobs", "8"}, {"--jobs", "3", "--chunk", "1"}};
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[1] + (run.size() > 2 ? " " + run[3] : std::string()));
    ws.RemoveFiles("PAR");
    std::vector<std::string> more = {"--destination", "MetaFile"};
    more.insert(more.end(), run.begin(), run.end());
    const auto parts = RunHost(Args("PAR", more));
    ASSERT_EQ(parts.status, 3) << parts.err;
    EXPECT_EQ(parts.ErrLines().back(), one.ErrLines().back());
    EXPECT_EQ(Replace(e2e::ReadFile(ws.Path("PAR.wsy")), ws.Path("PAR"), ws.Path("ONE")), list);
    int pages = 0;
    for (int k = 1;
         fs::exists(ws.Path("ONE" + std::string(k < 10 ? "00" : "0") + std::to_string(k) + ".wmf"));
         ++k, ++pages) {
      const std::string digits = std::string(k < 10 ? "00" : "0") + std::to_string(k);
      SCOPED_TRACE("page " + digits);
      ASSERT_TRUE(fs::exists(ws.Path("PAR" + digits + ".wmf")));
      EXPECT_EQ(e2e::ReadFile(ws.Path("PAR" + digits + ".wmf")),
                e2e::ReadFile(ws.Path("ONE" + digits + ".wmf")));
    }
    EXPECT_GT(pages, 7);
    EXPECT_FALSE(fs::exists(ws.Path("PAR" + std::string(pages + 1 < 10 ? "00" : "0") +
                                    std::to_string(pages + 1) + ".wmf")));
  }
  // Nothing of the parts is left beside the output.
  for (const auto& entry : fs::directory_iterator(ws.dir()))
    EXPECT_EQ(entry.path().filename().string().find("fvn27p-"), std::string::npos) << entry.path();
}

TEST_F(ParallelPrint, JoinedPdfShowsThePagesOfOneCallWithEveryCopy) {
  const std::vector<std::string> disco = {"--destination", "Disco", "--generic-printer", "PDF",
                                          "--preview",     "print", "--copies",          "2"};
  const auto one = RunHost(Args("one.pdf", disco));
  ASSERT_EQ(one.status, 3) << one.err;
  auto more = disco;
  more.insert(more.end(), {"--jobs", "3"});
  const auto parts = RunHost(Args("par.pdf", more));
  ASSERT_EQ(parts.status, 3) << parts.err;

  const std::string info = CommandOutput("pdfinfo '" + ws.Path("par.pdf") + "' 2>&1");
  EXPECT_NE(info.find("Title:           Facturas de venta FV-11 a FV-17"), std::string::npos)
      << info;
  EXPECT_EQ(CommandOutput("pdfinfo '" + ws.Path("one.pdf") + "' 2>&1 | grep Pages:"),
            CommandOutput("pdfinfo '" + ws.Path("par.pdf") + "' 2>&1 | grep Pages:"));
  // Page for page, as a reader draws them.
  ASSERT_EQ(
      std::system(("pdftoppm -r 30 -png '" + ws.Path("one.pdf") + "' '" + ws.Path("r1") +
                   "' && pdftoppm -r 30 -png '" + ws.Path("par.pdf") + "' '" + ws.Path("r3") + "'")
                      .c_str()),
      0);
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(ws.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("r1-", 0) != 0) continue;
    ++pages;
    SCOPED_TRACE(name);
    EXPECT_EQ(e2e::ReadFile(ws.Path("r3" + name.substr(2))), e2e::ReadFile(entry.path()));
  }
  EXPECT_GT(pages, 14);
}

// The report of a batch in parts is the report of one call: every invoice's line with its pages
// counted over the whole batch, the output's files as joined, the counts.
TEST_F(ParallelPrint, OneReportOfTheWholeBatch) {
  auto lines = [&](const std::string& path, const std::string& base) {
    std::vector<nlohmann::json> out;
    const std::string text = Replace(e2e::ReadFile(path), ws.Path(base), ws.Path("BASE"));
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(nlohmann::json::parse(text.substr(at, end - at)));
    return out;
  };
  const auto one =
      RunHost(Args("ONE", {"--destination", "MetaFile", "--report", ws.Path("one.jsonl")}));
  const auto parts = RunHost(
      Args("PAR", {"--destination", "MetaFile", "--jobs", "3", "--report", ws.Path("par.jsonl")}));
  EXPECT_EQ(parts.status, one.status) << parts.err;
  const auto by_one = lines(ws.Path("one.jsonl"), "ONE");
  const auto by_parts = lines(ws.Path("par.jsonl"), "PAR");
  ASSERT_GT(by_one.size(), 9u);
  ASSERT_EQ(by_parts.size(), by_one.size());
  for (size_t k = 0; k < by_one.size(); ++k) {
    nlohmann::json line = by_parts[k];
    // SQLite's connections each read their own state, and the batch says so.
    if (line.contains("output")) {
      EXPECT_EQ(line.value("snapshot", ""), "per-part");
      line.erase("snapshot");
    }
    EXPECT_EQ(line, by_one[k]) << k;
  }
}

// The parts' progress lines are one line for the whole batch: its share only grows, and it ends
// where one call's ends (short of 100, as the selection names an invoice that is not there).
// Marked copies differ from each other, so parts joined and repeated cannot make them: such a
// run is refused, and the same run in one call prints them.
TEST_F(ParallelPrint, MarkedCopiesPrintInOneCall) {
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:MarcaCopias', 'S');");
  const std::vector<std::string> disco = {"--destination", "Disco",    "--preview",
                                          "print",         "--copies", "2"};
  auto more = disco;
  more.insert(more.end(), {"--jobs", "3"});
  const auto parts = RunHost(Args("par.pdf", more));
  EXPECT_EQ(parts.status, 1) << parts.err;
  EXPECT_NE(parts.err.find("opción --jobs 3: las copias van marcadas ORIGINAL y COPIA"),
            std::string::npos)
      << parts.err;
  EXPECT_FALSE(fs::exists(ws.Path("par.pdf")));
  // One copy needs no repeating: the parts print it.
  const auto single =
      RunHost(Args("one.pdf", {"--destination", "Disco", "--preview", "print", "--jobs", "3"}));
  EXPECT_EQ(single.status, 3) << single.err;  // invoice 99 is not found
  EXPECT_TRUE(fs::exists(ws.Path("one.pdf")));
}

TEST_F(ParallelPrint, PartsSayOneProgressLine) {
  const std::string prefix = "Generando facturas: ";
  auto shown = [&](const std::string& err) {
    std::vector<int> numbers;
    for (size_t at = 0; (at = err.find(prefix, at)) != std::string::npos; at += prefix.size())
      numbers.push_back(std::atoi(err.c_str() + at + prefix.size()));
    return numbers;
  };
  const auto one = RunHost(Args("ONE", {"--destination", "MetaFile"}));
  const auto parts = RunHost(Args("PAR", {"--destination", "MetaFile", "--jobs", "3"}));
  EXPECT_EQ(parts.status, one.status) << parts.err;
  const std::vector<int> by_one = shown(one.err), by_parts = shown(parts.err);
  ASSERT_FALSE(by_parts.empty()) << parts.err;
  for (size_t k = 1; k < by_parts.size(); ++k) EXPECT_LT(by_parts[k - 1], by_parts[k]) << parts.err;
  ASSERT_FALSE(by_one.empty()) << one.err;
  EXPECT_EQ(by_parts.back(), by_one.back()) << parts.err;
}

// On a server the run reads one snapshot, asks each account and advance variable once, and the
// parts of --jobs read the same snapshot; what it prints is what the same rows print from a file,
// where every lookup is asked of the database one at a time.
TEST(ParallelPrintOnAServer, PrintsWhatOneLookupAtATimePrints) {
  const char* server = std::getenv("FVN27_TEST_PG");
  if (server == nullptr || *server == '\0') {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "FVN27_TEST_PG is not set";
    GTEST_SKIP() << "FVN27_TEST_PG is not set";
  }
  e2e::Workspace ws;
  const std::string db = ws.Path("month.db"), script = ws.Path("month.sql");
  const std::string generate = FVN27_SOURCE_DIR "/bench/generate.py";
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/python3", {generate, db, "-n", "40"}).status, 0);
  ASSERT_EQ(fvn_test::RunProgram("/usr/bin/python3", {generate, "--pg-script", db, script}).status,
            0);
  const std::string url(server);
  const std::string name = "fvn27_parts_" + std::to_string(getpid());
  const std::string target = url.substr(0, url.rfind('/') + 1) + name;
  auto psql = [&](const std::string& on, const std::vector<std::string>& what) {
    std::vector<std::string> args = {"-X", "-q", "-v", "ON_ERROR_STOP=1", on};
    args.insert(args.end(), what.begin(), what.end());
    return fvn_test::RunProgram("/usr/bin/psql", args);
  };
  ASSERT_EQ(psql(url, {"-c", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"}).status, 0);
  ASSERT_EQ(psql(url, {"-c", "CREATE DATABASE " + name}).status, 0);
  const auto loaded = psql(target, {"-f", script});
  ASSERT_EQ(loaded.status, 0) << loaded.err;

  auto print = [&](const std::string& from, const std::string& base, const char* jobs) {
    const auto r = RunHost({"print", "--db", from, "--all", "--preview", "close", "--destination",
                            "MetaFile", "--tmpfile", ws.Path(base), "--jobs", jobs});
    EXPECT_EQ(r.status, 0) << r.err;
  };
  print(db, "FILE", "1");
  print(target, "ONE", "1");
  print(target, "PAR", "3");
  int pages = 0;
  for (int k = 1; k <= 40; ++k) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d.wmf", k);
    SCOPED_TRACE(digits);
    const std::string expected = e2e::ReadFile(ws.Path(std::string("FILE") + digits));
    if (expected.empty()) break;
    ++pages;
    EXPECT_EQ(e2e::ReadFile(ws.Path(std::string("ONE") + digits)), expected);
    EXPECT_EQ(e2e::ReadFile(ws.Path(std::string("PAR") + digits)), expected);
  }
  EXPECT_EQ(pages, 40);

  // Parts on several machines read one snapshot that "fvn27-host snapshot" holds: a row
  // written after it was taken shows in no part.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    ::execl(FVN27_HOST_PROGRAM, FVN27_HOST_PROGRAM, "snapshot", "--no-config", "--db",
            target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  std::string id;
  for (char c; ::read(from_child[0], &c, 1) == 1 && c != '\n';) id.push_back(c);
  ::close(from_child[0]);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(psql(target, {"-c", "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA) SELECT 'ZZZZ', "
                                "TERCERO, 'LATE' FROM FCT LIMIT 1"})
                .status,
            0);
  for (const char* k : {"1/2", "2/2"}) {
    const auto r = RunHost({"print", "--db", target, "--all", "--preview", "close",
                            "--destination", "MetaFile", "--tmpfile", ws.Path("NET"), "--part", k,
                            "--snapshot", id});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const auto joined = RunHost({"join", "--tmpfile", ws.Path("NET"), "--destination", "MetaFile",
                               "--preview", "close", "--report", ws.Path("net.jsonl")});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.err.find("ZZZZ"), std::string::npos) << joined.err;
  EXPECT_EQ(e2e::ReadFile(ws.Path("net.jsonl")).find("ZZZZ"), std::string::npos);
  EXPECT_EQ(e2e::ReadFile(ws.Path("net.jsonl")).find("per-part"), std::string::npos);
  for (int k = 1; k <= 40; ++k) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d.wmf", k);
    EXPECT_EQ(e2e::ReadFile(ws.Path(std::string("NET") + digits)),
              e2e::ReadFile(ws.Path(std::string("FILE") + digits)))
        << digits;
  }
  ::close(to_child[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  psql(url, {"-c", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"});
}

TEST_F(ParallelPrint, RunsThatNeedAPersonAreRefused) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"print", "--db", ws.Db(), "--jobs", "2", "11", "12"},
       "indique --preview print o --preview close"},
      {{"print", "--db", ws.Db(), "--jobs", "2", "--preview", "ask", "11", "12"},
       "indique --preview print o --preview close"},
      {{"print", "--db", ws.Db(), "--jobs", "2", "--preview", "close", "--dialog", "ask", "11"},
       "el diálogo del dispositivo de cada parte"},
      {{"print", "--db", ws.Db(), "--jobs", "0", "--preview", "close", "11"},
       "no es auto ni un número"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const auto r = RunHost(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

// A run over several machines, simulated by as many host processes at once: each prints its
// part of the selection into BASE.part-K-of-3 and publishes nothing; the join publishes them as
// one run, page for page and line for line what one call gives. A part missing: nothing is
// published, and the join says which.
TEST_F(ParallelPrint, PartsOverSeveralMachinesJoinToOneCall) {
  auto lines = [&](const std::string& path, const std::string& base) {
    std::vector<nlohmann::json> out;
    const std::string text = Replace(e2e::ReadFile(path), ws.Path(base), ws.Path("BASE"));
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      nlohmann::json line = nlohmann::json::parse(text.substr(at, end - at));
      if (line.contains("output")) line.erase("snapshot");
      out.push_back(line);
    }
    return out;
  };
  const auto one =
      RunHost(Args("ONE", {"--destination", "MetaFile", "--report", ws.Path("one.jsonl")}));
  // The third part first: a part may end before an earlier one, as on another machine.
  for (const char* k : {"3", "1"}) {
    const auto part = RunHost(Args("PAR", {"--destination", "MetaFile", "--part",
                                           std::string(k) + "/3"}));
    EXPECT_EQ(part.status, 0) << part.err;
  }
  EXPECT_FALSE(fs::exists(ws.Path("PAR.wsy")));
  const std::vector<std::string> join = {"join", "--tmpfile", ws.Path("PAR"), "--destination",
                                         "MetaFile", "--preview", "close", "--ui", "batch",
                                         "--report", ws.Path("par.jsonl")};
  auto joined = RunHost(join);
  EXPECT_EQ(joined.status, 3);
  EXPECT_NE(joined.err.find("falta la parte 2 de 3"), std::string::npos) << joined.err;
  EXPECT_FALSE(fs::exists(ws.Path("PAR001.wmf")));
  const auto part = RunHost(Args("PAR", {"--destination", "MetaFile", "--part", "2/3"}));
  // A part that ran through exits 0, so that a scheduler does not run it again; what it met is
  // in its line and comes out of the join.
  EXPECT_EQ(part.status, 0) << part.err;
  EXPECT_NE(part.err.find("1 no encontrada (99)"), std::string::npos) << part.err;
  joined = RunHost(join);
  EXPECT_EQ(joined.status, one.status) << joined.err;
  EXPECT_EQ(joined.ErrLines().back(), one.ErrLines().back());
  EXPECT_EQ(e2e::ReadFile(ws.Path("PAR.wsy")),
            Replace(e2e::ReadFile(ws.Path("ONE.wsy")), ws.Path("ONE"), ws.Path("PAR")));
  for (const std::string& page : e2e::Files(ws.dir(), "ONE")) {
    if (page.size() < 4 || page.compare(page.size() - 4, 4, ".wmf") != 0) continue;
    const std::string twin = Replace(page, ws.Path("ONE"), ws.Path("PAR"));
    EXPECT_EQ(e2e::ReadFile(twin), e2e::ReadFile(page)) << twin;
  }
  EXPECT_EQ(lines(ws.Path("par.jsonl"), "PAR"), lines(ws.Path("one.jsonl"), "ONE"));
  for (const char* k : {"1", "2", "3"})
    EXPECT_FALSE(fs::exists(ws.Path(std::string("PAR.part-") + k + "-of-3")));
}

}  // namespace
