// The output destinations chosen in the host's device dialog, turned into actions at their five
// moments of the call: printer set-up right after the dialog, the text file before the form
// opens, the form's font, orientation and page capture before the run, the output after the
// last page (metafile export, preview, printing), and the text file's close.
#ifndef FVN27_PROCEDURE_DESTINATIONS_H
#define FVN27_PROCEDURE_DESTINATIONS_H

#include <string>

#include "assembly/frame.h"
#include "platform/page/page.h"

namespace fvn::windows {
class PrintPreviewClass;
}

namespace fvn::procedure {

class PageQueue;

void PrinterSetUp();
// Tells the user, and answers true, when KEL:TMPFILE holds a control character while the
// destination writes files under it; nothing is then written under that name.
bool BaseNameRefused(assembly::Frame& f);
// Removes what runs that died left under KEL:TMPFILE's name: their temporary files.
void RemoveLeftovers();
void TextFileSetUp(assembly::Frame& f);
void FormSetUp(assembly::Frame& f, PageQueue& pages);
// The font every element gets when the device dialog turned the font override on (KEL:SLCFONT).
report::Font UserFont();
void Output(assembly::Frame& f, PageQueue& pages, windows::PrintPreviewClass& preview);
void TextFileClose();
// Closes the text file when the call ends early with it still open.
void CloseTextFileIfOpen();

// Whether the run writes one PDF per invoice: "Disco" with a file name that is a template of
// invoice fields.
bool WritesInvoiceFiles();

// For a part of a batch printing "MetaFile": the names it stages its pages under, before their
// numbers (UTF-8), so that the capture writes them there at once; empty for any other run.
std::string StagedCapturePrefix();

// Destination words as the dialog leaves them in KEL:DESTINO.
bool IsDisco();     // exactly "Disco", trailing blanks ignored
bool IsArchivo();   // "Archivo" in any letter case
bool IsMetaFile();  // "MetaFile" in any letter case

// The name of exported page K: KEL:TMPFILE without trailing blanks, K in three digits or more,
// ".wmf".
std::string MetafileName(int k);

}  // namespace fvn::procedure

#endif  // FVN27_PROCEDURE_DESTINATIONS_H
