// Per-thread instances of the host's shared variables. Each thread that touches them gets its own
// set, initialised as the host initialises a session, so two threads print with their own
// settings and never see each other's.
#include "refhost/kel55/host_variables.h"

#include <cstring>

#include "host/fvn27_host.h"
#include "platform/messages/messages.h"

namespace refhost {
namespace {

struct HostVariables {
  FvnGlobals glo;
  FvnKel kel;
  FvnPlatformSettings platform;

  HostVariables() { Reset(); }

  void Reset() {
    // Zero first, so that every zero-terminated text is empty and every number 0, fields added
    // to the structs later included; then blank the fixed texts.
    std::memset(&glo, 0, sizeof glo);
    std::memset(&kel, 0, sizeof kel);
    std::memset(&platform, 0, sizeof platform);

    kel.APLICACION.Blank();
    kel.PROCESO.Blank();
    kel.DESTINO.Blank();
    kel.SAVPRINTER.Blank();
    kel.TMPFILE.Blank();
    kel.TYPEFACE.Blank();

    platform.COPIES = 1;
    platform.PREVIEW_ANSWER = FVN_PREVIEW_ASK;
    platform.UI = FVN_UI_AUTO;
    // The process's language, taken from the locale variables the first time a thread asks.
    platform.LANGUAGE = fvn::messages::CodeOf(fvn::messages::ThreadLanguage());
  }
};

HostVariables& ThreadVariables() {
  thread_local HostVariables variables;
  return variables;
}

}  // namespace

void ResetHostVariables() { ThreadVariables().Reset(); }

}  // namespace refhost

extern "C" {
FvnGlobals* KEL55_Globals(void) { return &refhost::ThreadVariables().glo; }
FvnKel* KEL55_Kel(void) { return &refhost::ThreadVariables().kel; }
FvnPlatformSettings* KEL55_Platform(void) { return &refhost::ThreadVariables().platform; }
}
