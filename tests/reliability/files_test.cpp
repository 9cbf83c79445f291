// The files a call makes, under attack and under kill -9, in whole calls of the procedure on the
// demo database: links and folders planted at every name a destination writes, runs killed at
// every step of an export, the leftovers of dead runs, base names with control characters, work
// folders too long for the page names, and the text file of a call that ends early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "platform/runtime/new_file.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/options.h"
#include "tests/reliability/output_check.h"
#include "tests/reliability/reliability_support.h"

namespace {

namespace fs = std::filesystem;
using reliability::RunOnce;
using reliability::RunPlan;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// "HOST-PID-" of this process's temporary names, and the number its next one takes.
std::string TempTagPrefix(unsigned* next) {
  const std::string name = fvn::runtime::TempNameFor("x");
  const std::string tag = name.substr(3);  // after "x.~"
  const auto dash = tag.rfind('-');
  *next = static_cast<unsigned>(std::stoul(tag.substr(dash + 1))) + 1;
  return tag.substr(0, dash + 1);
}

// A process id that was just in use and is gone.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class Files : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new reliability::TempDir();
    db_ = root_->path() + "/demo.sqlite";
    reliability::MakeDemoDatabase(db_, root_->path() + "/logo.png");
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    reliability::KeepSanitizerReportsVisible();
    std::string error;
    ASSERT_TRUE(reliability::PrepareThread(db_, &error)) << error;
    out_ = root_->path() + "/out";
    work_ = root_->path() + "/work";
    fs::remove_all(out_);
    fs::remove_all(work_);
    fs::create_directories(out_);
    fs::create_directories(work_);
  }
  void TearDown() override { fvn::runtime::SetFileStepHook(nullptr); }

  RunPlan Plan(const std::string& destination, std::vector<std::string> selection = {"1001",
                                                                                     "1002"}) {
    RunPlan plan;
    plan.selection = std::move(selection);
    plan.destination = destination;
    plan.out_dir = out_;
    plan.work_dir = work_;
    plan.print = destination == "Disco";
    return plan;
  }

  // Runs PLAN and answers what the user was told.
  std::string Run(const RunPlan& plan) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunOnce(plan), 1);
    return ::testing::internal::GetCapturedStderr();
  }

  static reliability::TempDir* root_;
  static std::string db_;
  std::string out_, work_;
};

reliability::TempDir* Files::root_ = nullptr;
std::string Files::db_;

TEST_F(Files, LinksAndFoldersPlantedAtEveryNameAreLeftAloneAndTheUserIsTold) {
  // Each name a destination writes: its final name, and the temporary names beside it.
  struct Case {
    const char* destination;
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {"Disco", "FAC", false},       {"Disco", "FAC", true},
      {"Archivo", "FAC.syt", false}, {"Archivo", "FAC.syt", true},
      {"MetaFile", "FAC001.wmf", false}, {"MetaFile", "FAC001.wmf", true},
      {"MetaFile", "FAC.wsy", false},    {"MetaFile", "FAC.wsy", true},
  };
  const std::string victim = root_->path() + "/victim";
  for (const Case& c : cases) {
    for (const bool link : {true, false}) {
      SCOPED_TRACE(std::string(c.destination) + " " + c.name + (c.temporary ? " temporary" : "") +
                   (link ? " link" : " folder"));
      fs::remove_all(out_);
      fs::create_directories(out_);
      Write(victim, "precious");
      std::vector<std::string> planted;
      if (c.temporary) {
        unsigned next = 0;
        const std::string tag = TempTagPrefix(&next);
        for (unsigned n = next; n < next + 40; ++n)
          planted.push_back(out_ + "/" + c.name + ".~" + tag + std::to_string(n));
        // An exported page goes under a temporary name only to replace an earlier run's page;
        // a free name takes the link itself.
        if (std::string(c.name) == "FAC001.wmf") Write(out_ + "/" + c.name, "an earlier page");
      } else {
        planted.push_back(out_ + "/" + c.name);
      }
      for (const std::string& p : planted) {
        if (link) {
          ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0);
        } else {
          fs::create_directories(p);
          Write(p + "/keep", "kept");
        }
      }
      const std::string told = Run(Plan(c.destination));
      EXPECT_TRUE(Contains(told, "Imprimir: No se pudo")) << told;
      EXPECT_EQ(Read(victim), "precious");
      for (const std::string& p : planted) {
        if (link) {
          ASSERT_TRUE(fs::is_symlink(p)) << p;
          EXPECT_EQ(fs::read_symlink(p), victim);
        } else {
          ASSERT_TRUE(fs::is_directory(p)) << p;
          EXPECT_EQ(Read(p + "/keep"), "kept");
        }
      }
    }
  }
}

