// The invoice form's variable strings bound to the variables they show: the working record's
// fields and the calling thread's FCT, PRO and CIU record buffers.
#ifndef FVN27_PROCEDURE_FORM_BINDINGS_H
#define FVN27_PROCEDURE_FORM_BINDINGS_H

#include "assembly/working_data.h"
#include "platform/report/binding.h"

namespace fvn::procedure {

report::Bindings FormBindings(const assembly::Loc& loc);

}  // namespace fvn::procedure

#endif  // FVN27_PROCEDURE_FORM_BINDINGS_H
