// The print command: connect, select, set up the host, load and call FVN27, answer.
#include "refhost/host_main/host_run.h"

#include <fcntl.h>
#include <soci/soci.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "host/fvn27_host.h"
#include "platform/messages/host_text.h"
#include "platform/runtime/new_file.h"
#include "publish/invoice_files.h"
#include "platform/text/cp1252.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/library_loader.h"
#include "refhost/host_main/parallel_print.h"
#include "refhost/host_main/run_summary.h"
#include "refhost/kel55/access_check.h"
#include "refhost/kel55/dialog.h"
#include "refhost/kel55/host_variables.h"
#include "refhost/kel55/selection_queue.h"

namespace refhost::host_main {

using fvn::messages::Format;
using fvn::text::Cp1252ToUtf8;

// The characters KEL:TMPFILE holds.
constexpr size_t kTmpfileCapacity = sizeof(FvnKel::TMPFILE);
static_assert(kTmpfileCapacity == 60);

bool IsServerTarget(const std::string& target) {
  for (const char* scheme : {"postgresql://", "postgres://", "mysql://", "mariadb://", "odbc:"})
    if (target.rfind(scheme, 0) == 0) return true;
  return false;
}

std::string DatabaseError(const std::string& what) {
  return Format(Tr("error de la base de datos: «%s»"), what.c_str());
}

bool ConnectExisting(const std::string& target, std::string* error) {
  if (!IsServerTarget(target)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(target, ec)) {
      *error = Format(Tr("no hay ninguna base de datos en %s (fvn27-host demo crea la de "
                         "demostración, init-db una vacía)"),
                      target.c_str());
      return false;
    }
  }
  // Connect's message names the target with its password masked; it is the data library's,
  // quoted whole.
  std::string why;
  if (Connect(target, &why)) return true;
  *error = DatabaseError(why);
  return false;
}

namespace {

// What a file name is when it is not a regular file, for the message.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return Tr("es una carpeta");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Tr("es un dispositivo");
  if (S_ISFIFO(mode)) return Tr("es una tubería");
  if (S_ISSOCK(mode)) return Tr("es un socket");
  return Tr("no es un archivo regular");
}

// The invoice numbers of --select-file, one a line, appended to QUEUE. Only a regular file is
// read (a folder would give no numbers, a device would never end, a pipe could block), and
// a line is read only up to a bound, so that a file of one endless line costs no memory.
bool ReadSelectFile(const std::string& path, std::vector<std::string>* queue, std::string* error) {
  const auto unreadable = [&](int err) {
    return Format(Tr("opción --select-file: %s: no se puede leer: «%s»"), path.c_str(),
                  std::strerror(err));
  };
  // Without blocking, so that opening a pipe with no writer cannot wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = unreadable(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = ::fstat(fd, &info) != 0
                 ? unreadable(errno)
                 : Format(Tr("opción --select-file: %s %s, no un archivo de números de factura"),
                          path.c_str(), KindOf(info.st_mode));
    ::close(fd);
    return false;
  }
  std::FILE* in = ::fdopen(fd, "rb");
  if (in == nullptr) {
    *error = unreadable(errno);
    ::close(fd);
    return false;
  }
  // Blanks around a number are allowed, so a line may be somewhat longer than a number.
  constexpr size_t kMaxLine = 4 * FVN_QGCIG_ENTRY_CAP + 256;
  const std::string too_long =
      Format(Tr("es más larga que un número de factura (%d caracteres)"),
             static_cast<int>(FVN_QGCIG_ENTRY_CAP - 1));
  bool ok = true;
  std::string line;
  int line_no = 1;
  auto refuse = [&](const std::string& why) {
    *error = Format(Tr("opción --select-file: %s, línea %d: %s"), path.c_str(), line_no,
                    why.c_str());
    ok = false;
  };
  // One line: its number checked and queued; blank lines are skipped.
  auto take = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) return refuse(Tr("lleva un byte NUL"));
      if (byte < 0x20 || byte == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        return refuse(Format(Tr("lleva un carácter de control (%s)"), hex));
      }
    }
    const auto number = fvn::text::Utf8ToCp1252Exact(line);
    if (!number) return refuse(Tr("no se puede escribir en Windows-1252"));
    if (number->size() > FVN_QGCIG_ENTRY_CAP - 1) return refuse(too_long);
    queue->push_back(*number);
  };
  for (int c; ok && (c = std::getc(in)) != EOF;) {
    if (c == '\n') {
      take();
      line.clear();
      ++line_no;
    } else if (line.size() >= kMaxLine) {
      refuse(too_long);
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (ok && std::ferror(in)) {
    *error = unreadable(errno);
    ok = false;
  }
  if (ok && !line.empty()) take();
  std::fclose(in);
  return ok;
}

}  // namespace

