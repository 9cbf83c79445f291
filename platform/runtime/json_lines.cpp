// The JSON Lines writer.
#include "platform/runtime/json_lines.h"

namespace fvn::runtime {

bool JsonLinesFile::Create(const std::string& path, std::string* error) {
  Close();
  failed_ = false;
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

bool JsonLinesFile::WriteLine(std::string line) {
  if (!open_ || failed_) return false;
  line += '\n';
  if (!file_.Write(line)) failed_ = true;
  return !failed_;
}

void JsonLinesFile::Append(std::string_view text) {
  part_.append(text);
  if (part_.size() < (64u << 10) || !open_ || failed_) return;
  if (!file_.Write(part_)) failed_ = true;
  part_.clear();
}

bool JsonLinesFile::EndLine() {
  if (!open_ || failed_) return false;
  part_ += '\n';
  if (!file_.Write(part_)) failed_ = true;
  part_.clear();
  part_.shrink_to_fit();
  return !failed_;
}

void JsonLinesFile::Close() {
  if (open_) file_.Close();
  open_ = false;
}

}  // namespace fvn::runtime
