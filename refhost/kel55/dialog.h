// The output-device dialog O_GETDEV of the reference host. There is no window: what the dialog
// leaves in the KEL: print settings, and how it ends, come from a per-thread dialog script that
// the host program sets from its command line (and a test sets as it needs). Only the end "ask"
// asks a person, on a terminal.
#ifndef FVN27_REFHOST_KEL55_DIALOG_H
#define FVN27_REFHOST_KEL55_DIALOG_H

#include <cstdint>
#include <optional>
#include <string>

namespace refhost {

// How the dialog ends.
enum class DialogEnd {
  kConfirm,  // settings written, GlobalResponse set to 1
  kCancel,   // settings written, GlobalResponse left as it is (the procedure set it to 0)
  kAbandon,  // KEL:PROCESO blanked, settings left as they were
  kAsk,      // the person at the terminal chooses (and may change destination and copies)
};

// The print settings the dialog leaves in KEL:. Texts are Windows-1252; each is cut at its
// variable's capacity when written (the host program refuses over-long values before that).
struct DeviceSettings {
  std::string destination;      // KEL:DESTINO (9); empty means the printer
  std::string generic_printer;  // KEL:GENPRINT (30)
  std::string tmpfile;          // KEL:TMPFILE (60)
  int16_t copies = 1;           // KEL:NCOPIAS
  bool font_override = false;   // KEL:SLCFONT
  std::string typeface;         // KEL:TYPEFACE (20)
  int32_t font_size = 0;        // KEL:FONTSIZE, points
  int32_t font_color = 0;       // KEL:FONTCOLOR, 0x00BBGGRR
  int32_t font_style = 0;       // KEL:FONTSTYLE, weight plus FVN_FONTSTYLE_ITALIC
  bool landscape = false;       // KEL:LANDSCAPE
};

struct DialogScript {
  // Nothing: the dialog keeps the print settings that stand in KEL: (a host that set them
  // itself). Otherwise these are written on confirm and cancel.
  std::optional<DeviceSettings> settings;
  DialogEnd end = DialogEnd::kConfirm;
  // The terminal that kAsk talks to. When it cannot be opened the dialog ends as kCancel.
  std::string terminal = "/dev/tty";
};

// The calling thread's script; a thread that never set one has the default above.
void SetDialogScript(DialogScript script);
const DialogScript& CurrentDialogScript();

}  // namespace refhost

#endif  // FVN27_REFHOST_KEL55_DIALOG_H
