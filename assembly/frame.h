// The frame the procedure's routines share during one call of FVN27: the working data, the
// queues, and the form and windows they print into. The procedure owns what the pointers name
// and keeps it alive for the whole call; the routines of the invoice run only use it.
#ifndef FVN27_ASSEMBLY_FRAME_H
#define FVN27_ASSEMBLY_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "assembly/electronic_settings.h"
#include "assembly/invoice_figures.h"
#include "assembly/working_data.h"

namespace fvn::report {
class Report;
}
namespace fvn::ui {
class WindowSystem;
class ProgressWindow;
}  // namespace fvn::ui

namespace fvn::assembly {

class RunReport;

// A stored line of a free text that does not print whole: characters cut off or in no printed
// line, or bare line feeds that the line separator does not break.
struct TextCut {
  const char* field = "";  // "CONCEPTO" or "OBSERVACIONES"
  int32_t line = 0;        // the stored line, from 1
  std::size_t lost = 0;    // characters that do not print
  bool bare_lf = false;    // it holds a line feed without a carriage return before it
};

// What the run learns as it goes, beyond the working data: what it has told once already, and
// the failure that made it stop attempting invoices.
struct RunState {
  bool columns_checked_fct = false;   // the header statement's columns were checked
  bool columns_checked_fcti = false;  // the item statement's columns were checked
  bool lasting_failure = false;       // a failure that repeats (the connection lost) was met
  std::string lasting_reason;         // its message (Windows-1252)
  int failed_count = 0;               // invoices it kept from printing
  std::string failed_first;           // the selection entries of the first and last of them
  std::string failed_last;
  std::vector<std::string> output_errors;  // failures of the output, as told to the user
  // Set by ItemsAndTaxes for the current invoice: accounts of its items not in the chart.
  std::vector<std::string> missing_accounts;
  // "Rpt:AjustarTexto" is "S": the free texts break at bare line feeds too and long lines wrap.
  bool wrap_text = false;
  // Set by the text routines for the current invoice: its stored lines that do not print whole.
  std::vector<TextCut> text_cuts;
  int32_t concept_line = 0;                     // the stored line of the concept band printing
  std::array<int32_t, 10> observation_lines{};  // the stored line in each observation slot
  std::array<bool, 10> observation_cut_told{};  // a slot's clipping noted for this invoice
  std::vector<int> fields_cut;    // controls whose cut field was told for this invoice
  std::vector<std::string> field_cut_notes;  // and what the message of the invoice says of each
  std::vector<int> settings_cut;  // controls whose cut setting was told in this run
};

// A run whose print-to-file name is a template of invoice fields: each printed invoice's file
// name and pages, in run order, for the output step to write one PDF per invoice.
struct InvoiceFileRun {
  struct File {
    std::string name;  // the template filled in (Windows-1252)
    std::string invoice;
    int first_page = 0, last_page = 0;
  };
  std::string name_template;  // KEL:TMPFILE without trailing blanks
  std::vector<File> files;
  std::set<std::string> names;  // the names given so far, to find two invoices on one name
};

struct Frame {
  Loc* loc = nullptr;                      // the invoice working record
  FurtherLocals* locals = nullptr;         // the block of further locals
  std::vector<QfctiEntry> qfcti;           // the item-group queue
  QfctiEntry qfcti_buffer{};               // its record buffer
  PreviewPageQueue preview_pages;          // the preview page queue
  int32_t TOT_FACTURAS = 0;                // number of selected invoices when the run starts
  report::Report* report = nullptr;        // the invoice form, open
  ui::WindowSystem* ui = nullptr;          // message boxes
  ui::ProgressWindow* progress = nullptr;  // the progress window, shown
  std::string first_invoice;               // FCT:N_FACTURA of the first invoice printed
  std::string last_invoice;                // and of the last one, so far
  ElectronicInvoiceSettings electronic;    // read when the invoice run starts
  bool electronic_band = false;            // the current invoice prints the electronic band
  InvoiceFigures figures;                  // of the current invoice, left by ItemsAndTaxes
  RunReport* run_report = nullptr;         // the call's report; null: outcomes are not recorded
  RunState run;
  bool mark_copies = false;                // "Rpt:MarcaCopias" is "S": ORIGINAL / COPIA
  InvoiceFileRun* invoice_files = nullptr;  // one PDF per invoice; null: not such a run
};

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_FRAME_H
