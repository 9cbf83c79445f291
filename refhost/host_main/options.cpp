// Parsing of fvn27-host's command line. Options and invoice numbers may come in any order; "--"
// ends the options. Every text that goes into a host variable is converted to Windows-1252 and
// must fit the variable whole: a cut path would write files somewhere else, and a cut company
// code would print another company's accounts.
#include "refhost/host_main/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "host/fvn27_host.h"
#include "platform/text/cp1252.h"
#include "refhost/host_main/parallel_print.h"

namespace refhost::host_main {
namespace {

// Windows-1252 text of at most MAX bytes, or an error naming OPTION.
bool HostText(const std::string& option, const std::string& value, size_t max, std::string* out,
              std::string* error) {
  const auto converted = fvn::text::Utf8ToCp1252Exact(value);
  if (!converted) {
    *error = "option " + option + ": \"" + value + "\" cannot be written in Windows-1252";
    return false;
  }
  if (converted->size() > max) {
    *error = "option " + option + ": the value has " + std::to_string(converted->size()) +
             " characters; at most " + std::to_string(max) + " fit";
    return false;
  }
  *out = *converted;
  return true;
}

// A file name holding a control character (a byte below 0x20, or 0x7F) is refused: a line end
// in it would split the page list's names.
bool PlainFileName(const std::string& option, const std::string& value, std::string* error) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *error = "option " + option + ": the file name holds a control character";
      return false;
    }
  }
  return true;
}

// A day as YYYY-MM-DD, a real one of the years 1 to 9999.
bool DateOption(const std::string& option, const std::string& v, std::string* out,
                std::string* error) {
  int y = 0, m = 0, d = 0;
  char rest = 0;
  const bool shaped = v.size() == 10 && v[4] == '-' && v[7] == '-' &&
                      std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) == 3;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (!shaped || y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] ||
      (m == 2 && d == 29 && !leap)) {
    *error = "option " + option + ": \"" + v + "\" is not a day written YYYY-MM-DD";
    return false;
  }
  *out = v;
  return true;
}

bool Integer(const std::string& text, long min, long max, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || n < min || n > max) return false;
  *out = n;
  return true;
}

