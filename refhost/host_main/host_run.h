// One call of FVN27 as the host makes it: the database connected, the selection queue filled,
// the shared variables and the dialog script set from the options, the library loaded and
// called on this thread, and the procedure's response turned into the exit status.
#ifndef FVN27_REFHOST_HOST_MAIN_HOST_RUN_H
#define FVN27_REFHOST_HOST_MAIN_HOST_RUN_H

#include <optional>
#include <string>
#include <vector>

#include "publish/output_names.h"
#include "refhost/host_main/host_report.h"
#include "refhost/host_main/options.h"

namespace refhost::host_main {

// Exit statuses of fvn27-host.
constexpr int kExitRun = 0;         // GlobalResponse 1
constexpr int kExitSetUpError = 1;  // usage or set-up error
constexpr int kExitNoRun = 2;       // GlobalResponse 2
constexpr int kExitIncomplete = 3;  // a run took place, but not every invoice or output went

bool IsServerTarget(const std::string& target);

// Connects this thread to O.db. A SQLite file that does not exist is an error here: printing
// never creates a database.
bool ConnectExisting(const std::string& target, std::string* error);
// A message of the data library (a database's or a connection's error), quoted whole in a
// sentence of the operator's language.
std::string DatabaseError(const std::string& what);

// The invoice numbers to queue: the arguments, then the lines of --select-file, then with
// --all every distinct FCT.CNSFCT in order. Needs the connection for --all.
std::optional<std::vector<std::string>> BuildSelection(const Options& o, std::string* error);

// Whether the display the environment names (DISPLAY, WAYLAND_DISPLAY) takes a connection.
bool DisplayReachable();

// Whether a person can answer the preview: never with --ui batch; a terminal on standard
// input; or a display for the gui and auto back ends.
bool PersonThere(uint8_t ui);

// Sets the calling thread's host variables, selection queue and dialog script from O.
void SetUpHost(const Options& o, const std::vector<std::string>& queue);

// Loads the library and calls FVN27 with the host as SetUpHost left it; answers the exit
// status. The database must be connected. An access refusal is said on standard error, or put
// into *REFUSAL when REFUSAL is not null (the batch tells it once for all its parts).
int CallFvn27(const Options& o, std::string* error, std::string* refusal = nullptr);

// Whether the summary line goes to standard error: in batch and terminal mode, not when a
// desktop shows the run.
bool ShowsSummary(uint8_t ui);

// The exit status after a call that answered STATUS: for a run, read from the lines REPORT took
// (3 when an invoice or the output did not go, or the report is incomplete or damaged), with the
// summary line on standard error when TELL and the mode shows it.
int FinishRun(const Options& o, int status, const HostReport& report, bool tell);

// Checks the run's output names before the run and holds what it must while it runs: --report
// a regular file, a new name or "-"; no output the database file or another output of the run;
// the base name locked (LOCK); the leftovers of dead runs beside the report removed, and beside
// the base when HOST_PUBLISHES (a batch: one call of the library removes those itself). False
// with the reason, naming the option, in *ERROR.
bool PrepareOutputs(const Options& o, bool host_publishes, fvn::publish::OutputLock* lock,
                    std::string* error);

// fvn27-host join: the parts staged by print --part K/N published as one run.
int RunJoinCommand(const Options& o);

// fvn27-host snapshot: exports a PostgreSQL snapshot, prints its name, and holds it until
// standard input closes or SIGTERM comes.
int RunSnapshotCommand(const Options& o);

// The print command from start to end; messages go to standard error.
int RunPrint(const Options& o);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_HOST_RUN_H
