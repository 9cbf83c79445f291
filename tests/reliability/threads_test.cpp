// Eight host threads print at the same time, each with its own connection, host variables and
// record buffers, on different selections and destinations, fifty calls each; every call must
// leave exactly the files that the same call leaves when it runs alone. Built under
// ThreadSanitizer as well, where any race in the procedure or the platform is a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "tests/reliability/reliability_support.h"

namespace {

using reliability::RunPlan;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

std::string Difference(const Files& want, const Files& got) {
  std::ostringstream s;
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    if (it == got.end())
      s << name << " missing; ";
    else if (it->second != bytes)
      s << name << " differs (" << it->second.size() << " bytes, alone " << bytes.size() << "); ";
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) s << name << " extra; ";
  return s.str();
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TEST(Threads, EightThreadsPrintingAtOnceGiveWhatEachGivesAlone) {
  reliability::KeepSanitizerReportsVisible();
  reliability::TempDir root;
  ASSERT_FALSE(root.path().empty());
  const std::string master = root.path() + "/demo.sqlite";
  reliability::MakeDemoDatabase(master, root.path() + "/logo.png");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Every thread captures its pages under one shared folder, as threads of one host would.
  const std::string work = root.path() + "/work";
  fs::create_directories(work);

  struct Job {
    std::string db;
    RunPlan plan;
  };
  const std::vector<std::pair<std::vector<std::string>, std::string>> plan = {
      {{"1001", "1002"}, "MetaFile"},
      {{"1003", "1004"}, "Archivo"},
      {{"1005", "1006"}, "Disco"},
      {{"1007", "1008", "1009"}, "MetaFile"},
      {{"1010", "1011", "1012"}, "metafile"},
      {{"1001", "1003"}, "Disco"},
      {{"1002"}, "Archivo"},
      {{"1005", "1007", "1010"}, "MetaFile"}};
  std::vector<Job> jobs;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    Job job;
    // The first four threads read their own copy of the file; the others share the master.
    if (k < 4) {
      job.db = root.path() + "/copy" + std::to_string(k) + ".sqlite";
      fs::copy_file(master, job.db);
    } else {
      job.db = master;
    }
    job.plan.selection = plan[k].first;
    job.plan.destination = plan[k].second;
    job.plan.out_dir = root.path() + "/t" + std::to_string(k);
    job.plan.work_dir = work;
    job.plan.print = plan[k].second != "MetaFile" && plan[k].second != "metafile";
    job.plan.print_to_file = plan[k].second == "Archivo";
    job.plan.landscape = k == 3;
    job.plan.font_override = k == 3;
    fs::create_directories(job.plan.out_dir);
    jobs.push_back(job);
  }

  // Each call alone first, one after the other, each on a fresh thread.
  std::vector<Files> alone(jobs.size());
  ::testing::internal::CaptureStderr();
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    std::thread t([&] {
      std::string error;
      ASSERT_TRUE(reliability::PrepareThread(jobs[k].db, &error)) << error;
      EXPECT_EQ(reliability::RunOnce(jobs[k].plan), 1);
      alone[k] = reliability::Outputs(jobs[k].plan.out_dir);
      reliability::ClearDir(jobs[k].plan.out_dir);
    });
    t.join();
  }
  const std::set<std::string> alone_lines = Lines(::testing::internal::GetCapturedStderr());
  // What each destination leaves: pages and their list, the text file and the print-to-file
  // job, or the generic printer's PDF named by KEL:TMPFILE.
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    SCOPED_TRACE("job " + std::to_string(k) + " " + jobs[k].plan.destination);
    std::string names;
    for (const auto& [name, bytes] : alone[k]) names += name + " ";
    const std::string& d = jobs[k].plan.destination;
    if (d == "Archivo") {
      EXPECT_EQ(names, "FAC.syt job.pdf ");
      EXPECT_EQ(alone[k]["job.pdf"].rfind("%PDF", 0), 0u);
    } else if (d == "Disco") {
      EXPECT_EQ(names, "FAC ");
      EXPECT_EQ(alone[k]["FAC"].rfind("%PDF", 0), 0u);
    } else {
      EXPECT_TRUE(alone[k].count("FAC.wsy") && alone[k].count("FAC001.wmf")) << names;
    }
  }
  ASSERT_FALSE(::testing::Test::HasFailure());

  const int calls = std::getenv("FVN27_QUICK") ? 5 : 50;
  std::vector<std::string> faults(jobs.size());
  ::testing::internal::CaptureStderr();
  {
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      threads.emplace_back([&, k] {
        std::string error;
        if (!reliability::PrepareThread(jobs[k].db, &error)) {
          faults[k] = error;
          return;
        }
        for (int n = 0; n < calls && faults[k].empty(); ++n) {
          const int response = reliability::RunOnce(jobs[k].plan);
          const Files got = reliability::Outputs(jobs[k].plan.out_dir);
          reliability::ClearDir(jobs[k].plan.out_dir);
          if (response != 1)
            faults[k] = "call " + std::to_string(n) + " answered " + std::to_string(response);
          else if (got != alone[k])
            faults[k] = "call " + std::to_string(n) + ": " + Difference(alone[k], got);
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  const std::string together = ::testing::internal::GetCapturedStderr();
  for (std::size_t k = 0; k < jobs.size(); ++k)
    EXPECT_EQ(faults[k], "") << "thread " << k << " (" << jobs[k].plan.destination << ")";
  // Nothing is told to the user that the calls alone did not tell (a page not saved, a printer
  // failure, a read error).
  for (const std::string& line : Lines(together))
    EXPECT_TRUE(alone_lines.count(line)) << "only when printing together: " << line;
  // The captured pages of every call are gone.
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
