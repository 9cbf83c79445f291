// Every file the system creates is made so that nobody else's name can redirect it: a new file
// is opened with O_CREAT|O_EXCL|O_NOFOLLOW under a temporary name beside its final one and
// renamed into place (renameat, in the same folder) only when it is whole; a final name that is
// a symbolic link or a folder is refused and left alone, never followed. Work folders are made
// with mkdtemp (mode 0700) and held under a lock for the life of their run, so that the next run
// can tell a dead run's folder from a live one and remove only the dead.
#ifndef FVN27_PLATFORM_RUNTIME_NEW_FILE_H
#define FVN27_PLATFORM_RUNTIME_NEW_FILE_H

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fvn::runtime {

// The reason for error code ERR, as the user reads it. ELOOP, which an open with O_NOFOLLOW
// gives for a symbolic link, reads as such.
std::string FileErrorText(int err);

// The temporary name a new file of this process takes beside FINAL before it is renamed into
// place: FINAL.~HOST-PID-N, N counting up in the process. The host name and process id say whose
// it is, so that the leftovers of a run that died can be told apart and removed.
std::string TempNameFor(const std::string& final_path);

// 0 when FINAL is free to be replaced (absent, or a regular file), else the reason: ELOOP for a
// symbolic link, EISDIR for a folder, EINVAL for anything else; or the error of looking.
int CheckFinalName(const std::string& final_path);

// A new file under a temporary name beside its final one. Each step answers false on a failure
// and keeps its error code in error(); an uncommitted file is removed when the object ends.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the temporary file beside FINAL (UTF-8 path), open for reading and writing.
  bool Create(const std::string& final_path);
  // A write that fails fails every later write and the commit: the file is never made whole.
  bool Write(std::string_view data);
  // Makes the file durable when DURABLE (fsync), refuses a final name that is a symbolic link or
  // a folder, renames it into place and, when DURABLE, makes the rename durable (fsync of the
  // folder). The file stays open until Close() or the end of the object.
  bool Commit(bool durable);
  bool Close();
  // Removes the uncommitted file now.
  void Discard();
  // Hands the descriptor of a committed file to the caller, who closes it.
  int Release();

  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& temp_path() const { return temp_; }
  const std::string& final_path() const { return final_; }
  // The name the last failure concerns: the final name when it was refused, else the
  // temporary one.
  const std::string& failed_path() const { return failed_final_ ? final_ : temp_; }

 private:
  bool Fail(int err);
  int dir_fd_ = -1;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
  bool failed_final_ = false;
  std::string final_, temp_, temp_leaf_, final_leaf_;
};

// Makes FINAL a second name of SOURCE's bytes: a hard link made under FINAL itself when that
// name is free, else under a temporary name and renamed into place over the regular file there;
// or a copy made the same way where the two are on different file systems or links are refused.
// For a source that is never written again. 0 or the error code; a final name that is a symbolic
// link or a folder is refused (ELOOP, EISDIR).
int LinkOrCopy(const std::string& source, const std::string& final_path, bool durable);

// LinkOrCopy for many files going into one folder (a run's pages): the folder is opened once,
// at the first file, and kept open while the files go into it.
class LinkFolder {
 public:
  LinkFolder() = default;
  ~LinkFolder();
  LinkFolder(const LinkFolder&) = delete;
  LinkFolder& operator=(const LinkFolder&) = delete;

  int LinkOrCopy(const std::string& source, const std::string& final_path, bool durable);

 private:
  std::string dir_;  // the folder FD_ stands for
  int fd_ = -1;
};

// The folder of PATH: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// Makes the names in FOLDER durable (fsync of the folder); a folder that cannot be opened is
// passed over.
void SyncFolder(const std::string& folder);

// Flushes the file system that holds FOLDER (syncfs): the data of files linked rather than
// copied is then on disk before a list that names them is written.
void SyncFileSystemOf(const std::string& folder);

// Opens PATH as a new file (O_CREAT|O_EXCL|O_NOFOLLOW, write only), for names inside a private
// folder of the caller's own; the descriptor, or -1 with errno set.
int CreateExclusive(const std::string& path);

// Opens PATH for appending lines (a log the system adds to), creating it when absent; a name
// that is a symbolic link or anything but a regular file is refused. Null with errno set.
std::FILE* OpenForAppending(const std::string& path);

// Removes the leftovers of dead runs in FOLDER whose names are derived from BASE_LEAF: entries
// named BASE_LEAF + a suffix of SUFFIXES or (with NUMBERED_WMF) digits and ".wmf", followed by
// ".~HOST-PID-N", where HOST is this host, PID a process that is gone, and the file a regular
// file of this user. Nothing else is touched and no link is followed. Answers how many were
// removed.
int RemoveDeadTempFiles(const std::string& folder, const std::string& base_leaf,
                        std::initializer_list<std::string_view> suffixes, bool numbered_wmf);

// A work folder of the run's own: made with mkdtemp (mode 0700) as BASE/fvn27p-XXXXXX and held
// under an exclusive lock until Remove(), which deletes it and what it holds without following
// any link.
class WorkFolder {
 public:
  // The folder's name below BASE: "/fvn27p-" and six characters.
  static constexpr std::size_t kNameLength = 14;

  WorkFolder() = default;
  ~WorkFolder() { Remove(); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // First removes the folders under BASE that a dead run left (of this user, with no lock on
  // them); 0 or the error code of making the new one.
  int Make(const std::string& base);
  const std::string& path() const { return path_; }
  void Remove();

 private:
  int fd_ = -1;
  std::string path_;
};

// Removes under BASE the work folders whose run is gone: folders named as WorkFolder names them,
// owned by this user, that nobody holds locked. Answers how many were removed.
int RemoveDeadWorkFolders(const std::string& base);

// For tests that kill a run at a chosen moment: called at each step of writing a new file and
// of removing an old one, with a short name of the step. Null (the default) calls nothing.
using FileStepHook = void (*)(const char* step);
void SetFileStepHook(FileStepHook hook);
void FileStep(const char* step);

}  // namespace fvn::runtime

#endif  // FVN27_PLATFORM_RUNTIME_NEW_FILE_H
