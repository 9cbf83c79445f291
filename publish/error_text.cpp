// The operator's words for the system errors a user meets when files are written: a full disk,
// a missing right, a missing folder, a read-only disk. Others keep the system's text, quoted.
#include "publish/error_text.h"

#include <cerrno>

#include "platform/messages/library_text.h"
#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

namespace fvn::publish {

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOSPC:
      return Cp1252(Tr("no queda espacio en el disco"));
    case EDQUOT:
      return Cp1252(Tr("se acabó la cuota de disco"));
    case EACCES:
    case EPERM:
      return Cp1252(Tr("no hay permiso"));
    case ENOENT:
      return Cp1252(Tr("no existe el archivo o la carpeta"));
    case ENOTDIR:
      return Cp1252(Tr("una parte del nombre no es una carpeta"));
    case EROFS:
      return Cp1252(Tr("el disco es de solo lectura"));
    default:
      return Quote(text::Utf8ToCp1252(runtime::FileErrorText(err)));
  }
}

}  // namespace fvn::publish
