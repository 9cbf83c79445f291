// Every run has one way out: one call and a batch in parts (--jobs 3 --chunk 1, a part an
// invoice) meet the same faults of their output names, printers and disks, and each row of the
// table below expects the same of both: the exit status, the report's lines (order aside), the
// files published, and the earlier outputs kept.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/reliability/small_disk.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunHost;
using nlohmann::json;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// This host's name as temporary names carry it.
std::string HostTag() {
  char buf[256] = {};
  ::gethostname(buf, sizeof buf - 1);
  std::string name;
  for (const char* p = buf; *p; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_';
    name.push_back(plain ? c : '_');
  }
  return name.empty() ? "localhost" : name;
}

// The id of a process that has ended.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

using reliability::SmallDisk;

// What a run left: its exit status, what it said, its report's lines (files of the output line
// by name, sizes aside; the batch's "snapshot" aside) sorted, and the files of the output folder.
struct Seen {
  int status = -1;
  std::string err;
  std::vector<std::string> report;
  std::map<std::string, std::string> files;  // name: bytes (a PDF: its page count)
};

struct Row {
  std::string name;
  // Sets the row's fault up in the folder OUT before the run; may add options to ARGS.
  std::function<void(const std::string& out, std::vector<std::string>* args)> setup;
  std::vector<std::string> args;  // the destination and its options
  int status;
  std::string told;  // a line part the run says on standard error
  // Checks what only this row knows, after each run.
  std::function<void(const std::string& out, const Seen& seen)> check;
  bool root_only = false;
  std::vector<std::string> env = {};  // "NAME=value" for the run's environment
};

class OneWayOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    // A customer who is missing: that invoice is skipped.
    for (int n = 11; n <= 15; ++n) {
      const std::string number = std::to_string(n);
      ws.Invoice(number, n == 13 ? "C9" : "C1", "concepto " + number, "observación " + number);
      ws.Item(number, "4135", 100.0 * n, "CR");
      ws.Item(number, "1305", 100.0 * n, "DB");
    }
  }

  Seen Run(const Row& row, const std::string& out, const std::vector<std::string>& mode) {
    std::vector<std::string> args = {"print", "--db", ws.Db(), "--tmpfile", out + "/FAC",
                                     "--report", out + "/run.jsonl"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    if (row.setup) row.setup(out, &args);
    args.insert(args.end(), mode.begin(), mode.end());
    for (const char* n : {"11", "12", "13", "14", "99", "15"}) args.push_back(n);
    const auto r = RunHost(args, row.env);
    Seen seen;
    seen.status = r.status;
    seen.err = r.err;
    // Only a report the run could have written is read: never through a link or from a pipe.
    std::error_code ec;
    // A run refused before it started has written no report (its earlier one, if any, stays).
    const bool readable = r.status != 1 && fs::is_regular_file(fs::symlink_status(args[6], ec));
    std::string report = args[6] == "-" && r.status != 1 ? r.out
                         : readable                       ? e2e::ReadFile(args[6])
                                                          : "";
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
      json line = json::parse(report.substr(at, end - at), nullptr, false);
      EXPECT_FALSE(line.is_discarded()) << report.substr(at, end - at);
      if (line.is_discarded()) continue;
      if (line.contains("output")) {
        line.erase("snapshot");
        for (auto& f : line["files"]) f.erase("bytes");
      }
      seen.report.push_back(Replace(line.dump(), out, "OUT"));
    }
    std::sort(seen.report.begin(), seen.report.end());
    for (const auto& e : fs::directory_iterator(out, ec)) {
      const std::string name = e.path().filename().string();
      if (e.is_symlink() || !e.is_regular_file()) {
        seen.files[name] = e.is_symlink() ? "link" : "not a file";
      } else if (name.ends_with(".pdf")) {
        seen.files[name] = "pdf of " + std::to_string(e2e::PdfPageCount(e.path().string()));
      } else {
        seen.files[name] = Replace(e2e::ReadFile(e.path().string()), out, "OUT");
      }
    }
    return seen;
  }

  void RunTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      if (row.root_only && ::geteuid() != 0) {
        if (InCi()) ADD_FAILURE() << "needs root for a tmpfs";
        continue;
      }
      Seen seen[2];
      const std::vector<std::string> modes[2] = {{}, {"--jobs", "3", "--chunk", "1"}};
      for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m == 0 ? "one call" : "--jobs 3 --chunk 1");
        const std::string out = ws.Path(row.name + (m == 0 ? "-one" : "-parts"));
        fs::create_directories(out);
        seen[m] = Run(row, out, modes[m]);
        EXPECT_EQ(seen[m].status, row.status) << seen[m].err;
        EXPECT_NE(seen[m].err.find(row.told), std::string::npos) << seen[m].err;
        if (row.check) row.check(out, seen[m]);
      }
      EXPECT_EQ(seen[1].report, seen[0].report);
      EXPECT_EQ(seen[1].files.size(), seen[0].files.size());
      for (const auto& [name, bytes] : seen[0].files) {
        ASSERT_TRUE(seen[1].files.count(name)) << name;
        // The report names the run's own folder, which differs.
        if (name == "run.jsonl") continue;
        EXPECT_TRUE(seen[1].files.at(name) == bytes) << name;
      }
    }
  }

  e2e::Workspace ws;
};

