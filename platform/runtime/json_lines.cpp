// The JSON Lines writer.
#include "platform/runtime/json_lines.h"

#include <unistd.h>

namespace fvn::runtime {

bool JsonLinesFile::Create(const std::string& path, std::string* error) {
  Close();
  failed_ = false;
  written_ = line_start_ = 0;
  // Committed before the first line, so that the report is there, under its name, while the run
  // goes on.
  if (!file_.Create(path) || !file_.Commit(false)) {
    *error = FileErrorText(file_.error());
    file_.Discard();
    return false;
  }
  open_ = true;
  return true;
}

void AppendJsonString(std::string* out, std::string_view value) {
  out->append(nlohmann::ordered_json(value).dump(-1, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace));
}

bool JsonLinesFile::Write(const nlohmann::ordered_json& object) {
  // Texts that are no valid UTF-8 are written with U+FFFD rather than refused.
  return WriteLine(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool JsonLinesFile::Put(std::string_view bytes) {
  if (file_.Write(bytes)) {
    written_ += bytes.size();
    return true;
  }
  // A line is there whole or not at all: what reached the file of the line under way goes, so
  // that a full disk never leaves half an object for a reader to trip over.
  failed_ = true;
  if (::ftruncate(file_.fd(), static_cast<off_t>(line_start_)) == 0)
    ::lseek(file_.fd(), static_cast<off_t>(line_start_), SEEK_SET);
  return false;
}

bool JsonLinesFile::WriteLine(std::string line) {
  if (!open_ || failed_) return false;
  line += '\n';
  line_start_ = written_;
  return Put(line);
}

void JsonLinesFile::BeginLine() {
  part_.clear();
  line_start_ = written_;
}

void JsonLinesFile::Append(std::string_view text) {
  part_.append(text);
  if (part_.size() < (64u << 10) || !open_ || failed_) return;
  Put(part_);
  part_.clear();
}

bool JsonLinesFile::EndLine() {
  if (!open_ || failed_) return false;
  part_ += '\n';
  Put(part_);
  part_.clear();
  part_.shrink_to_fit();
  return !failed_;
}

bool JsonLinesFile::Sync() {
  if (!open_ || failed_) return false;
  if (::fsync(file_.fd()) == 0) return true;
  failed_ = true;
  return false;
}

void JsonLinesFile::Close() {
  if (open_) file_.Close();
  open_ = false;
}

}  // namespace fvn::runtime
