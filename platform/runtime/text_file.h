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
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/fixed_text.h"

namespace fvn::runtime {

class NewFile;

class TextFile {
 public:
  enum class Mode : uint8_t { kReadDenyAll, kReadWriteDenyWrite };

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // The name variable: a zero-terminated text of capacity 255 (254 characters), in
  // Windows-1252 (a path).
  ZText<255> name{};
  // The record.
  FixedText<255> STRING{};

  // Each returns true on success; LastError() is 0 then, else the errno of the failure. Names
  // are opened without following a symbolic link.
  bool Open(Mode mode);
  bool Close();     // a replacement not yet committed is dropped
  bool Remove();
  bool Append();    // writes STRING as one line; the file must be open (while a replacement is
                    // made, its lines go to the file in one write at CommitReplace)
  int64_t Size();   // bytes of the open file (or of the named file when closed); -1 on error
  // Bytes of the named file when it is a regular file (a symbolic link is not followed), without
  // opening or locking it; -1 otherwise, with LastError() saying why.
  int64_t RegularFileSize();
  // Starts a new file that is to replace the named one: an empty file under a temporary name
  // beside it, open for appending records, others may read and not write. The named file is
  // untouched until CommitReplace puts the new one in its place, so a reader sees the old file
  // or the whole new one. A name that is a symbolic link or a folder is refused.
  bool BeginReplace();
  // Puts the new file in place (its data and then its name on disk); it stays open.
  bool CommitReplace();
  // Makes TARGET (Windows-1252 path) a copy of the named file, for a file that is never written
  // again (a captured page): on the same file system a second name for the same bytes, linked
  // under a temporary name and renamed into place; elsewhere copied the same way. The target
  // is complete or not there; one that is a symbolic link or a folder is refused.
  bool CopyUnchangingTo(std::string_view target_cp1252);
  int LastError() const { return last_error_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  std::string Path() const;
  std::unique_ptr<NewFile> replacement_;  // between BeginReplace and Close
  std::string pending_;  // lines appended to the replacement, written 64 KB at a time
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