// An old complete report, page list and pages from yesterday in OUT.
void Yesterday(const std::string& out) {
  std::ofstream(out + "/run.jsonl") << "{\"run\":\"complete\",\"invoices\":1,\"printed\":1}\n";
  std::ofstream(out + "/FAC.wsy") << "#old list\n" << out << "/FAC001.wmf\n";
  std::ofstream(out + "/FAC001.wmf") << "old page";
  std::ofstream(out + "/FAC.pdf") << "%PDF old";
}

std::vector<std::string> ReportLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(OneWayOut, EveryFaultEndsAlikeForOneCallAndForABatch) {
  const std::string precious = ws.Path("precious.txt");
  std::ofstream(precious) << "keep me";
  const std::string db = ws.Db();
  const std::string db_bytes = e2e::ReadFile(db);
  const std::vector<std::string> metafile = {"--destination", "MetaFile", "--preview", "close"};
  const std::vector<std::string> disco = {"--destination", "Disco", "--generic-printer", "PDF",
                                          "--preview", "print"};
  auto report_is = [](const char* what) {
    return [what](const std::string& out, const Seen&) {
      if (std::string(what) == "link") {
        EXPECT_TRUE(fs::is_symlink(out + "/run.jsonl"));
      } else {
        EXPECT_TRUE(fs::is_directory(out + "/run.jsonl") || fs::is_fifo(out + "/run.jsonl"));
      }
      EXPECT_FALSE(fs::exists(out + "/FAC001.wmf")) << "the run went ahead";
    };
  };
  const std::vector<Row> rows = {
      {"report-link",
       [&](const std::string& out, std::vector<std::string>*) {
         fs::create_symlink(precious, out + "/run.jsonl");
       },
       metafile, 1, "opción --report: ", report_is("link")},
      {"report-folder",
       [&](const std::string& out, std::vector<std::string>*) {
         fs::create_directories(out + "/run.jsonl/inside");
       },
       metafile, 1, "; indique un archivo regular", report_is("folder")},
      {"report-fifo",
       [&](const std::string& out, std::vector<std::string>*) {
         ASSERT_EQ(::mkfifo((out + "/run.jsonl").c_str(), 0600), 0);
       },
       metafile, 1, "; indique un archivo regular", report_is("fifo")},
      {"report-device",
       [&](const std::string&, std::vector<std::string>* args) { (*args)[6] = "/dev/null"; },
       metafile, 1, "opción --report: /dev/null es ", nullptr},
      {"report-to-standard-output",
       [&](const std::string&, std::vector<std::string>* args) { (*args)[6] = "-"; }, metafile,
       3, "6 facturas: 4 exportadas (vista previa cerrada: no se imprimi\xC3\xB3), 1 no encontrada (99), 1 sin tercero (13)",
       [](const std::string&, const Seen& seen) {
         EXPECT_NE(std::find_if(seen.report.begin(), seen.report.end(),
                                [](const std::string& l) {
                                  return l.find("\"run\":\"complete\"") != std::string::npos;
                                }),
                   seen.report.end());
       }},
      // The old report goes at the start: a run that stops early never leaves yesterday's.
      {"access-refused-replaces-the-old-report",
       [&](const std::string& out, std::vector<std::string>* args) {
         Yesterday(out);
         args->insert(args->end(), {"--user", "nobody"});
       },
       metafile, 2, "acceso denegado al usuario «nobody»",
       [](const std::string& out, const Seen&) {
         EXPECT_EQ(ReportLines(out + "/run.jsonl"),
                   std::vector<std::string>{"{\"run\":\"not-run\",\"why\":\"access-refused\"}"});
         EXPECT_EQ(e2e::ReadFile(out + "/FAC001.wmf"), "old page");
       }},
      {"dialog-cancelled",
       [&](const std::string& out, std::vector<std::string>* args) {
         Yesterday(out);
         args->insert(args->end(), {"--dialog", "cancel"});
       },
       metafile, 2, "",
       [](const std::string& out, const Seen& seen) {
         EXPECT_EQ(ReportLines(out + "/run.jsonl").size(), 1u);
         EXPECT_EQ(seen.files.at("FAC.wsy").substr(0, 9), "#old list");
       }},
      // A printer that cannot take the job: told, in the report's errors, exit 3.
      {"print-server-unreachable", nullptr,
       {"--destination", "Printer", "--preview", "print", "--printer", "Cola"}, 3,
       "Imprimir: No se pudo imprimir en la impresora Cola",
       [](const std::string&, const Seen& seen) {
         const auto output = std::find_if(seen.report.begin(), seen.report.end(),
                                          [](const std::string& l) {
                                            return l.starts_with("{\"errors\"");
                                          });
         ASSERT_NE(output, seen.report.end());
         const json line = json::parse(*output);
         ASSERT_EQ(line["errors"].size(), 1u);
         ASSERT_EQ(line["jobs"].size(), 1u);
         EXPECT_EQ(line["jobs"][0]["state"], "refused");
         EXPECT_EQ(line["jobs"][0]["reason"], line["errors"][0]);
       },
       false, {"CUPS_SERVER=127.0.0.1:1"}},
      // A page that cannot take its name uses up its number: the later pages keep theirs.
      {"page-not-exported",
       [&](const std::string& out, std::vector<std::string>*) {
         fs::create_directories(out + "/FAC002.wmf");
       },
       metafile, 3, "Imprimir: No se pudo copiar la p\xC3\xA1gina 2 a ",
       [](const std::string& out, const Seen& seen) {
         EXPECT_EQ(seen.files.at("FAC002.wmf"), "not a file");
         EXPECT_TRUE(e2e::HasText(e2e::PageTexts(out + "/FAC003.wmf"), "FV-14"));
         const std::string list = e2e::ReadFile(out + "/FAC.wsy");
         EXPECT_EQ(list.find("FAC002.wmf"), std::string::npos) << list;
         EXPECT_NE(list.find("FAC004.wmf"), std::string::npos) << list;
       }},
      // The database is never an output of its own run.
      {"report-is-the-database",
       [&](const std::string&, std::vector<std::string>* args) { (*args)[6] = db; }, metafile, 1,
       "es la base de datos (--db)",
       [&](const std::string&, const Seen&) { EXPECT_EQ(e2e::ReadFile(db), db_bytes); }},
      {"pdf-is-the-database",
       [&](const std::string&, std::vector<std::string>* args) { (*args)[4] = db; }, disco, 1,
       "opción --tmpfile: " + db + " es la base de datos (--db)",
       [&](const std::string&, const Seen&) { EXPECT_EQ(e2e::ReadFile(db), db_bytes); }},
      {"report-is-the-pdf",
       [&](const std::string& out, std::vector<std::string>* args) {
         (*args)[6] = out + "/FAC";
       },
       disco, 1, "es también la salida de --tmpfile", nullptr},
      // What dead runs left beside every output, the report's included, goes.
      {"leftovers-of-dead-runs",
       [&](const std::string& out, std::vector<std::string>*) {
         const std::string tag = ".~" + HostTag() + "-" + std::to_string(GonePid()) + "-0";
         for (const char* name : {"FAC.wsy", "FAC", "FAC001.wmf", "FAC1032.wmf", "run.jsonl"})
           std::ofstream(out + "/" + name + tag) << "left";
       },
       metafile, 3, "",
       [](const std::string&, const Seen& seen) {
         for (const auto& [name, bytes] : seen.files)
           EXPECT_EQ(name.find(".~"), std::string::npos) << name;
       }},
      // A full disk while the PDF is written: the earlier PDF stays byte for byte.
      {"disk-full-keeps-the-old-pdf",
       [&](const std::string& out, std::vector<std::string>* args) {
         (*args)[6] = out + "-report.jsonl";
         static std::vector<std::unique_ptr<SmallDisk>> disks;
         disks.push_back(std::make_unique<SmallDisk>(out, "size=256k"));
         ASSERT_TRUE(disks.back()->mounted());
         std::ofstream(out + "/FAC") << "%PDF-1.4 yesterday's";
         disks.back()->LeaveFree(4096);
       },
       disco, 3, "No se pudo imprimir en el archivo ",
       [](const std::string& out, const Seen& seen) {
         EXPECT_EQ(e2e::ReadFile(out + "/FAC"), "%PDF-1.4 yesterday's");
         EXPECT_EQ(seen.err.find("fvn27p-"), std::string::npos) << seen.err;
       },
       true},
  };
  RunTable(rows);
}

