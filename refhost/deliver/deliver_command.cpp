// The deliver command. It reads the whole run report first (a report without files per invoice,
// or of a run that did not finish, is refused before anything is sent), then takes its invoice
// lines in order: what the journal holds as sent, or perhaps sent, is not sent again unless
// --resend names it; every other invoice with a file and a buyer's address is sent, its intent
// in the journal before and its result after, and each ends as one line of this command's own
// report. The connection to the server is opened at the first message and kept for the rest.
#include "refhost/deliver/deliver_command.h"
#include "refhost/deliver/deliver_options.h"

#include <openssl/evp.h>
#include <soci/soci.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/fvn27_host.h"
#include "platform/messages/host_text.h"
#include "platform/runtime/json_lines.h"
#include "platform/text/cp1252.h"
#include "platform/text/fixed_text.h"
#include "refhost/deliver/delivery_journal.h"
#include "refhost/deliver/invoice_package.h"
#include "refhost/deliver/mail_text.h"
#include "refhost/deliver/smtp_client.h"
#include "refhost/dq55/session.h"

namespace refhost::deliver {
namespace {

using fvn::messages::Format;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr int kExitDone = 0;
constexpr int kExitSetUp = 1;
constexpr int kExitSomeNotSent = 3;

// The company's delivery settings (system variables), with their defaults. Texts are
// Windows-1252 in the host, so the body's default is written without accents.
constexpr const char* kServerKey = "Fct:Correo_Servidor";
constexpr const char* kSenderKey = "Fct:Correo_Remitente";
constexpr const char* kSubjectKey = "Fct:Correo_Asunto";
constexpr const char* kBodyKey = "Fct:Correo_Cuerpo";
constexpr const char* kProviderKey = "Fct:FE_CodigoProveedor";
constexpr const char* kSubjectDefault = "Factura {factura}";
constexpr const char* kBodyDefault =
    "Estimado cliente:\n\nLe enviamos adjunta la factura de venta {factura}.\n\nCordialmente,\n";

std::string Setting(const char* key, const char* description, const char* default_value) {
  std::string out(4096, '\0');
  uint32_t present = LEERVSV_FLAG | LEERVSV_DESCRIPTION | LEERVSV_TYPE;
  if (default_value != nullptr) present |= LEERVSV_DEFAULT;
  const size_t n = LEERVSV(out.data(), out.size(), key, 1, description, "Alfanumerica",
                           default_value, "", "", present);
  out.resize(std::min(n, out.size() - 1));
  return fvn::text::Cp1252ToUtf8(std::string(fvn::Clip(out)));
}

// A database server rather than an SQLite file, as the data library tells them apart.
bool IsServerTarget(const std::string& target) {
  for (const char* scheme : {"postgresql://", "postgres://", "mysql://", "mariadb://", "odbc:"})
    if (target.rfind(scheme, 0) == 0) return true;
  return false;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

// A row's columns by upper-case name, as text. Columns a table may lack (PRO.EMAIL,
// FCT.XML_ADJUNTO) are then simply absent.
std::map<std::string, std::string> RowTexts(const soci::row& row) {
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const soci::column_properties& p = row.get_properties(i);
    std::string value;
    if (row.get_indicator(i) == soci::i_ok) {
      switch (p.get_data_type()) {
        case soci::dt_string: value = row.get<std::string>(i); break;
        case soci::dt_double: {
          std::ostringstream s;
          s << row.get<double>(i);
          value = s.str();
          break;
        }
        case soci::dt_integer: value = std::to_string(row.get<int>(i)); break;
        case soci::dt_long_long: value = std::to_string(row.get<long long>(i)); break;
        case soci::dt_unsigned_long_long:
          value = std::to_string(row.get<unsigned long long>(i));
          break;
        case soci::dt_date: {
          const std::tm tm = row.get<std::tm>(i);
          char buf[40];
          std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday);
          value = buf;
          break;
        }
        default: break;
      }
    }
    out[Upper(p.get_name())] = value;
  }
  return out;
}

std::string Get(const std::map<std::string, std::string>& row, const char* name) {
  const auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

std::string Replaced(const std::string& report, const std::string& suffix) {
  const std::string ext = ".jsonl";
  if (report.size() > ext.size() && report.compare(report.size() - ext.size(), ext.size(), ext) == 0)
    return report.substr(0, report.size() - ext.size()) + suffix;
  return report + suffix;
}

// One invoice line of the run report.
struct ReportInvoice {
  std::string entry;
  std::string invoice;
  std::string status;
  std::optional<std::string> file;
};

// What one invoice came to, for the report line and the summary.
struct Outcome {
  std::string status;
  std::string reason;
  std::vector<std::string> to;
  std::string attachment;
  std::string sha256;
  std::string answer;
  int attempts = 0;
};

// The statuses of this command's report, in the order the summary line names them.
struct StatusWords {
  const char* status;
};
constexpr StatusWords kStatuses[] = {
    {"sent"},     {"already-sent"}, {"maybe-sent"},  {"rejected"}, {"not-sent"},
    {"no-address"}, {"bad-address"}, {"not-written"}, {"failed"},
};

// "3 enviadas": the count of a status in the summary line, in the operator's language.
std::string Counted(std::string_view status, std::size_t n) {
  const unsigned long k = n;
  const char* form = status == "sent"           ? TrN("%zu enviada", "%zu enviadas", k)
                     : status == "already-sent" ? TrN("%zu ya enviada antes", "%zu ya enviadas antes", k)
                     : status == "maybe-sent"   ? TrN("%zu quizá enviada (no se reenvía sin --resend)",
                                                      "%zu quizá enviadas (no se reenvían sin --resend)", k)
                     : status == "rejected"     ? TrN("%zu rechazada por el servidor",
                                                      "%zu rechazadas por el servidor", k)
                     : status == "not-sent"     ? TrN("%zu no enviada", "%zu no enviadas", k)
                     : status == "no-address"   ? TrN("%zu sin correo del comprador",
                                                      "%zu sin correo del comprador", k)
                     : status == "bad-address"  ? TrN("%zu con correo mal escrito",
                                                      "%zu con correo mal escrito", k)
                     : status == "not-written"  ? TrN("%zu sin archivo", "%zu sin archivo", k)
                                                : TrN("%zu fallida", "%zu fallidas", k);
  return fvn::messages::Format(form, n);
}

std::string Names(const std::vector<std::string>& names) {
  std::string out = " (";
  if (names.size() <= 5) {
    for (std::size_t k = 0; k < names.size(); ++k) out += (k ? ", " : "") + names[k];
  } else {
    out += names.front() + " \xE2\x80\xA6 " + names.back();
  }
  return out + ")";
}

class Delivery {
 public:
  explicit Delivery(const DeliverOptions& o) : o_(o) {}
  int Run();

 private:
  bool ReadReport(std::string* error);
  Outcome DeliverOne(const ReportInvoice& line);
  bool EnsureConnected(std::string* why, bool* fatal);
  SendResult SendWithRetries(const Message& m, int* attempts);
  void Write(const ReportInvoice& line, const Outcome& outcome);

  const DeliverOptions& o_;
  std::vector<ReportInvoice> invoices_;
  std::string sender_;
  std::string subject_;
  std::string body_;
  std::string company_nit_;
  std::string provider_code_;
  SmtpClient smtp_;
  bool connected_ = false;
  DeliveryJournal journal_;
  fvn::runtime::JsonLinesFile out_;
  // Set once no further message can go in this run: in the report's words, and told to the
  // operator in theirs.
  std::string stop_reason_;
  std::string stop_told_;
  std::string ServerUnusable(const std::string& why) const {
    return Format(Tr("el servidor SMTP %s no se puede usar: «%s»"), smtp_.shown_url().c_str(),
                  why.c_str());
  }
  static std::string JournalUnwritable(const std::string& why) {
    return Format(Tr("no se puede escribir en el diario de envíos: «%s»"), why.c_str());
  }
  bool setup_failure_ = false;  // the server could not be used at all: exit 1
  std::map<std::string, std::vector<std::string>> by_status_;
};

bool Delivery::ReadReport(std::string* error) {
  std::ifstream in(o_.report, std::ios::binary);
  if (!in) {
    *error = Format(Tr("no se puede leer el informe de la ejecución %s"), o_.report.c_str());
    return false;
  }
  std::string text;
  bool complete = false;
  bool any_file = false;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (TrimRight(text).empty()) continue;
    const json line = json::parse(text, nullptr, false);
    if (!line.is_object()) {
      *error = Format(Tr("el informe de la ejecución %s tiene una línea que no es un objeto JSON "
                         "(línea %d)"),
                      o_.report.c_str(), number);
      return false;
    }
    if (line.contains("run") && line["run"] == "complete") complete = true;
    if (!line.contains("entry") || !line["entry"].is_string()) continue;
    if (!line.contains("invoice") || !line["invoice"].is_string()) continue;  // nothing found
    ReportInvoice r;
    r.entry = line["entry"].get<std::string>();
    r.invoice = line["invoice"].get<std::string>();
    if (line.contains("status") && line["status"].is_string()) r.status = line["status"];
    if (line.contains("file") && line["file"].is_string()) {
      r.file = line["file"].get<std::string>();
      any_file = true;
    }
    invoices_.push_back(std::move(r));
  }
  if (!complete) {
    *error = Format(Tr("el informe de la ejecución %s no tiene la última línea {\"run\": "
                       "\"complete\"}: la impresión no terminó"),
                    o_.report.c_str());
    return false;
  }
  if (!any_file) {
    *error = Format(Tr("el informe de la ejecución %s no nombra ningún archivo por factura: "
                       "imprima antes en un archivo por factura (--destination Disco con una "
                       "plantilla --tmpfile como 'out/{factura}.pdf')"),
                    o_.report.c_str());
    return false;
  }
  return true;
}

bool Delivery::EnsureConnected(std::string* why, bool* fatal) {
  if (connected_) return true;
  int attempts = 0;
  for (;;) {
    const SendResult r = smtp_.Connect();
    ++attempts;
    if (r.kind == SendOutcome::kSent) {
      connected_ = true;
      return true;
    }
    if (r.fatal || !r.temporary || attempts > o_.retries) {
      *fatal = r.fatal;
      *why = r.answer;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1 << (attempts - 1)));
  }
}

