// Reading the run report back, one JSON object a line.
#include "refhost/host_main/run_summary.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/messages/host_text.h"

namespace refhost::host_main {
namespace {

using nlohmann::json;

std::string Text(const json& line, const char* key) {
  const auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "(1003)", "(1003, 1007)", and for long lists the first and the last: "(1001 … 2754)".
std::string Names(const std::vector<std::string>& names) {
  constexpr std::size_t kListed = 5;
  std::string out = " (";
  if (names.size() <= kListed) {
    for (std::size_t k = 0; k < names.size(); ++k) out += (k ? ", " : "") + names[k];
  } else {
    out += names.front() + " … " + names.back();
  }
  return out + ")";
}

// ", 2 refused (1003, 1007)": FORM is the counted phrase in the operator's language.
void Part(std::string& line, const std::vector<std::string>& names, const char* form) {
  if (names.empty()) return;
  line += ", " + fvn::messages::Format(form, names.size()) + Names(names);
}

}  // namespace

void ReportLineFilter::Feed(std::string_view text) {
  static constexpr std::string_view kFiles = "\"files\":";
  static constexpr std::string_view kOutput = "{\"output\":";
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the output line has files to leave out: any other line goes over as it comes, once
    // its first characters say which it is.
    if (skipping_ == 0 && line_.size() >= kOutput.size() && !line_.starts_with(kOutput)) {
      line_.append(text.substr(i));
      return;
    }
    const char ch = text[i];
    if (in_string_) {
      if (escaped_) escaped_ = false;
      else if (ch == '\\') escaped_ = true;
      else if (ch == '"') in_string_ = false;
      if (skipping_ == 0) line_.push_back(ch);
      continue;
    }
    if (ch == '"') {
      in_string_ = true;
      escaped_ = false;
    } else if (ch == '{' || ch == '[') {
      ++depth_;
      if (skipping_ == 0 && ch == '[' && depth_ == 2 && line_.ends_with(kFiles) &&
          line_.starts_with("{\"output\":")) {
        skipping_ = depth_;
        line_.push_back('[');
        continue;
      }
    } else if (ch == '}' || ch == ']') {
      if (skipping_ != 0 && depth_ == skipping_ && ch == ']') skipping_ = 0;
      --depth_;
    }
    if (skipping_ == 0) line_.push_back(ch);
  }
}

void ReportLineFilter::Reset() {
  line_.clear();
  depth_ = 0;
  in_string_ = escaped_ = false;
  skipping_ = 0;
}

bool ReadReportLine(std::istream& in, std::string* line) {
  ReportLineFilter filter;
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  // The filter takes the line a few kilobytes at a time, so that a long output line is never
  // held whole.
  char chunk[4096];
  size_t n = 0;
  for (int c = buf->sbumpc(); c != std::char_traits<char>::eof(); c = buf->sbumpc()) {
    any = true;
    if (c == '\n') {
      filter.Feed(std::string_view(chunk, n));
      *line = std::move(filter.line());
      return true;
    }
    chunk[n++] = static_cast<char>(c);
    if (n == sizeof chunk) {
      filter.Feed(std::string_view(chunk, n));
      n = 0;
    }
  }
  filter.Feed(std::string_view(chunk, n));
  in.setstate(std::ios::eofbit);
  *line = std::move(filter.line());
  return any;
}

bool SummaryBuilder::Take(const std::string& text) {
  RunSummary& s = summary_;
  ++lines_;
  // Most lines say an invoice printed; their entries are only counted.
  if (text.starts_with("{\"entry\":") && text.ends_with("}") &&
      text.find(",\"status\":\"printed\",") != std::string::npos &&
      text.find("\"reason\":") == std::string::npos) {
    ++s.printed;
    return true;
  }
  json line = json::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return false;
  if (line.contains("entry")) {
    const std::string entry = Text(line, "entry");
    const std::string status = Text(line, "status");
    if (status == "printed") ++s.printed;
    else if (status == "refused") s.refused.push_back(entry);
    else if (status == "not-found") s.not_found.push_back(entry);
    else if (status == "skipped") s.skipped.push_back(entry);
    else s.failed.push_back(entry);
    if (status == "printed" && line.contains("reason")) ++s.warnings;
  } else if (line.contains("output")) {
    s.output_line = text;
    s.destination = Text(line, "output");
    s.preview = Text(line, "preview");
    const auto& not_exported = line["not_exported"];
    const auto& errors = line["errors"];
    bool refused_job = false;
    for (const auto& job : line["jobs"])
      if (job.is_object() && Text(job, "state") == "refused") refused_job = true;
    s.output_failed = refused_job || (not_exported.is_array() && !not_exported.empty()) ||
                      (errors.is_array() && !errors.empty());
  } else if (line.contains("warning")) {
    ++s.warnings;
  } else if (Text(line, "run") == "complete") {
    s.complete = true;
    if (line["invoices"].is_number_integer()) s.invoices = line["invoices"].get<int>();
  } else if (Text(line, "run") == "not-run") {
    s.not_run = Text(line, "why");
  }
  return true;
}

std::optional<RunSummary> ReadRunReport(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = fvn::messages::Format(Tr("no se puede leer el informe de la ejecución %s"),
                                   path.c_str());
    return std::nullopt;
  }
  SummaryBuilder builder;
  // The output line names every file the run left; the summary needs none of them.
  for (std::string text; ReadReportLine(in, &text);) {
    if (!builder.Take(text)) {
      *error = fvn::messages::Format(
          Tr("el informe de la ejecución %s, línea %zu, no es un objeto JSON"), path.c_str(),
          static_cast<std::size_t>(builder.lines()));
      return std::nullopt;
    }
  }
  return builder.summary();
}

