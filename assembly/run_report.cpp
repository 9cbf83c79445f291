// The lines of the run report. Texts inside the system are Windows-1252 and become UTF-8 here,
// at the file's edge.
#include "assembly/run_report.h"

#include "platform/page/page_files.h"
#include "platform/text/cp1252.h"

namespace fvn::assembly {
namespace {

using json = nlohmann::ordered_json;

std::string Utf8(std::string_view cp1252) { return text::Cp1252ToUtf8(cp1252); }

}  // namespace

const char* StatusName(InvoiceStatus status) {
  switch (status) {
    case InvoiceStatus::kPrinted:
      return "printed";
    case InvoiceStatus::kRefused:
      return "refused";
    case InvoiceStatus::kSkipped:
      return "skipped";
    case InvoiceStatus::kFailed:
      return "failed";
  }
  return "failed";
}

bool RunReport::Start(const std::string& path, std::string* error) {
  if (path.empty()) return true;
  std::string why;
  if (file_.Create(path, &why)) return true;
  *error = text::Utf8ToCp1252("No se pudo crear el informe de la ejecución " + path + ": " + why);
  return false;
}

void RunReport::Write(const json& line) {
  if (file_.IsOpen()) file_.Write(line);
}

void RunReport::NotFound(std::string_view entry) {
  ++not_found_;
  Write(json{{"entry", Utf8(entry)}, {"status", "not-found"}});
}

void RunReport::Invoice(const InvoiceOutcome& o) {
  switch (o.status) {
    case InvoiceStatus::kPrinted:
      ++printed_;
      break;
    case InvoiceStatus::kRefused:
      ++refused_;
      break;
    case InvoiceStatus::kSkipped:
      ++skipped_;
      break;
    case InvoiceStatus::kFailed:
      ++failed_;
      break;
  }
  json line = {{"entry", Utf8(o.entry)}};
  if (!o.invoice.empty()) line["invoice"] = Utf8(o.invoice);
  line["status"] = StatusName(o.status);
  if (!o.reason.empty()) line["reason"] = Utf8(o.reason);
  if (o.status == InvoiceStatus::kPrinted) {
    line["first_page"] = o.first_page;
    line["last_page"] = o.last_page;
    line["subtotal"] = o.subtotal;
    line["iva"] = o.iva;
    line["total"] = o.total;
  }
  Write(line);
}

void RunReport::Warning(std::string_view kind, std::string_view message, json extra) {
  json line = {{"warning", std::string(kind)}};
  for (auto& [key, value] : extra.items()) line[key] = value;
  line["message"] = Utf8(message);
  Write(line);
}

void RunReport::Output(const OutputOutcome& o) {
  if (!file_.IsOpen()) return;
  json jobs = json::array();
  for (const auto& j : o.jobs) {
    json job = {{"printer", Utf8(j.printer)}};
    job["id"] = j.id > 0 ? json(j.id) : json(nullptr);
    job["state"] = j.state;
    if (!j.reason.empty()) job["reason"] = Utf8(j.reason);
    jobs.push_back(job);
  }
  json errors = json::array();
  for (const auto& e : o.errors) errors.push_back(Utf8(e));
  // The files are written straight into the line, a part at a time: an export of many pages
  // would otherwise hold every name several times over.
  std::string part = "{\"output\":";
  runtime::AppendJsonString(&part, Utf8(o.destination));
  part += ",\"files\":[";
  file_.BeginLine();
  file_.Append(part);
  bool first = true;
  auto file = [this, &part, &first](const std::string& path, int64_t bytes) {
    part.assign(first ? "{\"path\":" : ",{\"path\":");
    first = false;
    runtime::AppendJsonString(&part, path);
    part += ",\"bytes\":" + std::to_string(bytes) + "}";
    file_.Append(part);
  };
  for (const auto& [number, bytes] : o.exported.pages)
    file(Utf8(report::ExportedPageFile(o.exported.base, number)), bytes);
  for (const auto& f : o.files) file(f.path, f.bytes);
  std::string rest = json{{"preview", o.print ? "print" : "close"},
                          {"jobs", jobs},
                          {"not_exported", o.not_exported},
                          {"errors", errors}}
                         .dump(-1, ' ', false, json::error_handler_t::replace);
  rest[0] = ',';
  file_.Append("]" + rest);
  file_.EndLine();
}

void RunReport::Complete() {
  Write(json{{"run", "complete"},
             {"invoices", invoices()},
             {"printed", printed_},
             {"refused", refused_},
             {"not_found", not_found_},
             {"skipped", skipped_},
             {"failed", failed_}});
  file_.Close();
}

void RunReport::NotRun(std::string_view why) {
  Write(json{{"run", "not-run"}, {"why", std::string(why)}});
  file_.Close();
}

}  // namespace fvn::assembly
