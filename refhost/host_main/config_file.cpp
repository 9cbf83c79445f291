// Reading fvn27-host's configuration files with libinih and turning their settings into options
// put before the command line's, so that one parser (ParseOptions) checks every value and the
// later of two settings wins. Whether a key is a flag or takes a value is asked of that parser
// too, so the files know every option the command line knows.
#include "refhost/host_main/config_file.h"

#include <ini.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "host/fvn27_host.h"
#include "platform/messages/host_text.h"
#include "platform/text/cp1252.h"
#include "refhost/deliver/deliver_options.h"
#include "refhost/dq55/session.h"

namespace refhost::host_main {
namespace {

// libinih cuts a longer line (its buffer holds 200 bytes with the line end and the terminator)
// and reads the rest as a line of its own; such a line is refused before it gets there.
constexpr size_t kLongestLine = 198;

const char* const kCommands[] = {"print", "init-db", "demo", "settings", "deliver"};

// The options that steer the files themselves, or that are no setting: never a key.
const char* const kNotKeys[] = {"config", "no-config", "show-config", "help", "version"};

struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

int CollectEntry(void* user, const char* section, const char* name, const char* value) {
  static_cast<std::vector<Entry>*>(user)->push_back(
      Entry{section ? section : "", name ? name : "", value ? value : ""});
  return 1;
}

bool ReadEntries(const std::string& path, std::vector<Entry>* entries, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = fvn::messages::Format(Tr("no se puede leer el archivo de configuración %s: «%s»"),
                                   path.c_str(), std::strerror(errno));
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    *error = fvn::messages::Format(Tr("no se puede leer el archivo de configuración %s"),
                                   path.c_str());
    return false;
  }
  const std::string text = content.str();
  size_t line_number = 1;
  for (size_t start = 0; start <= text.size(); ++line_number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > kLongestLine) {
      *error = fvn::messages::Format(Tr("%s: la línea %zu tiene más de %zu caracteres"),
                                     path.c_str(), line_number, kLongestLine);
      return false;
    }
    if (text.find('\0', start) < end) {
      *error = fvn::messages::Format(Tr("%s: la línea %zu lleva un byte cero"), path.c_str(),
                                     line_number);
      return false;
    }
    start = end + 1;
  }
  const int failed_line = ini_parse_string(text.c_str(), CollectEntry, entries);
  if (failed_line != 0) {
    *error = fvn::messages::Format(
        Tr("%s: la línea %d no es una [sección], un ajuste «clave = valor» ni un comentario"),
        path.c_str(), failed_line);
    return false;
  }
  return true;
}

bool PlainKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return key.front() != '-';
}

// The option is a flag when the subcommand takes it alone; it takes a value when the parser
// asks for one. Otherwise *ERROR says why the subcommand has no such option.
enum class Kind { kFlag, kValue, kNone };
Kind KindOf(const std::string& command, const std::string& option, std::string* error) {
  if (command == "deliver") {
    // deliver parses its own options, in the module the program loads for it: its table says.
    if (const auto* known = deliver::FindDeliverOption(option))
      return known->takes_value ? Kind::kValue : Kind::kFlag;
    *error = fvn::messages::Format(Tr("deliver: argumento desconocido «%s»"), option.c_str());
    return Kind::kNone;
  }
  std::string probe_error;
  if (ParseOptions({command, option}, &probe_error)) return Kind::kFlag;
  if (probe_error == NeedsValue(option)) return Kind::kValue;
  *error = probe_error;
  return Kind::kNone;
}

bool HoldsPassword(const std::string& target);

struct Setting {
  std::string option;  // --key
  Kind kind = Kind::kValue;
  std::string value;
  std::string origin;
};

