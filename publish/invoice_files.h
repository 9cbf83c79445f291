// One file per invoice: a print-to-file name that is a template with fields of the invoice
// ("archivo/{anio}/{mes}/{factura}.pdf") names each invoice's own PDF. The fields' values are
// made safe for a file name, each file is written under a private staging folder inside the
// template's fixed leading folder (or, for a batch, in its parts' folders), and the commit step
// puts them all into place at once: one flush covers every file, then each takes its name by a
// link, or a rename over an earlier run's file (which is only ever replaced by a whole new one),
// then the folders are flushed. A file staged on another file system is copied, each copy made
// durable before its rename.
#ifndef FVN27_PUBLISH_INVOICE_FILES_H
#define FVN27_PUBLISH_INVOICE_FILES_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/new_file.h"

namespace fvn::publish {

// What a template's fields stand for, of one invoice (Windows-1252).
struct InvoiceFields {
  std::string factura;  // FCT:N_FACTURA without trailing blanks
  std::string nit;      // the customer's NIT
  int year = 0, month = 0, day = 0;  // the invoice's date; 0 when it has none
};

// True when TEMPLATE names at least one field: {factura}, {numero}, {prefijo}, {nit}, {anio},
// {mes} or {dia}.
bool IsFileTemplate(std::string_view tmpl);

// The invoice's number in FACTURA: its longest run of digits (the first of equal ones), and
// what stands before that run with every character that is not a letter or a digit left out
// ("FV-0001001": "0001001" and "FV").
std::string NumberOf(std::string_view factura);
std::string PrefixOf(std::string_view factura);

// TEMPLATE with each field replaced by its value made safe for a file name: a '/' or a
// control character becomes '_', and a value that is empty, "." or ".." is "_". The names of
// the fields whose values had to change are added to CHANGED.
std::string FillTemplate(std::string_view tmpl, const InvoiceFields& fields,
                         std::vector<std::string>* changed = nullptr);

// The folder before the template's first field (UTF-8 or Windows-1252 alike, as given): the
// part up to the last '/' before it; "." when there is none.
std::string FixedFolder(std::string_view tmpl);

// Makes the folders of PATH's folder below FIXED that are not there yet (UTF-8); 0 or the
// error code (ELOOP or ENOTDIR for a name on the way that is no folder).
int MakeFoldersBelow(const std::string& fixed, const std::string& path);

// The files of one run, staged and then published together.
class InvoiceFileSet {
 public:
  // FIXED is the template's fixed leading folder (UTF-8), which must exist.
  explicit InvoiceFileSet(std::string fixed) : fixed_(std::move(fixed)) {}
  // Makes the private staging folder inside FIXED; 0 or the error code. Files staged elsewhere
  // on FIXED's file system (a batch's parts) need no Start.
  int Start();
  // A new name in the staging folder for the next file.
  std::string NextStagedName();
  // The file staged at STAGED (written whole) is to be published at FINAL (UTF-8, below FIXED).
  void Add(const std::string& staged, const std::string& final_path);

  struct Failure {
    std::string final_path;
    int error = 0;
  };
  // One flush for every staged file, then the folders below FIXED made as needed, each file
  // put into place, and every folder written flushed. Answers the files that could not be
  // put into place; the others are published.
  std::vector<Failure> Commit();

 private:
  std::string fixed_;
  runtime::WorkFolder staging_;
  std::vector<std::pair<std::string, std::string>> files_;  // staged, final
  int counter_ = 0;
};

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_INVOICE_FILES_H