SendResult Delivery::SendWithRetries(const Message& m, int* attempts) {
  for (;;) {
    SendResult r = smtp_.Send(m);
    ++*attempts;
    if (!r.temporary || r.fatal || *attempts > o_.retries) return r;
    // The wait doubles from one second: a server that asks to come back later gets the time.
    std::this_thread::sleep_for(std::chrono::seconds(1 << (*attempts - 1)));
  }
}

Outcome Delivery::DeliverOne(const ReportInvoice& line) {
  Outcome out;
  if (!line.file) {
    out.status = "not-written";
    out.reason = "the print run wrote no file for it (status " +
                 (line.status.empty() ? std::string("unknown") : line.status) + ")";
    return out;
  }
  const bool resend =
      std::find(o_.resend.begin(), o_.resend.end(), line.invoice) != o_.resend.end();
  std::string error;
  const JournalState state = journal_.State(o_.company, line.invoice, &error);
  if (!error.empty()) {
    out.status = "failed";
    out.reason = "the journal cannot be read: " + error;
    return out;
  }
  if (!resend && state == JournalState::kSent) {
    out.status = "already-sent";
    return out;
  }
  if (!resend && state == JournalState::kMaybeSent) {
    out.status = "maybe-sent";
    out.reason = "an earlier try ended without knowing whether the server took the message; "
                 "--resend " + line.invoice + " sends it again";
    return out;
  }
  if (!stop_reason_.empty()) {
    out.status = "not-sent";
    out.reason = "not tried: " + stop_reason_;
    return out;
  }

  // The invoice's header row (an entry may stand on two rows: the one of this invoice number)
  // and its customer, with bound values only.
  std::map<std::string, std::string> fct, pro;
  try {
    soci::rowset<soci::row> rows =
        (Session().prepare << "SELECT * FROM FCT WHERE CNSFCT = :e", soci::use(line.entry));
    for (const soci::row& row : rows) {
      auto texts = RowTexts(row);
      if (fvn::Clip(Get(texts, "N_FACTURA")) == line.invoice) {
        fct = std::move(texts);
        break;
      }
    }
    if (!fct.empty()) {
      const std::string tercero = Get(fct, "TERCERO");
      soci::rowset<soci::row> customers =
          (Session().prepare << "SELECT * FROM PRO WHERE CODIGO = :t", soci::use(tercero));
      for (const soci::row& row : customers) {
        pro = RowTexts(row);
        break;
      }
    }
  } catch (const std::exception& e) {
    out.status = "failed";
    out.reason = std::string("the database: ") + e.what();
    return out;
  }
  if (fct.empty()) {
    out.status = "failed";
    out.reason = "invoice " + line.invoice + " of entry " + line.entry + " is not in FCT";
    return out;
  }
  out.to = SplitAddresses(Get(pro, "EMAIL"));
  if (out.to.empty()) {
    out.status = "no-address";
    out.reason = pro.empty() ? "its customer " + TrimRight(Get(fct, "TERCERO")) + " is not in PRO"
                             : "its customer " + TrimRight(Get(fct, "TERCERO")) +
                                   " has no e-mail address (PRO.EMAIL)";
    return out;
  }
  for (const std::string& a : out.to) {
    if (!WellFormedAddress(a)) {
      out.status = "bad-address";
      out.reason = "\"" + a + "\" is no e-mail address";
      return out;
    }
  }

  std::string pdf;
  if (!ReadWhole(*line.file, &pdf)) {
    out.status = "failed";
    out.reason = "its file " + *line.file + " cannot be read";
    return out;
  }
  const std::string date = Get(fct, "F_FACTURA");
  InvoiceFields fields;
  fields.factura = line.invoice;
  fields.nit = TrimRight(Get(pro, "NIT"));
  if (date.size() >= 10) {
    fields.anio = date.substr(0, 4);
    fields.mes = date.substr(5, 2);
    fields.dia = date.substr(8, 2);
  }
  Message m;
  m.from = sender_;
  m.to = out.to;
  m.subject = HeaderValue(FillTemplate(subject_, fields));
  m.body = FillTemplate(body_, fields);
  m.date = DateHeader(std::time(nullptr));
  const std::string xml = Get(fct, "XML_ADJUNTO");
  if (!TrimRight(xml).empty()) {
    const PackageNames names =
        NamesFor(AnnexStem(company_nit_, provider_code_, fields.anio, NumberOf(line.invoice)));
    const auto zip = MakePackage(names, pdf, xml, &error);
    if (!zip) {
      out.status = "failed";
      out.reason = "its package cannot be made: " + error;
      return out;
    }
    m.attachment = {names.zip, "application/zip", *zip};
  } else {
    m.attachment = {std::filesystem::path(*line.file).filename().string(), "application/pdf",
                    std::move(pdf)};
  }
  out.attachment = m.attachment.name;
  out.sha256 = Sha256Hex(m.attachment.bytes);
  std::string id_part;
  for (char c : line.invoice) id_part += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  m.message_id = "<" + id_part + "." + out.sha256.substr(0, 16) + "." +
                 std::to_string(std::time(nullptr)) + sender_.substr(sender_.rfind('@')) + ">";

  bool fatal = false;
  std::string why;
  if (!EnsureConnected(&why, &fatal)) {
    // Nothing of this run can go: said once, and every invoice from here on is not tried.
    stop_reason_ = "the SMTP server " + smtp_.shown_url() + " cannot be used: " + why;
    stop_told_ = ServerUnusable(why);
    setup_failure_ = true;
    out.status = "not-sent";
    out.reason = stop_reason_;
    return out;
  }

  SendIntent intent{o_.company, line.invoice, line.entry, *line.file, out.sha256, "", m.message_id};
  for (const std::string& a : out.to) intent.addresses += (intent.addresses.empty() ? "" : "; ") + a;
  const int64_t row = journal_.Intend(intent, &error);
  if (row == 0) {
    stop_reason_ = "the journal cannot be written: " + error;
    stop_told_ = JournalUnwritable(error);
    out.status = "not-sent";
    out.reason = stop_reason_;
    return out;
  }
  const SendResult r = SendWithRetries(m, &out.attempts);
  out.answer = r.answer;
  const SendOutcome recorded = r.kind;
  if (!journal_.Finish(row, recorded, r.answer, out.attempts, &error)) {
    // The message's fate is known but not kept: the next run will say "maybe sent".
    stop_reason_ = "the journal cannot be written: " + error;
    stop_told_ = JournalUnwritable(error);
  }
  switch (recorded) {
    case SendOutcome::kSent: out.status = "sent"; break;
    case SendOutcome::kRejected: out.status = "rejected"; break;
    case SendOutcome::kMaybeSent:
      out.status = "maybe-sent";
      out.reason = "the connection was lost before the server answered the message; --resend " +
                   line.invoice + " sends it again";
      break;
    case SendOutcome::kNotSent:
      out.status = "not-sent";
      out.reason = r.answer;
      if (r.fatal || r.unreachable) {
        stop_reason_ = "the SMTP server " + smtp_.shown_url() + " cannot be used: " + r.answer;
        stop_told_ = ServerUnusable(r.answer);
      }
      break;
  }
  return out;
}