// The entries named: the numbers given, then those of --select-file, then with --all every
// invoice; an error leaves *ERROR not empty.
std::vector<std::string> BuildNamedSelection(const Options& o, std::string* error);

namespace {

// A value as an SQL literal no value can break out of: the data library's own FNSQLFMT.
std::string Literal(const std::string& value_cp1252) {
  std::string out(2 * value_cp1252.size() + 16, '\0');
  const size_t n = FNSQLFMT(out.data(), out.size(), value_cp1252.c_str());
  out.resize(std::min(n, out.size() - 1));
  return fvn::text::Cp1252ToUtf8(out);
}

// The invoice numbers (Windows-1252) that --from, --to and --customer choose, in order.
std::optional<std::vector<std::string>> ChosenByWhatTheyAre(const Options& o, std::string* error) {
  std::string where;
  auto add = [&where](const std::string& condition) {
    where += (where.empty() ? " WHERE " : " AND ") + condition;
  };
  if (!o.from.empty()) add("F_FACTURA >= " + Literal(o.from));
  if (!o.to.empty()) add("F_FACTURA <= " + Literal(o.to));
  if (!o.customer.empty())
    add("TERCERO IN (SELECT CODIGO FROM PRO WHERE RTRIM(NIT) = " + Literal(o.customer) + ")");
  std::vector<std::string> chosen;
  StatementDeadline deadline;
  try {
    soci::rowset<soci::row> rows =
        (Session().prepare << "SELECT DISTINCT CNSFCT FROM FCT" + where + " ORDER BY CNSFCT");
    for (const soci::row& row : rows) {
      if (row.get_indicator(0) != soci::i_ok) continue;
      chosen.push_back(fvn::text::Utf8ToCp1252(row.get<std::string>(0)));
    }
  } catch (const std::exception& e) {
    *error = Format(Tr("opciones --from, --to, --customer: no se pueden leer las facturas: «%s»"),
                    deadline.Explain(e.what()).c_str());
    return std::nullopt;
  }
  return chosen;
}

}  // namespace

std::optional<std::vector<std::string>> BuildSelection(const Options& o, std::string* error) {
  const bool chooses = !o.from.empty() || !o.to.empty() || !o.customer.empty();
  std::optional<std::vector<std::string>> chosen;
  if (chooses && !(chosen = ChosenByWhatTheyAre(o, error))) return std::nullopt;
  if (chooses && o.invoices.empty() && o.select_file.empty() && !o.all) return chosen;
  std::vector<std::string> queue = BuildNamedSelection(o, error);
  if (!error->empty()) return std::nullopt;
  if (!chooses) return queue;
  // The entries named keep their order; only those the filters choose stay.
  const std::set<std::string> keep(chosen->begin(), chosen->end());
  std::vector<std::string> kept;
  for (std::string& entry : queue) {
    std::string clipped = entry;
    while (!clipped.empty() && clipped.back() == ' ') clipped.pop_back();
    if (keep.count(clipped)) kept.push_back(std::move(entry));
  }
  return kept;
}