// Kills the calling process at the N-th step of writing or removing a file.
int kill_at = 0;
std::atomic<int> steps_seen{0};
void KillAtStep(const char*) {
  if (++steps_seen == kill_at) ::kill(::getpid(), SIGKILL);
}

// After a killed export: the page list left is the old one, naming only old pages that are
// still as they were, or the whole new one, naming only new pages that read back; or none.
void CheckOldListOrWholeNew(const fs::path& list, const std::string& old_list,
                            const std::map<std::string, std::string>& old_files, int new_pages) {
  if (!fs::exists(list)) return;
  std::vector<std::string> named;
  {
    std::ifstream in(list);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) named.push_back(line);
  }
  if (Read(list) == old_list) {
    for (const std::string& page : named)
      EXPECT_EQ(Read(page), old_files.at(fs::path(page).filename().string())) << page;
  } else {
    EXPECT_EQ(static_cast<int>(named.size()), new_pages) << Read(list);
    for (const std::string& page : named) EXPECT_TRUE(reliability::ReadsBack(page)) << page;
  }
}

TEST_F(Files, AKilledExportLeavesTheOldPageListOrTheWholeNewOne) {
  // The old run: two invoices' pages and their list.
  Run(Plan("MetaFile", {"1001", "1002"}));
  const std::map<std::string, std::string> old_files = reliability::Outputs(out_);
  const std::string old_list = Read(out_ + "/FAC.wsy");
  ASSERT_FALSE(old_list.empty());

  // The new run exports more pages over the same names; count its file steps first.
  const RunPlan next = Plan("MetaFile", {"1003", "1004", "1005", "1006", "1007"});
  kill_at = 0;
  steps_seen = 0;
  fvn::runtime::SetFileStepHook(KillAtStep);
  Run(next);
  const int steps = steps_seen;
  const int new_pages = reliability::CheckExportWhole(out_, "FAC");
  ASSERT_GT(new_pages, 2);
  ASSERT_GT(steps, new_pages * 2);

  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps));
    // Each killed run starts from the old run's files alone, so that its steps are the counted
    // ones (a dead run's work folder would add the step of removing it).
    reliability::ClearDir(out_);
    fs::remove_all(work_);
    fs::create_directories(work_);
    for (const auto& [name, bytes] : old_files) Write(out_ + "/" + name, bytes);
    kill_at = k;
    steps_seen = 0;
    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::testing::internal::CaptureStderr();
      RunOnce(next);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not killed";

    CheckOldListOrWholeNew(out_ + "/FAC.wsy", old_list, old_files, new_pages);
  }

  // The next run meets what the killed ones left, and removes it.
  fvn::runtime::SetFileStepHook(nullptr);
  Run(next);
  EXPECT_EQ(reliability::CheckExportWhole(out_, "FAC"), new_pages);
  EXPECT_TRUE(fs::is_empty(work_));
}