void Delivery::Write(const ReportInvoice& line, const Outcome& outcome) {
  ordered_json j;
  j["entry"] = line.entry;
  j["invoice"] = line.invoice;
  j["status"] = outcome.status;
  if (!outcome.reason.empty()) j["reason"] = outcome.reason;
  if (line.file) j["file"] = *line.file;
  if (!outcome.to.empty()) j["to"] = outcome.to;
  if (!outcome.attachment.empty()) j["attachment"] = outcome.attachment;
  if (!outcome.sha256.empty()) j["sha256"] = outcome.sha256;
  if (outcome.attempts > 0) j["attempts"] = outcome.attempts;
  if (!outcome.answer.empty()) j["answer"] = outcome.answer;
  out_.Write(j);
  by_status_[outcome.status].push_back(line.invoice);
}

int Delivery::Run() {
  std::string error;
  auto fail = [&](const std::string& why) {
    std::cerr << "fvn27-host deliver: " << why << "\n";
    return kExitSetUp;
  };
  if (!ReadReport(&error)) return fail(error);
  if (!IsServerTarget(o_.db)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(o_.db, ec))
      return fail(Format(Tr("no hay ninguna base de datos en %s"), o_.db.c_str()));
  }
  if (!Connect(o_.db, &error))
    return fail(MaskTarget(o_.db) + ": " +
                Format(Tr("error de la base de datos: «%s»"), error.c_str()));
  struct Disconnecting {
    ~Disconnecting() { Disconnect(); }
  } disconnecting;

  sender_ = Setting(kSenderKey, "Remitente del Correo de Facturas", nullptr);
  if (sender_.empty())
    return fail(Format(Tr("la dirección del remitente no está puesta (%s)"), kSenderKey));
  if (!WellFormedAddress(sender_))
    return fail(Format(Tr("%s «%s» no es una dirección de correo"), kSenderKey, sender_.c_str()));
  subject_ = Setting(kSubjectKey, "Asunto del Correo de Facturas", kSubjectDefault);
  body_ = Setting(kBodyKey, "Cuerpo del Correo de Facturas", kBodyDefault);
  company_nit_ = Setting("Fct:Nit", "Nit de la Empresa", "000.111.222 - 3");
  provider_code_ = Setting(kProviderKey, "Codigo del Proveedor Tecnologico", "000");

  SmtpSettings smtp;
  smtp.url = o_.smtp.empty() ? Setting(kServerKey, "Servidor de Correo de Facturas", nullptr) : o_.smtp;
  if (smtp.url.empty())
    return fail(Format(Tr("ningún servidor SMTP: indique --smtp URL o ponga %s"), kServerKey));
  smtp.insecure = o_.smtp_insecure;
  smtp.ca_file = o_.ca_file;
  if (!o_.password_file.empty()) {
    std::string secret;
    if (!ReadWhole(o_.password_file, &secret))
      return fail(Format(Tr("opción --smtp-password-file: no se puede leer %s"),
                         o_.password_file.c_str()));
    smtp.password = secret.substr(0, secret.find_first_of("\r\n"));
    if (smtp.password.empty())
      return fail(Format(Tr("opción --smtp-password-file: %s no lleva ninguna contraseña"),
                         o_.password_file.c_str()));
  }
  if (!smtp_.Configure(smtp, &error)) return fail(Format(Tr("opción --smtp: %s"), error.c_str()));

  const std::string journal = o_.journal.empty() ? DefaultJournal(o_.report) : o_.journal;
  const std::string out = o_.out.empty() ? DefaultOut(o_.report) : o_.out;
  // The journal and this command's report are written; the run report and the database are
  // only read, and none may stand for another.
  {
    const auto same = [](const std::string& a, const std::string& b) {
      std::error_code ec;
      return a == b || std::filesystem::equivalent(a, b, ec);
    };
    const std::pair<const char*, const std::string*> written[] = {{"--journal", &journal},
                                                                  {"--delivery-report", &out}};
    for (const auto& [option, path] : written) {
      if (same(*path, o_.report))
        return fail(Format(Tr("opción %s: %s es el informe de la ejecución"), option,
                           path->c_str()));
      if (!IsServerTarget(o_.db) && same(*path, o_.db))
        return fail(Format(Tr("opción %s: %s es la base de datos"), option, path->c_str()));
    }
    if (same(journal, out))
      return fail(Format(Tr("opción --delivery-report: %s es el diario de envíos"), out.c_str()));
  }
  if (!journal_.Open(journal, &error))
    return fail(Format(Tr("el diario de envíos %s: «%s»"), journal.c_str(), error.c_str()));
  if (!out_.Create(out, &error))
    return fail(Format(Tr("el informe de envíos %s: «%s»"), out.c_str(), error.c_str()));

  for (const ReportInvoice& line : invoices_) Write(line, DeliverOne(line));

  ordered_json last;
  last["run"] = "complete";
  last["invoices"] = invoices_.size();
  for (const StatusWords& s : kStatuses) {
    std::string key = s.status;
    std::replace(key.begin(), key.end(), '-', '_');
    last[key] = by_status_[s.status].size();
  }
  out_.Write(last);
  out_.Close();

  std::string summary =
      Format(TrN("%zu factura", "%zu facturas", static_cast<unsigned long>(invoices_.size())),
             invoices_.size());
  bool first = true;
  for (const StatusWords& s : kStatuses) {
    const auto& names = by_status_[s.status];
    if (names.empty()) continue;
    summary += (first ? ": " : ", ") + Counted(s.status, names.size());
    first = false;
    if (std::string_view(s.status) != "sent" && std::string_view(s.status) != "already-sent")
      summary += Names(names);
  }
  std::cerr << summary << "\n";
  if (!stop_told_.empty()) std::cerr << "fvn27-host deliver: " << stop_told_ << "\n";
  if (out_.failed())
    std::cerr << "fvn27-host deliver: "
              << Format(Tr("el informe de envíos %s está incompleto"), out.c_str()) << "\n";

  const size_t done = by_status_["sent"].size() + by_status_["already-sent"].size();
  if (setup_failure_ && by_status_["sent"].empty()) return kExitSetUp;
  return done == invoices_.size() && !out_.failed() ? kExitDone : kExitSomeNotSent;
}

}  // namespace

