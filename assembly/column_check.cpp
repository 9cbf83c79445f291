// One table of the columns read, per statement, with the ones a database may leave out.
#include "assembly/column_check.h"

#include <string>
#include <vector>

#include "assembly/run_report.h"
#include "platform/messages/library_text.h"
#include "platform/windows/window_system.h"

namespace fvn::assembly {
namespace {

struct ReadColumn {
  DqTable table;
  const char* table_name;
  const char* column;
  bool optional;  // absent by design in some databases: not told
};

constexpr ReadColumn kReadColumns[] = {
    {DQ_FCT, "FCT", "CNSFCT", false},        {DQ_FCT, "FCT", "TERCERO", false},
    {DQ_FCT, "FCT", "N_FACTURA", false},     {DQ_FCT, "FCT", "F_FACTURA", false},
    {DQ_FCT, "FCT", "F_VENCE", false},       {DQ_FCT, "FCT", "PLAZO", false},
    {DQ_FCT, "FCT", "OBSERVACIONES", false}, {DQ_FCT, "FCT", "CONCEPTO", false},
    // The electronic invoice's columns: a database without electronic invoicing lacks them.
    {DQ_FCT, "FCT", "CUFE", true},           {DQ_FCT, "FCT", "H_FACTURA", true},
    {DQ_FCT, "FCT", "MEDIO_PAGO", true},
    {DQ_FCTI, "FCTI", "IMPUTACION", false},  {DQ_FCTI, "FCTI", "VALOR", false},
    {DQ_FCTI, "FCTI", "NATURALEZA", false},  {DQ_FCTI, "FCTI", "TASA", false},
    {DQ_FCTI, "FCTI", "IND_OMITE", false},
};

}  // namespace

void CheckReadColumns(Frame& f, DqTable table) {
  bool& checked = table == DQ_FCT ? f.run.columns_checked_fct : f.run.columns_checked_fcti;
  if (checked) return;
  checked = true;
  std::vector<std::string> missing;
  for (const ReadColumn& c : kReadColumns) {
    if (c.table != table || c.optional) continue;
    if (DQ55_HasColumn(table, c.column) == 0)
      missing.push_back(std::string(c.table_name) + "." + c.column);
  }
  if (missing.empty()) return;
  std::string columns;
  for (std::size_t k = 0; k < missing.size(); ++k) columns += (k ? ", " : "") + missing[k];
  const std::string message =
      Say(Tr("Faltan columnas en la base de datos (se leen vacías): %s"), columns.c_str());
  if (f.ui) f.ui->MessageBox(message, Cp1252(Tr("Imprimir")));
  if (f.run_report) f.run_report->Warning("missing-columns", message, {{"columns", missing}});
}

}  // namespace fvn::assembly
