// The host's report: each line goes to its file or standard output as it comes, and, with the
// files of the output line left out, into the summary.
#include "refhost/host_main/host_report.h"

#include <unistd.h>

#include <cerrno>

#include "platform/messages/host_text.h"

namespace refhost::host_main {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool HostReport::Open(const std::string& target, std::string* error) {
  if (target.empty()) return true;
  if (target == "-") {
    to_stdout_ = true;
    return true;
  }
  std::string why;
  if (file_.Create(target, &why)) return true;
  *error = fvn::messages::Format(Tr("no se puede crear el informe de la ejecución %s: «%s»"),
                                 target.c_str(), why.c_str());
  return false;
}

void HostReport::Receive(void* context, const char* text, size_t size, int32_t line_end) {
  auto* report = static_cast<HostReport*>(context);
  if (!report->in_line_) report->BeginLine();
  if (size > 0) report->Append(std::string_view(text, size));
  if (line_end != 0) report->EndLine();
}

void HostReport::BeginLine() {
  in_line_ = true;
  filter_.Reset();
  if (file_.IsOpen()) file_.BeginLine();
  out_.clear();
}

void HostReport::Append(std::string_view text) {
  filter_.Feed(text);
  if (file_.IsOpen()) file_.Append(text);
  if (to_stdout_ && !out_failed_) {
    out_.append(text);
    if (out_.size() >= (64u << 10)) {
      out_failed_ = !WriteAll(STDOUT_FILENO, out_);
      out_.clear();
    }
  }
}

void HostReport::EndLine() {
  in_line_ = false;
  if (file_.IsOpen()) file_.EndLine();
  if (to_stdout_ && !out_failed_) {
    out_ += '\n';
    out_failed_ = !WriteAll(STDOUT_FILENO, out_);
    out_.clear();
  }
  if (!builder_.Take(filter_.line())) bad_line_ = true;
  filter_.Reset();
}

void HostReport::Close(bool durable) {
  // The report's last line comes after every file it names is in place; it goes to disk too.
  if (file_.IsOpen()) {
    if (durable) file_.Sync();
    file_.Close();
  }
}

}  // namespace refhost::host_main
