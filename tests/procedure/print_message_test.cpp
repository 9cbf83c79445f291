// The sentences a failed print becomes, from the printer's code and details, and the Spanish
// words for the system errors users meet most.
#include "publish/print_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "publish/error_text.h"

namespace {

using fvn::printer::PrintError;
using fvn::printer::PrinterSettings;
using fvn::printer::PrintResult;
using fvn::publish::PrintMessage;
using fvn::publish::SystemErrorText;

TEST(PrintMessage, EachFailureInTheUsersWords) {
  struct Case {
    const char* what;
    std::string device;  // Windows-1252
    std::string file;    // UTF-8
    PrintError error;
    std::string detail;  // UTF-8
    int system_error;
    std::string queue;
    std::string message;  // Windows-1252
  };
  const Case cases[] = {
      {"no pages", "", "", PrintError::kNoPages, "", 0, "", "No hay p\xE1ginas que imprimir."},
      {"no file name", "", "", PrintError::kNoFileName, "", 0, "",
       "No se pudo imprimir en un archivo: falta el nombre del archivo."},
      {"disk full", "", "/srv/out/Factur\xC3\xA1s.pdf", PrintError::kFileNotWritten,
       "cannot write the PDF: No space left on device", ENOSPC, "",
       "No se pudo imprimir en el archivo /srv/out/Factur\xE1s.pdf: no queda espacio en el disco"},
      {"a page that cannot be read", "", "/srv/f.pdf", PrintError::kFileNotWritten,
       "/tmp/p/page-000002.wmf: not a placeable metafile", 0, "",
       "No se pudo imprimir en el archivo /srv/f.pdf: /tmp/p/page-000002.wmf: not a placeable "
       "metafile"},
      {"silent server",
       "Cajer\xED"
       "a",
       "", PrintError::kServerSilent, "127.0.0.1:631", 0, "",
       "No se pudo imprimir en la impresora Cajer\xED"
       "a: el servidor de impresi\xF3n no responde "
       "(127.0.0.1:631)."},
      {"no default", "", "", PrintError::kNoDefault, "", 0, "",
       "No se pudo imprimir en la impresora predeterminada: no hay ninguna impresora "
       "predeterminada."},
      {"no such printer", "NoExiste", "", PrintError::kNoSuchPrinter, "", 0, "",
       "No se pudo imprimir en la impresora NoExiste: la impresora no existe."},
      {"refused on the default queue", "", "", PrintError::kRefused, "Forbidden", 0, "FileQ",
       "No se pudo imprimir en la impresora predeterminada (FileQ): Forbidden"},
      {"no room for the job's document", "Cola", "", PrintError::kNotPrepared,
       "cannot create /tmp/fvn27-print-x.pdf: Read-only file system", EROFS, "",
       "No se pudo preparar la impresi\xF3n: el disco es de solo lectura"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterSettings s;
    s.device = c.device;
    s.file = c.file;
    PrintResult r;
    r.error = c.error;
    r.detail = c.detail;
    r.system_error = c.system_error;
    r.queue = c.queue;
    EXPECT_EQ(PrintMessage(s, r), c.message);
  }
}

TEST(SystemErrorText, TheCommonOnesInSpanishOthersAsTheSystemSaysThem) {
  struct Case {
    int err;
    const char* text;
  };
  for (const Case& c :
       {Case{ENOSPC, "no queda espacio en el disco"}, Case{EACCES, "no hay permiso"},
        Case{EPERM, "no hay permiso"}, Case{ENOENT, "no existe el archivo o la carpeta"},
        Case{EROFS, "el disco es de solo lectura"}, Case{EIO, "Input/output error"}}) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(SystemErrorText(c.err), c.text);
  }
}

}  // namespace
