// Runs a real program the way the tests need it: no standard input, no display, its standard
// output and error captured whole, the caller's environment with some variables replaced, and
// optionally in a folder of the test's choosing.
#ifndef FVN27_TESTS_SUPPORT_RUN_PROGRAM_H
#define FVN27_TESTS_SUPPORT_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace fvn_test {

struct ProgramResult {
  // The exit status, 128 + the signal when a signal ended it, -1 when it could not be started.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> ErrLines() const;
};

// Runs PROGRAM (a path) with ARGS. ENV holds "NAME=value" entries that replace or add to the
// environment of this process; DISPLAY is always left out so that a test never opens a window
// by accident, unless ENV names it. The locale variables LC_ALL, LC_MESSAGES and LANG are left
// out too, and LANG=C.UTF-8 given, so that the program speaks its default language (Spanish)
// on any machine, unless ENV names one of them. CWD, when not empty, is the folder the program
// starts in.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, const std::string& cwd = "");

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace fvn_test

#endif  // FVN27_TESTS_SUPPORT_RUN_PROGRAM_H
