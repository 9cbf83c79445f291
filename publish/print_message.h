// The user's message for a print that failed, worded from the printer's error code and details.
#ifndef FVN27_PUBLISH_PRINT_MESSAGE_H
#define FVN27_PUBLISH_PRINT_MESSAGE_H

#include <string>

#include "platform/printer/printer.h"

namespace fvn::publish {

// The message for RESULT of printing with SETTINGS (Windows-1252, in the calling thread's
// language), e.g. "No se pudo imprimir en
// la impresora Cola: el servidor de impresión no responde (127.0.0.1:631).".
std::string PrintMessage(const printer::PrinterSettings& settings,
                         const printer::PrintResult& result);

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_PRINT_MESSAGE_H