// "#RRGGBB" or a decimal 0x00BBGGRR value.
bool Color(const std::string& text, int32_t* out) {
  if (text.size() == 7 && text[0] == '#') {
    char* end = nullptr;
    const long rgb = std::strtol(text.c_str() + 1, &end, 16);
    if (*end != '\0' || text[1] == '-' || text[1] == '+') return false;
    const long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    *out = static_cast<int32_t>((b << 16) | (g << 8) | r);
    return true;
  }
  long n = 0;
  if (!Integer(text, 0, 0xFFFFFF, &n)) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

// A weight 100..900, optionally followed by "italic" (with or without a blank between).
bool Style(std::string text, int32_t* out) {
  int32_t italic = 0;
  const std::string kItalic = "italic";
  if (text.size() >= kItalic.size() &&
      text.compare(text.size() - kItalic.size(), kItalic.size(), kItalic) == 0) {
    italic = FVN_FONTSTYLE_ITALIC;
    text.resize(text.size() - kItalic.size());
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  long weight = 0;
  if (!Integer(text, 100, 900, &weight)) return false;
  *out = static_cast<int32_t>(weight) | italic;
  return true;
}

}  // namespace

bool ParseFont(const std::string& value, Options* o, std::string* error) {
  // The face may hold commas of its own; the last three fields are size, colour and style.
  std::vector<std::string> parts;
  std::string rest = value;
  for (int k = 0; k < 3; ++k) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string::npos) {
      *error = "option --font: expected FACE,SIZE,COLOR,STYLE, got \"" + value + "\"";
      return false;
    }
    parts.insert(parts.begin(), rest.substr(comma + 1));
    rest.resize(comma);
  }
  std::string face;
  if (rest.empty()) {
    *error = "option --font: the face is empty";
    return false;
  }
  if (!HostText("--font", rest, 20, &face, error)) return false;
  long size = 0;
  if (!Integer(parts[0], 1, 999, &size)) {
    *error = "option --font: size \"" + parts[0] + "\" is not a whole number of points 1..999";
    return false;
  }
  int32_t color = 0;
  if (!Color(parts[1], &color)) {
    *error = "option --font: colour \"" + parts[1] +
             "\" is neither #RRGGBB nor a decimal 0x00BBGGRR value";
    return false;
  }
  int32_t style = 0;
  if (!Style(parts[2], &style)) {
    *error = "option --font: style \"" + parts[2] +
             "\" is not a weight 100..900 optionally followed by \"italic\"";
    return false;
  }
  o->font_override = true;
  o->typeface = face;
  o->font_size = static_cast<int32_t>(size);
  o->font_color = color;
  o->font_style = style;
  return true;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  if (args.empty()) {
    *error = "no command given (print, init-db, demo, settings or --help)";
    return std::nullopt;
  }
  const std::string& command = args[0];
  if (command == "print") {
    o.command = Command::kPrint;
  } else if (command == "init-db") {
    o.command = Command::kInitDb;
  } else if (command == "demo") {
    o.command = Command::kDemo;
  } else if (command == "settings") {
    o.command = Command::kSettings;
  } else if (command == "join") {
    o.command = Command::kJoin;
  } else if (command == "snapshot") {
    o.command = Command::kSnapshot;
  } else if (command == "--help" || command == "-h" || command == "help") {
    o.command = Command::kHelp;
    return o;
  } else if (command == "--version") {
    o.command = Command::kVersion;
    return o;
  } else {
    *error = "unknown command \"" + command +
             "\" (print, join, snapshot, init-db, demo, settings or --help)";
    return std::nullopt;
  }

  using Setter = std::function<bool(const std::string& value)>;
  auto text = [&](const char* name, size_t max, std::string* field) {
    return [=](const std::string& v) { return HostText(name, v, max, field, error); };
  };
  const std::map<std::string, Setter> with_value = {
      {"--db",
       [&](const std::string& v) {
         if (v.empty()) *error = "option --db: the target is empty";
         o.db = v;
         return !v.empty();
       }},
      {"--company", text("--company", 20, &o.company)},
      {"--user", text("--user", 30, &o.user)},
      {"--app", text("--app", 12, &o.app)},
      {"--destination", text("--destination", 9, &o.destination)},
      {"--tmpfile",
       [&](const std::string& v) {
         o.tmpfile_given = true;
         // Any length the system takes: a base longer than KEL:TMPFILE's 60 characters is
         // published by the host from a short staging name (docs/integration.md).
         return HostText("--tmpfile", v, 4095, &o.tmpfile, error);
       }},
      {"--printer", text("--printer", 255, &o.printer)},
      {"--generic-printer", text("--generic-printer", 30, &o.generic_printer)},
      {"--work-dir",
       [&](const std::string& v) {
         if (!HostText("--work-dir", v, 255, &o.work_dir, error)) return false;
         if (o.work_dir.size() <= FVN_WORK_DIR_MAX) return true;
         *error = "option --work-dir: the captured pages' names under it would pass 254 "
                  "characters; the folder may have at most " + std::to_string(FVN_WORK_DIR_MAX);
         return false;
       }},
      {"--stats", text("--stats", 255, &o.stats)},
      {"--data-dir", text("--data-dir", 255, &o.data_dir)},
      {"--report",
       [&](const std::string& v) {
         o.report = v;
         return true;
       }},
      {"--copies",
       [&](const std::string& v) {
         long n = 0;
         if (!Integer(v, 1, 9999, &n)) {
           *error = "option --copies: \"" + v + "\" is not a number of copies 1..9999";
           return false;
         }
         o.copies = static_cast<int16_t>(n);
         return true;
       }},
      {"--statement-timeout",
       [&](const std::string& v) {
         long n = 0;
         if (!Integer(v, 1, 86400, &n)) {
           *error = "option --statement-timeout: \"" + v + "\" is not a number of seconds 1..86400";
           return false;
         }
         o.statement_timeout = static_cast<int>(n);
         return true;
       }},
      {"--font", [&](const std::string& v) { return ParseFont(v, &o, error); }},
      {"--dialog",
       [&](const std::string& v) {
         const std::map<std::string, DialogEnd> ends = {{"confirm", DialogEnd::kConfirm},
                                                        {"cancel", DialogEnd::kCancel},
                                                        {"abandon", DialogEnd::kAbandon},
                                                        {"ask", DialogEnd::kAsk}};
         const auto it = ends.find(v);
         if (it == ends.end()) {
           *error = "option --dialog: \"" + v + "\" is not confirm, cancel, abandon or ask";
           return false;
         }
         o.dialog = it->second;
         return true;
       }},
      {"--preview",
       [&](const std::string& v) {
         const std::map<std::string, uint8_t> answers = {
             {"print", FVN_PREVIEW_PRINT}, {"close", FVN_PREVIEW_CLOSE}, {"ask", FVN_PREVIEW_ASK}};
         const auto it = answers.find(v);
         if (it == answers.end()) {
           *error = "option --preview: \"" + v + "\" is not print, close or ask";
           return false;
         }
         o.preview = it->second;
         return true;
       }},
      {"--ui",
       [&](const std::string& v) {
         const std::map<std::string, uint8_t> uis = {{"auto", FVN_UI_AUTO},
                                                     {"batch", FVN_UI_BATCH},
                                                     {"terminal", FVN_UI_TERMINAL},
                                                     {"gui", FVN_UI_GUI}};
         const auto it = uis.find(v);
         if (it == uis.end()) {
           *error = "option --ui: \"" + v + "\" is not auto, batch, terminal or gui";
           return false;
         }
         o.ui = it->second;
         return true;
       }},
      {"--part",
       [&](const std::string& v) {
         long k = 0, n = 0;
         const auto slash = v.find('/');
         if (slash == std::string::npos || !Integer(v.substr(0, slash), 1, 999, &k) ||
             !Integer(v.substr(slash + 1), 1, 999, &n) || k > n) {
           *error = "option --part: \"" + v + "\" is not K/N with 1 <= K <= N <= 999";
           return false;
         }
         o.part_k = static_cast<int>(k);
         o.part_n = static_cast<int>(n);
         return true;
       }},
      {"--snapshot",
       [&](const std::string& v) {
         // A snapshot's name is hexadecimal digits and dashes, as the server makes them.
         if (v.empty() || v.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
           *error = "option --snapshot: \"" + v + "\" is not a snapshot name the server makes";
           return false;
         }
         o.snapshot_id = v;
         return true;
       }},
      {"--from", [&](const std::string& v) { return DateOption("--from", v, &o.from, error); }},
      {"--to", [&](const std::string& v) { return DateOption("--to", v, &o.to, error); }},
      {"--customer", text("--customer", 20, &o.customer)},
      {"--select-file",
       [&](const std::string& v) {
         if (v.empty()) *error = "option --select-file: the file name is empty";
         o.select_file = v;
         return !v.empty();
       }},
      {"--jobs",
       [&](const std::string& v) {
         long n = 0;
         if (v == "auto") {
           n = std::max(1u, std::thread::hardware_concurrency());
         } else if (!Integer(v, 1, 256, &n)) {
           *error = "option --jobs: \"" + v + "\" is neither auto nor a number of threads 1..256";
           return false;
         }
         o.jobs = static_cast<int>(n);
         return true;
       }},
      {"--chunk",
       [&](const std::string& v) {
         long n = 0;
         if (!Integer(v, 1, 100000000, &n)) {
           *error = "option --chunk: \"" + v + "\" is not a number of invoices 1..100000000";
           return false;
         }
         o.chunk = n;
         return true;
       }},
      {"--library",
       [&](const std::string& v) {
         if (v.empty()) *error = "option --library: the path is empty";
         o.library = v;
         return !v.empty();
       }},
  };
  const std::map<std::string, std::function<void()>> flags = {
      {"--landscape", [&] { o.landscape = true; }},
      {"--all", [&] { o.all = true; }},
      {"--trace", [&] { o.trace = true; }},
      {"--strict", [&] { o.strict = true; }},
      {"--check", [&] { o.check = true; }},
  };

  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      std::string number;
      if (!HostText("INVOICE", arg, FVN_QGCIG_ENTRY_CAP - 1, &number, error)) {
        *error = "invoice number \"" + arg + "\": " + error->substr(error->find(": ") + 2);
        return std::nullopt;
      }
      o.invoices.push_back(number);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      o.command = Command::kHelp;
      return o;
    }
    if (arg == "--version") {
      o.command = Command::kVersion;
      return o;
    }
    std::string name = arg;
    std::optional<std::string> value;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (const auto f = flags.find(name); f != flags.end()) {
      if (value) {
        *error = "option " + name + " takes no value";
        return std::nullopt;
      }
      f->second();
      continue;
    }
    const auto s = with_value.find(name);
    if (s == with_value.end()) {
      *error = "unknown option " + name;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    const bool file_name = name == "--db" || name == "--tmpfile" || name == "--work-dir" ||
                           name == "--stats" || name == "--select-file" || name == "--library" ||
                           name == "--data-dir" || name == "--report";
    if (file_name && !PlainFileName(name, *value, error)) return std::nullopt;
    if (!s->second(*value)) return std::nullopt;
  }

  if (o.command != Command::kPrint && (!o.invoices.empty() || o.all || !o.select_file.empty() ||
                                       !o.from.empty() || !o.to.empty() || !o.customer.empty())) {
    *error = "invoice numbers, --all, --select-file, --from, --to and --customer belong to the "
             "print command";
    return std::nullopt;
  }
  if (o.check && o.command != Command::kSettings) {
    *error = "option --check belongs to the settings command";
    return std::nullopt;
  }
  if (!o.tmpfile_given && IsDisco(o.destination)) o.tmpfile = kDefaultDiscoFile;
  if (const std::string refusal = JobsRefusal(o); !refusal.empty()) {
    *error = refusal;
    return std::nullopt;
  }
  return o;
}