void AddRunSummary(const RunSummary& part, RunSummary* whole) {
  whole->complete = whole->complete && part.complete;
  whole->invoices += part.invoices;
  auto add = [](const std::vector<std::string>& from, std::vector<std::string>* to) {
    to->insert(to->end(), from.begin(), from.end());
  };
  whole->printed += part.printed;
  add(part.refused, &whole->refused);
  add(part.not_found, &whole->not_found);
  add(part.skipped, &whole->skipped);
  add(part.failed, &whole->failed);
  whole->warnings += part.warnings;
  whole->output_failed = whole->output_failed || part.output_failed;
}

bool AllWent(const RunSummary& s, bool strict) {
  return s.complete && s.refused.empty() && s.not_found.empty() && s.skipped.empty() &&
         s.failed.empty() && !s.output_failed && !(strict && s.warnings > 0);
}

std::string SummaryLine(const RunSummary& s) {
  using fvn::messages::Format;
  const auto n = [](std::size_t count) { return static_cast<unsigned long>(count); };
  std::string line = Format(TrN("%d factura: ", "%d facturas: ", n(s.invoices)), s.invoices);
  std::string d = s.destination;
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s.preview == "close") {
    line += d == "metafile"
                ? Format(TrN("%d exportada (vista previa cerrada: no se imprimió)",
                             "%d exportadas (vista previa cerrada: no se imprimió)", n(s.printed)),
                         s.printed)
                : Format(TrN("%d preparada (vista previa cerrada: no se imprimió)",
                             "%d preparadas (vista previa cerrada: no se imprimió)", n(s.printed)),
                         s.printed);
  } else {
    line += Format(TrN("%d impresa", "%d impresas", n(s.printed)), s.printed);
  }
  Part(line, s.refused, TrN("%zu rechazada", "%zu rechazadas", n(s.refused.size())));
  Part(line, s.not_found, TrN("%zu no encontrada", "%zu no encontradas", n(s.not_found.size())));
  Part(line, s.skipped, TrN("%zu sin tercero", "%zu sin tercero", n(s.skipped.size())));
  Part(line, s.failed, TrN("%zu fallida", "%zu fallidas", n(s.failed.size())));
  if (s.warnings > 0)
    line += ", " + Format(TrN("%zu aviso", "%zu avisos", n(s.warnings)), s.warnings);
  if (s.output_failed) line += Tr("; la salida no se completó");
  return line;
}

}  // namespace refhost::host_main