// Two runs on one base name at once: the second waits for the first, then gives up naming it.
TEST_F(OneWayOut, ASecondRunOnTheSameBaseWaitsThenNamesTheHolder) {
  const std::string out = ws.Path("locked");
  fs::create_directories(out);
  const int fd = ::open((out + "/FAC.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_EQ(::write(fd, "4242\n", 5), 5);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const auto r = RunHost({"print", "--db", ws.Db(), "--tmpfile", out + "/FAC", "--destination",
                            "MetaFile", "--preview", "close", "--jobs", jobs, "--chunk", "1",
                            "11", "12"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("la usa otra ejecuci\xC3\xB3n (proceso 4242"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out + "/FAC001.wmf"));
  }
  // Once the holder goes, a run takes the lock and leaves no lock file behind.
  ::close(fd);
  const auto r = RunHost({"print", "--db", ws.Db(), "--tmpfile", out + "/FAC", "--destination",
                          "MetaFile", "--preview", "close", "11"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(out + "/FAC.lock"));
}

}  // namespace

namespace {

// A display named but not there: the run goes on without windows, says so, and ends with the
// summary line as the batch back end's runs do.
TEST(UnreachableDisplay, IsToldAndTheRunEndsWithItsSummary) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("11", "C1");
  ws.Item("11", "4135", 1000, "CR");
  const auto r = RunHost({"print", "--db", ws.Db(), "--ui", "auto", "--destination", "MetaFile",
                          "--preview", "close", "--tmpfile", ws.Path("FAC"), "11"},
                         {"DISPLAY=:77"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("FVN27: No se pudo abrir la pantalla :77: se sigue sin ventanas."),
            std::string::npos)
      << r.err;
  ASSERT_FALSE(r.ErrLines().empty());
  EXPECT_EQ(r.ErrLines().back(), "1 factura: 1 exportada (vista previa cerrada: no se imprimi\xC3\xB3)") << r.err;
}

}  // namespace

