// Captures the filler's finished pages as numbered metafiles in a folder and tells the caller
// each file's path (the preview page queue is built from them). The first failure sticks: the
// pages after it are not written, and the error is reported once by whoever asks.
#ifndef FVN27_PLATFORM_OUTPUT_PAGE_CAPTURE_H
#define FVN27_PLATFORM_OUTPUT_PAGE_CAPTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page/page.h"

namespace fvn::output {

class PageCapture : public report::PageSink {
 public:
  // Pages go to FOLDER/page-000001.wmf, page-000002.wmf, ... in the order they finish.
  PageCapture(std::string folder, std::function<void(const std::string& path)> on_page);

  void PageFinished(const report::Page& page) override;

  // From now on each page's metafile bytes go to TAKE with the name the page would have had,
  // instead of into a file (the caller tells on_page as before).
  using Taker = std::function<void(std::string_view wmf, const std::string& path)>;
  void TakeInstead(Taker take) { take_ = std::move(take); }

  // From the next page on, pages are written under PREFIX followed by their number in six
  // digits and ".wmf" instead of in the folder: straight into a staging folder whose names the
  // commit step links from.
  void NameUnder(std::string prefix) { prefix_ = std::move(prefix); }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The size of each page written so far, in order (0 for a page given to TAKE).
  const std::vector<int64_t>& sizes() const { return sizes_; }

 private:
  std::string folder_;
  std::string prefix_;  // the pages' names before their numbers
  std::function<void(const std::string&)> on_page_;
  Taker take_;
  std::string error_;
  std::vector<int64_t> sizes_;
  int count_ = 0;
};

}  // namespace fvn::output

#endif  // FVN27_PLATFORM_OUTPUT_PAGE_CAPTURE_H
