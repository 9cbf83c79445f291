// The one symbol the library exports. The host calls it with no arguments; the response is
// left in the host's GlobalResponse.
#include "procedure/procedure.h"

extern "C" __attribute__((visibility("default"))) void FVN27(void) {
  fvn::procedure::RunProcedure();
}
