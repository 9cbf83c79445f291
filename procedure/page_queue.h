// The preview page queue's storage: the folder of captured page images for one call, the
// capture that writes each finished page there, and the queue entries naming them. Emptying
// the queue drops the images with it.
#ifndef FVN27_PROCEDURE_PAGE_QUEUE_H
#define FVN27_PROCEDURE_PAGE_QUEUE_H

#include <memory>
#include <string>
#include <vector>

#include "assembly/frame.h"
#include "platform/output/page_capture.h"
#include "platform/output/renderer.h"
#include "platform/page/page_files.h"
#include "platform/runtime/new_file.h"
#include "platform/runtime/stage_timer.h"

namespace fvn::procedure {

class PageQueue {
 public:
  explicit PageQueue(assembly::Frame& f) : frame_(f) {}
  ~PageQueue() { Empty(); }
  PageQueue(const PageQueue&) = delete;
  PageQueue& operator=(const PageQueue&) = delete;

  // Starts capturing into a new private folder (under WORK_DIR, else the system's temp folder),
  // or, when STAGED_PREFIX is not empty (UTF-8), straight under the names a part of a batch
  // stages its pages under (STAGED_PREFIX, the page's number in six digits, ".wmf"), so that
  // staging them takes nothing more. False with a message when the folder cannot be made.
  bool Start(std::string* error, const std::string& staged_prefix = "");
  report::PageSink* Sink() {
    timed_sink_.capture = capture_.get();
    return capture_ ? &timed_sink_ : nullptr;
  }
  // The first error the capture met (a page it could not write), empty when none.
  std::string CaptureError() const;
  // From now on the captured pages go straight into STREAM instead of into files; the queue
  // still gets an entry per page, named as the file would have been, so that it counts them.
  void StreamInto(std::unique_ptr<output::PdfStream> stream);
  // The stream the pages go into, or null when they go into files.
  output::PdfStream* stream() const { return stream_.get(); }
  // Paths of the queued pages, in page order (UTF-8 file names). Files that do not exist when
  // the pages went into a stream.
  report::PageFiles Files() const;
  // The size of queued page IDX (from 1) as the capture wrote it; -1 when not known.
  int64_t Bytes(int idx) const;
  // Whether the pages were captured straight under the staged names.
  bool CapturedStaged() const { return staged_; }
  // Empties the queue and removes the captured images and their folder (not staged pages).
  void Empty();

 private:
  assembly::Frame& frame_;
  runtime::WorkFolder folder_;
  std::unique_ptr<output::PageCapture> capture_;
  std::unique_ptr<output::PdfStream> stream_;
  bool staged_ = false;
  // Hands each page to the capture, its time charged to the capture stage.
  struct TimedSink : report::PageSink {
    report::PageSink* capture = nullptr;
    void PageFinished(const report::Page& page) override {
      runtime::StageScope timing(runtime::Stage::kCapture);
      capture->PageFinished(page);
    }
  } timed_sink_;
};

}  // namespace fvn::procedure

#endif  // FVN27_PROCEDURE_PAGE_QUEUE_H
