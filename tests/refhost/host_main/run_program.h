// Runs the real fvn27-host in a folder of the test's choosing, with no standard input and
// without a display, and gives back its exit status and output.
#ifndef FVN27_TESTS_REFHOST_HOST_MAIN_RUN_PROGRAM_H
#define FVN27_TESTS_REFHOST_HOST_MAIN_RUN_PROGRAM_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/default_language.h"
#include "tests/support/run_program.h"

namespace host_main_test {

using Result = fvn_test::ProgramResult;
using fvn_test::ReadFile;

// (The machine's and the user's configuration files are no part of a test.) ENV as for
// fvn_test::RunProgram: without a locale variable in it, the program speaks Spanish.
inline Result RunProgram(const std::vector<std::string>& args, const std::string& cwd = ".",
                         const std::vector<std::string>& env = {}) {
  std::vector<std::string> host_args = {"--no-config"};
  host_args.insert(host_args.end(), args.begin(), args.end());
  return fvn_test::RunProgram(FVN27_HOST_PROGRAM, host_args, env, cwd);
}

// A fresh folder under the test's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = testing::TempDir() + "fvn27-host-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace host_main_test

#endif  // FVN27_TESTS_REFHOST_HOST_MAIN_RUN_PROGRAM_H