namespace {

// A report the disk cannot take whole: the run says so in its summary and exits 3, one call and
// a batch alike (the report's lines that fit are whole).
TEST(OneWayOutReport, AReportTheDiskCannotTakeIsToldInTheSummary) {
  if (::geteuid() != 0) {
    if (InCi()) FAIL() << "needs root for a tmpfs";
    GTEST_SKIP() << "needs root for a tmpfs";
  }
  e2e::Workspace ws;
  ws.Basics();
  for (int n = 11; n <= 30; ++n) {
    ws.Invoice(std::to_string(n), "C1", "concepto");
    ws.Item(std::to_string(n), "4135", 100.0 * n, "CR");
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string disk = ws.Path(std::string("small-") + jobs);
    SmallDisk small(disk, "size=64k");
    ASSERT_TRUE(small.mounted());
    small.LeaveFree(600);
    const auto r = RunHost({"print", "--db", ws.Db(), "--destination", "MetaFile", "--preview",
                            "close", "--tmpfile", ws.Path(std::string("FAC") + jobs), "--report",
                            disk + "/run.jsonl", "--jobs", jobs, "--chunk", "1", "--all"});
    EXPECT_EQ(r.status, 3) << r.err;
    ASSERT_FALSE(r.ErrLines().empty());
    EXPECT_NE(r.ErrLines().back().find("; el informe de la ejecuci\xC3\xB3n no se complet\xC3\xB3"),
              std::string::npos)
        << r.err;
    const std::string report = e2e::ReadFile(disk + "/run.jsonl");
    EXPECT_TRUE(report.empty() || report.back() == '\n') << report;
  }
}

}  // namespace
