// The command line of fvn27-host: its commands (print, init-db, demo), their options, the
// defaults that --help lists, and the checks that refuse an argument the host's variables cannot
// hold exactly (not Windows-1252, or longer than the variable), naming the option.
#ifndef FVN27_REFHOST_HOST_MAIN_OPTIONS_H
#define FVN27_REFHOST_HOST_MAIN_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "refhost/kel55/dialog.h"

namespace refhost::host_main {

enum class Command { kHelp, kVersion, kPrint, kInitDb, kDemo, kSettings, kJoin, kSnapshot };

// The output base when --tmpfile is not given: out/FAC, or the one PDF out/FACTURAS.pdf when the
// destination is "Disco" (the file printer writes a PDF into the base itself).
inline constexpr const char* kDefaultTmpfile = "out/FAC";
inline constexpr const char* kDefaultDiscoFile = "out/FACTURAS.pdf";

// Texts meant for the host's variables are Windows-1252; paths of the host program itself
// (--db, --select-file, --library) stay as given (UTF-8).
struct Options {
  Command command = Command::kHelp;
  std::string db = "demo.sqlite";
  std::string company = "01";
  std::string user = "demo";
  std::string app = "FACTURAS";
  std::string destination;
  std::string tmpfile = kDefaultTmpfile;
  bool tmpfile_given = false;  // false: tmpfile is the default above
  std::string printer;
  std::string generic_printer;
  int16_t copies = 1;
  bool font_override = false;
  std::string typeface;
  int32_t font_size = 0;
  int32_t font_color = 0;  // 0x00BBGGRR
  int32_t font_style = 0;  // weight plus FVN_FONTSTYLE_ITALIC
  bool landscape = false;
  DialogEnd dialog = DialogEnd::kConfirm;
  std::optional<uint8_t> preview;  // FVN_PREVIEW_*; nothing: decided by whether a person is there
  uint8_t ui = 0;                  // FVN_UI_*
  std::string work_dir;
  std::string stats;    // --stats: file that receives the stage timings of the call
  std::string data_dir; // --data-dir: the run-time data folder; empty: share/fvn27 beside
                        // the libraries
  int statement_timeout = 60;  // --statement-timeout: seconds a PostgreSQL statement may wait
  std::string report;   // --report: file that receives the run report (UTF-8); "-" for
                        // standard output
  std::string library;  // empty: the library of the build tree, else the one beside the program
  bool trace = false;
  bool strict = false;  // --strict: a warning makes the exit status 3
  bool check = false;  // settings --check: the findings instead of the listing
  std::vector<std::string> invoices;  // Windows-1252, in the order given
  std::string select_file;
  // --from, --to (YYYY-MM-DD, the invoice date FCT.F_FACTURA, inclusive) and --customer (the
  // customer's NIT): alone they select from every invoice; with numbers, --select-file or --all
  // they keep only the invoices that match.
  std::string from, to, customer;
  bool all = false;
  int part_k = 0, part_n = 0;  // --part K/N: print the K-th of N contiguous parts, staged only
  std::string snapshot_id;     // --snapshot ID: read the PostgreSQL snapshot another holds
  int jobs = 1;       // --jobs: threads printing contiguous parts of the selection at once
  long chunk = 2500;  // --chunk: the fewest invoices in a part of --jobs
};

// Parses the arguments after the program name. On a usage error answers nothing and sets *ERROR
// to a message that names the option at fault.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

// Parses --font's FACE,SIZE,COLOR,STYLE into OPTIONS; false with *ERROR on a malformed value.
bool ParseFont(const std::string& value, Options* options, std::string* error);

// "option OPTION needs a value", in the operator's language (the configuration files tell a
// flag from an option by it).
std::string NeedsValue(const std::string& option);

// The --help text: every command and option with its default, in the operator's language.
std::string HelpText();

// "fvn27-host VERSION", the project's version.
std::string VersionText();

// Whether the procedure takes DESTINATION (Windows-1252) for "Disco": exactly that word, letter
// case included, trailing blanks ignored.
bool IsDisco(const std::string& destination);

// A warning for a destination that differs from "Disco" only in letter case or leading blanks
// ("disco", " Disco"): the procedure sends such a run to the printer, not into a file. Empty for
// any other destination.
std::string DestinationWarning(const std::string& destination);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_OPTIONS_H
