// The captured pages' folder lives only as long as the call's preview page queue.
#include "procedure/page_queue.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"
#include "platform/text/cp1252.h"
#include "platform/messages/library_text.h"
#include "publish/error_text.h"

namespace fvn::procedure {

bool PageQueue::Start(std::string* error, const std::string& staged_prefix) {
  std::string base = host::Platform().WORK_DIR.Str();
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  } else {
    base = text::Cp1252ToUtf8(base);
  }
  // Every page name must fit the procedure's file name variable whole, or the export would
  // open a cut name and find nothing.
  if (text::Utf8ToCp1252(base).size() > FVN_WORK_DIR_MAX) {
    *error = Say(Tr("No se pudo crear la carpeta de páginas %s: el nombre de las páginas pasaría "
                    "de 254 caracteres (la carpeta admite %d)"),
                 text::Utf8ToCp1252(base).c_str(), static_cast<int>(FVN_WORK_DIR_MAX));
    return false;
  }
  if (const int err = folder_.Make(base)) {
    *error = Say(Tr("No se pudo crear la carpeta de páginas %s: %s"),
                 text::Utf8ToCp1252(base).c_str(), publish::SystemErrorText(err).c_str());
    return false;
  }
  capture_ = std::make_unique<output::PageCapture>(folder_.path(), [this](const std::string& path) {
    frame_.preview_pages.Append(text::Utf8ToCp1252(path));
  });
  if (!staged_prefix.empty()) {
    capture_->NameUnder(staged_prefix);
    staged_ = true;
  }
  return true;
}

int64_t PageQueue::Bytes(int idx) const {
  if (!capture_ || idx < 1 || static_cast<std::size_t>(idx) > capture_->sizes().size()) return -1;
  return capture_->sizes()[static_cast<std::size_t>(idx) - 1];
}

void PageQueue::StreamInto(std::unique_ptr<output::PdfStream> stream) {
  if (!capture_) return;
  stream_ = std::move(stream);
  capture_->TakeInstead([this](std::string_view wmf, const std::string& path) {
    runtime::StageScope timing(runtime::Stage::kPrint);
    stream_->Add(wmf, path);
  });
}

std::string PageQueue::CaptureError() const {
  return capture_ && !capture_->ok() ? capture_->error() : std::string();
}

report::PageFiles PageQueue::Files() const {
  return frame_.preview_pages.Files().Map(
      [](const std::string& name) { return text::Cp1252ToUtf8(name); });
}

void PageQueue::Empty() {
  frame_.preview_pages.Clear();
  folder_.Remove();
}

}  // namespace fvn::procedure
