// Spanish words for the system errors a user meets when files are written: a full disk, a
// missing right, a missing folder, a read-only disk. Others keep the system's text.
#include "publish/error_text.h"

#include <cerrno>

#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

namespace fvn::publish {

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOSPC:
      return "no queda espacio en el disco";
    case EDQUOT:
      return "se acab\xF3 la cuota de disco";
    case EACCES:
    case EPERM:
      return "no hay permiso";
    case ENOENT:
      return "no existe el archivo o la carpeta";
    case ENOTDIR:
      return "una parte del nombre no es una carpeta";
    case EROFS:
      return "el disco es de solo lectura";
    default:
      return text::Utf8ToCp1252(runtime::FileErrorText(err));
  }
}

}  // namespace fvn::publish
