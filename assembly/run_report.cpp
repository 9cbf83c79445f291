// The lines of the run report. Texts inside the system are Windows-1252 and become UTF-8 here,
// at the file's edge.
#include "assembly/run_report.h"

#include "platform/messages/library_text.h"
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

bool RunReport::Start(const std::string& path, std::string* error, ReportReceiver receiver,
                      void* context) {
  receiver_ = receiver;
  context_ = context;
  if (path.empty()) return true;
  std::string why;
  if (file_.Create(path, &why)) return true;
  *error = Say(Tr("No se pudo crear el informe de la ejecución %s: %s"),
               text::Utf8ToCp1252(path).c_str(), Quote(text::Utf8ToCp1252(why)).c_str());
  return false;
}

void RunReport::Write(const json& line) {
  Line(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

void RunReport::BeginLine() {
  if (file_.IsOpen()) file_.BeginLine();
}

void RunReport::Append(std::string_view text) {
  if (file_.IsOpen()) file_.Append(text);
  if (receiver_) receiver_(context_, text.data(), text.size(), 0);
}

void RunReport::EndLine() {
  if (file_.IsOpen()) file_.EndLine();
  if (receiver_) receiver_(context_, "", 0, 1);
}

publish::RunCounts RunReport::counts() const {
  publish::RunCounts c;
  c.printed = printed_;
  c.refused = refused_;
  c.not_found = not_found_;
  c.skipped = skipped_;
  c.failed = failed_;
  return c;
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
  if (!o.file.empty()) line["file"] = Utf8(o.file);
  Write(line);
}

void RunReport::Warning(std::string_view kind, std::string_view message, json extra) {
  json line = {{"warning", std::string(kind)}};
  for (auto& [key, value] : extra.items()) line[key] = value;
  line["message"] = Utf8(message);
  Write(line);
}

void RunReport::Output(const OutputOutcome& o) { publish::WriteOutputLine(*this, o); }

void RunReport::Complete() {
  Line(publish::CompleteLine(counts()));
  file_.Close();
}

void RunReport::NotRun(std::string_view why) {
  Line(publish::NotRunLine(why));
  file_.Close();
}

}  // namespace fvn::assembly
