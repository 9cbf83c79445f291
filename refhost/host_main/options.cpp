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
#include "platform/messages/host_text.h"
#include "platform/text/cp1252.h"
#include "refhost/host_main/parallel_print.h"

namespace refhost::host_main {
namespace {

using fvn::messages::Format;

// Windows-1252 text of at most MAX bytes, or an error naming OPTION.
bool HostText(const std::string& option, const std::string& value, size_t max, std::string* out,
              std::string* error) {
  const auto converted = fvn::text::Utf8ToCp1252Exact(value);
  if (!converted) {
    *error = Format(Tr("opción %s: «%s» no se puede escribir en Windows-1252"), option.c_str(),
                    value.c_str());
    return false;
  }
  if (converted->size() > max) {
    *error = Format(Tr("opción %s: el valor tiene %zu caracteres; caben %zu como mucho"),
                    option.c_str(), converted->size(), max);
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
      *error = Format(Tr("opción %s: el nombre del archivo lleva un carácter de control"),
                      option.c_str());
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
    *error = Format(Tr("opción %s: «%s» no es un día escrito AAAA-MM-DD"), option.c_str(),
                    v.c_str());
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

std::string NeedsValue(const std::string& option) {
  return Format(Tr("la opción %s necesita un valor"), option.c_str());
}

bool ParseFont(const std::string& value, Options* o, std::string* error) {
  // The face may hold commas of its own; the last three fields are size, colour and style.
  std::vector<std::string> parts;
  std::string rest = value;
  for (int k = 0; k < 3; ++k) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string::npos) {
      *error = Format(Tr("opción --font: se esperaba CARA,TAMAÑO,COLOR,ESTILO y llegó «%s»"),
                      value.c_str());
      return false;
    }
    parts.insert(parts.begin(), rest.substr(comma + 1));
    rest.resize(comma);
  }
  std::string face;
  if (rest.empty()) {
    *error = Tr("opción --font: la cara está vacía");
    return false;
  }
  if (!HostText("--font", rest, 20, &face, error)) return false;
  long size = 0;
  if (!Integer(parts[0], 1, 999, &size)) {
    *error = Format(Tr("opción --font: el tamaño «%s» no es un número entero de puntos 1..999"),
                    parts[0].c_str());
    return false;
  }
  int32_t color = 0;
  if (!Color(parts[1], &color)) {
    *error = Format(Tr("opción --font: el color «%s» no es #RRGGBB ni un valor decimal "
                       "0x00BBGGRR"),
                    parts[1].c_str());
    return false;
  }
  int32_t style = 0;
  if (!Style(parts[2], &style)) {
    *error = Format(Tr("opción --font: el estilo «%s» no es un peso 100..900, seguido o no de "
                       "«italic»"),
                    parts[2].c_str());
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
    *error = Tr("no se dio ninguna orden (print, init-db, demo, settings o --help)");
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
    *error = Format(Tr("orden desconocida «%s» (print, join, snapshot, init-db, demo, settings o "
                       "--help)"),
                    command.c_str());
    return std::nullopt;
  }

  using Setter = std::function<bool(const std::string& value)>;
  auto text = [&](const char* name, size_t max, std::string* field) {
    return [=](const std::string& v) { return HostText(name, v, max, field, error); };
  };
  const std::map<std::string, Setter> with_value = {
      {"--db",
       [&](const std::string& v) {
         if (v.empty()) *error = Tr("opción --db: el destino está vacío");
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
         *error = Format(Tr("opción --work-dir: los nombres de las páginas capturadas en ella "
                            "pasarían de 254 caracteres; la carpeta puede tener %d como mucho"),
                         static_cast<int>(FVN_WORK_DIR_MAX));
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
           *error = Format(Tr("opción --copies: «%s» no es un número de copias 1..9999"),
                           v.c_str());
           return false;
         }
         o.copies = static_cast<int16_t>(n);
         return true;
       }},
      {"--statement-timeout",
       [&](const std::string& v) {
         long n = 0;
         if (!Integer(v, 1, 86400, &n)) {
           *error = Format(
               Tr("opción --statement-timeout: «%s» no es un número de segundos 1..86400"),
               v.c_str());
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
           *error = Format(Tr("opción --dialog: «%s» no es confirm, cancel, abandon ni ask"),
                           v.c_str());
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
           *error = Format(Tr("opción --preview: «%s» no es print, close ni ask"), v.c_str());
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
           *error = Format(Tr("opción --ui: «%s» no es auto, batch, terminal ni gui"), v.c_str());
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
           *error = Format(Tr("opción --part: «%s» no es K/N con 1 <= K <= N <= 999"), v.c_str());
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
           *error = Format(
               Tr("opción --snapshot: «%s» no es un nombre de instantánea de los que da el "
                  "servidor"),
               v.c_str());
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
         if (v.empty()) *error = Tr("opción --select-file: el nombre del archivo está vacío");
         o.select_file = v;
         return !v.empty();
       }},
      {"--jobs",
       [&](const std::string& v) {
         long n = 0;
         if (v == "auto") {
           n = std::max(1u, std::thread::hardware_concurrency());
         } else if (!Integer(v, 1, 256, &n)) {
           *error = Format(Tr("opción --jobs: «%s» no es auto ni un número de hilos 1..256"),
                           v.c_str());
           return false;
         }
         o.jobs = static_cast<int>(n);
         return true;
       }},
      {"--chunk",
       [&](const std::string& v) {
         long n = 0;
         if (!Integer(v, 1, 100000000, &n)) {
           *error = Format(Tr("opción --chunk: «%s» no es un número de facturas 1..100000000"),
                           v.c_str());
           return false;
         }
         o.chunk = n;
         return true;
       }},
      {"--library",
       [&](const std::string& v) {
         if (v.empty()) *error = Tr("opción --library: la ruta está vacía");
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
        *error = Format(Tr("número de factura «%s»: %s"), arg.c_str(),
                        error->substr(error->find(": ") + 2).c_str());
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
        *error = Format(Tr("la opción %s no lleva valor"), name.c_str());
        return std::nullopt;
      }
      f->second();
      continue;
    }
    const auto s = with_value.find(name);
    if (s == with_value.end()) {
      *error = Format(Tr("opción desconocida %s"), name.c_str());
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        *error = NeedsValue(name);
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
    *error = Tr("los números de factura, --all, --select-file, --from, --to y --customer son de "
                "la orden print");
    return std::nullopt;
  }
  if (o.check && o.command != Command::kSettings) {
    *error = Tr("la opción --check es de la orden settings");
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
  return Format(Tr("aviso: el destino «%s» no es «Disco», que se compara exactamente (cuentan "
                   "las mayúsculas y los blancos del principio): las facturas van a la "
                   "impresora, no a un archivo"),
                fvn::text::Cp1252ToUtf8(destination).c_str());
}

std::string VersionText() { return std::string("fvn27-host ") + FVN27_VERSION + "\n"; }

std::string HelpText() {
  // One section a text, so that each is translated whole; a blank line between sections.
  static constexpr const char* kSections[] = {
      TrMark(R"help(Uso:
  fvn27-host print [opciones] FACTURA...
      imprime las facturas de esos números
  fvn27-host print --part K/N [opciones] FACTURA...
      imprime la parte K de N, dejada a la espera de join
  fvn27-host join --tmpfile BASE [opciones]
      publica las N partes de BASE a la espera como una sola ejecución, con las
      opciones de destino y de salida con que se imprimieron las partes
  fvn27-host snapshot --db URL
      exporta una instantánea de PostgreSQL, escribe su nombre y la mantiene
      hasta que se cierra la entrada estándar (o SIGTERM)
  fvn27-host init-db --db DESTINO
      crea las tablas en una base de datos
  fvn27-host demo [opciones]
      crea la base de datos de demostración si falta e imprime todas sus
      facturas en out/ (metarchivos y un PDF)
  fvn27-host settings --db DESTINO [--company CÓDIGO]
      cada variable del sistema que lee el procedimiento, con el valor vigente
      y de dónde viene, y los derechos de acceso a FVN27
  fvn27-host settings --check --db DESTINO [--company CÓDIGO]
      cada ajuste que no cabe en su sitio: un valor cortado por el formulario o
      dibujado sobre otro, una clave más larga que la columna con que se
      compara, un logotipo que falta o no es una imagen, una numeración que
      acaba antes de empezar; un hallazgo por línea, con su clave; sale con 3
      cuando encuentra algo
  fvn27-host deliver --report EJECUCIÓN.jsonl [opciones]
      envía por correo a cada comprador el archivo de su factura de una
      impresión, una sola vez (deliver --help)
  fvn27-host --help
      este texto
  fvn27-host --version
      la versión de fvn27-host
)help"),
      TrMark(R"help(fvn27-host hace de aplicación anfitriona: carga libfvn27.so, llena las
variables compartidas y la cola de selección, y llama a FVN27. Estado de salida
de print:
  0  se imprimieron (se compusieron en páginas) todas las facturas
     seleccionadas y la salida fue adonde se envió; una vista previa cerrada
     por la persona y las ejecuciones con solo avisos cuentan aquí
  3  la ejecución tuvo lugar pero algo no: una factura rechazada, no
     encontrada, omitida (falta el tercero) o fallida, páginas no exportadas,
     un trabajo de impresión rechazado, un archivo de salida no escrito
  2  el procedimiento respondió 2: acceso denegado (dicho en la salida de
     errores), diálogo del dispositivo abandonado o no confirmado
  1  un error de uso o de preparación (entre ellos un nombre de salida
     rechazado antes de la ejecución)
join responde como print, y 3 cuando falta una parte o no terminó (entonces no
se publica nada).
Con --ui batch o terminal (o auto sin pantalla) print acaba con una línea de
resumen en la salida de errores, p. ej.
«12 facturas: 10 impresas, 1 rechazada (1003), 1 no encontrada (9999)». demo
sale con 0 cuando sus ejecuciones tuvieron lugar: su base de datos trae fallos
a propósito.
)help"),
      TrMark(R"help(Selección (print):
  FACTURA...             números de factura (FCT.CNSFCT), en la cola en el
                         orden dado
  --select-file ARCHIVO  un número de factura por línea (las líneas en blanco
                         se saltan)
  --all                  cada número de factura de FCT, en orden, una vez cada
                         uno
  --from DÍA, --to DÍA   las facturas fechadas (FCT.F_FACTURA, AAAA-MM-DD)
                         desde DÍA, hasta DÍA, ambos incluidos
  --customer NIT         las facturas del tercero con ese NIT (PRO.NIT). Solas,
                         --from, --to y --customer eligen de entre todas las
                         facturas, en orden; con números, --select-file o --all
                         dejan solo las facturas que coinciden
)help"),
      TrMark(R"help(Base de datos e identidad:
  --db DESTINO           archivo SQLite o URL postgresql:// (por omisión:
                         demo.sqlite en la carpeta actual). Una contraseña de
                         PostgreSQL viene de PGPASSWORD o del archivo de
                         contraseñas (~/.pgpass o PGPASSFILE) y nunca se
                         escribe. print nunca crea un archivo SQLite que falta.
  --statement-timeout SEGUNDOS
                         lo más que una sentencia de PostgreSQL puede pasar sin
                         respuesta antes de cancelarse y de darse la factura
                         por no impresa, 1..86400 (por omisión: 60). Conectar
                         espera como mucho el connect_timeout de la URL (por
                         omisión: 10). SQLite espera 5 segundos por una base de
                         datos bloqueada.
  --company CÓDIGO       GLO:CIAUSR, 20 caracteres como mucho (por omisión: 01)
  --user ID              KEL:USUARIO, 30 caracteres como mucho (por omisión:
                         demo)
  --app ID               KEL:APLICACION, 12 caracteres como mucho (por omisión:
                         FACTURAS)
)help"),
      TrMark(R"help(Diálogo del dispositivo de salida (lo que O_GETDEV deja en KEL:):
  --destination PALABRA  KEL:DESTINO, 9 caracteres como mucho: Disco, Archivo,
                         MetaFile, o cualquier otra palabra para la impresora
                         (por omisión: ninguna, la impresora). Disco se compara
                         exactamente: «disco» o « Disco» van a la impresora, y
                         fvn27-host lo advierte antes de la llamada
  --tmpfile BASE         KEL:TMPFILE, ruta base de los archivos de salida, de
                         cualquier largo (una base de más de los 60 caracteres
                         de KEL:TMPFILE se prepara con un nombre corto y el
                         anfitrión la pone en su sitio; necesita --preview
                         print o close) (por omisión: out/FAC; con
                         --destination Disco el PDF out/FACTURAS.pdf). La
                         carpeta out/ de un valor por omisión se crea si falta
  --generic-printer NOMBRE
                         KEL:GENPRINT, 30 caracteres como mucho (por omisión:
                         ninguna). Disco la hace la impresora actual y activa
                         la impresión a archivo; nombre lo que nombre, el
                         archivo --tmpfile es siempre el PDF propio de este
                         sistema, y no se pregunta a ningún sistema de
                         impresión
  --copies N             KEL:NCOPIAS, 1..9999 (por omisión: 1)
  --font CARA,TAMAÑO,COLOR,ESTILO
                         KEL:SLCFONT 1 y la letra que recibe cada elemento del
                         formulario. CARA 20 caracteres como mucho; TAMAÑO en
                         puntos; COLOR como #RRGGBB o un valor decimal
                         0x00BBGGRR; ESTILO un peso 100..900, seguido o no de
                         «italic». Ejemplo: «Arial,10,#000080,700italic» (por
                         omisión: sin cambio)
  --landscape            KEL:LANDSCAPE 1 (por omisión: vertical)
  --dialog FIN           cómo acaba el diálogo: confirm, cancel, abandon, o ask
                         (pregunta a la persona en la terminal /dev/tty) (por
                         omisión: confirm)
)help"),
      TrMark(R"help(Plataforma:
  --printer NOMBRE       la impresora actual, un destino de CUPS (por omisión:
                         la de CUPS)
  --preview RESPUESTA    la respuesta de la vista previa: print, close, o ask
                         (por omisión: ask cuando hay una persona: una terminal
                         en la entrada estándar, o una pantalla con --ui gui o
                         auto; si no, close, y siempre close con --ui batch)
  --ui MODO              manera de mostrar las ventanas: auto, batch, terminal
                         o gui (por omisión: auto)
  --work-dir CARPETA     carpeta de las imágenes de página capturadas, 224
                         caracteres como mucho (por omisión: la carpeta
                         temporal del sistema)
  --stats ARCHIVO        añade a ARCHIVO el tiempo que la llamada pasó en cada
                         etapa (SQL, llenado, captura de páginas, exportación,
                         vista previa, impresión), una línea de la biblioteca y
                         una de este programa (por omisión: ninguno)
  --report ARCHIVO       el informe de la ejecución: ARCHIVO hecho de nuevo al
                         comienzo, un objeto JSON por línea, por cada factura,
                         la salida y las cuentas (docs/run-report.md); con
                         --jobs, un informe de todo el lote; «-» lo escribe en
                         la salida estándar. ARCHIVO ha de ser un archivo
                         regular o un nombre nuevo (por omisión: ninguno)
  --library RUTA         la libfvn27.so que se carga (por omisión: la del árbol
                         de compilación, o la instalada)
  --data-dir CARPETA     la carpeta de datos de ejecución: fonts/fonts.conf con
                         las caras, y db/schema.sql para init-db, 255
                         caracteres como mucho (por omisión: share/fvn27
                         hallada junto a las bibliotecas)
  --trace                lista en la salida de errores las llamadas al
                         anfitrión que hizo el procedimiento
  --strict               cualquier aviso de la ejecución (la empresa con los
                         valores por omisión, columnas que faltan, un texto
                         cortado, ...) hace 3 el estado de salida; el ajuste de
                         plataforma STRICT del anfitrión (por omisión: los
                         avisos salen con 0)
  --part K/N             imprime solo la parte K de N partes seguidas de la
                         selección, en esta máquina, en la carpeta
                         BASE.part-K-of-N junto a --tmpfile, sin publicar nada:
                         «fvn27-host join» publica las N partes como una sola
                         ejecución (docs/integration.md)
  --snapshot ID          con --part en PostgreSQL: lee la instantánea que
                         mantiene «fvn27-host snapshot», para que todas las
                         partes lean un mismo estado
  --jobs N               imprime la selección en partes seguidas en N hilos a
                         la vez, cada uno con su conexión y la interfaz batch,
                         y une su salida en el orden de la selección: una
                         numeración y una lista de páginas para MetaFile, un
                         PDF para Disco, un trabajo para una impresora, una
                         línea de avance y un informe; «auto» toma un hilo por
                         núcleo. Necesita --preview print o close, y ningún
                         --dialog ask (por omisión: 1)
  --chunk FACTURAS       con --jobs: las menos facturas de una parte. Una
                         selección larga se corta en hasta 4 partes por hilo, y
                         cada hilo toma la parte siguiente al acabar una, de
                         modo que un hilo que acaba pronto toma más y los
                         metarchivos de las partes acabadas se unen mientras
                         las otras se imprimen (por omisión: 2500)
)help"),
      TrMark(R"help(Los textos se dan en UTF-8 y han de poder escribirse en Windows-1252; un valor
que no, o que es más largo que su variable, se rechaza con el nombre de la
opción.

demo toma --db, --company, --ui, --work-dir, --data-dir, --library y --trace;
decide por sí mismo los destinos, el diálogo y la vista previa. settings toma
--db, --company, --data-dir y --check.

Los mensajes salen en español, o en inglés cuando la primera de LC_ALL,
LC_MESSAGES y LANG que tiene valor empieza por «en».
)help"),
      TrMark(R"help(Archivos de configuración (INI): una sección por orden, [print], [settings],
[demo], [init-db] o [deliver], cuyas claves son las opciones largas sin guiones
(«db = /srv/contab/company.sqlite», «preview = print»; una opción sin valor es
«all = true» o «all = false»). Se leen en este orden, cada uno sobre el
anterior y la línea de órdenes sobre todos: /etc/fvn27/fvn27-host.conf, luego
$XDG_CONFIG_HOME/fvn27/fvn27-host.conf (por omisión
~/.config/fvn27/fvn27-host.conf), luego el archivo de --config. Sin
contraseñas: una URL de PostgreSQL nombra un archivo de contraseñas
(postgresql://USUARIO@HOST/BD?passfile=ARCHIVO), y una URL con contraseña se
rechaza. Los números de factura, --all o --select-file en la línea de órdenes
sustituyen los all y select-file de los archivos.
  --config ARCHIVO       lee ARCHIVO después de los dos archivos de arriba
                         (antes o después de la orden)
  --no-config            no lee /etc/fvn27/fvn27-host.conf ni el archivo del
                         usuario
  --show-config          escribe los archivos leídos y cada opción vigente con
                         su procedencia (la contraseña de la base de datos
                         tapada), y no hace nada más
)help")};
  std::string text;
  for (const char* section : kSections) {
    if (!text.empty()) text += "\n";
    text += Tr(section);
  }
  return text;
}

}  // namespace refhost::host_main
