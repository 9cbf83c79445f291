// The printer answers a code and what the layer below said; here that becomes the sentence the
// user reads, in the operator's language, with a system error in those words where it is a
// common one and the layer's own words quoted otherwise.
#include "publish/print_message.h"

#include "platform/messages/library_text.h"
#include "platform/text/cp1252.h"
#include "publish/error_text.h"

namespace fvn::publish {
namespace {

using printer::PrintError;
using text::Utf8ToCp1252;

// Why, after the colon: the system's error when there was one, else the layer's own words.
std::string Reason(const printer::PrintResult& r) {
  if (r.system_error != 0) return SystemErrorText(r.system_error);
  return r.detail.empty() ? Cp1252(Tr("error desconocido")) : Quote(Utf8ToCp1252(r.detail));
}

}  // namespace

std::string PrintMessage(const printer::PrinterSettings& s, const printer::PrintResult& r) {
  std::string where = s.device.empty() ? Cp1252(Tr("la impresora predeterminada"))
                                        : Say(Tr("la impresora %s"), s.device.c_str());
  if (!r.queue.empty()) where += " (" + r.queue + ")";
  switch (r.error) {
    case PrintError::kNone:
      return "";
    case PrintError::kNoPages:
      return Cp1252(Tr("No hay páginas que imprimir."));
    case PrintError::kNoFileName:
      return Cp1252(Tr("No se pudo imprimir en un archivo: falta el nombre del archivo."));
    case PrintError::kFileNotWritten:
      return Say(Tr("No se pudo imprimir en el archivo %s: %s"), Utf8ToCp1252(s.file).c_str(),
                 Reason(r).c_str());
    case PrintError::kServerSilent:
      return Say(Tr("No se pudo imprimir en %s: el servidor de impresión no responde (%s)."),
                 where.c_str(), Utf8ToCp1252(r.detail).c_str());
    case PrintError::kNoDefault:
      return Say(Tr("No se pudo imprimir en %s: no hay ninguna impresora predeterminada."),
                 where.c_str());
    case PrintError::kNoSuchPrinter:
      return Say(Tr("No se pudo imprimir en %s: la impresora no existe."), where.c_str());
    case PrintError::kNotPrepared:
      return Say(Tr("No se pudo preparar la impresión: %s"), Reason(r).c_str());
    case PrintError::kRefused:
      return Say(Tr("No se pudo imprimir en %s: %s"), where.c_str(), Reason(r).c_str());
  }
  return "";
}

}  // namespace fvn::publish