std::vector<std::string> BuildNamedSelection(const Options& o, std::string* error) {
  error->clear();
  std::vector<std::string> queue = o.invoices;
  if (!o.select_file.empty() && !ReadSelectFile(o.select_file, &queue, error)) return {};
  if (o.all) {
    StatementDeadline deadline;
    try {
      soci::rowset<soci::row> rows =
          (Session().prepare << "SELECT DISTINCT CNSFCT FROM FCT ORDER BY CNSFCT");
      for (const soci::row& row : rows) {
        if (row.get_indicator(0) != soci::i_ok) continue;
        queue.push_back(fvn::text::Utf8ToCp1252(row.get<std::string>(0)));
      }
    } catch (const std::exception& e) {
      *error = Format(Tr("opción --all: no se pueden leer los números de factura: «%s»"),
                      deadline.Explain(e.what()).c_str());
      return {};
    }
  }
  return queue;
}

namespace {

// Whether a socket at ADDR (a path; a leading '@' for the abstract name space) takes a
// connection.
bool UnixSocketAnswers(const std::string& addr) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (addr.size() >= sizeof sa.sun_path) {
    ::close(fd);
    return false;
  }
  std::memcpy(sa.sun_path, addr.data(), addr.size());
  if (addr[0] == '@') sa.sun_path[0] = '\0';
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + addr.size());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool DisplayReachable() {
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = wayland[0] == '/' ? wayland
                             : runtime        ? std::string(runtime) + "/" + wayland
                                              : std::string();
    if (!path.empty() && UnixSocketAnswers(path)) return true;
  }
  const char* x = std::getenv("DISPLAY");
  if (x == nullptr || *x == '\0') return false;
  const std::string display = x;
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (host.empty() || host == "unix" || host[0] == '/')
    return UnixSocketAnswers("@/tmp/.X11-unix/X" + number) ||
           UnixSocketAnswers("/tmp/.X11-unix/X" + number);
  // A display over the network: its server listens on 6000 plus its number.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return ok;
}

bool PersonThere(uint8_t ui) {
  if (ui == FVN_UI_BATCH) return false;
  if (isatty(STDIN_FILENO)) return true;
  if (ui != FVN_UI_GUI && ui != FVN_UI_AUTO) return false;
  return DisplayReachable();
}

void SetUpHost(const Options& o, const std::vector<std::string>& queue) {
  ResetHostVariables();
  SetSelectionQueue(queue);
  FvnGlobals& glo = *KEL55_Globals();
  FvnKel& kel = *KEL55_Kel();
  FvnPlatformSettings& platform = *KEL55_Platform();
  glo.CIAUSR = o.company;
  kel.USUARIO = o.user;
  kel.APLICACION = o.app;
  platform.PRINTER = o.printer;
  platform.PREVIEW_ANSWER =
      o.preview ? *o.preview : (PersonThere(o.ui) ? FVN_PREVIEW_ASK : FVN_PREVIEW_CLOSE);
  platform.UI = o.ui;
  platform.WORK_DIR = o.work_dir;
  platform.STATS_FILE = o.stats;
  platform.DATA_DIR = o.data_dir;
  // The library hands the report's lines to the host, which writes them itself.
  platform.REPORT_FILE = "";
  platform.STRICT = o.strict ? 1 : 0;

  DialogScript script;
  DeviceSettings s;
  s.destination = o.destination;
  s.generic_printer = o.generic_printer;
  s.tmpfile = o.tmpfile;
  s.copies = o.copies;
  s.font_override = o.font_override;
  s.typeface = o.typeface;
  s.font_size = o.font_size;
  s.font_color = o.font_color;
  s.font_style = o.font_style;
  s.landscape = o.landscape;
  script.settings = s;
  script.end = o.dialog;
  SetDialogScript(script);
}