// The settings of COMMAND's section of one file, added to *SETTINGS (a later one replaces an
// earlier one of the same option, in its place).
bool AddFile(const std::string& path, const std::string& shown_as, const std::string& command,
             std::vector<Setting>* settings, std::string* error) {
  std::vector<Entry> entries;
  if (!ReadEntries(path, &entries, error)) return false;
  std::vector<std::string> seen;
  for (const Entry& e : entries) {
    const std::string where = shown_as + " [" + e.section + "] " + e.key;
    if (e.section.empty()) {
      *error = fvn::messages::Format(
          Tr("%s: «%s» está fuera de una sección ([print], [settings], ...)"), shown_as.c_str(),
          e.key.c_str());
      return false;
    }
    if (e.section != command) continue;  // another subcommand's settings
    if (!PlainKey(e.key)) {
      *error = fvn::messages::Format(Tr("%s: una clave es el nombre largo de una opción sin sus "
                                        "guiones (db, tmpfile, smtp-insecure)"),
                                     where.c_str());
      return false;
    }
    for (const char* not_key : kNotKeys) {
      if (e.key == not_key) {
        *error = fvn::messages::Format(Tr("%s: --%s se da solo en la línea de órdenes"),
                                       where.c_str(), e.key.c_str());
        return false;
      }
    }
    for (const std::string& k : seen) {
      if (k == e.key) {
        *error = fvn::messages::Format(
            Tr("%s: dada dos veces en la sección (una línea continuada cuenta como segunda)"),
            where.c_str());
        return false;
      }
    }
    seen.push_back(e.key);
    Setting s{"--" + e.key, Kind::kValue, e.value, shown_as + " [" + e.section + "]"};
    std::string why;
    s.kind = KindOf(command, s.option, &why);
    if (s.kind == Kind::kNone) {
      *error = where + ": " + why;
      return false;
    }
    if (s.kind == Kind::kFlag && s.value != "true" && s.value != "false") {
      *error = fvn::messages::Format(
          Tr("%s: una opción sin valor es true o false, no «%s»"), where.c_str(),
          s.value.c_str());
      return false;
    }
    if (s.option == "--db" && HoldsPassword(s.value)) {
      *error = fvn::messages::Format(
          Tr("%s: la URL lleva una contraseña, y un archivo de configuración no debe llevarla; "
             "nombre en su lugar un archivo de contraseñas "
             "(postgresql://USUARIO@HOST/BD?passfile=ARCHIVO, o ~/.pgpass)"),
          where.c_str());
      return false;
    }
    bool replaced = false;
    for (Setting& earlier : *settings) {
      if (earlier.option == s.option) {
        earlier = s;
        replaced = true;
      }
    }
    if (!replaced) settings->push_back(s);
  }
  return true;
}

// Whether TARGET is a PostgreSQL URL that carries a password (after the user, or as a
// parameter); a file name never does.
bool HoldsPassword(const std::string& target) {
  if (target.rfind("postgresql://", 0) != 0 && target.rfind("postgres://", 0) != 0) return false;
  return refhost::PostgresTargetHoldsPassword(target);
}

// Whether the command line after the subcommand (ARGS[1..]) names invoices, --all or
// --select-file. The value of an option that takes one is no invoice number.
bool CommandLineSelects(const std::string& command, const std::vector<std::string>& args) {
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (options_done || arg.size() < 2 || arg[0] != '-') return true;
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "--all" || name == "--select-file") return true;
    std::string ignored;
    if (arg.find('=') == std::string::npos && KindOf(command, name, &ignored) == Kind::kValue) ++i;
  }
  return false;
}

bool IsCommand(const std::string& word) {
  for (const char* c : kCommands) {
    if (word == c) return true;
  }
  return false;
}

}  // namespace

std::string UserConfigFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/fvn27/fvn27-host.conf";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/fvn27/fvn27-host.conf";
  return {};
}

