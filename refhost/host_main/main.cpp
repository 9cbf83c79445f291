// fvn27-host: the reference host program. It plays the host application around libfvn27.so:
// print (fill the selection and the shared variables, load the library, call FVN27), init-db
// (create the tables), demo (the demo database and its invoices printed into out/) and
// settings (what the procedure will read from a database), and deliver (refhost/deliver: the
// invoices of a print run sent to their buyers). Options come from the configuration
// files first (config_file.h), then from the command line.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/messages/host_text.h"
#include "platform/runtime/private_module.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/config_file.h"
#include "refhost/host_main/demo.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/library_loader.h"
#include "refhost/host_main/options.h"
#include "refhost/host_main/settings.h"

namespace {

using namespace refhost::host_main;
using fvn::messages::Format;

int InitDb(const Options& o) {
  std::string error;
  refhost::SetDataDirectory(fvn::text::Cp1252ToUtf8(o.data_dir));
  if (!refhost::Connect(o.db, &error) || !refhost::InitSchema(&error)) {
    std::cerr << "fvn27-host init-db: " << refhost::MaskTarget(o.db) << ": "
              << DatabaseError(error) << "\n";
    refhost::Disconnect();
    return kExitSetUpError;
  }
  refhost::Disconnect();
  std::cerr << "fvn27-host init-db: "
            << Format(refhost::Tr("las tablas están en %s"), refhost::MaskTarget(o.db).c_str())
            << "\n";
  return kExitRun;
}

// The host's own modules are those in fvn27/ beside the library it calls (when that library is
// there; else those beside the program, or the build tree's).
void UseModulesOf(const std::string& library_option) {
  const std::string library = library_option.empty() ? DefaultLibraryPath() : library_option;
  std::error_code ec;
  if (library.empty() || library[0] != '/' || !std::filesystem::exists(library, ec)) return;
  fvn::runtime::SetPrivateModuleFolder(library.substr(0, library.rfind('/')) + "/fvn27");
}

// "deliver" lives in libfvn27_deliver.so, loaded for it alone: a print run never loads libcurl.
int Deliver(const std::vector<std::string>& args) {
  UseModulesOf("");
  using Entry = int (*)(const std::vector<std::string>* args);
  std::string error;
  auto entry = reinterpret_cast<Entry>(
      fvn::runtime::PrivateModuleEntry("libfvn27_deliver.so", "fvn27_deliver", &error));
  if (entry == nullptr) {
    std::cerr << "fvn27-host deliver: "
              << Format(refhost::Tr("no se puede cargar %s: «%s»"), "libfvn27_deliver.so",
                        error.c_str())
              << "\n";
    return kExitSetUpError;
  }
  return entry(&args);
}

}  // namespace

int main(int argc, char** argv) {
  // The operator's language, taken from the locale variables now and kept for the whole run.
  (void)fvn::messages::ThreadLanguage();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  // The configuration files first, the command line over them.
  const auto configured = ApplyConfigFiles(args, kSystemConfigFile, UserConfigFile(), &error);
  if (!configured) {
    std::cerr << "fvn27-host: " << error << "\n";
    return kExitSetUpError;
  }
  // Delivery is a step after printing with options of its own, which its module parses: the
  // [deliver] section's settings come before the command line's, and the later wins.
  if (!configured->args.empty() && configured->args[0] == "deliver") {
    if (configured->show_config) {
      std::cout << DeliverShowConfigText(*configured);
      return kExitRun;
    }
    return Deliver({configured->args.begin() + 1, configured->args.end()});
  }
  const auto options = ParseOptions(configured->args, &error);
  if (!options) {
    std::cerr << "fvn27-host: " << WithConfigOrigin(error, *configured)
              << "\n" << refhost::Tr("(fvn27-host --help lista las opciones)") << "\n";
    return kExitSetUpError;
  }
  if (configured->show_config && options->command != Command::kHelp &&
      options->command != Command::kVersion) {
    std::cout << ShowConfigText(*options, *configured);
    return kExitRun;
  }
  refhost::SetStatementTimeout(options->statement_timeout);
  // The host's own printing (a joined run's job) loads the same modules as the library it
  // calls.
  UseModulesOf(options->library);
  switch (options->command) {
    case Command::kHelp:
      std::cout << HelpText();
      return kExitRun;
    case Command::kVersion:
      std::cout << VersionText();
      return kExitRun;
    case Command::kPrint:
      return RunPrint(*options);
    case Command::kInitDb:
      return InitDb(*options);
    case Command::kDemo:
      return RunDemo(*options);
    case Command::kSettings:
      return RunSettings(*options);
    case Command::kJoin:
      return RunJoinCommand(*options);
    case Command::kSnapshot:
      return RunSnapshotCommand(*options);
  }
  return kExitSetUpError;
}