int CallFvn27(const Options& o, std::string* error, std::string* refusal) {
  const std::string path = o.library.empty() ? DefaultLibraryPath() : o.library;
  LoadedLibrary library(path, error);
  if (library.entry() == nullptr) return kExitSetUpError;
  EnableCallLog(o.trace);
  AccessCheckFailure().clear();
  library.entry()();
  if (o.trace) {
    for (const std::string& entry : TakeCallLog())
      std::cerr << "trace: " << fvn::text::Cp1252ToUtf8(entry) << "\n";
    EnableCallLog(false);
  }
  // Rights that could not be read are no refusal: the host says why and stops as on any
  // set-up error.
  if (!AccessCheckFailure().empty()) {
    *error = Format(Tr("la comprobación de acceso no pudo leer los derechos: «%s»"),
                    AccessCheckFailure().c_str());
    return kExitSetUpError;
  }
  const uint8_t response = KEL55_Globals()->GlobalResponse;
  if (response == 1) return kExitRun;
  if (response == 2) {
    if (const auto refused = LastAccessRefusal()) {
      const std::string told =
          Format(Tr("acceso denegado al usuario «%s», aplicación «%s», proceso «%s»: %s"),
                 Cp1252ToUtf8(refused->user).c_str(), Cp1252ToUtf8(refused->application).c_str(),
                 Cp1252ToUtf8(refused->process).c_str(), refused->why.c_str());
      if (refusal != nullptr)
        *refusal = told;
      else
        std::cerr << "fvn27-host: " << told << "\n";
    }
    return kExitNoRun;
  }
  *error = Format(Tr("FVN27 volvió con GlobalResponse %d (se esperaba 1 o 2)"), response);
  return kExitSetUpError;
}

namespace {

using Clock = std::chrono::steady_clock;

int64_t Micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The host's side of --stats: connecting, building the selection, and the call as a whole.
void AppendHostTimings(const Options& o, const Clock::time_point (&t)[5], size_t queued) {
  std::FILE* file = fvn::runtime::OpenForAppending(fvn::text::Cp1252ToUtf8(o.stats));
  if (file == nullptr) {
    std::cerr << "fvn27-host: "
              << Format(Tr("no se pueden añadir los tiempos a %s"),
                        fvn::text::Cp1252ToUtf8(o.stats).c_str())
              << "\n";
    return;
  }
  std::fprintf(file,
               "fvn27-host connect_us=%lld select_us=%lld call_us=%lld disconnect_us=%lld "
               "queued=%zu\n",
               static_cast<long long>(Micros(t[0], t[1])),
               static_cast<long long>(Micros(t[1], t[2])),
               static_cast<long long>(Micros(t[2], t[3])),
               static_cast<long long>(Micros(t[3], t[4])), queued);
  std::fclose(file);
}

}  // namespace

bool ShowsSummary(uint8_t ui) {
  if (ui != FVN_UI_GUI && ui != FVN_UI_AUTO) return true;
  // A display that cannot be reached shows nothing: the run went on in batch mode.
  return !DisplayReachable();
}

int FinishRun(const Options& o, int status, const HostReport& report, bool tell) {
  if (status != kExitRun) return status;
  const RunSummary& summary = report.summary();
  if (!summary.complete) {
    std::cerr << "fvn27-host: " << Tr("el informe de la ejecución no tiene final: la ejecución no "
                                      "terminó")
              << "\n";
    return kExitIncomplete;
  }
  if (report.damaged()) {
    std::cerr << "fvn27-host: " << Tr("el informe de la ejecución no se pudo escribir entero")
              << "\n";
    if (tell && ShowsSummary(o.ui))
      std::cerr << Format(Tr("%s; el informe de la ejecución no se completó"),
                          SummaryLine(summary).c_str())
                << "\n";
    return kExitIncomplete;
  }
  if (tell && ShowsSummary(o.ui)) std::cerr << SummaryLine(summary) << "\n";
  return AllWent(summary, o.strict) ? kExitRun : kExitIncomplete;
}

namespace {

// How the procedure takes a destination word for "Archivo" and "MetaFile": trailing blanks
// removed, in any letter case.
std::string DestinationWord(const std::string& destination) {
  std::string d = destination;
  while (!d.empty() && d.back() == ' ') d.pop_back();
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return d;
}

bool WritesUnderBase(const std::string& destination) {
  const std::string d = DestinationWord(destination);
  return IsDisco(destination) || d == "archivo" || d == "metafile";
}

// The names the run's destination writes under its base (UTF-8): the PDF, the text file or the
// page list and the first page.
std::vector<std::string> BaseOutputs(const Options& o) {
  std::string base = o.tmpfile;
  while (!base.empty() && base.back() == ' ') base.pop_back();
  const std::string utf8 = Cp1252ToUtf8(base);
  if (IsDisco(o.destination) && fvn::publish::IsFileTemplate(base)) return {};
  if (IsDisco(o.destination)) return {utf8};
  const std::string d = DestinationWord(o.destination);
  if (d == "archivo") return {utf8 + ".syt"};
  if (d == "metafile") return {utf8 + ".wsy", utf8 + "001.wmf"};
  return {};
}

}  // namespace

