// A file of JSON Lines (one object a line, UTF-8) written line by line: each line reaches the
// file with its own write, so a run that is killed leaves every line written so far, and a line
// that cannot be written whole (a full disk) is taken back, never left cut in the middle. The file
// is made anew as every file of the system is (platform/runtime/new_file.h): under a temporary
// name beside its final one, renamed into place at once, so an old file is replaced and a link
// or folder planted at the name is refused, never followed.
#ifndef FVN27_PLATFORM_RUNTIME_JSON_LINES_H
#define FVN27_PLATFORM_RUNTIME_JSON_LINES_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/runtime/new_file.h"

namespace fvn::runtime {

// Appends VALUE to OUT as a JSON string; texts that are no valid UTF-8 get U+FFFD, as every
// line of a JsonLinesFile does.
void AppendJsonString(std::string* out, std::string_view value);

class JsonLinesFile {
 public:
  JsonLinesFile() = default;
  JsonLinesFile(const JsonLinesFile&) = delete;
  JsonLinesFile& operator=(const JsonLinesFile&) = delete;

  // Creates the file anew at PATH (UTF-8); false with the reason (UTF-8) in *ERROR.
  bool Create(const std::string& path, std::string* error);
  bool IsOpen() const { return open_; }
  // Writes OBJECT as one line. The first failed write sticks: later lines are not attempted.
  bool Write(const nlohmann::ordered_json& object);
  // Writes LINE, one JSON object already written out without its line end, as one line.
  bool WriteLine(std::string line);
  // A line written in parts: BeginLine, then Append as often as needed (a part goes to the file
  // whenever 64 KB are gathered, so a line naming a hundred thousand files is never held
  // whole), then EndLine. Only the line under way can be cut short by a killed run.
  void BeginLine();
  void Append(std::string_view text);
  bool EndLine();
  void Close();
  // Puts what was written on disk (fsync); false when that fails.
  bool Sync();
  // True once a write failed: the lines after it are missing. It stays so after Close.
  bool failed() const { return failed_; }

 private:
  bool Put(std::string_view bytes);
  NewFile file_;
  std::size_t written_ = 0;     // bytes in the file
  std::size_t line_start_ = 0;  // where the line under way starts
  std::string part_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace fvn::runtime

#endif  // FVN27_PLATFORM_RUNTIME_JSON_LINES_H
