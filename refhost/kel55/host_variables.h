// The calling thread's shared variables (GLO:, KEL:, the platform settings) as the host starts a
// session with them, and the C++ handle that fvn27-host and the tests use to put them back there.
// The C accessors KEL55_Globals, KEL55_Kel and KEL55_Platform are declared in host/fvn27_host.h.
#ifndef FVN27_REFHOST_KEL55_HOST_VARIABLES_H
#define FVN27_REFHOST_KEL55_HOST_VARIABLES_H

namespace refhost {

// Every fixed text blank, every zero-terminated text empty, every number 0, except the printer's
// copies (1), the preview's answer (ask) and the window back end (auto). The selection queue and
// the dialog script are left as they are.
void ResetHostVariables();

}  // namespace refhost

#endif  // FVN27_REFHOST_KEL55_HOST_VARIABLES_H
