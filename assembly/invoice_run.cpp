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
#include "platform/messages/library_text.h"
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

// The run's two messages of its own, and the caption of the first, read the same in every
// language of the operator.
constexpr std::string_view kNoInvoices = "No Existen Facturas para Imprimir";
constexpr std::string_view kNoInvoicesCaption = "Imprimir";
constexpr std::string_view kNoCustomer = "Tercero No Encontrado ";
// The caption of the run's other message boxes, in the operator's language.
std::string Caption() { return Cp1252(Tr("Imprimir")); }
constexpr std::string_view kHeaderStatement = "SELECT * FROM FCT WHERE FCT.CNSFCT = ";
constexpr std::string_view kProgressLine = "Generando Factura ";
// Without a window (batch and terminal) the line is read as a log line, where "Generando
// Factura 12" reads as invoice number 12: it names the share done as a percentage instead.
constexpr std::string_view kPaymentLine = "FORMA DE PAGO : ";

bool FileExists(std::string_view path_cp1252) {
  struct stat st {};
  const std::string path = text::Cp1252ToUtf8(path_cp1252);
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A message telling the user that an invoice was refused because its data could not be read;
// answers the message, which the run report gives as the reason.
std::string RefuseInvoice(Frame& f, std::string_view number, const std::string& why) {
  const std::string text =
      Say(Tr("Factura %s no impresa: %s"), std::string(Clip(number)).c_str(), why.c_str());
  f.ui->MessageBox(text, Caption());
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
    std::string fields_changed;
    for (std::size_t k = 0; k < changed.size(); ++k)
      fields_changed += (k ? ", {" : "{") + changed[k] + "}";
    const std::string told = Say(Tr("Factura %s: el nombre de su archivo %s cambia lo que no cabe "
                                    "en un nombre de archivo en %s"),
                                 o->invoice.c_str(), name.c_str(), fields_changed.c_str());
    f.ui->MessageBox(told, Caption());
    if (f.run_report)
      f.run_report->Warning("file-name", told, {{"invoice", text::Cp1252ToUtf8(o->invoice)}});
  }
  if (!f.invoice_files->names.insert(name).second) {
    o->status = InvoiceStatus::kFailed;
    o->reason = Say(Tr("Factura %s no escrita: el archivo %s es el de otra factura de esta "
                       "ejecución"),
                    o->invoice.c_str(), name.c_str());
    f.ui->MessageBox(o->reason, Caption());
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
  const std::string text =
      run.failed_count == 1
          ? Say(Tr("No se imprimió 1 factura (la %s): %s"), run.failed_first.c_str(),
                run.lasting_reason.c_str())
          : Say(Tr("No se imprimieron %d facturas, de la %s a la %s: %s"), run.failed_count,
                run.failed_first.c_str(), run.failed_last.c_str(), run.lasting_reason.c_str());
  f.ui->MessageBox(text, Caption());
}

// How a message names the invoice: its number, or the selection entry when the row has none.
std::string Naming(std::string_view entry, const std::string& invoice) {
  return invoice.empty() ? std::string(Clip(entry)) : invoice;
}

// A customer whose city is not in CIU prints a blank CIUDAD: told, naming the invoice, the
// customer and the code looked up, so that the missing row can be found.
void TellCityNotFound(Frame& f, std::string_view entry, const std::string& invoice) {
  const std::string customer(Clip(PRO().CODIGO.View()));
  const std::string code(Clip(PRO().CIUDAD.View()));
  const std::string text = Say(Tr("Ciudad No Encontrada (factura %s, tercero \"%s\", ciudad "
                                  "\"%s\"): CIUDAD se imprime en blanco"),
                               Naming(entry, invoice).c_str(), customer.c_str(), code.c_str());
  f.ui->MessageBox(text, Caption());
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
  std::string cuts;
  for (const std::string& note : run.field_cut_notes) cuts += (cuts.empty() ? "" : "; ") + note;
  for (const TextCut& c : run.text_cuts) {
    const std::string what = Say(Tr("%s línea %d"), c.field, c.line);
    std::string why;
    if (c.lost > 0)
      why = Say(TrN("%zu carácter perdido", "%zu caracteres perdidos", c.lost), c.lost);
    if (c.bare_lf) {
      if (!why.empty()) why += ", ";
      why += Cp1252(Tr("saltos de línea LF sin CR que no separan líneas"));
    }
    cuts += (cuts.empty() ? "" : "; ") + what + " (" + why + ")";
    if (f.run_report == nullptr) continue;
    const std::string message =
        Say(Tr("Factura %s: %s: %s"), name.c_str(), what.c_str(), why.c_str());
    f.run_report->Warning("text-cut", message,
                          {{"invoice", text::Cp1252ToUtf8(invoice.empty() ? Clip(entry) : invoice)},
                           {"field", c.field},
                           {"line", c.line},
                           {"lost", c.lost},
                           {"bare_lf", c.bare_lf}});
  }
  f.ui->MessageBox(Say(Tr("No se imprime entero en la factura %s: %s"), name.c_str(), cuts.c_str()),
                   Caption());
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
  const std::string text = Say(
      Tr("La hoja horizontal es más baja que el formulario: no se imprime %s"), names.c_str());
  f.ui->MessageBox(text, Caption());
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
    const std::string text =
        Say(Tr("El logo de Rpt:logo no existe o no es un archivo: %s; la factura sale sin logo"),
            std::string(f.loc->LOGO.Clipped()).c_str());
    f.ui->MessageBox(text, Caption());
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
    f.ui->MessageBox(Say(Tr("No se pudo leer el logo %s: %s"),
                         std::string(f.loc->LOGO.Clipped()).c_str(),
                         Quote(text::Utf8ToCp1252(why)).c_str()),
                     Caption());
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
    line = Say(Tr("Generando facturas: %d %%"), static_cast<int>(GLO().TREG));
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
    f.ui->MessageBox(kNoInvoices, kNoInvoicesCaption);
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
    Failure(f, entry, sent, DatabaseSaid(host::LastError(), sent), "");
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
      Failure(f, entry, fetched, DatabaseSaid(host::LastError(), fetched), "");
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
      // The message's own words stay as they are in every language; what follows names the
      // invoice and the customer looked up.
      const std::string told =
          std::string(kNoCustomer) + Say(Tr("(factura %s, tercero \"%s\")"),
                                         Naming(entry, invoice).c_str(),
                                         std::string(Clip(PRO().CODIGO.View())).c_str());
      f.ui->MessageBox(told, "");
      InvoiceOutcome o = Outcome(entry, InvoiceStatus::kSkipped, told);
      o.invoice = invoice;
      Record(f, o);
      continue;
    }
    if (customer != DQ_OK) {
      Failure(f, entry, customer, DatabaseSaid(host::LastError(), customer), invoice);
      if (f.run.lasting_failure) return;
      continue;
    }
    DQ55_Clear(DQ_CIU);
    CIU().CODIGO = PRO().CIUDAD.View();
    const int32_t city = runtime::Timed(runtime::Stage::kSql, DQ55_Fetch, DQ_CIU, DQ_KEY_CIULLAVE);
    if (city != DQ_OK && city != DQ_NOT_FOUND) {
      Failure(f, entry, city, DatabaseSaid(host::LastError(), city), invoice);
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
      warning = Say(Tr("Factura %s: cuentas que no están en el plan de cuentas de la compañía %s, "
                       "ni impresas ni sumadas: %s"),
                    std::string(Clip(FCT().CNSFCT.View())).c_str(),
                    std::string(Clip(GLO().CIAUSR.View())).c_str(),
                    JoinAccounts(f.run.missing_accounts).c_str());
      f.ui->MessageBox(warning, Caption());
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
