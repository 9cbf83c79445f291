// The new-file helper's failures stick: a write that did not reach the disk (a full disk, an I/O
// error) is never followed by a commit that puts a file with a hole in place, even when the
// trouble has passed by the next write.
#include "platform/runtime/new_file.h"
#include "platform/runtime/json_lines.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace fvn::runtime {
namespace {

TEST(NewFile, AFailedWriteFailsTheLaterWritesAndTheCommit) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fvn27-newfile-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string final_path = (dir / "joined.pdf").string();

  NewFile file;
  ASSERT_TRUE(file.Create(final_path));
  ASSERT_TRUE(file.Write(std::string(100, 'a')));
  // A file-size limit makes one write fail (EFBIG) for a moment, as a full disk would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 150;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_FALSE(file.Write(std::string(100, 'b')));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(file.error(), 0);

  // The disk has room again, but the file already lacks bytes.
  EXPECT_FALSE(file.Write(std::string(10, 'c')));
  EXPECT_FALSE(file.Commit(true));
  file.Discard();
  EXPECT_FALSE(std::filesystem::exists(final_path));
  std::filesystem::remove_all(dir);
}

}  // namespace
// A final name whose last component is as long as the file system allows still gets a
// temporary name beside it (the tag takes the end of the name), and the file lands whole; what
// such a run leaves when it dies is still known as its leftover and removed.
TEST(NewFile, ANameOfTheLongestLengthStillHasATemporaryNameAndItsLeftoverGoes) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fvn27-longname-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const std::size_t length : {248u, 255u}) {
    SCOPED_TRACE(length);
    const std::string final_path = (dir / std::string(length, 'r')).string();
    NewFile file;
    ASSERT_TRUE(file.Create(final_path)) << FileErrorText(file.error());
    EXPECT_LE(std::filesystem::path(file.temp_path()).filename().string().size(), 255u);
    ASSERT_TRUE(file.Write("{}\n"));
    ASSERT_TRUE(file.Commit(true));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(std::filesystem::file_size(final_path), 3u);
  }
  // A dead process's temporary name of the longest report name.
  const std::string leaf(248, 'r');
  const std::string temp = TempNameFor((dir / leaf).string());
  const std::string tag = temp.substr(temp.rfind(".~"));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  std::string dead_tag = tag;
  // HOST-PID-N with this host and the child's id.
  const auto last = dead_tag.rfind('-');
  const auto before = dead_tag.rfind('-', last - 1);
  dead_tag = dead_tag.substr(0, before + 1) + std::to_string(child) + dead_tag.substr(last);
  const std::string dead_leaf = std::string(leaf).substr(0, 255 - dead_tag.size()) + dead_tag;
  ASSERT_EQ(dead_leaf.size(), 255u);
  { std::ofstream((dir / dead_leaf).string()) << "left"; }
  EXPECT_EQ(RemoveDeadTempFiles(dir.string(), leaf, {""}, false), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / dead_leaf));
  std::filesystem::remove_all(dir);
}

// A report line that does not fit on the disk is taken back whole: the file ends at the last
// whole line, never inside an object.
TEST(JsonLinesFile, ALineThatCannotBeWrittenWholeIsTakenBack) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fvn27-jsonl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "run.jsonl").string();
  JsonLinesFile file;
  std::string why;
  ASSERT_TRUE(file.Create(path, &why)) << why;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int written = 0;
  while (file.WriteLine("{\"entry\":\"00" + std::to_string(written) + "\",\"status\":\"printed\"}"))
    ++written;
  // A line in parts, as the output line goes, fails the same way.
  file.BeginLine();
  file.Append("{\"output\":\"MetaFile\"");
  EXPECT_FALSE(file.EndLine());
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(file.failed());
  file.Close();
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(written, 0);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << text;
  EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), written) << text;
  std::filesystem::remove_all(dir);
}

}  // namespace fvn::runtime
