// fvn27-host's configuration files: INI files whose section per subcommand ([print], [settings],
// [demo], [init-db], [deliver]) holds that subcommand's long options without their dashes. The machine's
// file, then the user's, then the one of --config, then the command line: each overrides the
// one before. --no-config skips the first two; --show-config prints what is in force and from
// where instead of running.
#ifndef FVN27_REFHOST_HOST_MAIN_CONFIG_FILE_H
#define FVN27_REFHOST_HOST_MAIN_CONFIG_FILE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "refhost/host_main/options.h"

namespace refhost::host_main {

// The machine's configuration file.
inline constexpr const char* kSystemConfigFile = "/etc/fvn27/fvn27-host.conf";

// The user's configuration file: $XDG_CONFIG_HOME/fvn27/fvn27-host.conf, or
// ~/.config/fvn27/fvn27-host.conf when XDG_CONFIG_HOME is unset or not absolute; empty when
// neither that nor HOME is set.
std::string UserConfigFile();

// The command line with the configuration files' settings put in: the subcommand, then each
// file's settings as options (--key=value, or --key for a flag set to true), then the rest of
// the command line, so that ParseOptions lets the later win.
struct ConfiguredArgs {
  std::vector<std::string> args;
  bool show_config = false;
  // Where each option in force came from: "FILE [SECTION]" or "command line", by option name
  // (--db). An option not in it has its default.
  std::map<std::string, std::string> origins;
  // The configuration files considered, in order, each with whether it was read.
  std::vector<std::string> files;
};

// Takes --config FILE (or --config=FILE), --no-config and --show-config out of ARGS, wherever they
// stand before "--", and reads SYSTEM_FILE and USER_FILE (each skipped when missing or with
// --no-config) and the --config file (which must exist). A file that cannot be read, a line that
// is not INI, a key given twice in a section, a key that is not an option of the subcommand, a
// flag that is neither true nor false and a database URL holding a password are refused with
// *ERROR naming the file and the key.
std::optional<ConfiguredArgs> ApplyConfigFiles(const std::vector<std::string>& args,
                                               const std::string& system_file,
                                               const std::string& user_file, std::string* error);

// ERROR of ParseOptions with, when the option it names came from a file, that file added.
std::string WithConfigOrigin(const std::string& error, const ConfiguredArgs& configured);

// What --show-config prints: every option of the subcommand with the value in force and where it
// came from, the database's password masked.
std::string ShowConfigText(const Options& options, const ConfiguredArgs& configured);

// The same for deliver, whose options its own module parses: each one's value in force (the
// last given) and where it came from.
std::string DeliverShowConfigText(const ConfiguredArgs& configured);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_CONFIG_FILE_H
