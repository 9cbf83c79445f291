// The sentences a failed print becomes, from the printer's code and details, and the operator's
// words for the system errors users meet most, in each language of the operator: the layer's
// and the system's own words quoted, never translated.
#include "publish/print_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/messages/messages.h"
#include "publish/error_text.h"

namespace {

using fvn::messages::Language;
using fvn::printer::PrintError;
using fvn::printer::PrinterSettings;
using fvn::printer::PrintResult;
using fvn::publish::PrintMessage;
using fvn::publish::SystemErrorText;

// The calling thread speaks LANGUAGE until the scope ends.
class Speaking {
 public:
  explicit Speaking(Language language) { fvn::messages::SetThreadLanguage(language); }
  ~Speaking() { fvn::messages::ClearThreadLanguage(); }
};

TEST(PrintMessage, EachFailureInTheUsersWords) {
  struct Case {
    const char* what;
    std::string device;  // Windows-1252
    std::string file;    // UTF-8
    PrintError error;
    std::string detail;  // UTF-8
    int system_error;
    std::string queue;
    std::string spanish;  // Windows-1252
    std::string english;
  };
  const Case cases[] = {
      {"no pages", "", "", PrintError::kNoPages, "", 0, "", "No hay p\xE1ginas que imprimir.",
       "There are no pages to print."},
      {"no file name", "", "", PrintError::kNoFileName, "", 0, "",
       "No se pudo imprimir en un archivo: falta el nombre del archivo.",
       "Could not print to a file: the file name is missing."},
      {"disk full", "", "/srv/out/Factur\xC3\xA1s.pdf", PrintError::kFileNotWritten,
       "cannot write the PDF: No space left on device", ENOSPC, "",
       "No se pudo imprimir en el archivo /srv/out/Factur\xE1s.pdf: no queda espacio en el disco",
       "Could not print to the file /srv/out/Factur\xE1s.pdf: no space left on the disk"},
      {"a page that cannot be read", "", "/srv/f.pdf", PrintError::kFileNotWritten,
       "/tmp/p/page-000002.wmf: not a placeable metafile", 0, "",
       "No se pudo imprimir en el archivo /srv/f.pdf: \xAB/tmp/p/page-000002.wmf: not a "
       "placeable metafile\xBB",
       "Could not print to the file /srv/f.pdf: \"/tmp/p/page-000002.wmf: not a placeable "
       "metafile\""},
      {"silent server",
       "Cajer\xED"
       "a",
       "", PrintError::kServerSilent, "127.0.0.1:631", 0, "",
       "No se pudo imprimir en la impresora Cajer\xED"
       "a: el servidor de impresi\xF3n no responde "
       "(127.0.0.1:631).",
       "Could not print on the printer Cajer\xED"
       "a: the print server does not answer (127.0.0.1:631)."},
      {"no default", "", "", PrintError::kNoDefault, "", 0, "",
       "No se pudo imprimir en la impresora predeterminada: no hay ninguna impresora "
       "predeterminada.",
       "Could not print on the default printer: there is no default printer."},
      {"no such printer", "NoExiste", "", PrintError::kNoSuchPrinter, "", 0, "",
       "No se pudo imprimir en la impresora NoExiste: la impresora no existe.",
       "Could not print on the printer NoExiste: the printer does not exist."},
      {"refused on the default queue", "", "", PrintError::kRefused, "Forbidden", 0, "FileQ",
       "No se pudo imprimir en la impresora predeterminada (FileQ): \xAB" "Forbidden\xBB",
       "Could not print on the default printer (FileQ): \"Forbidden\""},
      {"no room for the job's document", "Cola", "", PrintError::kNotPrepared,
       "cannot create /tmp/fvn27-print-x.pdf: Read-only file system", EROFS, "",
       "No se pudo preparar la impresi\xF3n: el disco es de solo lectura",
       "Could not prepare the print: the disk is read-only"},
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
    {
      const Speaking spanish(Language::kSpanish);
      EXPECT_EQ(PrintMessage(s, r), c.spanish);
    }
    const Speaking english(Language::kEnglish);
    EXPECT_EQ(PrintMessage(s, r), c.english);
  }
}

TEST(SystemErrorText, TheCommonOnesInTheOperatorsWordsOthersQuotedAsTheSystemSaysThem) {
  struct Case {
    int err;
    const char* spanish;
    const char* english;
  };
  for (const Case& c :
       {Case{ENOSPC, "no queda espacio en el disco", "no space left on the disk"},
        Case{EACCES, "no hay permiso", "permission denied"},
        Case{EPERM, "no hay permiso", "permission denied"},
        Case{ENOENT, "no existe el archivo o la carpeta", "the file or folder does not exist"},
        Case{EROFS, "el disco es de solo lectura", "the disk is read-only"},
        Case{EIO, "\xABInput/output error\xBB", "\"Input/output error\""}}) {
    SCOPED_TRACE(c.err);
    {
      const Speaking spanish(Language::kSpanish);
      EXPECT_EQ(SystemErrorText(c.err), c.spanish);
    }
    const Speaking english(Language::kEnglish);
    EXPECT_EQ(SystemErrorText(c.err), c.english);
  }
}

}  // namespace
