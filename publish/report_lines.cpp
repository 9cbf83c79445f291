// The output line and the last lines, written as JSON in UTF-8; texts inside the system are
// Windows-1252 and become UTF-8 here, at the report's edge.
#include "publish/report_lines.h"

#include <nlohmann/json.hpp>

#include "platform/page/page_files.h"
#include "platform/runtime/json_lines.h"
#include "platform/text/cp1252.h"

namespace fvn::publish {
namespace {

using json = nlohmann::ordered_json;

std::string Utf8(std::string_view cp1252) { return text::Cp1252ToUtf8(cp1252); }

std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

void WriteOutputLine(ReportSink& sink, const OutputOutcome& o) {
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
  // The files go straight into the line, a part at a time: an export of many pages would
  // otherwise hold every name several times over.
  std::string part = "{\"output\":";
  runtime::AppendJsonString(&part, Utf8(o.destination));
  part += ",\"files\":[";
  sink.BeginLine();
  sink.Append(part);
  bool first = true;
  auto file = [&sink, &part, &first](const std::string& path, int64_t bytes) {
    part.assign(first ? "{\"path\":" : ",{\"path\":");
    first = false;
    runtime::AppendJsonString(&part, path);
    part += ",\"bytes\":" + std::to_string(bytes) + "}";
    sink.Append(part);
  };
  for (const auto& [number, bytes] : o.exported.pages)
    file(Utf8(report::ExportedPageFile(o.exported.base, number)), bytes);
  for (const auto& f : o.files) file(f.path, f.bytes);
  json rest = {{"preview", o.print ? "print" : "close"},
               {"jobs", jobs},
               {"not_exported", o.not_exported},
               {"errors", errors}};
  if (o.staged_pages >= 0) rest["pages"] = o.staged_pages;
  if (!o.staged_bytes.empty()) rest["page_bytes"] = o.staged_bytes;
  if (!o.snapshot.empty()) rest["snapshot"] = o.snapshot;
  std::string tail = Dump(rest);
  tail[0] = ',';
  sink.Append("]" + tail);
  sink.EndLine();
}

std::string CompleteLine(const RunCounts& c) {
  return Dump(json{{"run", "complete"},
                   {"invoices", c.invoices()},
                   {"printed", c.printed},
                   {"refused", c.refused},
                   {"not_found", c.not_found},
                   {"skipped", c.skipped},
                   {"failed", c.failed}});
}

std::string NotRunLine(std::string_view why) {
  return Dump(json{{"run", "not-run"}, {"why", std::string(why)}});
}

}  // namespace fvn::publish
