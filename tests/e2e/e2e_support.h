// Support for the end-to-end tests: a private folder with a real SQLite database made by the
// real `fvn27-host init-db`, rows put in with plain SQL, runs of the real `fvn27-host` with
// their exit status and output, and the texts of the pages it wrote, read back from the files.
#ifndef FVN27_TESTS_E2E_E2E_SUPPORT_H
#define FVN27_TESTS_E2E_E2E_SUPPORT_H

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace e2e {

using RunResult = fvn_test::ProgramResult;
using fvn_test::ReadFile;

// Runs fvn27-host with ARGS (and --ui batch unless ARGS names a --ui), no standard input;
// EXTRA_ENV ("NAME=value") replaces or adds to the environment; CWD, when not empty, is the
// folder it starts in.
RunResult RunHost(const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {}, const std::string& cwd = "");

// The company's legal identity as VALUES rows of VSV (CLAVE, VALOR), for a configured company.
inline constexpr const char* kCompanyIdentity =
    "('Fct:Razon_Social', 'EMPRESA DE PRUEBA S.A.S.'), ('Fct:Nit', '900.000.001 - 1'),"
    "('Fct:Resolucion', 'No. 18760000000001'), ('Fct:Fecha_Res', '2025/01/15'),"
    "('Fct:Num_Desde', '00000000000100'), ('Fct:Num_Hasta', '00000000009999')";

class Workspace {
 public:
  Workspace();
  ~Workspace();
  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The database: created with init-db on first use; an SQLite file, or with FVN27_E2E_ENGINE a
  // database of its own on that engine's test server, dropped with the workspace.
  const std::string& Db();
  // Runs SQL (UTF-8) on the database (through the server's own client on a server); fails the
  // test on an error.
  void Sql(const std::string& sql);
  // A minimal company: access right for user "demo"/"FACTURAS", one customer "C1" in city
  // "05001", the accounts of company "01" the item cases use, and the company's legal identity.
  void Basics();
  // One invoice header row with concept and observation texts.
  void Invoice(const std::string& cnsfct, const std::string& tercero,
               const std::string& concepto = "", const std::string& observaciones = "",
               int plazo = 0);
  // One item row.
  void Item(const std::string& cnsfct, const std::string& imputacion, double valor,
            const std::string& naturaleza, double tasa = 0, const std::string& omite = "0");
  // The usual print options: this database, batch, preview closed, pages kept in the folder.
  std::vector<std::string> PrintArgs(const std::vector<std::string>& more) const;
  // Removes the files of the folder whose names start with PREFIX (output of an earlier run).
  void RemoveFiles(const std::string& prefix) const;

 private:
  std::string dir_;
  std::string db_;
  std::string server_database_;  // the database made on a server for this workspace, if any
};

// The texts of a page file, one per element in page order, Windows-1252 bytes.
std::vector<std::string> PageTexts(const std::string& wmf_path);
// The number of bitmaps (the logo) on a page file.
int PageBitmaps(const std::string& wmf_path);
// Writes a small full-colour PNG image of W x H pixels at PATH.
void WritePng(const std::string& path, int w, int h);
// True when TEXTS holds an element equal to TEXT (Windows-1252).
bool HasText(const std::vector<std::string>& texts, const std::string& text);
// The text of page PAGE (from 1) of the PDF file PDF as pdftotext reads it (UTF-8).
std::string PdfPageText(const std::string& pdf, int page);
// What a shell command (an independent reader: pdfinfo, wmf2svg, lpstat) writes on its standard
// output.
std::string CommandOutput(const std::string& command);
// The number of pages of the PDF file PDF as pdfinfo reads it, -1 when it cannot.
int PdfPageCount(const std::string& pdf);
// The files of DIR whose names start with PREFIX, sorted.
std::vector<std::string> Files(const std::string& dir, const std::string& prefix);

}  // namespace e2e

#endif  // FVN27_TESTS_E2E_E2E_SUPPORT_H
