// InvoiceRun and PrintSelectedInvoice. Each invoice's last page is finished right after its
// observation lines are filled, so that every invoice's page footer shows its own observations
// (the form's group footer then adds no page of its own), and its group ends there.
#include "assembly/invoice_run.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "assembly/electronic_invoice.h"
#include "assembly/column_check.h"
#include "assembly/items_and_taxes.h"
#include "assembly/misfits.h"
#include "assembly/run_report.h"
#include "assembly/text_lines.h"
#include "host/host.h"
#include "host/system_variables.h"
#include "layout/invoice_form.h"
#include "layout/progress_window.h"
#include "platform/output/image.h"
#include "platform/output/logo_cache.h"
#include "platform/report/report.h"
#include "platform/runtime/stage_timer.h"
#include "platform/text/cp1252.h"
#include "platform/text/dates.h"
#include "publish/invoice_files.h"
#include "platform/windows/window_system.h"

namespace fvn::assembly {
namespace {

using host::CIU;
using host::FCT;
using host::GLO;
using host::PRO;

constexpr std::string_view kNoInvoices = "No Existen Facturas para Imprimir";
// The caption of every message box of the run.
constexpr std::string_view kCaption = "Imprimir";
constexpr std::string_view kNoCustomer = "Tercero No Encontrado ";
constexpr std::string_view kNoCity = "Ciudad No Encontrada ";
constexpr std::string_view kHeaderStatement = "SELECT * FROM FCT WHERE FCT.CNSFCT = ";
constexpr std::string_view kProgressLine = "Generando Factura ";
// Without a window (batch and terminal) the line is read as a log line, where "Generando
// Factura 12" reads as invoice number 12: it names the share done as a percentage instead.
constexpr std::string_view kProgressLinePlain = "Generando facturas: ";
constexpr std::string_view kPaymentLine = "FORMA DE PAGO : ";

bool FileExists(std::string_view path_cp1252) {
  struct stat st {};
  const std::string path = text::Cp1252ToUtf8(path_cp1252);
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A message telling the user that an invoice was refused because its data could not be read;
// answers the message, which the run report gives as the reason.
std::string RefuseInvoice(Frame& f, std::string_view number, const std::string& why) {
  std::string text = "Factura ";
  text += Clip(number);
  text += " no impresa: ";
  text += why;
  f.ui->MessageBox(text, kCaption);
  return text;
}

// The invoice's own file in a run of one PDF per invoice: the template filled with the
// invoice's fields. A value made safe for a file name is told; an invoice whose name an earlier
// one of the run took is not written, and is told as failed.
void NameInvoiceFile(Frame& f, InvoiceOutcome* o) {
  publish::InvoiceFields fields;
  fields.factura = o->invoice;
  fields.nit = std::string(Clip(PRO().NIT.View()));
  if (FCT().F_FACTURA > 0)
    text::YmdFromDayNumber(FCT().F_FACTURA, &fields.year, &fields.month, &fields.day);
  std::vector<std::string> changed;
  const std::string name =
      publish::FillTemplate(f.invoice_files->name_template, fields, &changed);
  if (!changed.empty()) {
    std::string told = "Factura " + o->invoice + ": el nombre de su archivo " + name +
                       " cambia lo que no cabe en un nombre de archivo en";
    for (std::size_t k = 0; k < changed.size(); ++k) told += (k ? ", {" : " {") + changed[k] + "}";
    f.ui->MessageBox(told, kCaption);
    if (f.run_report)
      f.run_report->Warning("file-name", told, {{"invoice", text::Cp1252ToUtf8(o->invoice)}});
  }
  if (!f.invoice_files->names.insert(name).second) {
    o->status = InvoiceStatus::kFailed;
    o->reason = "Factura " + o->invoice + " no escrita: el archivo " + name +
                " es el de otra factura de esta ejecuci\xF3n";
    f.ui->MessageBox(o->reason, kCaption);
    return;
  }
  f.invoice_files->files.push_back({name, o->invoice, o->first_page, o->last_page});
  o->file = name;
}

void Record(Frame& f, const InvoiceOutcome& outcome) {
  if (f.run_report) f.run_report->Invoice(outcome);
}

InvoiceOutcome Outcome(std::string_view entry, InvoiceStatus status, std::string reason = "") {
  InvoiceOutcome o;
  o.entry = Clip(entry);
  o.status = status;
  o.reason = std::move(reason);
  return o;
}

// The invoice number of the header row in FCT, for the report.
std::string InvoiceNumber() { return std::string(Clip(FCT().N_FACTURA.View())); }

// An invoice not printed because of a failure that repeats: not told one by one, but counted for
// the one message at the end of the run.
void RecordFailed(Frame& f, std::string_view entry, std::string invoice) {
  InvoiceOutcome o = Outcome(entry, InvoiceStatus::kFailed, f.run.lasting_reason);
  o.invoice = std::move(invoice);
  Record(f, o);
  RunState& run = f.run;
  if (run.failed_count++ == 0) run.failed_first = std::string(Clip(entry));
  run.failed_last = std::string(Clip(entry));
}

// A failed operation of the invoice in ENTRY: a failure that repeats stops the run's attempts,
// any other refuses this invoice alone.
void Failure(Frame& f, std::string_view entry, int32_t code, const std::string& why,
             std::string invoice) {
  if (code == DQ_CONNECTION_LOST || f.run.lasting_failure) {
    if (!f.run.lasting_failure) {
      f.run.lasting_failure = true;
      f.run.lasting_reason = why;
    }
    RecordFailed(f, entry, std::move(invoice));
    return;
  }
  InvoiceOutcome o = Outcome(entry, InvoiceStatus::kRefused, RefuseInvoice(f, entry, why));
  o.invoice = std::move(invoice);
  Record(f, o);
}

// The one message for the invoices a failure that repeats kept from printing.
void TellFailedInvoices(Frame& f) {
  const RunState& run = f.run;
  if (run.failed_count == 0) return;
  std::string text;
  if (run.failed_count == 1)
    text = "No se imprimi\xF3 1 factura (la " + run.failed_first + "): ";
  else
    text = "No se imprimieron " + std::to_string(run.failed_count) + " facturas, de la " +
           run.failed_first + " a la " + run.failed_last + ": ";
  text += run.lasting_reason;
  f.ui->MessageBox(text, kCaption);
}

// How a message names the invoice: its number, or the selection entry when the row has none.
std::string Naming(std::string_view entry, const std::string& invoice) {
  return "factura " + (invoice.empty() ? std::string(Clip(entry)) : invoice);
}

// A customer whose city is not in CIU prints a blank CIUDAD: told, naming the invoice, the
// customer and the code looked up, so that the missing row can be found.
void TellCityNotFound(Frame& f, std::string_view entry, const std::string& invoice) {
  const std::string customer(Clip(PRO().CODIGO.View()));
  const std::string code(Clip(PRO().CIUDAD.View()));
  const std::string text = std::string(kNoCity) + "(" + Naming(entry, invoice) + ", tercero \"" +
                           customer + "\", ciudad \"" + code + "\"): CIUDAD se imprime en blanco";
  f.ui->MessageBox(text, kCaption);
  if (f.run_report == nullptr) return;
  f.run_report->Warning("city-not-found", text,
                        {{"invoice", text::Cp1252ToUtf8(invoice.empty() ? Clip(entry) : invoice)},
                         {"customer", text::Cp1252ToUtf8(customer)},
                         {"city", text::Cp1252ToUtf8(code)}});
}

// "S" (trailing blanks aside) wraps the free texts; anything else, and no setting, keeps their
// pieces as stored invoices always printed them.
bool WrapTextOn() { return host::ReadSetting("Rpt:AjustarTexto") == "S"; }

// What of the invoice did not print whole: the report has a line for each field its form cut
// (written as the form met it) and here gets one for each stored line of its free texts; the
// user gets one message for the invoice.
void TellInvoiceCuts(Frame& f, std::string_view entry, const std::string& invoice) {
  RunState& run = f.run;
  if (run.text_cuts.empty() && run.field_cut_notes.empty()) return;
  const std::string name = Naming(entry, invoice);
  std::string told = "No se imprime entero en la " + name + ":";
  bool first = true;
  for (const std::string& note : run.field_cut_notes) {
    told += (first ? " " : "; ") + note;
    first = false;
  }
  for (const TextCut& c : run.text_cuts) {
    std::string what = std::string(c.field) + " l\xEDnea " + std::to_string(c.line);  // línea
    std::string why;
    if (c.lost > 0) why = std::to_string(c.lost) + " caracteres perdidos";
    if (c.bare_lf) {
      if (!why.empty()) why += ", ";
      why += "saltos de l\xEDnea LF sin CR que no separan l\xEDneas";
    }
    told += (first ? " " : "; ") + what + " (" + why + ")";
    first = false;
    if (f.run_report == nullptr) continue;
    std::string message = name + ": " + what + ": " + why;
    message[0] = 'F';
    f.run_report->Warning("text-cut", message,
                          {{"invoice", text::Cp1252ToUtf8(invoice.empty() ? Clip(entry) : invoice)},
                           {"field", c.field},
                           {"line", c.line},
                           {"lost", c.lost},
                           {"bare_lf", c.bare_lf}});
  }
  f.ui->MessageBox(told, kCaption);
  run.text_cuts.clear();
  run.field_cut_notes.clear();
}

// A portrait form on a landscape sheet loses what lies below the sheet's height: told once per
// run, naming what does not print, since every page of the run loses the same.
void TellFormCut(Frame& f) {
  const std::vector<const report::ControlDef*> off = f.report->ControlsOffPaper();
  if (off.empty()) return;
  std::string names;
  nlohmann::ordered_json controls = nlohmann::ordered_json::array();
  for (const report::ControlDef* c : off) {
    std::string name;
    if (c->kind == report::ControlKind::kVariable) name = std::string(c->binding);
    else if (c->kind == report::ControlKind::kFixed) name = "\"" + std::string(Clip(c->text)) + "\"";
    else continue;  // a rule or a picture carries nothing to read
    names += (names.empty() ? "" : ", ") + name;
    controls.push_back({{"control", c->number}, {"shows", text::Cp1252ToUtf8(name)}});
  }
  if (names.empty()) return;
  const std::string text =
      "La hoja horizontal es m\xE1s baja que el formulario: no se imprime " + names;  // más
  f.ui->MessageBox(text, kCaption);
  if (f.run_report) f.run_report->Warning("form-cut", text, {{"controls", controls}});
}

void ReadLogo(Frame& f) {
  constexpr const host::SystemVariable* logo = host::FindSystemVariable("Rpt:logo");
  f.loc->LOGO = host::TextResult([&](char* out, size_t cap) {
    return LEERVSV(out, cap, logo->key, logo->flag, nullptr, nullptr, nullptr, nullptr, nullptr,
                   LEERVSV_FLAG);
  });
  if (!FileExists(f.loc->LOGO.Clipped())) {
    // A logo named but not there (a path of the wrong case, say) leaves the box empty: told
    // once, as a blank setting is not.
    if (f.loc->LOGO.Clipped().empty()) return;
    const std::string text = "El logo de Rpt:logo no existe o no es un archivo: " +
                             std::string(f.loc->LOGO.Clipped()) + "; la factura sale sin logo";
    f.ui->MessageBox(text, kCaption);
    if (f.run_report)
      f.run_report->Warning("logo-missing", text,
                            {{"key", "Rpt:logo"},
                             {"path", text::Cp1252ToUtf8(f.loc->LOGO.Clipped())}});
    return;
  }
  // A logo that is there but cannot be read is told once, and the box stays empty; a missing
  // one is not told.
  const std::string path = text::Cp1252ToUtf8(f.loc->LOGO.Clipped());
  std::string why;
  if (!output::LogoFileReadable(path, &why)) {
    f.ui->MessageBox("No se pudo leer el logo " + std::string(f.loc->LOGO.Clipped()) + ": " +
                         text::Utf8ToCp1252(why),
                     kCaption);
    return;
  }
  f.report->SetImageFile(layout::kControlLogo, path);
}

// The invoice's own values, emptied before anything of it is printed.
void ResetInvoiceValues(Loc& loc) {
  loc.DES_RETEFUENTE.Clear();
  loc.TASARETEF.Clear();
  loc.TASARETEI.Clear();
  loc.DES_RETEIVA.Clear();
  loc.TASA.Clear();
  loc.VLR_RETEFUENTE = 0.0;
  loc.IVA = 0.0;
  loc.SUBTOTAL = 0.0;
  loc.TOTAL = 0.0;
  for (auto& line : loc.OBSERVACIONES) line.Clear();
}

void ShowProgress(Frame& f) {
  FurtherLocals& l = *f.locals;
  l.CNT_FACTURAS += 1;
  GLO().TREG = static_cast<int32_t>(static_cast<int64_t>(l.CNT_FACTURAS) * 100 / f.TOT_FACTURAS);
  std::string line;
  if (f.ui->Kind() == ui::Backend::kGui) {
    line = kProgressLine;
    line += std::to_string(GLO().TREG);
  } else {
    // The caption would stand before the line as "caption: "; the line says by itself what is
    // being made.
    if (l.CNT_FACTURAS == 1) f.progress->SetCaption("");
    line = kProgressLinePlain;
    line += std::to_string(GLO().TREG) + " %";
  }
  f.progress->SetText(layout::kProgressUserString, line);
}

}  // namespace

std::string PaymentTerms(int32_t plazo) {
  // A term that is no term (none, or days before the invoice) is payment on delivery; one day
  // takes the singular, which the number words alone would not give ("UN PESO" -> "UN DIAS").
  if (plazo <= 0) return "CONTADO";
  if (plazo == 1) return "UN DIA";
  std::string words = host::NumberInWords(plazo);
  const auto first = words.find_first_not_of(' ');
  words = first == std::string::npos ? std::string() : words.substr(first);
  if (words.size() > 60) words.resize(60);
  const auto p = words.find('P');
  if (p != std::string::npos) words.resize(p);
  words += "DIAS";
  if (words.size() > 60) words.resize(60);
  return words;
}

void InvoiceRun(Frame& f) {
  runtime::StageScope timing(runtime::Stage::kFill);
  FurtherLocals& l = *f.locals;
  l.CNT_FACTURAS = 0;
  GLO().TREG = 0;
  f.TOT_FACTURAS = KEL55_QgcigCount();
  if (f.TOT_FACTURAS <= 0) {
    f.ui->MessageBox(kNoInvoices, kCaption);
    return;
  }
  const MisfitWatch misfits(f);
  ReadLogo(f);
  TellFormCut(f);
  TellNumberingRange(f);
  f.run.wrap_text = WrapTextOn();
  f.electronic = ReadElectronicInvoiceSettings();
  const int32_t count = KEL55_QgcigCount();
  for (l.IDX_QGCIG = 1; l.IDX_QGCIG <= count; ++l.IDX_QGCIG) {
    char entry[FVN_QGCIG_ENTRY_CAP] = {};
    if (KEL55_QgcigGet(l.IDX_QGCIG, entry) != 0) continue;
    const std::string number(entry, strnlen(entry, sizeof entry));
    // Once the connection is lost every later invoice would fail the same way: they are not
    // attempted, and told together at the end.
    if (f.run.lasting_failure) {
      RecordFailed(f, number, "");
      continue;
    }
    PrintSelectedInvoice(f, number);
  }
  TellFailedInvoices(f);
}

void PrintSelectedInvoice(Frame& f, const std::string& entry) {
  Loc& loc = *f.loc;
  std::string statement(kHeaderStatement);
  statement += host::SqlLiteral(Clip(entry));
  loc.FILTRADO = statement;
  const int32_t sent = runtime::Timed(runtime::Stage::kSql, DQ55_SendSQL, DQ_FCT,
                                      std::string(loc.FILTRADO.Clipped()).c_str());
  if (sent != DQ_OK) {
    Failure(f, entry, sent, host::LastError(), "");
    return;
  }
  CheckReadColumns(f, DQ_FCT);
  int rows = 0;
  for (;;) {
    const int32_t fetched = runtime::Timed(runtime::Stage::kSql, DQ55_Next, DQ_FCT);
    if (fetched == DQ_NO_MORE_ROWS) {
      if (rows == 0 && f.run_report) f.run_report->NotFound(Clip(entry));
      return;
    }
    if (fetched != DQ_OK) {
      // A header row that cannot be read is told, never taken for the end of the rows.
      Failure(f, entry, fetched, host::LastError(), "");
      return;
    }
    ++rows;
    f.qfcti.clear();
    ResetInvoiceValues(loc);
    f.run.text_cuts.clear();
    f.run.fields_cut.clear();
    f.run.field_cut_notes.clear();
    f.run.observation_cut_told.fill(false);
    ShowProgress(f);
    const std::string invoice = InvoiceNumber();

    PRO().CODIGO = FCT().TERCERO.View();
    runtime::Timed(runtime::Stage::kSql, DQ55_Get, DQ_PRO, DQ_KEY_PROLLAVE);
    // A lookup that fails is told with its reason, never taken for a customer or city that is
    // not there.
    const int32_t customer = DQ55_ErrorCode();
    if (customer == DQ_NOT_FOUND) {
      const std::string told = std::string(kNoCustomer) + "(" + Naming(entry, invoice) +
                               ", tercero \"" + std::string(Clip(PRO().CODIGO.View())) + "\")";
      f.ui->MessageBox(told, "");
      InvoiceOutcome o = Outcome(entry, InvoiceStatus::kSkipped, told);
      o.invoice = invoice;
      Record(f, o);
      continue;
    }
    if (customer != DQ_OK) {
      Failure(f, entry, customer, host::LastError(), invoice);
      if (f.run.lasting_failure) return;
      continue;
    }
    DQ55_Clear(DQ_CIU);
    CIU().CODIGO = PRO().CIUDAD.View();
    const int32_t city = runtime::Timed(runtime::Stage::kSql, DQ55_Fetch, DQ_CIU, DQ_KEY_CIULLAVE);
    if (city != DQ_OK && city != DQ_NOT_FOUND) {
      Failure(f, entry, city, host::LastError(), invoice);
      if (f.run.lasting_failure) return;
      continue;
    }
    if (city != DQ_OK) {
      DQ55_Clear(DQ_CIU);
      TellCityNotFound(f, entry, invoice);
    }

    loc.PLAZO_TEXTO = PaymentTerms(FCT().PLAZO);
    std::string payment(kPaymentLine);
    payment += loc.PLAZO_TEXTO.Clipped();
    loc.FORMA_PAGO = payment;

    const int first_page = f.report->PagesFinished() + 1;
    std::string refusal;
    if (!ItemsAndTaxes(f, &refusal)) {
      f.qfcti.clear();
      if (f.run.lasting_failure) {
        RecordFailed(f, entry, invoice);
        return;
      }
      InvoiceOutcome o = Outcome(entry, InvoiceStatus::kRefused,
                                 RefuseInvoice(f, FCT().CNSFCT.View(), refusal));
      o.invoice = invoice;
      Record(f, o);
      continue;
    }
    // Some accounts missing from the chart: the invoice prints as it always did, and is told.
    std::string warning;
    if (!f.run.missing_accounts.empty()) {
      warning = "Factura " + std::string(Clip(FCT().CNSFCT.View())) +
                ": cuentas que no est\xE1n en el plan de cuentas de la compa\xF1\xED" "a " +
                std::string(Clip(GLO().CIAUSR.View())) +
                ", ni impresas ni sumadas: " + JoinAccounts(f.run.missing_accounts);
      f.ui->MessageBox(warning, kCaption);
    }
    PrintConceptLines(f);
    f.report->PrintBand(layout::kBandTotales);
    PrintElectronicInvoice(f);
    f.qfcti.clear();
    SplitObservations(f);
    // The invoice's last page is finished here: its pages get their numbers "X de Y" and go
    // out, counted apart from the next invoice even when that one has the same number.
    f.report->EndGroup(layout::kBandInvoiceBreak);
    // Told once its footer, which shows the observation lines, has printed.
    TellInvoiceCuts(f, entry, invoice);
    // The document printed from this run says which invoices it holds.
    if (f.first_invoice.empty()) f.first_invoice = FCT().N_FACTURA.Str();
    f.last_invoice = FCT().N_FACTURA.Str();

    InvoiceOutcome o = Outcome(entry, InvoiceStatus::kPrinted, warning);
    o.invoice = invoice;
    o.first_page = first_page;
    o.last_page = f.report->PagesFinished();
    o.subtotal = loc.SUBTOTAL;
    o.iva = loc.IVA;
    o.total = loc.TOTAL;
    if (f.invoice_files) NameInvoiceFile(f, &o);
    Record(f, o);
  }
}

}  // namespace fvn::assembly
