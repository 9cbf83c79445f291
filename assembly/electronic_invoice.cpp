// The code, the QR text and the band of the electronic invoice. The stored code is the normal
// path (the host's electronic-invoicing service returned it); computing it from the printed
// figures is for companies whose printed subtotal, IVA and total are the electronic invoice's
// own, and is then also used to check a stored code.
#include "assembly/electronic_invoice.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "assembly/run_report.h"
#include "host/host.h"
#include "host/system_variables.h"
#include "layout/invoice_form.h"
#include "platform/barcode/qr_code.h"
#include "platform/messages/library_text.h"
#include "platform/report/picture.h"
#include "platform/report/report.h"
#include "platform/text/cp1252.h"
#include "platform/text/dates.h"
#include "platform/windows/window_system.h"

namespace fvn::assembly {
namespace {

using host::FCT;
using host::PRO;

std::string Caption() { return Cp1252(Tr("Imprimir")); }

using host::ReadSetting;

bool TwoDigits(std::string_view s, size_t at, int limit, int* out) {
  if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
      !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    return false;
  *out = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return *out <= limit;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// TEXT as a non-negative whole number of at most 18 digits (leading zeros allowed).
bool Counter(std::string_view text, uint64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  uint64_t n = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = n;
  return true;
}

std::string IsoDate(int32_t day) {
  if (day <= 0) return {};
  int y = 0, m = 0, d = 0;
  text::YmdFromDayNumber(day, &y, &m, &d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string ShownDate(int32_t day) {
  std::string out;
  report::FormatDate(day, &out);
  return out;
}

// A line of kind KIND naming the invoice, with EXTRA's details, in the run report where there
// is one.
void Report(Frame& f, std::string_view kind, std::string_view number, const std::string& text,
            nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
  if (!f.run_report) return;
  extra["invoice"] = text::Cp1252ToUtf8(Clip(number));
  f.run_report->Warning(kind, text, std::move(extra));
}

// Tells the user, and the run report.
void Tell(Frame& f, std::string_view kind, std::string_view number, const std::string& what,
          nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
  const std::string text =
      Say(Tr("Factura %s: %s"), std::string(Clip(number)).c_str(), what.c_str());
  f.ui->MessageBox(text, Caption());
  Report(f, kind, number, text, std::move(extra));
}

// A stored value quoted in a message: on one line, and not longer than a message line.
std::string Shown(std::string_view value) {
  std::string out;
  for (const char c : value) out.push_back(static_cast<unsigned char>(c) < ' ' ? ' ' : c);
  if (out.size() > 40) out = out.substr(0, 40) + "...";
  return out;
}

// An amount as CufeAmount writes it, in cents, so that sums are compared as printed.
long long CentsOf(const std::string& amount) {
  const size_t point = amount.find('.');
  if (point == std::string::npos) return 0;
  const bool negative = !amount.empty() && amount[0] == '-';
  long long whole = std::llabs(std::atoll(amount.substr(0, point).c_str()));
  long long cents = whole * 100 + std::atoll(amount.substr(point + 1).c_str());
  return negative ? -cents : cents;
}

// DIAN's name of a means-of-payment code; other codes are shown as they are.
std::string PaymentMeansText(const std::string& code) {
  static const struct {
    const char* code;
    const char* name;
  } kNames[] = {
      {"1", "Instrumento no definido"},
      {"10", "Efectivo"},
      {"20", "Cheque"},
      {"42", "Consignaci\xF3n bancaria"},
      {"47", "Transferencia d\xE9" "bito bancaria"},
      {"48", "Tarjeta cr\xE9" "dito"},
      {"49", "Tarjeta d\xE9" "bito"},
      {"ZZZ", "Otro"},
  };
  for (const auto& n : kNames)
    if (code == n.code) return code + " " + n.name;
  return code;
}

// The longest query address that lets every invoice's QR text fit, for the message.
size_t MaxQrUrl(const ElectronicInvoiceSettings& s) {
  ElectronicInvoiceSettings probe = s;
  size_t lo = 0, hi = s.qr_url.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    probe.qr_url.assign(mid, 'a');
    if (FitsTheBand(LongestQrText(probe)))
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

}  // namespace

ElectronicInvoiceSettings ReadElectronicInvoiceSettings() {
  ElectronicInvoiceSettings s;
  s.technical_key = ReadSetting("Fct:FE_ClaveTecnica");
  s.environment = Trimmed(ReadSetting("Fct:FE_Ambiente"));
  s.compute = ReadSetting("Fct:FE_Calcular") == "S";
  s.qr_url = ReadSetting("Fct:FE_UrlQR", host::QrUrlDefault(s.environment));
  s.prefix = Trimmed(ReadSetting("Fct:FE_Prefijo"));
  s.valid_until = Trimmed(ReadSetting("Fct:FE_VigenciaHasta"));
  s.payment_means = Trimmed(ReadSetting("Fct:FE_MedioPago"));
  s.software = Trimmed(ReadSetting("Fct:FE_Software"));
  s.software_nit = Trimmed(ReadSetting("Fct:FE_SoftwareNit"));
  // Asked without a default: a company that stored no NIT answers blank, not the fictional one.
  s.stored_nit = Trimmed(ReadSetting("Fct:Nit", ""));
  s.problems = ElectronicInvoiceSettingsProblems(s);
  return s;
}

std::vector<std::string> ElectronicSettingsProblems(std::string_view environment,
                                                    std::string_view prefix,
                                                    std::string_view qr_url) {
  ElectronicInvoiceSettings s;
  s.environment = Trimmed(environment);
  s.prefix = Trimmed(prefix);
  s.qr_url = Trimmed(qr_url);
  if (s.qr_url.empty()) {
    const char* url = host::QrUrlDefault(s.environment);
    s.qr_url = url ? url : host::FindSystemVariable("Fct:FE_UrlQR")->default_value;
  }
  return ElectronicInvoiceSettingsProblems(s);
}

std::vector<std::string> ElectronicInvoiceSettingsProblems(const ElectronicInvoiceSettings& s) {
  std::vector<std::string> problems;
  const std::string environment = Trimmed(s.environment);
  if (environment != "1" && environment != "2")
    problems.push_back(Say(Tr("Fct:FE_Ambiente \"%s\" no es 1 (producción) ni 2 (pruebas)"),
                           environment.c_str()));
  const bool prefix_ok =
      s.prefix.size() <= 4 && std::all_of(s.prefix.begin(), s.prefix.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
      });
  if (!prefix_ok)
    problems.push_back(Say(Tr("Fct:FE_Prefijo \"%s\" no es un prefijo de hasta 4 letras o dígitos"),
                           s.prefix.c_str()));
  if (!FitsTheBand(LongestQrText(s))) {
    problems.push_back(Say(Tr("Fct:FE_UrlQR de %d caracteres es demasiado larga: el contenido del "
                              "código QR no cabría entero (a lo más %d caracteres)"),
                           static_cast<int>(s.qr_url.size()), static_cast<int>(MaxQrUrl(s))));
  }
  return problems;
}

IssueTime ParseIssueTime(std::string_view text) {
  IssueTime out;
  const std::string s = Trimmed(text);
  if (s.empty()) return out;
  out.state = IssueTime::State::kMalformed;
  int hh = 0, mm = 0, ss = 0;
  if (s.size() < 8 || !TwoDigits(s, 0, 23, &hh) || s[2] != ':' || !TwoDigits(s, 3, 59, &mm) ||
      s[5] != ':' || !TwoDigits(s, 6, 59, &ss))
    return out;
  size_t at = 8;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
  }
  int offset_minutes = -5 * 60;
  const std::string_view rest = std::string_view(s).substr(at);
  if (rest == "Z") {
    offset_minutes = 0;
  } else if (!rest.empty()) {
    int oh = 0, om = 0;
    if ((rest[0] != '+' && rest[0] != '-') || !TwoDigits(rest, 1, 14, &oh)) return out;
    if (rest.size() == 3) {
      om = 0;
    } else if (rest.size() == 6 && rest[3] == ':' && TwoDigits(rest, 4, 59, &om)) {
    } else if (rest.size() == 5 && TwoDigits(rest, 3, 59, &om)) {
    } else {
      return out;
    }
    offset_minutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  // The same instant in Colombian time: to UTC, then five hours back.
  constexpr int kDay = 24 * 3600;
  int local = hh * 3600 + mm * 60 + ss - offset_minutes * 60 - 5 * 3600;
  out.day_shift = local < 0 ? -1 : (local >= kDay ? 1 : 0);
  local -= out.day_shift * kDay;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d-05:00", local / 3600, local / 60 % 60,
                local % 60);
  out.time = buf;
  out.state = IssueTime::State::kOk;
  return out;
}

std::string NormalizeIssueTime(std::string_view text) { return ParseIssueTime(text).time; }

bool InAuthorisedNumbering(std::string_view number, std::string_view prefix,
                           std::string_view desde, std::string_view hasta) {
  number = Clip(number);
  if (number.substr(0, prefix.size()) != prefix) return false;
  uint64_t n = 0, from = 0, to = 0;
  return Counter(number.substr(prefix.size()), &n) && Counter(Trimmed(desde), &from) &&
         Counter(Trimmed(hasta), &to) && from <= n && n <= to;
}

bool IsCufe(std::string_view text) {
  return text.size() == 96 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

std::string LongestQrText(const ElectronicInvoiceSettings& settings) {
  CufeFields x;
  x.number.assign(sizeof(DqFct{}.N_FACTURA) - 1, 'X');
  x.date = "2000-01-01";
  x.time = "00:00:00-05:00";
  // The company's NIT as the header holds it, the customer's as its record does.
  x.issuer_nit.assign(sizeof(Loc{}.NIT), '9');
  x.customer_id.assign(sizeof(DqPro{}.NIT) - 1, '9');
  x.subtotal = x.iva = x.total = CufeAmount(-999999999999.99);
  return QrText(x, std::string(96, 'f'), settings.qr_url);
}

bool FitsTheBand(std::string_view qr_text) {
  barcode::QrMatrix matrix;
  return barcode::EncodeQr(qr_text, &matrix, nullptr) &&
         matrix.size <= layout::kElectronicQrModulesMax;
}

std::string TaxIdDigits(std::string_view nit) {
  const size_t dash = nit.rfind('-');
  if (dash != std::string_view::npos) nit = nit.substr(0, dash);
  std::string out;
  for (const char c : nit)
    if (std::isdigit(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

std::string CufeAmount(double value) {
  static const report::Picture picture = [] {
    report::Picture p;
    report::ParsePicture("N30.2", &p);
    return p;
  }();
  std::string shown;
  report::FormatNumber(picture, value, &shown);
  std::string out;
  for (const char c : shown)
    if (c != ',') out.push_back(c);
  return out;
}

std::string CufeInput(const CufeFields& x) {
  std::string s;
  s.reserve(256);
  s += x.number;
  s += x.date;
  s += x.time;
  s += x.subtotal;
  s += "01";
  s += x.iva;
  s += "04";
  s += "0.00";
  s += "03";
  s += "0.00";
  s += x.total;
  s += x.issuer_nit;
  s += x.customer_id;
  s += x.technical_key;
  s += x.environment;
  return s;
}

std::string Sha384Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha384(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string QrText(const CufeFields& x, std::string_view code, std::string_view url) {
  std::string s;
  s.reserve(512);
  auto item = [&](std::string_view name, std::string_view value) {
    s += name;
    s += ": ";
    s += value;
    s += '\n';
  };
  item("NumFac", x.number);
  item("FecFac", x.date);
  item("HorFac", x.time);
  item("NitFac", x.issuer_nit);
  item("DocAdq", x.customer_id);
  item("ValFac", x.subtotal);
  item("ValIva", x.iva);
  item("ValOtroIm", "0.00");
  item("ValTolFac", x.total);
  item("CUFE", code);
  s += "QRCode: ";
  s += url;
  s += code;
  return s;
}

void PrepareElectronicInvoice(Frame& f) {
  Loc& loc = *f.loc;
  loc.FE_CUFE.Blank();
  loc.FE_FECHA_HORA.Blank();
  loc.FE_QR.Clear();
  loc.FE_MOTIVO.Clear();
  for (auto& line : loc.FE_DESGLOSE) line.Clear();
  loc.FE_MEDIO_PAGO.Blank();
  loc.FE_SOFTWARE.Blank();
  const ElectronicInvoiceSettings& settings = f.electronic;
  const bool stored = !Trimmed(FCT().CUFE.View()).empty();
  const bool computing = settings.compute && !settings.technical_key.empty();
  f.electronic_band = (stored || computing) && settings.problems.empty();
  if (!f.electronic_band) {
    loc.TITULO = "FACTURA DE VENTA Nro :";
    loc.FE_TITULO.Clear();
    loc.AUTORIZACION1 = "Facturaci\xF3" "n Autorizada";  // Facturación
    loc.AUTORIZACION2 = "Por Computador";
    return;
  }
  loc.TITULO.Blank();
  loc.FE_TITULO = "FACTURA ELECTR\xD3" "NICA DE VENTA Nro :";  // ELECTRÓNICA
  // The numbering authorization as the tax authority words it: the resolution, its date and
  // its range stay in the lines below; these two name the prefix and the validity.
  loc.AUTORIZACION1 = "Autorizaci\xF3" "n de numeraci\xF3" "n";  // Autorización de numeración
  std::string second;
  if (!settings.prefix.empty()) second = "Prefijo " + settings.prefix;
  if (!settings.valid_until.empty())
    second += (second.empty() ? "Vigente hasta " : " hasta ") + settings.valid_until;
  loc.AUTORIZACION2 = second;
}

void PrintElectronicInvoice(Frame& f) {
  const ElectronicInvoiceSettings& settings = f.electronic;
  const DqFct& fct = FCT();
  const std::string stored = Trimmed(fct.CUFE.View());
  const bool computing = settings.compute && !settings.technical_key.empty();
  if (stored.empty() && !computing) return;
  const std::string number(fct.N_FACTURA.Clipped());

  // Settings the band cannot print under: told once a run, a report line for each invoice.
  if (!settings.problems.empty()) {
    std::string why;
    for (const std::string& p : settings.problems) why += (why.empty() ? "" : "; ") + p;
    why = Say(Tr("%s: no se imprime la representación gráfica de la factura electrónica"),
              why.c_str());
    if (!f.electronic.problems_told) {
      f.electronic.problems_told = true;
      f.ui->MessageBox(why, Caption());
    }
    Report(f, "cufe-not-computed", number, why, {{"reason", "settings"}});
    return;
  }

  Loc& loc = *f.loc;
  CufeFields x;
  x.number = number;
  const IssueTime issued = ParseIssueTime(fct.H_FACTURA.View());
  x.date = IsoDate(fct.F_FACTURA > 0 ? fct.F_FACTURA + issued.day_shift : 0);
  x.time = issued.time;
  x.subtotal = CufeAmount(loc.SUBTOTAL);
  x.iva = CufeAmount(loc.IVA);
  x.total = CufeAmount(loc.TOTAL);
  x.issuer_nit = TaxIdDigits(settings.stored_nit);
  x.customer_id = TaxIdDigits(PRO().NIT.View());
  x.technical_key = settings.technical_key;
  x.environment = settings.environment;

  // The invoice's own means of payment, else the company's usual one.
  std::string means = Trimmed(fct.MEDIO_PAGO.View());
  if (means.empty()) means = settings.payment_means;
  if (!means.empty()) loc.FE_MEDIO_PAGO = "Medio de pago: " + PaymentMeansText(means);
  if (!settings.software.empty() || !settings.software_nit.empty()) {
    std::string line = "Software: " + settings.software;
    if (!settings.software_nit.empty()) line += " NIT " + settings.software_nit;
    loc.FE_SOFTWARE = line;
  }

  // The number must be the electronic invoice's: the prefix and a number of the range.
  const bool numbered = InAuthorisedNumbering(number, settings.prefix, loc.NUM_DESDE.View(),
                                              loc.NUM_HASTA.View());
  if (!numbered) {
    const std::string prefix = settings.prefix.empty() ? Cp1252(Tr("ninguno"))
                                                       : "\"" + settings.prefix + "\"";
    Tell(f, "numbering", number,
         Say(Tr("el número %s no está en la numeración autorizada (prefijo %s, del %s al %s)"),
             number.c_str(), prefix.c_str(), std::string(Clip(loc.NUM_DESDE.View())).c_str(),
             std::string(Clip(loc.NUM_HASTA.View())).c_str()));
  }

  std::string code, reason;
  if (!stored.empty()) {
    if (IsCufe(stored)) code = stored;
    else reason = "stored-code";
  }
  // Why the code cannot be computed from this invoice, first reason first; empty: it can.
  std::string why_key;
  const char* not_own = nullptr;  // what makes the printed figures not the invoice's own
  const InvoiceFigures& fig = f.figures;
  if (!numbered) {
    why_key = "numbering";
  } else if (x.issuer_nit.empty()) {
    why_key = "company-nit";
  } else if (x.customer_id.empty()) {
    why_key = "customer-nit";
  } else if (fig.advance) {
    why_key = "advance";
    not_own = TrMark("un anticipo cambia las líneas");
  } else if (fig.folded) {
    why_key = "folded";
    not_own = TrMark("grupos \"7\" sumados a las líneas");
  } else if (fig.netted || fig.negative_item || fig.negative_line) {
    why_key = "lines";
    not_own = TrMark("líneas netas de débitos y créditos, negativas o en valor absoluto");
  } else if (fig.other_tax) {
    why_key = "other-tax";
    not_own = TrMark("otros impuestos que el IVA");
  } else if (CentsOf(x.subtotal) + CentsOf(x.iva) != CentsOf(x.total)) {
    why_key = "sum";
    not_own = TrMark("ValFac + ValIva + ValOtroIm no es ValTolFac");
  } else if (x.date.empty()) {
    why_key = "date";
  } else if (issued.state != IssueTime::State::kOk) {
    why_key = "time";
  }
  // The words of why there is no code, in the calling thread's language: the operator's for the
  // message, Spanish for the form's line.
  std::size_t qr_bytes = 0;
  auto motive_text = [&]() -> std::string {
    if (reason == "stored-code")
      return Say(Tr("el CUFE guardado (FCT.CUFE) \"%s\" no es un código de 96 dígitos "
                    "hexadecimales"),
                 Shown(stored).c_str());
    if (reason == "qr-too-long")
      return Say(Tr("el contenido del código QR (%d bytes) no cabe en el símbolo; revise "
                    "Fct:FE_UrlQR"),
                 static_cast<int>(qr_bytes));
    if (not_own != nullptr)
      return Say(Tr("el subtotal, el IVA y el total impresos no son los de la factura electrónica "
                    "(%s); no se calcula el CUFE"),
                 Cp1252(Tr(not_own)).c_str());
    if (why_key == "numbering")
      return Cp1252(Tr("el número no está en la numeración autorizada; no se calcula el CUFE"));
    if (why_key == "company-nit")
      return Cp1252(Tr("sin el NIT de la empresa guardado (Fct:Nit) no se puede calcular el CUFE"));
    if (why_key == "customer-nit")
      return Cp1252(Tr("sin el NIT del cliente (PRO.NIT) no se puede calcular el CUFE"));
    if (why_key == "date")
      return Cp1252(Tr("sin la fecha de la factura (FCT.F_FACTURA) no se puede calcular el CUFE"));
    if (issued.state == IssueTime::State::kMissing)
      return Cp1252(Tr("sin la hora de expedición (FCT.H_FACTURA) no se puede calcular el CUFE"));
    return Say(Tr("la hora de expedición (FCT.H_FACTURA) \"%s\" no tiene la forma HH:MM:SS con su "
                  "desfase, como 09:12:44-05:00; no se calcula el CUFE"),
               Shown(fct.H_FACTURA.View()).c_str());
  };

  std::string computed;
  if (computing && why_key.empty()) computed = Sha384Hex(CufeInput(x));
  if (code.empty() && reason.empty()) {
    // Nothing stored: the computed code, or why there is none.
    if (!computed.empty()) code = computed;
    else reason = why_key;
  } else if (!code.empty() && !computed.empty()) {
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != computed) {
      Tell(f, "cufe-mismatch", number,
           Cp1252(Tr("el CUFE guardado no coincide con el calculado con los valores impresos; "
                        "se imprime el guardado")),
           {{"stored", text::Cp1252ToUtf8(stored)}, {"computed", computed}});
    }
  }

  std::string qr;
  if (!code.empty()) {
    qr = QrText(x, code, settings.qr_url);
    // Never cut: a text that the band's symbol cannot hold prints no code at all.
    if (!FitsTheBand(qr) || qr.size() >= sizeof(loc.FE_QR.bytes)) {
      reason = "qr-too-long";
      qr_bytes = qr.size();
      code.clear();
      qr.clear();
    }
  }
  if (code.empty()) {
    // Outside the numbering the user has been told already; the report still says why.
    const std::string what = Say(Tr("%s; se imprime sin código"), motive_text().c_str());
    if (reason == "numbering")
      Report(f, "cufe-not-computed", number,
             Say(Tr("Factura %s: %s"), number.c_str(), what.c_str()), {{"reason", reason}});
    else
      Tell(f, "cufe-not-computed", number, what, {{"reason", reason}});
    // The form's line reads the same in every language of the operator.
    const FormTexts form_texts;
    loc.FE_MOTIVO = "Sin CUFE: " + motive_text();
  }

  loc.FE_CUFE = code;
  std::string when = ShownDate(x.date.empty() ? fct.F_FACTURA : fct.F_FACTURA + issued.day_shift);
  if (!x.time.empty()) {
    if (!when.empty()) when += ' ';
    when += x.time;
  }
  loc.FE_FECHA_HORA = when;
  loc.FE_QR = qr;
  f.report->PrintBand(layout::kBandElectronicInvoice);
}

}  // namespace fvn::assembly
