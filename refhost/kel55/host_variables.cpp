// Per-thread instances of the host's shared variables. Each thread that touches them gets its own
// set, initialised as the host initialises a session, so two threads print with their own
// settings and never see each other's.
#include "refhost/kel55/host_variables.h"

#include "host/fvn27_host.h"

namespace refhost {
namespace {

struct HostVariables {
  FvnGlobals glo;
  FvnKel kel;
  FvnPlatformSettings platform;

  HostVariables() { Reset(); }

  void Reset() {
    glo.CIAUSR.Clear();
    glo.FECHA = 0;
    glo.HORA = 0;
    glo.TREG = 0;
    glo.GlobalRequest = 0;
    glo.GlobalResponse = 0;

    kel.APLICACION.Blank();
    kel.USUARIO.Clear();
    kel.PROCESO.Blank();
    kel.DESTINO.Blank();
    kel.GENPRINT.Clear();
    kel.SAVPRINTER.Blank();
    kel.TMPFILE.Blank();
    kel.NCOPIAS = 0;
    kel.SLCFONT = 0;
    kel.TYPEFACE.Blank();
    kel.FONTSIZE = 0;
    kel.FONTCOLOR = 0;
    kel.FONTSTYLE = 0;
    kel.LANDSCAPE = 0;

    platform.PRINTER.Clear();
    platform.PRINT_TO_FILE = 0;
    platform.PRINT_FILE.Clear();
    platform.COPIES = 1;
    platform.PREVIEW_ANSWER = FVN_PREVIEW_ASK;
    platform.UI = FVN_UI_AUTO;
    platform.WORK_DIR.Clear();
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
