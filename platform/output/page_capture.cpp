// Page capture: one metafile a finished page, numbered in finishing order.
#include "platform/output/page_capture.h"

#include "platform/output/logo_cache.h"
#include "platform/output/wmf_writer.h"
#include "platform/page/page_files.h"

namespace fvn::output {

PageCapture::PageCapture(std::string folder, std::function<void(const std::string&)> on_page)
    : folder_(std::move(folder)),
      prefix_(report::PageFilePrefix(folder_)),
      on_page_(std::move(on_page)) {
  RecheckLogos();  // a logo file changed since the last run is read again
}

void PageCapture::PageFinished(const report::Page& page) {
  if (!error_.empty()) return;
  const std::string path =
      report::NumberedPageFile(prefix_, static_cast<std::size_t>(count_) + 1);
  std::string error;
  int64_t bytes = 0;
  if (take_) {
    take_(BuildWmf(page), path);
  } else if (!WriteNewWmf(page, path, &error, &bytes)) {
    error_ = error.empty() ? "cannot write " + path : error;
    return;
  }
  sizes_.push_back(bytes);
  ++count_;
  if (on_page_) on_page_(path);
}

}  // namespace fvn::output
