// The settings command: what the procedure will read from this database before it prints, so
// that an integrator sees at once a company left on the defaults, a missing right or an empty
// chart of accounts; and its check, which finds the settings that will not print as stored.
#ifndef FVN27_REFHOST_HOST_MAIN_SETTINGS_H
#define FVN27_REFHOST_HOST_MAIN_SETTINGS_H

#include <ostream>
#include <string>
#include <vector>

#include "refhost/host_main/options.h"

namespace refhost::host_main {

// Lists on OUT every system variable the procedure reads (host/system_variables.h), with the
// value in force and whether it comes from the database or the default (secrets masked), the
// ACCESO rows for FVN27, and how many accounts the chart holds for O.company. Needs the
// connection. Answers the exit status.
int ListSettings(const Options& o, std::ostream& out);

// One thing the settings check found: the settings key (or TABLE.COLUMN) it concerns and what
// is wrong with it.
struct Finding {
  std::string key;
  std::string text;  // UTF-8
};

// A check of what the procedure will read from the connected database: appends what it finds.
struct SettingsCheck {
  const char* name;
  void (*run)(const Options& o, std::vector<Finding>* findings);
};

// The checks of settings --check, in the order they run; a check of another part of the
// settings joins by adding its row to this list.
const std::vector<SettingsCheck>& SettingsChecks();

// Runs every check on the connected database and writes one finding a line on OUT, "KEY:
// text", then how many were found. Answers 3 when anything was found, 0 when nothing was, 1
// when a check could not run.
int CheckSettings(const Options& o, std::ostream& out);

// The settings command from start to end: the listing, or with --check the findings.
int RunSettings(const Options& o);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_SETTINGS_H
