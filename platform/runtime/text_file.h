// The procedure's own line-oriented text file (its record is one 255-byte text). One instance
// per thread, whose name variable the procedure sets before every open. The file operations
// the output destinations need: open in the host's two sharing modes, create, remove, append a
// record, size, copy, and the last error code.
//
// Sharing modes have no exact Linux form; they are kept with advisory locks (flock): "others
// denied all access" holds an exclusive lock, "others may read, not write" a shared one, each
// taken without waiting; a file another holder has locked fails to open with EWOULDBLOCK.
// Records are written with their trailing blanks removed and a "\n" line end.
#ifndef FVN27_PLATFORM_RUNTIME_TEXT_FILE_H
#define FVN27_PLATFORM_RUNTIME_TEXT_FILE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host/text.h"

namespace fvn::runtime {

class TextFile {
 public:
  enum class Mode : uint8_t { kReadDenyAll, kReadWriteDenyWrite };

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // The name variable: a zero-terminated text of capacity 255, in Windows-1252 (a path).
  ZText<256> name{};
  // The record.
  FixedText<255> STRING{};

  // Each returns true on success; LastError() is 0 then, else the errno of the failure.
  bool Open(Mode mode);
  bool Close();
  bool Create();    // an empty file of that name, replacing any (the file is not left open)
  bool Remove();
  bool Append();    // writes STRING as one line; the file must be open
  int64_t Size();   // bytes of the open file (or of the named file when closed); -1 on error
  // Copies the named file to TARGET (Windows-1252 path) through a temporary file renamed into
  // place, so the target is a complete copy or is not there.
  bool CopyTo(std::string_view target_cp1252);
  // As CopyTo, for a file that is never written again (a captured page): on the same file
  // system the copy is a second name for the same bytes, linked under the temporary name and
  // renamed into place, which writes no data; elsewhere it is copied.
  bool CopyUnchangingTo(std::string_view target_cp1252);
  int LastError() const { return last_error_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::string Path() const;
  int fd_ = -1;
  int last_error_ = 0;
};

// The calling thread's instance, set up on the first use in the thread.
TextFile& Asc4();
// True once the calling thread's instance exists; a counter of set-ups in this process, for
// tests that check that a second call on a thread does not set it up again.
bool Asc4IsSetUp();
void SetUpAsc4();
int Asc4SetUpsInProcess();

}  // namespace fvn::runtime

#endif  // FVN27_PLATFORM_RUNTIME_TEXT_FILE_H