// The same for a batch in parts, killed at each step of the host's commit step (the report made
// anew, the pages linked into place, the list written): the list left is the old one naming
// old pages or the whole new one, and the report is never the old run's complete one.
TEST_F(Files, AKilledBatchLeavesTheOldPageListOrTheWholeNewOne) {
  const std::string report = out_ + "/run.jsonl";
  auto options = [&](std::vector<std::string> numbers) {
    std::vector<std::string> args = {"print",     "--db",      db_,
                                     "--destination", "MetaFile", "--preview", "close",
                                     "--tmpfile", out_ + "/FAC",  "--report", report,
                                     "--ui",      "batch",       "--jobs",    "3",
                                     "--chunk",   "1",           "--work-dir", work_};
    args.insert(args.end(), numbers.begin(), numbers.end());
    std::string error;
    auto o = refhost::host_main::ParseOptions(args, &error);
    EXPECT_TRUE(o.has_value()) << error;
    return *o;
  };
  auto run = [](const refhost::host_main::Options& o) {
    ::testing::internal::CaptureStderr();
    const int status = refhost::host_main::RunPrint(o);
    ::testing::internal::GetCapturedStderr();
    return status;
  };
  ASSERT_EQ(run(options({"1001", "1002"})), 0);
  const std::map<std::string, std::string> old_files = reliability::Outputs(out_);
  const std::string old_list = Read(out_ + "/FAC.wsy");
  ASSERT_FALSE(old_list.empty());

  const auto next = options({"1003", "1004", "1006", "1007", "1008"});
  kill_at = 0;
  steps_seen = 0;
  fvn::runtime::SetFileStepHook(KillAtStep);
  ASSERT_EQ(run(next), 0);
  const int steps = steps_seen;
  fvn::runtime::SetFileStepHook(nullptr);
  const int new_pages = reliability::CheckExportWhole(out_, "FAC");
  ASSERT_GT(new_pages, 2);
  ASSERT_GT(steps, new_pages);

  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps));
    reliability::ClearDir(out_);
    for (const auto& [name, bytes] : old_files) Write(out_ + "/" + name, bytes);
    kill_at = k;
    steps_seen = 0;
    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      fvn::runtime::SetFileStepHook(KillAtStep);
      ::testing::internal::CaptureStderr();
      refhost::host_main::RunPrint(next);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not killed";
    // The old report may stay only while the old outputs it names do; the killed run's own
    // report never passes for a run that finished.
    const bool old_report = Read(report) == old_files.at("run.jsonl");
    if (old_report) {
      EXPECT_EQ(Read(out_ + "/FAC.wsy"), old_list);
    } else if (Contains(Read(report), "\"run\":\"complete\"")) {
      // Killed once the run had ended: everything it says is in place.
      EXPECT_EQ(reliability::CheckExportWhole(out_, "FAC"), new_pages);
    }

    CheckOldListOrWholeNew(out_ + "/FAC.wsy", old_list, old_files, new_pages);
  }
  // The next run meets what the killed ones left, and removes it.
  ASSERT_EQ(run(next), 0);
  EXPECT_EQ(reliability::CheckExportWhole(out_, "FAC"), new_pages);
  for (const auto& e : fs::directory_iterator(out_))
    EXPECT_FALSE(Contains(e.path().filename().string(), ".~")) << e.path();
}

// Every name that claims a file complete comes after a flush that covers it: the pages take
// their names, one flush covers them all, and the list is synced before its rename, in one call
// and in the host's commit step for a batch alike.
// The host's threads each make their part's report, so steps come from several threads.
std::vector<std::string>* steps_recorded = nullptr;
std::mutex steps_mutex;
void RecordStep(const char* step) {
  std::lock_guard<std::mutex> lock(steps_mutex);
  if (steps_recorded) steps_recorded->push_back(step);
}

TEST_F(Files, EveryNameThatClaimsAFileCompleteComesAfterTheFlushThatCoversIt) {
  auto check = [](const std::vector<std::string>& steps) {
    std::string seen;
    for (const std::string& s : steps) seen += s + ", ";
    const auto last_link = std::find(steps.rbegin(), steps.rend(), "linked");
    ASSERT_NE(last_link, steps.rend()) << seen;
    const auto flushed = std::find(last_link.base(), steps.end(), "flushed");
    ASSERT_NE(flushed, steps.end()) << "no flush after the last page: " << seen;
    const auto list_renamed = std::find(flushed, steps.end(), "renamed");
    ASSERT_NE(list_renamed, steps.end()) << seen;
    const auto synced = std::find(flushed, list_renamed, "synced");
    EXPECT_NE(synced, list_renamed) << "the list renamed before it was synced: " << seen;
  };
  std::vector<std::string> steps;
  steps_recorded = &steps;
  fvn::runtime::SetFileStepHook(RecordStep);
  {
    SCOPED_TRACE("one call");
    Run(Plan("MetaFile", {"1001", "1003", "1006"}));
    check(steps);
  }
  steps.clear();
  {
    SCOPED_TRACE("the commit step of a batch");
    std::string error;
    auto o = refhost::host_main::ParseOptions(
        {"print", "--db", db_, "--destination", "MetaFile", "--preview", "close", "--tmpfile",
         out_ + "/PAR", "--ui", "batch", "--jobs", "3", "--chunk", "1", "1001", "1003", "1006"},
        &error);
    ASSERT_TRUE(o.has_value()) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(refhost::host_main::RunPrint(*o), 0);
    ::testing::internal::GetCapturedStderr();
    check(steps);
  }
  fvn::runtime::SetFileStepHook(nullptr);
  steps_recorded = nullptr;
}