bool IsDisco(const std::string& destination) {
  const size_t end = destination.find_last_not_of(' ');
  return end != std::string::npos && destination.compare(0, end + 1, "Disco") == 0;
}

std::string DestinationWarning(const std::string& destination) {
  const size_t first = destination.find_first_not_of(' ');
  if (first == std::string::npos || IsDisco(destination)) return "";
  const size_t last = destination.find_last_not_of(' ');
  std::string word = destination.substr(first, last - first + 1);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word != "disco") return "";
  return "warning: the destination \"" + fvn::text::Cp1252ToUtf8(destination) +
         "\" is not \"Disco\", which is compared exactly (letter case and leading blanks "
         "count): the invoices go to the printer, not into a file";
}

std::string VersionText() { return std::string("fvn27-host ") + FVN27_VERSION + "\n"; }

std::string HelpText() {
  return R"help(Usage:
  fvn27-host print [options] INVOICE...   print the invoices with these numbers
  fvn27-host print --part K/N [options] INVOICE...
                                          print the K-th of N parts, staged for join
  fvn27-host join --tmpfile BASE [options]
                                          publish the N staged parts of BASE as one run,
                                          with the destination and output options the
                                          parts were printed with
  fvn27-host snapshot --db URL            export a PostgreSQL snapshot, print its name and
                                          hold it until standard input closes (or SIGTERM)
  fvn27-host init-db --db TARGET          create the tables in a database
  fvn27-host demo [options]               create the demo database when missing and print all
                                          its invoices into out/ (metafiles and one PDF)
  fvn27-host settings --db TARGET [--company CODE]
                                          every system variable the procedure reads, with the
                                          value in force and where it comes from, and the
                                          access rights to FVN27
  fvn27-host settings --check --db TARGET [--company CODE]
                                          every setting that does not fit its place: a
                                          value cut by the form or drawn over another, a
                                          key longer than the column it is compared with, a
                                          logo missing or no image, a numbering range that
                                          ends below its start; one finding a line, naming
                                          its key; exit 3 when anything is found
  fvn27-host deliver --report RUN.jsonl [options]
                                          send each invoice's file of a print run to its
                                          buyer by e-mail, once (deliver --help)
  fvn27-host --help                       this text
  fvn27-host --version                    the version of fvn27-host

fvn27-host plays the host application: it loads libfvn27.so, fills the shared variables
and the selection queue, and calls FVN27. Exit status of print:
  0  every selected invoice was printed (laid out on pages) and the output went where it
     was sent; a preview closed by the person and runs with warnings only count here
  3  the run took place but something did not: an invoice refused, not found, skipped
     (customer missing) or failed, pages not exported, a print job refused, an output
     file not written
  2  the procedure answered 2: access refused (said on standard error), device dialog
     abandoned or not confirmed
  1  a usage or set-up error (an output name refused before the run among them)
join answers as print does, and 3 when a part is missing or did not finish (nothing is
published then).
With --ui batch or terminal (or auto without a display) print ends with one summary line
on standard error, e.g. "12 facturas: 10 impresas, 1 rechazada (1003), 1 no encontrada
(9999)". demo exits 0 when its runs took place: its database holds deliberate failures.

Selection (print):
  INVOICE...             invoice numbers (FCT.CNSFCT), queued in the order given
  --select-file FILE     one invoice number a line (blank lines are skipped)
  --all                  every invoice number of FCT, in order, each once
  --from DAY, --to DAY   the invoices dated (FCT.F_FACTURA, YYYY-MM-DD) from DAY, to DAY,
                         both included
  --customer NIT         the invoices of the customer with that NIT (PRO.NIT)
                         Alone, --from, --to and --customer select from every invoice, in
                         order; with numbers, --select-file or --all they keep only the
                         invoices that match

Database and identity:
  --db TARGET            SQLite file or postgresql:// URL (default: demo.sqlite in the
                         current directory). A PostgreSQL password comes from PGPASSWORD
                         or the password file (~/.pgpass or PGPASSFILE) and is never
                         printed. print never creates a missing SQLite file.
  --statement-timeout SECONDS
                         the longest a PostgreSQL statement may go without an answer before
                         it is cancelled and the invoice told as not printed, 1..86400
                         (default: 60). Connecting waits at most the URL's connect_timeout
                         (default: 10). SQLite waits 5 seconds for a locked database.
  --company CODE         GLO:CIAUSR, at most 20 characters (default: 01)
  --user ID              KEL:USUARIO, at most 30 characters (default: demo)
  --app ID               KEL:APLICACION, at most 12 characters (default: FACTURAS)