bool PrepareOutputs(const Options& o, bool host_publishes, fvn::publish::OutputLock* lock,
                    std::string* error) {
  const bool report_file = !o.report.empty() && o.report != "-";
  if (report_file) {
    if (const std::string what = fvn::publish::NotAFileName(o.report); !what.empty()) {
      *error = Format(Tr("opción --report: %s es %s; indique un archivo regular, un nombre "
                         "nuevo, o - para la salida estándar"),
                      o.report.c_str(), what.c_str());
      return false;
    }
  }
  const std::vector<std::string> outputs = BaseOutputs(o);
  std::vector<std::pair<std::string, std::string>> named;  // option, file
  for (const std::string& out : outputs) named.push_back({"--tmpfile", out});
  if (report_file) named.push_back({"--report", o.report});
  if (!o.stats.empty()) named.push_back({"--stats", Cp1252ToUtf8(o.stats)});
  for (size_t a = 0; a < named.size(); ++a) {
    if (!IsServerTarget(o.db) && fvn::publish::SameFile(named[a].second, o.db)) {
      *error = Format(Tr("opción %s: %s es la base de datos (--db); la ejecución la "
                         "sobrescribiría"),
                      named[a].first.c_str(), named[a].second.c_str());
      return false;
    }
    for (size_t b = a + 1; b < named.size(); ++b)
      if (named[a].first != named[b].first &&
          fvn::publish::SameFile(named[a].second, named[b].second)) {
        *error = Format(Tr("opción %s: %s es también la salida de %s"), named[b].first.c_str(),
                        named[b].second.c_str(), named[a].first.c_str());
        return false;
      }
  }
  std::string base = o.tmpfile;
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // One PDF per invoice: the names come from the invoices, under the template's fixed folder,
  // which is checked, and which holds the run's lock.
  if (IsDisco(o.destination) && fvn::publish::IsFileTemplate(base)) {
    std::string fixed = fvn::publish::FixedFolder(base);
    std::string rest = fixed == "." ? base : base.substr(fixed == "/" ? 1 : fixed.size() + 1);
    for (char& c : rest)
      if (c == '/') c = '_';
    base = (fixed == "." ? std::string() : fixed + "/") + rest;
  }
  const bool under_base = WritesUnderBase(o.destination) && !base.empty();
  // The folder the output goes into is checked now, not found wanting after every invoice is
  // laid out.
  if (under_base) {
    const std::string path = Cp1252ToUtf8(base);
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      *error = errno == ENOENT
                   ? Format(Tr("opción --tmpfile: la carpeta %s no existe"), folder.c_str())
                   : Format(Tr("opción --tmpfile: la carpeta %s: «%s»"), folder.c_str(),
                            std::strerror(errno));
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *error = Format(Tr("opción --tmpfile: %s no es una carpeta"), folder.c_str());
      return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
      *error = Format(Tr("opción --tmpfile: no se puede escribir en la carpeta %s: «%s»"),
                      folder.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (under_base && !lock->Take(Cp1252ToUtf8(base), 10, error)) return false;
  // Beside the base, a call of the library removes what dead runs left itself; when the host
  // publishes (a batch's join), it is the host's to do.
  const bool named_by_invoices = IsDisco(o.destination) && fvn::publish::IsFileTemplate(o.tmpfile);
  const bool base_leftovers = under_base && host_publishes && !named_by_invoices;
  fvn::publish::RemoveLeftoversOf(base_leftovers ? Cp1252ToUtf8(base) : std::string(),
                                  report_file ? o.report : std::string());
  return true;
}

int RunPrint(const Options& given) {
  std::string error;
  Options o = given;
  auto fail = [&]() {
    std::cerr << "fvn27-host: " << error << "\n";
    Disconnect();
    return kExitSetUpError;
  };
  if (o.dialog == DialogEnd::kAsk) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error = Tr("opción --dialog ask: no hay ninguna terminal en que preguntar (/dev/tty)");
      return fail();
    }
    ::close(fd);
  }
  // Told before the call, while the person can still see why no file is coming.
  if (const std::string warning = DestinationWarning(o.destination); !warning.empty())
    std::cerr << "fvn27-host: " << warning << "\n";
  if (!o.tmpfile_given) {
    // The default base lies in out/; a folder of the host's own choosing is the host's to make.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(o.tmpfile).parent_path(), ec);
  }
  Clock::time_point t[5];
  t[0] = Clock::now();
  if (!ConnectExisting(o.db, &error)) return fail();
  // When nobody is waited for, the run reads one snapshot of a server (the selection too), and
  // the parts of --jobs share it.
  std::string snapshot;
  // A base longer than KEL:TMPFILE holds goes through the commit step as a batch of one part:
  // the call stages under a short name, and the host publishes under the long one.
  std::string clipped = o.tmpfile;
  while (!clipped.empty() && clipped.back() == ' ') clipped.pop_back();
  // So does a run of one PDF per invoice: the call writes the files in a private folder, and
  // the host puts them into place together.
  const bool invoice_files = IsDisco(o.destination) && fvn::publish::IsFileTemplate(clipped);
  const bool long_base = clipped.size() > kTmpfileCapacity || invoice_files;
  const bool asks_preview = o.preview ? *o.preview == FVN_PREVIEW_ASK : PersonThere(o.ui);
  if (long_base && (asks_preview || o.dialog == DialogEnd::kAsk)) {
    error = invoice_files
                ? std::string(Tr("opción --tmpfile: el anfitrión pone en su sitio un archivo por "
                                 "factura después de la llamada, lo que necesita --preview print "
                                 "o close y ningún --dialog ask"))
                : Format(Tr("opción --tmpfile: una base de %zu caracteres es más larga que los "
                            "%zu de KEL:TMPFILE y el anfitrión la pone en su sitio después de la "
                            "llamada, lo que necesita --preview print o close y ningún --dialog "
                            "ask"),
                         clipped.size(), kTmpfileCapacity);
    return fail();
  }
  const bool parts = (o.jobs > 1 || long_base) && o.part_n == 0;
  if (o.part_n > 0 && !o.snapshot_id.empty()) {
    // A part of a run over several machines reads the snapshot another process holds for all.
    if (!BeginRunSnapshot(o.snapshot_id, nullptr, &error)) {
      error = DatabaseError(error);
      return fail();
    }
  } else if ((parts || (!PersonThere(o.ui) && o.dialog != DialogEnd::kAsk)) &&
             !BeginRunSnapshot("", parts ? &snapshot : nullptr, &error)) {
    error = DatabaseError(error);
    return fail();
  }
  t[1] = Clock::now();
  auto queue = BuildSelection(o, &error);
  if (!queue) return fail();
  t[2] = Clock::now();
  // Nobody is there to answer the preview and no answer was given: a destination that prints
  // through the preview would otherwise close it by itself, print nothing and say it printed.
  const std::string word = DestinationWord(o.destination);
  if (!o.preview && word != "archivo" && word != "metafile" && !PersonThere(o.ui)) {
    error = Tr("sin una persona que responda la vista previa: indique --preview print o "
               "--preview close");
    return fail();
  }
  if (o.part_n > 0) {
    // A part publishes nothing: it stages into its own folder, which it alone holds.
    Options part = o;
    if (!part.preview) part.preview = FVN_PREVIEW_CLOSE;
    const int status = RunPrintPart(part, std::move(*queue));
    EndRunSnapshot();
    Disconnect();
    return status;
  }
  const bool host_publishes = parts && (queue->size() > 1 || long_base);
  fvn::publish::OutputLock lock;
  if (!PrepareOutputs(o, host_publishes, &lock, &error)) return fail();
  // The report is made anew at the start of the run, replacing an earlier one, for one call and
  // for a batch alike.
  HostReport report;
  if (!report.Open(o.report, &error)) return fail();
  if (host_publishes) {
    // Every part connects on its own thread; this connection holds the snapshot until every
    // part has taken it.
    const std::size_t queued = queue->size();
    // Nobody answers the parts' previews: without an answer given, nobody is there to ask.
    Options batch = o;
    if (!batch.preview) batch.preview = FVN_PREVIEW_CLOSE;
    const int status = RunPrintParts(batch, std::move(*queue), snapshot, &report);
    report.Close();
    t[3] = t[4] = Clock::now();
    if (!o.stats.empty()) AppendHostTimings(o, t, queued);
    return FinishRun(o, status, report, true);
  }
  SetUpHost(o, *queue);
  KEL55_Platform()->REPORT_LINE = &HostReport::Receive;
  KEL55_Platform()->REPORT_LINE_CONTEXT = &report;
  // The selection now lives in GLO:QGCIG; a month of numbers is not kept twice during the call.
  const std::size_t queued = queue->size();
  queue.reset();
  const int status = CallFvn27(o, &error);
  KEL55_Platform()->REPORT_LINE = nullptr;
  report.Close();
  EndRunSnapshot();
  t[3] = Clock::now();
  if (status == kExitSetUpError) return fail();
  Disconnect();
  t[4] = Clock::now();
  if (!o.stats.empty()) AppendHostTimings(o, t, queued);
  return FinishRun(o, status, report, true);
}

