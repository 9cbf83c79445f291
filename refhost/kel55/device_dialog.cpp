// O_GETDEV, the output-device dialog, played from the thread's dialog script. With the end
// "ask" it shows the settings on the terminal and lets the person change the destination and
// the copies and choose how the dialog ends; the terminal speaks UTF-8, KEL: Windows-1252.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "host/fvn27_host.h"
#include "platform/messages/host_text.h"
#include "platform/text/cp1252.h"
#include "refhost/common/call_log.h"
#include "refhost/kel55/dialog.h"

namespace refhost {
namespace {

DialogScript& ThreadScript() {
  thread_local DialogScript script;
  return script;
}

DeviceSettings SettingsInKel(const FvnKel& kel) {
  DeviceSettings s;
  s.destination = kel.DESTINO.Str();
  s.generic_printer = kel.GENPRINT.Str();
  s.tmpfile = kel.TMPFILE.Str();
  s.copies = kel.NCOPIAS;
  s.font_override = kel.SLCFONT != 0;
  s.typeface = kel.TYPEFACE.Str();
  s.font_size = kel.FONTSIZE;
  s.font_color = kel.FONTCOLOR;
  s.font_style = kel.FONTSTYLE;
  s.landscape = kel.LANDSCAPE != 0;
  return s;
}

void WriteSettings(const DeviceSettings& s, FvnKel& kel) {
  kel.DESTINO = s.destination;
  kel.GENPRINT = s.generic_printer;
  kel.TMPFILE = s.tmpfile;
  kel.NCOPIAS = s.copies;
  kel.SLCFONT = s.font_override ? 1 : 0;
  kel.TYPEFACE = s.typeface;
  kel.FONTSIZE = s.font_size;
  kel.FONTCOLOR = s.font_color;
  kel.FONTSTYLE = s.font_style;
  kel.LANDSCAPE = s.landscape ? 1 : 0;
}

// A conversation with the person on a terminal, unbuffered so that nothing typed ahead is lost
// when the terminal is closed again.
class Terminal {
 public:
  explicit Terminal(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  void Say(const std::string& utf8) {
    size_t done = 0;
    while (done < utf8.size()) {
      const ssize_t n = ::write(fd_, utf8.data() + done, utf8.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // One answer line without its line end; nothing at the end of input.
  std::optional<std::string> Ask(const std::string& prompt_utf8) {
    Say(prompt_utf8);
    std::string line;
    char c;
    for (;;) {
      const ssize_t n = ::read(fd_, &c, 1);
      if (n <= 0) {
        if (line.empty()) return std::nullopt;
        break;
      }
      if (c == '\n') break;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  int fd_;
};

std::string Shown(const std::string& cp1252, const char* when_empty) {
  return cp1252.empty() ? when_empty : fvn::text::Cp1252ToUtf8(cp1252);
}

// Asks the person; changes S and answers how the dialog ends. The end of input cancels.
DialogEnd AskPerson(Terminal& tty, DeviceSettings& s) {
  using fvn::messages::Format;
  // The answers' letters are taken in every language: s or y confirms, n cancels, a abandons.
  tty.Say(Format(Tr("\nDispositivo de salida\n  Destino      : %s\n  Archivo base : %s\n"
                    "  Impresora de archivo : %s\n  Copias       : %d\n"),
                 Shown(s.destination, Tr("(impresora)")).c_str(),
                 Shown(s.tmpfile, Tr("(ninguno)")).c_str(),
                 Shown(s.generic_printer, Tr("(ninguna)")).c_str(), s.copies));
  for (;;) {
    const auto answer = tty.Ask(Tr("Destino (Enter = sin cambio, - = impresora): "));
    if (!answer) return DialogEnd::kCancel;
    if (answer->empty()) break;
    if (*answer == "-") {
      s.destination.clear();
      break;
    }
    const auto word = fvn::text::Utf8ToCp1252Exact(*answer);
    if (word && word->size() <= 9) {
      s.destination = *word;
      break;
    }
    tty.Say(Tr("El destino tiene a lo sumo 9 caracteres de Windows-1252.\n"));
  }
  for (;;) {
    const auto answer = tty.Ask(Format(Tr("Copias [%d]: "), s.copies));
    if (!answer) return DialogEnd::kCancel;
    if (answer->empty()) break;
    char* end = nullptr;
    const long n = std::strtol(answer->c_str(), &end, 10);
    if (end != answer->c_str() && *end == '\0' && n >= 1 && n <= 999) {
      s.copies = static_cast<int16_t>(n);
      break;
    }
    tty.Say(Tr("Escriba un número de 1 a 999.\n"));
  }
  for (;;) {
    const auto answer =
        tty.Ask(Tr("¿Imprimir? (s = confirmar, n = cancelar, a = abandonar) [s]: "));
    if (!answer) return DialogEnd::kCancel;
    if (answer->empty() || *answer == "s" || *answer == "S" || *answer == "y" || *answer == "Y")
      return DialogEnd::kConfirm;
    if (*answer == "n" || *answer == "N") return DialogEnd::kCancel;
    if (*answer == "a" || *answer == "A") return DialogEnd::kAbandon;
  }
}

}  // namespace

void SetDialogScript(DialogScript script) { ThreadScript() = std::move(script); }
const DialogScript& CurrentDialogScript() { return ThreadScript(); }

}  // namespace refhost

extern "C" void O_GETDEV(void) {
  using refhost::DialogEnd;
  refhost::LogCall("O_GETDEV");
  const refhost::DialogScript& script = refhost::ThreadScript();
  FvnKel& kel = *KEL55_Kel();
  refhost::DeviceSettings settings =
      script.settings ? *script.settings : refhost::SettingsInKel(kel);
  DialogEnd end = script.end;
  if (end == DialogEnd::kAsk) {
    refhost::Terminal tty(script.terminal);
    end = tty.IsOpen() ? refhost::AskPerson(tty, settings) : DialogEnd::kCancel;
  }
  switch (end) {
    case DialogEnd::kConfirm:
      refhost::WriteSettings(settings, kel);
      KEL55_Globals()->GlobalResponse = 1;
      break;
    case DialogEnd::kCancel:
    case DialogEnd::kAsk:
      refhost::WriteSettings(settings, kel);
      break;
    case DialogEnd::kAbandon:
      kel.PROCESO.Blank();
      break;
  }
}