Output-device dialog (what O_GETDEV leaves in KEL:):
  --destination WORD     KEL:DESTINO, at most 9 characters: Disco, Archivo, MetaFile, or
                         any other word for the printer (default: none, the printer).
                         Disco is compared exactly: "disco" or " Disco" go to the printer,
                         and fvn27-host warns about them before the call
  --tmpfile BASE         KEL:TMPFILE, base path of the output files, of any length (a base
                         longer than KEL:TMPFILE's 60 characters is staged under a short
                         name and put into place by the host; it needs --preview print or
                         close) (default: out/FAC; with --destination Disco the PDF
                         out/FACTURAS.pdf). The folder out/ of a default is made when missing
  --generic-printer NAME KEL:GENPRINT, at most 30 characters (default: none). Disco makes it
                         the current printer and switches print-to-file on; whatever it
                         names, the file --tmpfile is always this system's own PDF, and no
                         print system is asked
  --copies N             KEL:NCOPIAS, 1..9999 (default: 1)
  --font FACE,SIZE,COLOR,STYLE
                         KEL:SLCFONT 1 and the font every element of the form gets.
                         FACE at most 20 characters; SIZE in points; COLOR as #RRGGBB or a
                         decimal 0x00BBGGRR value; STYLE a weight 100..900, optionally
                         followed by "italic". Example: "Arial,10,#000080,700italic"
                         (default: no override)
  --landscape            KEL:LANDSCAPE 1 (default: portrait)
  --dialog END           how the dialog ends: confirm, cancel, abandon, or ask (asks the
                         person on the terminal /dev/tty) (default: confirm)