int RunJoinCommand(const Options& given) {
  Options o = given;
  if (!o.preview) o.preview = FVN_PREVIEW_CLOSE;
  std::string error;
  fvn::publish::OutputLock lock;
  HostReport report;
  if (!PrepareOutputs(o, true, &lock, &error) || !report.Open(o.report, &error)) {
    std::cerr << "fvn27-host join: " << error << "\n";
    return kExitSetUpError;
  }
  const int status = RunJoin(o, &report);
  report.Close();
  if (status == kExitIncomplete && !report.summary().complete) return kExitIncomplete;
  return FinishRun(o, status, report, true);
}

namespace {

volatile std::sig_atomic_t snapshot_released = 0;
void ReleaseSnapshot(int) { snapshot_released = 1; }

}  // namespace

int RunSnapshotCommand(const Options& o) {
  std::string error, exported;
  if (!IsServerTarget(o.db)) {
    std::cerr << "fvn27-host snapshot: "
              << Format(Tr("--db %s no es un servidor PostgreSQL: un archivo SQLite no tiene "
                           "instantánea que compartir (cada parte lee su propio estado)"),
                        o.db.c_str())
              << "\n";
    return kExitSetUpError;
  }
  bool held = ConnectExisting(o.db, &error);
  if (held && !BeginRunSnapshot("", &exported, &error)) {
    error = DatabaseError(error);
    held = false;
  }
  if (!held) {
    std::cerr << "fvn27-host snapshot: " << error << "\n";
    Disconnect();
    return kExitSetUpError;
  }
  // MariaDB and the engines behind ODBC open a snapshot of the connection's own, which no
  // other connection can take.
  if (!SnapshotSharedAcrossConnections()) {
    std::cerr << "fvn27-host snapshot: "
              << Format(Tr("--db %s no puede pasar una instantánea a otras conexiones (cada parte "
                           "lee su propio estado)"),
                        MaskTarget(o.db).c_str())
              << "\n";
    EndRunSnapshot();
    Disconnect();
    return kExitSetUpError;
  }
  std::cout << exported << std::endl;
  // Held until standard input closes, or until SIGTERM: the parts import it meanwhile.
  struct sigaction action {};
  action.sa_handler = ReleaseSnapshot;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  char buf[256];
  while (!snapshot_released) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  EndRunSnapshot();
  Disconnect();
  return kExitRun;
}

}  // namespace refhost::host_main
