// The few file-system services log reading needs, kept apart from the
// reading logic: listing a folder, facts about a file, a read-only handle
// that never blocks the writing web server, and the after-analysis file
// operations, which never replace an existing file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/logs/compressed_content.h"

namespace tf {

// Which file this is, independent of its name: survives renames, and a
// replaced file gets a new identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
  bool known() const { return device != 0 || inode != 0; }
};

// A folder as what it is: device and inode, and its birth time where the
// file system keeps one, so that a folder removed and made anew under a
// reused inode number is another folder. Another name of it (a link to
// it, a path through a linked folder, another mount) is the same folder.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth = 0;  // nanoseconds since the epoch; 0 where not kept
  bool operator==(const FolderIdentity&) const = default;
  bool known() const { return device != 0 || inode != 0; }
};

// The folder's identity; unknown when it cannot be looked at. An empty
// path is the current folder.
FolderIdentity IdentifyFolder(const std::string& folder);

struct FileFacts {
  TimeValue write_time = 0;  // local time, whole seconds
  std::int64_t size = 0;
  FileIdentity identity;
  bool regular = false;
};

// False when the file cannot be examined.
bool GetFileFacts(const std::string& path, FileFacts& facts);

// Names of the entries of a folder ("." and ".." left out), sorted by
// their bytes compared without regard to case, so that equal file times
// resolve the same way on every run. Empty when the folder cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// The entries of folders as ListFolder gives them, each folder listed once:
// the patterns of a site often share their folder, and a listing for each
// pattern made discovery grow with the patterns times the folder's files.
class FolderListings {
 public:
  const std::vector<std::string>& Of(const std::string& folder);

 private:
  std::unordered_map<std::string, std::vector<std::string>> listed_;
};

// A file opened for reading only; other processes keep writing it. A
// compressed file (told by its first bytes) reads as its content: offsets,
// sizes and reads are the content's.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // 0 on success, else the file error code (see FileErrorCause).
  int Open(const std::string& path);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // Bytes read, 0 at the end, -1 on a read error.
  long Read(char* buffer, size_t size) {
    if (content_) return content_->Read(buffer, size);
    return ReadPlain(buffer, size);
  }
  bool Seek(std::int64_t offset);
  // Bytes read at `offset`, leaving the position of Read alone; -1 on a
  // read error.
  long ReadAt(std::int64_t offset, char* buffer, size_t size) const;
  FileIdentity Identity() const;
  // Of a compressed file, its content's size: the file is decoded to its
  // end for it.
  std::int64_t Size() const;

  Compression compression() const { return content_ ? content_->compression() : Compression::kNone; }
  // Of a compressed file, what ended its content early (damage, a limit, or
  // memory other files hold), if anything did so far.
  ContentCut cut() const { return content_ ? content_->cut() : ContentCut::kNone; }
  // A compressed file that nothing has cut so far: it does not grow, so
  // where its content ends, its last line is whole, line feed or not.
  bool EndsWhole() const { return content_ && content_->cut() == ContentCut::kNone; }
  // The content up to `offset` gave records (see CompressedContent).
  void RecordsUpTo(std::int64_t offset) {
    if (content_) content_->RecordsUpTo(offset);
  }
  std::int64_t RecordsEnd() const { return content_ ? content_->records_end() : 0; }
  void NoRecordsBeyond(std::int64_t offset) {
    if (content_) content_->NoRecordsBeyond(offset);
  }
  // Bytes of the file itself read so far by Read, of a compressed file;
  // `content_offset` (the reader's) of any other.
  std::int64_t StoredBytesRead(std::int64_t content_offset) const {
    return content_ ? content_->input_read() : content_offset;
  }

 private:
  long ReadPlain(char* buffer, size_t size);

  int fd_ = -1;
  std::unique_ptr<CompressedContent> content_;
};

// The file error code of a file that is not there.
constexpr int kFileNotFound = 2;

// The system's file error codes 0-14 for an errno value.
int FileErrorFromErrno(int error);
// The cause text of a file error code; "Open error code = %d" for others.
std::string FileErrorCause(int code);

bool RemoveFile(const std::string& path);
// Renames or moves a file without ever replacing an existing one; across
// file systems the file is copied (times and mode kept) and the original
// removed only once the copy is complete.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace tf