TEST_F(Files, OnlyTheLeftoversOfDeadRunsAreRemoved) {
  unsigned next = 0;
  const std::string mine = TempTagPrefix(&next);                       // HOST-PID-
  const std::string host = mine.substr(0, mine.rfind('-', mine.size() - 2));
  const std::string dead = host + "-" + std::to_string(DeadPid()) + "-";
  const std::string alive = host + "-" + std::to_string(::getppid()) + "-";
  Write(root_->path() + "/victim", "precious");
  // Each name in the output folder, and whether the next run removes it.
  const std::vector<std::pair<std::string, bool>> names = {
      {"FAC.wsy.~" + dead + "0", true},     {"FAC001.wmf.~" + dead + "1", true},
      {"FAC.~" + dead + "2", true},         {"FAC.syt.~" + dead + "3", true},
      {"FAC.wsy.~" + alive + "0", false},   {"FAC.wsy.~otherhost-1-0", false},
      {"OTHER.wsy.~" + dead + "0", false},  {"FAC.txt.~" + dead + "0", false},
      {"FACX001.wmf.~" + dead + "0", false}, {"FAC.wsy", false},
  };
  for (const auto& [name, removed] : names) Write(out_ + "/" + name, "left");
  const std::string link = out_ + "/FAC.wsy.~" + dead + "9";
  ASSERT_EQ(::symlink((root_->path() + "/victim").c_str(), link.c_str()), 0);

  // Work folders: one a dead run left, one a live run holds locked, and a link named like one
  // that leads to a folder of someone else's.
  fs::create_directories(work_ + "/fvn27p-dead01/sub");
  Write(work_ + "/fvn27p-dead01/page-000001.wmf", "x");
  Write(work_ + "/fvn27p-dead01/sub/f", "x");
  fs::create_directories(work_ + "/fvn27p-live01");
  const int held = ::open((work_ + "/fvn27p-live01").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string elsewhere = root_->path() + "/elsewhere";
  fs::create_directories(elsewhere);
  Write(elsewhere + "/data", "keep");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (work_ + "/fvn27p-link01").c_str()), 0);
  fs::create_directories(work_ + "/fvn27-pages-abc123");  // not a name of ours

  Run(Plan("Archivo"));
  for (const auto& [name, removed] : names)
    EXPECT_EQ(fs::exists(out_ + "/" + name), !removed) << name;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(root_->path() + "/victim"), "precious");
  EXPECT_FALSE(fs::exists(work_ + "/fvn27p-dead01"));
  EXPECT_TRUE(fs::is_directory(work_ + "/fvn27p-live01"));
  EXPECT_TRUE(fs::is_symlink(work_ + "/fvn27p-link01"));
  EXPECT_EQ(Read(elsewhere + "/data"), "keep");
  EXPECT_TRUE(fs::is_directory(work_ + "/fvn27-pages-abc123"));
  ::close(held);
}

TEST_F(Files, ALeftoverOfAnEarlierProcessWithThisIdIsNoObstacle) {
  // Regular files of this user at this process's next temporary names: an earlier process with
  // the same id left them, since a process never repeats one of its own.
  unsigned next = 0;
  const std::string tag = TempTagPrefix(&next);
  for (unsigned n = next; n < next + 40; ++n)
    Write(out_ + "/FAC.syt.~" + tag + std::to_string(n), "left");
  const std::string told = Run(Plan("Archivo"));
  EXPECT_FALSE(Contains(told, "No se pudo")) << told;
  EXPECT_EQ(Read(out_ + "/FAC.syt"), "");
}

TEST_F(Files, ABaseNameWithControlCharactersWritesNothing) {
  for (const char* destination : {"Disco", "Archivo", "MetaFile"}) {
    for (const std::string leaf : {"nl\nX", "tab\tX", "del\x7FX", "soh\x01X"}) {
      SCOPED_TRACE(std::string(destination) + " " + leaf);
      fs::remove_all(out_);
      fs::create_directories(out_);
      // Only Disco prints (into its own file): the others would send jobs to the system's
      // default printer, which other tests use.
      RunPlan plan = Plan(destination);
      plan.tmpfile_leaf = leaf;
      const std::string told = Run(plan);
      EXPECT_TRUE(Contains(told, "tiene caracteres de control; no se escribe ning")) << told;
      EXPECT_TRUE(fs::is_empty(out_)) << fs::directory_iterator(out_)->path();
    }
  }
}

