/*
 * Wraps the POSIX calls log reading needs: stat facts and identities of files and folders, folder
 * listings in a fixed caseless order, a read-only descriptor that passes reads to a
 * CompressedContent when the first bytes name a compression, numbered file error codes for errno
 * values with their texts, and moves that do not overwrite. ReadOnlyFile reads only after Open
 * returns 0, and Close releases the compressed content, which was given the descriptor, before
 * closing it.
 */
#include "engine/logs/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tf {
namespace {

// Folds only ASCII a-z to upper case, so bytes of 128 and above compare by value; on a common
// prefix the shorter name comes first, and names equal but for case fall back to a byte order,
// e.g. "ACCESS.log" before "access.log".
bool LessCaseless(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names differing only in case: a fixed order all the same
}

// Copies a regular file to a path that must not exist yet.
bool CopyToNewFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  // O_EXCL makes creation fail when the target exists, so the copy never replaces a file; the
  // source's permission bits are kept.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write that returns 0 counts as a failure, so the loop cannot spin without progress.
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    // Times are set and data synced before returning, so the copy is on disk with the source's
    // times before the caller removes the source.
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    ok = fsync(out) == 0;
  }
  // close is called first so the descriptor is closed even after a failure; a failed close also
  // fails the copy, and a failed copy is unlinked so no partial file remains.
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace

bool GetFileFacts(const std::string& path, FileFacts& facts) {
  // Reset first so a failed stat leaves default facts, with an unknown identity.
  facts = FileFacts{};
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  facts.write_time = FileTimeToTime(st.st_mtime);
  facts.size = static_cast<std::int64_t>(st.st_size);
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  facts.regular = S_ISREG(st.st_mode);
  return true;
}

FolderIdentity IdentifyFolder(const std::string& folder) {
  struct statx st {};
  // Device numbers are rebuilt with makedev so they match st_dev from stat; the birth time is used
  // only when stx_mask says the file system returned it.
  if (statx(AT_FDCWD, folder.empty() ? "." : folder.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
      !S_ISDIR(st.stx_mode)) {
    return {};
  }
  FolderIdentity identity{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, 0};
  if ((st.stx_mask & STATX_BTIME) != 0) {
    // Seconds and nanoseconds joined into one count, e.g. 2 s and 5 ns give 2000000005.
    identity.birth = st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec;
  }
  return identity;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), LessCaseless);
  return names;
}

const std::vector<std::string>& FolderListings::Of(const std::string& folder) {
  // try_emplace adds an empty entry only on a folder's first request; that listing, even an empty
  // one from an unreadable folder, is kept for the object's life, so later changes to the folder
  // are not seen.
  auto [at, added] = listed_.try_emplace(folder);
  if (added) at->second = ListFolder(folder);
  return at->second;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

int ReadOnlyFile::Open(const std::string& path) {
  Close();
  // Non-blocking, so that a pipe or device under a log's name cannot hang
  // the run; only regular files are read.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return FileErrorFromErrno(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory is reported as EISDIR and any other non-regular file, such as a pipe or device,
    // as EACCES; both become code 5.
    int error = S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? errno : EACCES);
    close(fd);
    return FileErrorFromErrno(error);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // fd_ is set before ReadAt, which needs it; with content_ still empty the magic bytes are read
  // raw through pread and the Read position stays at 0. A failed or empty read gives an empty
  // view, which counts as uncompressed.
  fd_ = fd;
  char first[kCompressionMagicSize];
  long n = ReadAt(0, first, sizeof first);
  Compression compression = CompressionOf(std::string_view(first, n > 0 ? static_cast<size_t>(n) : 0));
  if (compression != Compression::kNone) content_ = std::make_unique<CompressedContent>(fd_, compression);
  return 0;
}

void ReadOnlyFile::Close() {
  // The content was handed fd_, so it is released before the descriptor is closed.
  content_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

long ReadOnlyFile::ReadPlain(char* buffer, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = read(fd_, buffer, size);
    // Only interruptions are retried; with O_NONBLOCK any other failure comes back as -1 at once.
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long ReadOnlyFile::ReadAt(std::int64_t offset, char* buffer, size_t size) const {
  if (fd_ < 0) return -1;
  if (content_) return content_->ReadAt(offset, buffer, size);
  size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's position alone; a short read before the end of the file is
    // continued, and the end of the file gives the bytes read so far.
    ssize_t n = pread(fd_, buffer + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  if (content_) return content_->Seek(offset);
  // lseek returns the new position, so a result other than the asked offset is a failure.
  return fd_ >= 0 && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

FileIdentity ReadOnlyFile::Identity() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t ReadOnlyFile::Size() const {
  if (content_) return content_->Size();
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

// Groups errno values into the codes whose texts FileErrorCause gives: ENOENT is 2
// (kFileNotFound), EISDIR and EACCES are 5, and any value not listed is 1.
int FileErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ESPIPE: return 9;
    case EIO:
    case ENXIO:
    case ENODEV: return 10;
    case EAGAIN: return 11;
    case EDEADLK:
    case ENOLCK: return 12;
    case ENOSPC:
    case EDQUOT: return 13;
    default: return 1;
  }
}

std::string FileErrorCause(int code) {
  static const char* const kCauses[15] = {
      "No error occurred.",
      "An unspecified error occurred.",
      "The file could not be located.",
      "All or part of the path is invalid.",
      "The permitted number of open files was exceeded.",
      "The file could not be accessed.",
      "There was an attempt to use an invalid file handle.",
      "The current working directory cannot be removed.",
      "There are no more directory entries.",
      "There was an error trying to set the file pointer.",
      "There was a hardware error.",
      "SHARE.EXE was not loaded, or a shared region was locked.",
      "There was an attempt to lock a region that was already locked.",
      "The disk is full.",
      "The end of file was reached. ",
  };
  // Indexed by code, so code 13 gives the full-disk text; anything outside 0-14 gets the numeric
  // form.
  if (code >= 0 && code < 15) return kCauses[code];
  return "Open error code = " + std::to_string(code);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE fails with EEXIST instead of replacing an existing target.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EEXIST) return false;
  if (error == EINVAL || error == ENOSYS) {
    // The file system cannot rename without replacing: a hard link fails
    // on an existing target just the same.
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0;
    // Across file systems link gives EXDEV, and some file systems refuse hard links with EPERM;
    // both go on to copying.
    if (errno != EXDEV && errno != EPERM) return false;
    error = EXDEV;
  }
  if (error != EXDEV) return false;
  // The copy is complete and synced before the source is removed.
  if (!CopyToNewFile(from, to)) return false;
  if (unlink(from.c_str()) == 0) return true;
  unlink(to.c_str());  // the original stays; never leave two copies behind
  return false;
}

}  // namespace tf
