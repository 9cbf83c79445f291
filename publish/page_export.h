// Publishing a run's pages as numbered metafiles with a page list: the one place where a run's
// captured pages get their numbers, go into place under their final names and are listed. A
// single call hands it the pages it captured; the join of a batch hands it the pages every part
// staged, part after part, so both number, name, tell and list alike.
//
// The order on disk: the old page list goes first (and its removal is made durable), so that no
// list ever names pages of two runs; then each page takes its final name; then one flush of the
// file system covers every page, and the new list is written under a temporary name, flushed,
// renamed into place and the folder flushed. A list therefore names only pages whose bytes are on
// disk; a run that stops before the end leaves no list, or the old one while no page was replaced.
#ifndef FVN27_PUBLISH_PAGE_EXPORT_H
#define FVN27_PUBLISH_PAGE_EXPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/new_file.h"

namespace fvn::publish {

// The first line of every page list: the form's report frame and paper.
inline constexpr std::string_view kPageListFirstLine =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

// What an export did. Page numbers and names are the whole run's.
struct PageExportResult {
  std::vector<std::pair<int, int64_t>> exported;  // number, bytes of each page in place
  std::vector<int> not_exported;  // places in the run of captured pages that were not exported
  std::vector<std::string> errors;  // what the user is told (Windows-1252), in order
  bool listed = false;              // the new page list is in place
};

class PageExport {
 public:
  // BASE is the run's base name (KEL:TMPFILE without trailing blanks, Windows-1252).
  explicit PageExport(std::string base);
  PageExport(const PageExport&) = delete;
  PageExport& operator=(const PageExport&) = delete;

  // The next captured page of the run, in page order: SOURCE is its file (UTF-8), BYTES its size;
  // an empty SOURCE or 0 bytes is a page that was not kept (it gets no number). A page that
  // cannot take its name still uses up its number, so that one bad name blocks no later page.
  void Add(const std::string& source, int64_t bytes);
  // A page of the run that cannot be exported at all: it uses up no number.
  void Skip();
  // The pages on disk, then the list that names them; what the export did.
  PageExportResult Finish();

  int captured() const { return captured_; }

 private:
  void Start();
  void ListFailed(int err, const std::string& name);

  const std::string base_;     // Windows-1252
  std::string folder_;         // UTF-8
  PageExportResult result_;
  runtime::NewFile list_;
  runtime::LinkFolder links_;  // the pages' folder, open while they go into it
  std::string list_text_;      // lines not yet written
  bool started_ = false;
  bool list_ok_ = true;
  int captured_ = 0;           // pages handed so far
  int numbered_ = 0;           // numbers used so far
  int failed_ = 0;             // pages that could not take their names
  std::string first_failure_;  // the message of the first of them
};

// The file name a part of a batch stages its captured page K under: BASE, K in six digits,
// ".wmf". Staged pages keep their place in the part, not an export number.
std::string StagedPageFile(const std::string& base, long k);

}  // namespace fvn::publish

#endif  // FVN27_PUBLISH_PAGE_EXPORT_H
