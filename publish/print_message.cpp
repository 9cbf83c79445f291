// The printer answers a code and what the layer below said; here that becomes the sentence the
// user reads, with a system error in Spanish where it is a common one.
#include "publish/print_message.h"

#include "platform/text/cp1252.h"
#include "publish/error_text.h"

namespace fvn::publish {
namespace {

using printer::PrintError;
using text::Utf8ToCp1252;

// Why, after the colon: the system's error when there was one, else the layer's own words.
std::string Reason(const printer::PrintResult& r) {
  if (r.system_error != 0) return SystemErrorText(r.system_error);
  return r.detail.empty() ? "error desconocido" : Utf8ToCp1252(r.detail);
}

}  // namespace

std::string PrintMessage(const printer::PrinterSettings& s, const printer::PrintResult& r) {
  std::string where = s.device.empty() ? "la impresora predeterminada" : "la impresora " + s.device;
  if (!r.queue.empty()) where += " (" + r.queue + ")";
  switch (r.error) {
    case PrintError::kNone:
      return "";
    case PrintError::kNoPages:
      return "No hay p\xE1ginas que imprimir.";
    case PrintError::kNoFileName:
      return "No se pudo imprimir en un archivo: falta el nombre del archivo.";
    case PrintError::kFileNotWritten:
      return "No se pudo imprimir en el archivo " + Utf8ToCp1252(s.file) + ": " + Reason(r);
    case PrintError::kServerSilent:
      return "No se pudo imprimir en " + where + ": el servidor de impresi\xF3n no responde (" +
             Utf8ToCp1252(r.detail) + ").";
    case PrintError::kNoDefault:
      return "No se pudo imprimir en " + where + ": no hay ninguna impresora predeterminada.";
    case PrintError::kNoSuchPrinter:
      return "No se pudo imprimir en " + where + ": la impresora no existe.";
    case PrintError::kNotPrepared:
      return "No se pudo preparar la impresi\xF3n: " + Reason(r);
    case PrintError::kRefused:
      return "No se pudo imprimir en " + where + ": " + Reason(r);
  }
  return "";
}

}  // namespace fvn::publish