// A host that does not check the folder before the call (the reference host does) still gets
// each destination's failure told in the words of the step that failed, and nothing written.
TEST_F(Files, ABaseNameInAFolderThatIsMissingOrAFileIsToldByEachDestination) {
  const std::string plain = out_ + "/plainfile";
  struct Folder {
    std::string what, path, reason;
  };
  for (const Folder& c : {Folder{"a missing folder", out_ + "/missing",
                                 "no existe el archivo o la carpeta"},
                          Folder{"a file, not a folder", plain,
                                 "una parte del nombre no es una carpeta"}}) {
    SCOPED_TRACE(c.what);
    reliability::ClearDir(out_);
    Write(plain, "x");
    const std::string base = c.path + "/FAC";
    RunPlan plan = Plan("MetaFile");
    plan.out_dir = c.path;
    std::string told = Run(plan);
    EXPECT_TRUE(Contains(told, "Imprimir: No se pudo copiar la p\xC3\xA1gina 1 a " + base +
                                   "001.wmf: " + c.reason + " (y 1 p\xC3\xA1gina m\xC3\xA1s)"))
        << told;
    plan = Plan("Archivo");
    plan.out_dir = c.path;
    told = Run(plan);
    EXPECT_TRUE(Contains(told, "Imprimir: No se pudo crear el archivo " + base + ".syt: " +
                                   c.reason + "\n"))
        << told;
    plan = Plan("Disco");
    plan.out_dir = c.path;
    told = Run(plan);
    EXPECT_TRUE(Contains(told, "Imprimir: No se pudo imprimir en el archivo " + base + ": ")) << told;
    EXPECT_TRUE(Contains(told, ": " + c.reason + "\n")) << told;
    EXPECT_EQ(fs::directory_iterator(out_)->path(), plain);
  }
}

TEST_F(Files, EveryPageNameOfTheLongestWorkFolderFitsAndALongerOneIsTold) {
  // A folder of exactly LENGTH characters under the work folder.
  auto folder_of = [&](std::size_t length) {
    std::string path = work_;
    while (path.size() < length) {
      const std::size_t part = std::min<std::size_t>(100, length - path.size() - 1);
      path += "/" + std::string(part, 'd');
    }
    fs::create_directories(path);
    return path;
  };
  RunPlan plan = Plan("MetaFile");
  plan.work_dir = folder_of(FVN_WORK_DIR_MAX);
  ASSERT_EQ(plan.work_dir.size(), std::size_t{FVN_WORK_DIR_MAX});
  const std::string fits = Run(plan);
  EXPECT_FALSE(Contains(fits, "No se pudo")) << fits;
  EXPECT_EQ(reliability::CheckExportWhole(out_, "FAC"), 2);

  reliability::ClearDir(out_);
  plan.work_dir = folder_of(FVN_WORK_DIR_MAX + 1);
  const std::string told = Run(plan);
  EXPECT_TRUE(Contains(told, "Imprimir: No se pudo crear la carpeta de páginas " + plan.work_dir +
                                 ": el nombre de las páginas pasaría de 254 caracteres"))
      << told;
}

// Throws when the second file of the call is put in place, after the run: the text file is the
// first, the PDF of the print step the next.
int created = 0;
void ThrowAtSecondCreate(const char* step) {
  if (std::string(step) == "renamed" && ++created == 2) throw std::runtime_error("disk gone");
}

TEST_F(Files, TheTextFileIsClosedWhenTheCallEndsEarly) {
  RunPlan plan = Plan("Archivo");
  plan.print = true;
  plan.print_to_file = true;
  created = 0;
  fvn::runtime::SetFileStepHook(ThrowAtSecondCreate);
  const std::string told = Run(plan);
  EXPECT_TRUE(Contains(told, "Error interno de FVN27: \xC2\xAB" "disk gone\xC2\xBB")) << told;
  ASSERT_TRUE(fs::exists(out_ + "/FAC.syt"));
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    EXPECT_NE(fs::read_symlink(fd.path(), ec).filename(), "FAC.syt") << "still open";
  }
}

}  // namespace