Platform:
  --printer NAME         the current printer, a CUPS destination (default: CUPS's default)
  --preview ANSWER       the preview's answer: print, close, or ask (default: ask when a
                         person is there: a terminal on standard input, or a display with
                         --ui gui or auto; close otherwise, and always close with --ui batch)
  --ui MODE              window back end: auto, batch, terminal or gui (default: auto)
  --work-dir DIR         folder for the captured page images, at most 224 characters
                         (default: the system's temporary folder)
  --stats FILE           append the time the call spent in each stage (SQL, filling, page
                         capture, export, preview, printing) to FILE, one line from the
                         library and one from this program (default: none)
  --report FILE          the run report: FILE made anew at the start, one JSON object a
                         line, for each invoice, the output and the counts
                         (docs/run-report.md); with --jobs, one report of the whole
                         batch; "-" writes it to standard output. FILE must be a
                         regular file or a new name (default: none)
  --library PATH         the libfvn27.so to load (default: the one of the build tree, or
                         the installed one)
  --data-dir DIR         the run-time data folder: fonts/fonts.conf with the faces, and
                         db/schema.sql for init-db, at most 255 characters (default:
                         share/fvn27 found beside the libraries)
  --trace                list the host calls the procedure made on standard error
  --strict               any warning of the run (the company on the defaults, missing
                         columns, a text cut, ...) makes the exit status 3; the host's
                         platform setting STRICT (default: warnings exit 0)
  --part K/N             print only the K-th of N contiguous parts of the selection, on
                         this machine, into the folder BASE.part-K-of-N beside --tmpfile,
                         publishing nothing: "fvn27-host join" publishes the N parts as
                         one run (docs/integration.md)
  --snapshot ID          with --part on PostgreSQL: read the snapshot that "fvn27-host
                         snapshot" holds, so that every part reads one state
  --jobs N               print the selection in contiguous parts on N threads at once,
                         each with its own connection and the batch back end, and join
                         their output in selection order: one numbering and one page list
                         for MetaFile, one PDF for Disco, one job for a printer, one
                         progress line and one report; "auto" takes one thread a core.
                         Needs --preview print or close, and no --dialog ask (default: 1)
  --chunk INVOICES       with --jobs: the fewest invoices in a part. A long selection is
                         cut into up to 4 parts a thread, each thread taking the next part
                         when it ends one, so that a thread that ends early takes more and
                         the metafiles of ended parts are joined while the others print
                         (default: 2500)

Texts are given in UTF-8 and must be writable in Windows-1252; a value that is not, or that
is longer than its variable, is refused with the option's name.

demo takes --db, --company, --ui, --work-dir, --data-dir, --library and --trace; it decides the
destinations, the dialog and the preview itself. settings takes --db, --company, --data-dir
and --check.

Configuration files (INI): a section a command, [print], [settings], [demo] or [init-db],
whose keys are the long options without their dashes ("db = /srv/contab/company.sqlite",
"preview = print"; a flag is "all = true" or "all = false"). Read in this order, each over
the one before and the command line over them all: /etc/fvn27/fvn27-host.conf, then
$XDG_CONFIG_HOME/fvn27/fvn27-host.conf (default ~/.config/fvn27/fvn27-host.conf), then the
file of --config. No password in them: a PostgreSQL URL names a password file
(postgresql://USER@HOST/DB?passfile=FILE), and a URL with a password is refused. Invoice
numbers, --all or --select-file on the command line replace the files' all and select-file.
  --config FILE          read FILE after the two files above (before or after the command)
  --no-config            read neither /etc/fvn27/fvn27-host.conf nor the user's file
  --show-config          print the files read and every option in force with where it came
                         from (the database's password masked), and do nothing else
)help";
}

}  // namespace refhost::host_main