std::optional<ConfiguredArgs> ApplyConfigFiles(const std::vector<std::string>& args,
                                               const std::string& system_file,
                                               const std::string& user_file, std::string* error) {
  ConfiguredArgs out;
  std::vector<std::string> rest;
  std::optional<std::string> config_file;
  bool no_config = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done) {
      rest.push_back(arg);
      continue;
    }
    if (arg == "--") options_done = true;
    if (arg == "--no-config") {
      no_config = true;
    } else if (arg == "--show-config") {
      out.show_config = true;
    } else if (arg == "--config" || arg.rfind("--config=", 0) == 0) {
      if (arg == "--config") {
        if (i + 1 >= args.size()) {
          *error = NeedsValue("--config");
          return std::nullopt;
        }
        config_file = args[++i];
      } else {
        config_file = arg.substr(std::strlen("--config="));
      }
      if (config_file->empty()) {
        *error = Tr("opción --config: el nombre del archivo está vacío");
        return std::nullopt;
      }
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.empty() || !IsCommand(rest[0])) {
    out.args = rest;  // --help, --version or a usage error: the parser answers
    return out;
  }
  const std::string& command = rest[0];

  std::vector<Setting> settings;
  std::error_code ec;
  for (const std::string& path : {system_file, user_file}) {
    if (path.empty()) continue;
    if (no_config) {
      out.files.push_back(fvn::messages::Format(Tr("%s (no leído: --no-config)"), path.c_str()));
    } else if (!std::filesystem::exists(path, ec)) {
      out.files.push_back(fvn::messages::Format(Tr("%s (no existe)"), path.c_str()));
    } else {
      if (!AddFile(path, path, command, &settings, error)) return std::nullopt;
      out.files.push_back(path);
    }
  }
  if (config_file) {
    if (!AddFile(*config_file, *config_file, command, &settings, error)) return std::nullopt;
    out.files.push_back(*config_file + " (--config)");
  }

  // A selection on the command line (invoice numbers, --all, --select-file) replaces the files'
  // one: "print 1001" prints that invoice even where the file says all = true.
  const bool selection_given = CommandLineSelects(command, rest);
  out.args.push_back(command);
  for (const Setting& s : settings) {
    if (selection_given && (s.option == "--all" || s.option == "--select-file")) continue;
    out.origins[s.option] = s.origin;
    if (s.kind == Kind::kFlag) {
      if (s.value == "true") out.args.push_back(s.option);
    } else {
      out.args.push_back(s.option + "=" + s.value);
    }
  }
  bool command_line_done = false;
  for (size_t i = 1; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg == "--") command_line_done = true;
    if (!command_line_done && arg.rfind("--", 0) == 0 && arg.size() > 2) {
      out.origins[arg.substr(0, arg.find('='))] = "command line";
    }
    out.args.push_back(arg);
  }
  return out;
}

std::string WithConfigOrigin(const std::string& error, const ConfiguredArgs& configured) {
  for (const auto& [option, origin] : configured.origins) {
    if (origin == "command line") continue;
    const size_t at = error.find(option);
    const size_t after = at + option.size();
    if (at != std::string::npos &&
        (after >= error.size() || !(std::isalnum(static_cast<unsigned char>(error[after])) ||
                                    error[after] == '-'))) {
      return fvn::messages::Format(Tr("%s (puesta en %s)"), error.c_str(), origin.c_str());
    }
  }
  return error;
}

namespace {

// The files read, then each option (KEY without its dashes) with its value in force and where it
// came from: a file and its section, the command line or the default.
std::string ConfigText(const std::vector<std::pair<std::string, std::string>>& values,
                       const ConfiguredArgs& configured) {
  std::string text = Tr("Archivos de configuración, en el orden en que se leen:\n");
  for (const std::string& file : configured.files) text += "  " + file + "\n";
  text += Tr("Las opciones vigentes, y de dónde viene cada una:\n");
  for (const auto& [key, value] : values) {
    const auto origin = configured.origins.find("--" + key);
    std::string line = "  " + key + " = " + value;
    if (line.size() < 40) line.resize(40, ' ');
    const std::string from = origin == configured.origins.end() ? Tr("por omisión")
                             : origin->second == "command line" ? Tr("línea de órdenes")
                                                                 : origin->second;
    text += line + "  (" + from + ")\n";
  }
  return text;
}

}  // namespace

