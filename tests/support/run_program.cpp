// Programs started with posix_spawn; their output goes to temporary files rather than pipes so
// that a program writing much to both streams can never block on a full pipe.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

namespace fvn_test {
namespace {

// The variable name of a "NAME=value" entry, with its "=".
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// The variables the programs choose their messages' language by ("NAME=").
bool IsLocaleVariable(const std::string& name) {
  return name == "LC_ALL=" || name == "LC_MESSAGES=" || name == "LANG=";
}

}  // namespace

std::vector<std::string> ProgramResult::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd) {
  ProgramResult result;
  char out_name[] = "/tmp/fvn27-run-out-XXXXXX";
  char err_name[] = "/tmp/fvn27-run-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) {
    for (const auto& [fd, name] : {std::pair{out_fd, out_name}, std::pair{err_fd, err_name}}) {
      if (fd < 0) continue;
      close(fd);
      unlink(name);
    }
    result.err = "no temporary file for the output of " + program;
    return result;
  }

  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  auto replaced = [&](const std::string& entry) {
    const std::string name = NameOf(entry);
    for (const auto& e : env)
      if (NameOf(e) == name) return true;
    return false;
  };
  // The program speaks the default language (Spanish) whatever the machine's locale, unless ENV
  // names a locale variable: then ENV alone decides.
  const bool names_locale = std::any_of(env.begin(), env.end(), [](const std::string& e) {
    return IsLocaleVariable(NameOf(e));
  });
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || replaced(entry) || IsLocaleVariable(NameOf(entry)))
      continue;
    env_s.push_back(entry);
  }
  if (!names_locale) env_s.push_back("LANG=C.UTF-8");
  env_s.insert(env_s.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out_fd);
  close(err_fd);
  result.out = ReadFile(out_name);
  result.err = ReadFile(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

}  // namespace fvn_test
