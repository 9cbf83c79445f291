// ItemsAndTaxes and AdvanceAccountCheck. All item rows are fetched and gathered before the
// passes over the groups, so nothing prints until the whole invoice has been read. The three
// passes run in the sorted order of the groups: the rate text left in LOC:TASA is that of the
// last IVA group, and each printed line receives the whole of the "7" groups and the advances.
#include "assembly/items_and_taxes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assembly/column_check.h"
#include "assembly/electronic_invoice.h"
#include "assembly/rate_text.h"
#include "host/host.h"
#include "layout/invoice_form.h"
#include "platform/report/picture.h"
#include "platform/report/report.h"
#include "platform/messages/library_text.h"
#include "platform/runtime/stage_timer.h"

namespace fvn::assembly {
namespace {

using host::FCT;
using host::FCTI;
using host::GLO;
using host::IPF;
using host::VGSD;

constexpr std::string_view kItemStatement = "SELECT * FROM FCTI WHERE FCTI.CNSFCT = ";
constexpr std::string_view kAccountsTable = "Cuentas";
constexpr std::string_view kAdvanceVariable = "CUE:Ind_Anticipo";

// The group key order: application, class, tax concept, account; byte order, trailing blanks
// not counted.
int CompareKeys(const QfctiEntry& a, const QfctiEntry& b) {
  if (int c = a.IND_APLICA.Clipped().compare(b.IND_APLICA.Clipped())) return c;
  if (int c = a.PYG.Clipped().compare(b.PYG.Clipped())) return c;
  if (int c = a.INDCPTORET.Clipped().compare(b.INDCPTORET.Clipped())) return c;
  return a.IMPUTACION.Clipped().compare(b.IMPUTACION.Clipped());
}

// The sign rule of gathering: debits add, every other nature (credits, blank, "db") subtracts.
void ApplyGatheringSign(double& valor) {
  if (FCTI().NATURALEZA.Is("DB"))
    valor += FCTI().VALOR;
  else
    valor -= FCTI().VALOR;
}

// The group key as one string, equal exactly when CompareKeys says so (the fields hold no NUL).
std::string GroupKey(const QfctiEntry& e) {
  std::string key(e.IND_APLICA.Clipped());
  key.append(1, '\0').append(e.PYG.Clipped());
  key.append(1, '\0').append(e.INDCPTORET.Clipped());
  key.append(1, '\0').append(e.IMPUTACION.Clipped());
  return key;
}

// Where each group stands in the queue, by its key: an invoice of many accounts finds its
// group at once instead of by a walk over all the groups before it.
using GroupIndex = std::unordered_map<std::string, std::size_t>;

// The current FCTI row gathered into its group, a new group added at the end of the queue.
void GatherRow(Frame& f, GroupIndex& index) {
  QfctiEntry& buffer = f.qfcti_buffer;
  // The key fields lose their trailing blanks and are cut to their widths (20, 2, 1, 1).
  buffer.IMPUTACION = Clip(FCTI().IMPUTACION.View());
  buffer.PYG = Clip(IPF().PYG.View());
  buffer.INDCPTORET = Clip(IPF().INDCPTORET.View());
  buffer.IND_APLICA = Clip(IPF().IND_APLICA.View());

  const auto [slot, added] = index.try_emplace(GroupKey(buffer), f.qfcti.size());
  if (added) {
    buffer.Clear();
    buffer.IMPUTACION = Clip(FCTI().IMPUTACION.View());
    buffer.DESCRIPCION = Clip(IPF().DESCRIPCION.View());
    ApplyGatheringSign(buffer.VALOR);
    buffer.PYG = Clip(IPF().PYG.View());
    buffer.INDCPTORET = Clip(IPF().INDCPTORET.View());
    buffer.IND_APLICA = Clip(IPF().IND_APLICA.View());
    buffer.TASA = FCTI().TASA;
    f.qfcti.push_back(buffer);
  } else {
    QfctiEntry& found = f.qfcti[slot->second];
    buffer = found;
    ApplyGatheringSign(buffer.VALOR);
    found = buffer;
  }
}

// A lookup that failed, as opposed to one that found nothing: taking it for "not there" would
// drop the item from the lines and the totals without a word.
bool LookupFailed(int32_t code) { return code != DQ_OK && code != DQ_NOT_FOUND; }

// The account of the current FCTI row looked up in IPF; blank when it is not there. Answers the
// lookup's code, with the data library's message in *WHY when it failed.
int32_t LookUpAccount(std::string* why) {
  runtime::StageScope timing(runtime::Stage::kSql);
  DQ55_Clear(DQ_IPF);
  IPF().CIA = GLO().CIAUSR.View();
  IPF().IMPUTACION = FCTI().IMPUTACION.View();
  const int32_t code = DQ55_Fetch(DQ_IPF, DQ_KEY_IPFLLAVE);
  if (LookupFailed(code)) *why = DatabaseSaid(host::LastError(), code);
  if (code != DQ_OK) DQ55_Clear(DQ_IPF);
  return code;
}

std::string Failure(int32_t code) { return DatabaseSaid(host::LastError(), code); }

// Notes a failure that every later operation will meet too, so that the run stops attempting.
void NoteLasting(Frame& f, int32_t code, const std::string& why) {
  if (code != DQ_CONNECTION_LOST) return;
  f.run.lasting_failure = true;
  f.run.lasting_reason = why;
}

// What the current FCTI row, with its account in IPF, says of the invoice's figures: an item of
// a printed line or of an IVA group that is a debit or a negative amount makes that line a net
// printed as its absolute value; a tax concept other than IVA is another tax.
void NoteItem(InvoiceFigures& figures) {
  const bool iva = IPF().INDCPTORET.Is("A");
  if (!IPF().INDCPTORET.IsEmpty() && !iva) figures.other_tax = true;
  if (!iva && !IPF().PYG.Is("IN")) return;
  if (FCTI().NATURALEZA.Is("DB")) figures.netted = true;
  if (FCTI().VALOR < 0) figures.negative_item = true;
}

// Every item row of the invoice fetched and gathered; false with the reason when a row or the
// statement failed. The accounts not in the chart are left in f.run.missing_accounts; when
// there were rows to gather and not one of their accounts is in the chart, the invoice would
// print 0.00 as if it were right, so it is refused.
bool GatherItems(Frame& f, std::string* refusal) {
  Loc& loc = *f.loc;
  std::string statement(kItemStatement);
  statement += host::SqlLiteral(FCT().CNSFCT.View());
  loc.FILTRADO = statement;
  f.locals->VLR_ANTICIPO = 0.0;
  const int32_t sent = runtime::Timed(runtime::Stage::kSql, DQ55_SendSQL, DQ_FCTI,
                                      std::string(loc.FILTRADO.Clipped()).c_str());
  if (sent != DQ_OK) {
    *refusal = Failure(sent);
    NoteLasting(f, sent, *refusal);
    return false;
  }
  CheckReadColumns(f, DQ_FCTI);
  std::vector<std::string>& missing = f.run.missing_accounts;
  missing.clear();
  std::unordered_set<std::string> missing_seen;
  int gathered = 0, unclassified = 0;
  GroupIndex index;
  for (std::size_t k = 0; k < f.qfcti.size(); ++k) index.try_emplace(GroupKey(f.qfcti[k]), k);
  for (;;) {
    const int32_t fetched = runtime::Timed(runtime::Stage::kSql, DQ55_Next, DQ_FCTI);
    if (fetched == DQ_NO_MORE_ROWS) break;
    if (fetched != DQ_OK) {
      *refusal = Failure(fetched);
      NoteLasting(f, fetched, *refusal);
      return false;
    }
    if (FCTI().IND_OMITE.Is("1")) continue;
    std::string why;
    int32_t code = LookUpAccount(&why);
    if (code == DQ_NOT_FOUND) {
      ++unclassified;
      std::string account(Clip(FCTI().IMPUTACION.View()));
      if (missing_seen.insert(account).second) missing.push_back(std::move(account));
    }
    if (!LookupFailed(code)) {
      code = AdvanceAccountCheck(f);
      if (LookupFailed(code)) why = DatabaseSaid(host::LastError(), code);
    }
    if (LookupFailed(code)) {
      *refusal = why.empty() ? DatabaseSaid("", code) : why;
      NoteLasting(f, code, *refusal);
      return false;
    }
    NoteItem(f.figures);
    GatherRow(f, index);
    ++gathered;
  }
  if (gathered > 0 && unclassified == gathered) {
    *refusal =
        Say(Tr("ninguna cuenta de sus ítems está en el plan de cuentas de la compañía %s: %s"),
            std::string(Clip(GLO().CIAUSR.View())).c_str(), JoinAccounts(missing).c_str());
    return false;
  }
  return true;
}

bool IsIncome(const QfctiEntry& e) { return e.PYG.Is("IN"); }

// The IVA of RATE added to its entry of RATES (kept ascending).
void AddIva(std::vector<IvaOfRate>& rates, double rate, double amount) {
  auto at = std::lower_bound(rates.begin(), rates.end(), rate,
                             [](const IvaOfRate& r, double x) { return r.rate < x; });
  if (at == rates.end() || at->rate != rate) at = rates.insert(at, IvaOfRate{rate, 0.0});
  at->amount += amount;
}

std::string Amount(double value) {
  static const report::Picture picture = [] {
    report::Picture p;
    report::ParsePicture("N(21.2)", &p);
    return p;
  }();
  std::string shown;
  report::FormatNumber(picture, value, &shown);
  const auto first = shown.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : shown.substr(first);
}

}  // namespace

std::string JoinAccounts(const std::vector<std::string>& accounts) {
  std::string out;
  for (const std::string& a : accounts) {
    if (!out.empty()) out += ", ";
    out += a.empty() ? Cp1252(Tr("(en blanco)")) : a;
  }
  return out;
}

int32_t AdvanceAccountCheck(Frame& f) {
  DQ55_Clear(DQ_VGSD);
  VGSD().CODIGO = Clip(FCTI().IMPUTACION.View());
  VGSD().TABLA = kAccountsTable;
  VGSD().VARIABLE = kAdvanceVariable;
  const int32_t code =
      runtime::Timed(runtime::Stage::kSql, DQ55_Fetch, DQ_VGSD, DQ_KEY_VGSDIDENTIFICADOR);
  if (code != DQ_OK) return code;
  if (!VGSD().VALOR.Is("1")) return code;
  if (FCTI().NATURALEZA.Is("CR"))
    f.locals->VLR_ANTICIPO += FCTI().VALOR;
  else
    f.locals->VLR_ANTICIPO -= FCTI().VALOR;
  return code;
}

bool ItemsAndTaxes(Frame& f, std::string* refusal) {
  Loc& loc = *f.loc;
  FurtherLocals& l = *f.locals;
  QfctiEntry& buffer = f.qfcti_buffer;

  loc.TOTAL = loc.SUBTOTAL = loc.IVA = 0.0;
  f.figures.Clear();
  for (auto& line : loc.IVA_DESGLOSE) line.Clear();
  PrepareElectronicInvoice(f);
  loc.COD_IPF1.Blank();
  loc.DES_IPF1.Blank();
  loc.VALOR_IPF1 = 0.0;
  for (auto& line : loc.OBSERVACIONES) line.Clear();

  if (!GatherItems(f, refusal)) return false;

  std::stable_sort(f.qfcti.begin(), f.qfcti.end(),
                   [](const QfctiEntry& a, const QfctiEntry& b) { return CompareKeys(a, b) < 0; });
  const auto count = static_cast<int32_t>(f.qfcti.size());
  auto entry = [&]() -> QfctiEntry& { return f.qfcti[static_cast<std::size_t>(l.IDX_QFCTI - 1)]; };

  // Amounts are made absolute only now, after sorting; the "7" groups are summed for the lines.
  l.VLR_APLICA7 = 0.0;
  for (l.IDX_QFCTI = 1; l.IDX_QFCTI <= count; ++l.IDX_QFCTI) {
    buffer = entry();
    buffer.VALOR = std::fabs(buffer.VALOR);
    entry() = buffer;
    if (IsIncome(buffer) && buffer.IND_APLICA.Is("7")) l.VLR_APLICA7 += buffer.VALOR;
  }

  // Every printed income group receives the whole of the "7" amount.
  for (l.IDX_QFCTI = 1; l.IDX_QFCTI <= count; ++l.IDX_QFCTI) {
    buffer = entry();
    buffer.VALOR = std::fabs(buffer.VALOR);
    entry() = buffer;
    if (IsIncome(buffer) && buffer.IND_APLICA.Is("1")) {
      buffer.VALOR = std::fabs(buffer.VALOR) + l.VLR_APLICA7;
      entry() = buffer;
    }
  }

  // IVA and printed lines are independent tests: one group may be both.
  for (l.IDX_QFCTI = 1; l.IDX_QFCTI <= count; ++l.IDX_QFCTI) {
    buffer = entry();
    buffer.VALOR = std::fabs(buffer.VALOR);
    entry() = buffer;
    if (buffer.INDCPTORET.Is("A")) {
      loc.TASA = RateText(buffer.TASA);
      loc.IVA += buffer.VALOR;
      AddIva(f.figures.rates, buffer.TASA, buffer.VALOR);
    }
    if (IsIncome(buffer)) {
      loc.COD_IPF1.Blank();
      loc.DES_IPF1.Blank();
      loc.VALOR_IPF1 = 0.0;
      if (buffer.IND_APLICA.Is("1")) {
        loc.DES_IPF1 = buffer.DESCRIPCION.View();
        // The advance is added after the amounts were made absolute: a line may go negative.
        loc.VALOR_IPF1 = buffer.VALOR + l.VLR_ANTICIPO;
        loc.SUBTOTAL += loc.VALOR_IPF1;
        if (loc.VALOR_IPF1 < 0) f.figures.negative_line = true;
        f.report->PrintBand(layout::kBandDetail1);
      }
    }
  }

  loc.TOTAL = loc.SUBTOTAL + loc.IVA;
  f.figures.advance = l.VLR_ANTICIPO != 0.0;
  f.figures.folded = l.VLR_APLICA7 != 0.0;
  ShowRates(f);
  return true;
}

std::string RatesText(const std::vector<IvaOfRate>& rates) {
  std::string text;
  for (const IvaOfRate& r : rates) {
    if (!text.empty()) text += " + ";
    text += RateText(r.rate);
  }
  return text;
}

std::string RateLine(const IvaOfRate& r) {
  std::string line = "IVA " + RateText(r.rate) + ":";
  // The base is worked back from the tax, the one figure the items give for each rate.
  if (r.rate > 0) line += " base " + Amount(std::round(r.amount * 100.0 / r.rate * 100.0) / 100.0);
  line += " valor " + Amount(r.amount);
  return line;
}

void ShowRates(Frame& f) {
  const std::vector<IvaOfRate>& rates = f.figures.rates;
  // One rate prints as it always did: the rate of the IVA group, nothing below the totals.
  if (rates.size() < 2) return;
  Loc& loc = *f.loc;
  loc.TASA = RatesText(rates);
  auto& lines = f.electronic_band ? loc.FE_DESGLOSE : loc.IVA_DESGLOSE;
  // Two rates a line, so that four rates fit the two lines the bands have room for.
  std::string text[2];
  for (std::size_t k = 0; k < rates.size(); ++k) {
    std::string& line = text[std::min<std::size_t>(k / 2, 1)];
    if (!line.empty()) line += "    ";
    line += RateLine(rates[k]);
  }
  lines[0] = text[0];
  lines[1] = text[1];
}

}  // namespace fvn::assembly