std::string ShowConfigText(const Options& o, const ConfiguredArgs& configured) {
  const auto utf8 = [](const std::string& cp1252) { return fvn::text::Cp1252ToUtf8(cp1252); };
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string font;
  if (o.font_override) {
    font = utf8(o.typeface) + "," + std::to_string(o.font_size) + "," +
           std::to_string(o.font_color) + "," +
           std::to_string(o.font_style & ~FVN_FONTSTYLE_ITALIC) +
           ((o.font_style & FVN_FONTSTYLE_ITALIC) ? "italic" : "");
  }
  const char* dialog = o.dialog == DialogEnd::kCancel    ? "cancel"
                       : o.dialog == DialogEnd::kAbandon ? "abandon"
                       : o.dialog == DialogEnd::kAsk     ? "ask"
                                                         : "confirm";
  std::string preview = Tr("(ask cuando hay una persona, si no close)");
  if (o.preview) {
    preview = *o.preview == FVN_PREVIEW_PRINT   ? "print"
              : *o.preview == FVN_PREVIEW_CLOSE ? "close"
                                                : "ask";
  }
  const char* ui = o.ui == FVN_UI_BATCH      ? "batch"
                   : o.ui == FVN_UI_TERMINAL ? "terminal"
                   : o.ui == FVN_UI_GUI      ? "gui"
                                             : "auto";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"db", MaskTarget(o.db)},
      {"company", utf8(o.company)},
      {"user", utf8(o.user)},
      {"app", utf8(o.app)},
      {"destination", utf8(o.destination)},
      {"tmpfile", utf8(o.tmpfile)},
      {"printer", utf8(o.printer)},
      {"generic-printer", utf8(o.generic_printer)},
      {"copies", std::to_string(o.copies)},
      {"font", font},
      {"landscape", flag(o.landscape)},
      {"dialog", dialog},
      {"preview", preview},
      {"ui", ui},
      {"work-dir", utf8(o.work_dir)},
      {"stats", utf8(o.stats)},
      {"data-dir", utf8(o.data_dir)},
      {"statement-timeout", std::to_string(o.statement_timeout)},
      {"report", utf8(o.report)},
      {"library", o.library},
      {"trace", flag(o.trace)},
      {"select-file", o.select_file},
      {"all", flag(o.all)},
      {"jobs", std::to_string(o.jobs)},
      {"chunk", std::to_string(o.chunk)},
  };
  return ConfigText(values, configured);
}

std::string DeliverShowConfigText(const ConfiguredArgs& configured) {
  // The value in force of each of deliver's options: the last one given (the files' come before
  // the command line's), every one for --resend, which may be repeated.
  std::map<std::string, std::string> given;
  for (size_t i = 1; i < configured.args.size(); ++i) {
    const std::string& arg = configured.args[i];
    if (arg == "--") break;
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const auto* option = deliver::FindDeliverOption(name);
    if (option == nullptr) continue;
    std::string value = "true";
    if (option->takes_value) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < configured.args.size()) {
        value = configured.args[++i];
      }
    }
    std::string& shown = given[name];
    shown = name == "--resend" && !shown.empty() ? shown + ", " + value : value;
  }
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& option : deliver::kDeliverOptions) {
    const std::string name(option.name);
    const auto value = given.find(name);
    std::string shown = value == given.end() ? (option.takes_value ? "" : "false") : value->second;
    if (name == "--db") shown = MaskTarget(shown);
    values.push_back({name.substr(2), shown});
  }
  return ConfigText(values, configured);
}

}  // namespace refhost::host_main
