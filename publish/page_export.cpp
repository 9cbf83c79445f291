// The export of numbered pages: names made from the base and the number, each page linked (or
// copied) into place, the list written last over one flush of the pages.
#include "publish/page_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/page/page_files.h"
#include "platform/text/cp1252.h"
#include "platform/messages/library_text.h"
#include "publish/error_text.h"

namespace fvn::publish {

std::string StagedPageFile(const std::string& base, long k) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%06ld", k);
  return base + digits + ".wmf";
}

PageExport::PageExport(std::string base)
    : base_(std::move(base)), folder_(runtime::FolderOf(text::Cp1252ToUtf8(base_))) {}

// Removes the page list of an earlier run before the first page of this one replaces a page it
// names. A name that is a symbolic link or a folder is left alone, and no list is written.
void PageExport::Start() {
  started_ = true;
  const std::string list = text::Cp1252ToUtf8(base_ + ".wsy");
  int err = runtime::CheckFinalName(list);
  if (err == 0 && ::unlink(list.c_str()) != 0 && errno != ENOENT) err = errno;
  if (err != 0) {
    list_ok_ = false;
    ListFailed(err, base_ + ".wsy");
    return;
  }
  runtime::SyncFolder(folder_);
  runtime::FileStep("removed the old list");
}

void PageExport::ListFailed(int err, const std::string& name) {
  result_.errors.push_back(Say(Tr("No se pudo escribir la lista de páginas %s: %s"),
                               name.c_str(), SystemErrorText(err).c_str()));
}

void PageExport::Skip() { result_.not_exported.push_back(++captured_); }

void PageExport::Add(const std::string& source, int64_t bytes) {
  const int place = ++captured_;
  if (source.empty() || bytes <= 0) {
    result_.not_exported.push_back(place);
    return;
  }
  if (!started_) Start();
  const int number = ++numbered_;
  const std::string target = report::ExportedPageFile(base_, number);
  if (const int err = links_.LinkOrCopy(source, text::Cp1252ToUtf8(target), false); err == 0) {
    result_.exported.push_back({number, bytes});
    return;
  } else if (failed_++ == 0) {
    first_failure_ = Say(Tr("No se pudo copiar la página %d a %s: %s"), place, target.c_str(),
                         SystemErrorText(err).c_str());
  }
  result_.not_exported.push_back(place);
}

PageExportResult PageExport::Finish() {
  // The failures of pages are told before the list's, as they happened first.
  std::vector<std::string> list_errors = std::move(result_.errors);
  result_.errors.clear();
  if (failed_ > 0) {
    std::string told = first_failure_;
    if (failed_ > 1)
      told += Say(TrN(" (y %d página más)", " (y %d páginas más)",
                      static_cast<unsigned long>(failed_ - 1)),
                  failed_ - 1);
    result_.errors.push_back(told);
  }
  for (std::string& e : list_errors) result_.errors.push_back(std::move(e));
  if (!list_ok_ || result_.exported.empty()) return std::move(result_);

  // The pages linked rather than copied share their bytes with the captured pages: one flush of
  // their file system puts them on disk before a list names them.
  runtime::SyncFileSystemOf(folder_);
  const std::string name = base_ + ".wsy";
  bool ok = list_.Create(text::Cp1252ToUtf8(name));
  std::string text(kPageListFirstLine);
  text += '\n';
  for (std::size_t k = 0; ok && k < result_.exported.size(); ++k) {
    text += report::ExportedPageFile(base_, result_.exported[k].first);
    text += '\n';
    if (text.size() >= (64u << 10)) {
      ok = list_.Write(text);
      text.clear();
    }
  }
  ok = ok && list_.Write(text) && list_.Commit(true);
  if (!ok) {
    ListFailed(list_.error(), name);
    list_.Discard();
  }
  list_.Close();
  result_.listed = ok;
  return std::move(result_);
}

}  // namespace fvn::publish