std::string DefaultJournal(const std::string& report) { return Replaced(report, ".delivery.sqlite"); }
std::string DefaultOut(const std::string& report) { return Replaced(report, ".delivery.jsonl"); }

std::optional<DeliverOptions> ParseDeliverOptions(const std::vector<std::string>& args,
                                                  std::string* error) {
  DeliverOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto value = [&](std::string* into) {
      if (inline_value) {
        *into = *inline_value;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = Format(Tr("la opción %s necesita un valor"), name.c_str());
        return false;
      }
      *into = args[++i];
      return true;
    };
    auto flag = [&](bool* into) {
      if (inline_value) {
        *error = Format(Tr("la opción %s no lleva valor"), name.c_str());
        return false;
      }
      *into = true;
      return true;
    };
    if (name == "--smtp-password" || name == "--password") {
      *error = Format(Tr("opción %s: una contraseña nunca se da en la línea de órdenes; use "
                         "--smtp-password-file ARCHIVO"),
                      name.c_str());
      return std::nullopt;
    }
    // Whether the option takes a value comes from the table the configuration files read too.
    const DeliverOption* known = FindDeliverOption(name);
    if (known == nullptr && name != "--help" && name != "-h") {
      *error = Format(Tr("deliver: argumento desconocido «%s»"), name.c_str());
      return std::nullopt;
    }
    std::string given;
    if (known != nullptr && known->takes_value && !value(&given)) return std::nullopt;
    bool ok = true;
    if (name == "--help" || name == "-h") {
      ok = flag(&o.help);
    } else if (name == "--db") {
      o.db = given;
    } else if (name == "--company") {
      o.company = given;
    } else if (name == "--report") {
      o.report = given;
    } else if (name == "--smtp") {
      o.smtp = given;
    } else if (name == "--smtp-insecure") {
      ok = flag(&o.smtp_insecure);
    } else if (name == "--smtp-password-file") {
      o.password_file = given;
    } else if (name == "--smtp-cacert") {
      o.ca_file = given;
    } else if (name == "--journal") {
      o.journal = given;
    } else if (name == "--delivery-report") {
      o.out = given;
    } else if (name == "--resend") {
      o.resend.push_back(given);
    } else if (name == "--smtp-retries") {
      char* end = nullptr;
      const long v = std::strtol(given.c_str(), &end, 10);
      if (given.empty() || *end != '\0' || v < 0 || v > 10) {
        *error = Format(Tr("opción --smtp-retries: un número entero de 0 a 10, no «%s»"),
                        given.c_str());
        return std::nullopt;
      }
      o.retries = static_cast<int>(v);
    } else {
      // An option of the table that this parser does not take: unknown, as on the command line.
      *error = Format(Tr("deliver: argumento desconocido «%s»"), name.c_str());
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  if (!o.help && o.report.empty()) {
    *error = Tr("deliver: --report EJECUCIÓN.jsonl es obligatoria (el informe de la impresión)");
    return std::nullopt;
  }
  return o;
}

std::string DeliverHelpText() {
  return Tr(R"help(Uso:
  fvn27-host deliver --db DESTINO --company CÓDIGO --report EJECUCIÓN.jsonl
      [opciones]
Envía a su comprador (PRO.EMAIL) cada factura del informe de una impresión que
tiene un archivo propio, una sola vez: un diario guarda lo enviado, y al
repetir se envía solo el resto.
  --db DESTINO              la base de datos del anfitrión, solo leída (por
                            omisión demo.sqlite)
  --company CÓDIGO          la empresa (por omisión 01)
  --report EJECUCIÓN.jsonl  el informe de la impresión, con un «file» por
                            factura
  --smtp URL                smtp://[USUARIO@]HOST[:PUERTO] (STARTTLS
                            obligatorio) o smtps://; por omisión: el ajuste
                            Fct:Correo_Servidor
  --smtp-insecure           permite smtp:// sin STARTTLS
  --smtp-password-file ARCHIVO
                            la contraseña del usuario de la URL (primera línea
                            de ARCHIVO); sin ella no hay autenticación
  --smtp-cacert ARCHIVO     los certificados de confianza para el servidor
  --smtp-retries N          intentos más tras un fallo pasajero (por omisión 3)
  --journal ARCHIVO         el diario (por omisión: EJECUCIÓN.delivery.sqlite)
  --delivery-report ARCHIVO
                            el informe de esta orden (por omisión:
                            EJECUCIÓN.delivery.jsonl)
  --resend FACTURA          envía FACTURA otra vez, diga lo que diga el diario
                            (se puede repetir)
Estado de salida: 0 cada factura enviada, ahora o antes; 3 alguna factura no
enviada; 1 un error de uso o de preparación.
)help");
}

int RunDeliver(const DeliverOptions& options) {
  Delivery delivery(options);
  return delivery.Run();
}

int RunDeliverCommand(const std::vector<std::string>& args) {
  std::string error;
  const auto options = ParseDeliverOptions(args, &error);
  if (!options) {
    std::cerr << "fvn27-host: " << error << "\n"
              << Tr("(fvn27-host deliver --help lista las opciones)") << "\n";
    return kExitSetUp;
  }
  if (options->help) {
    std::cout << DeliverHelpText();
    return kExitDone;
  }
  return RunDeliver(*options);
}

}  // namespace refhost::deliver
