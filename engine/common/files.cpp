#include "engine/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/common/file_descriptor.h"
#include "engine/common/path.h"

namespace tf {

namespace {

// Whether this process may read the file, without opening it: closing any
// descriptor of a database file drops the locks every connection of the
// process holds on it, and another program could then take the file's
// write-ahead log from under them.
bool MayRead(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0; }

}  // namespace

int GetFileInfo(const std::string& path, TimeValue* time, std::uint64_t* size) {
  if (time != nullptr) *time = 0;
  if (size != nullptr) *size = 0;
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
      S_ISDIR(info.stx_mode) || !MayRead(path)) {
    return 0;
  }
  if (time != nullptr) {
    bool born = (info.stx_mask & STATX_BTIME) != 0;
    *time = FileTimeToTime(born ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec);
  }
  if (size != nullptr) *size = info.stx_size;
  return 1;
}

namespace {

// Copies the open file into a new file at path; false, with nothing left
// there, when it fails.
bool CopyInto(int source, const std::string& path, MadeFor made_for) {
  int target = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (target < 0) return false;
  if (made_for == MadeFor::kGroup) ShareWithGroup(target);
  char buffer[65536];
  bool copied = true;
  for (;;) {
    ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < got;) {
      ssize_t put = write(target, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      copied = put > 0;
      done += put > 0 ? put : 0;
    }
    if (!copied) break;
  }
  if (close(target) != 0) copied = false;
  if (!copied) unlink(path.c_str());
  return copied;
}

// Gives the file at `from` the name `to` unless `to` exists.
bool RenameToNew(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a second link does the same.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Copies `from` beside `to` and gives the copy the name `to` with `name`;
// a program that opens the file never finds half of it.
bool CopyBeside(const std::string& from, const std::string& to, MadeFor made_for,
                bool (*name)(const std::string& partial, const std::string& to)) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return false;
  static std::atomic<unsigned> copies{0};
  std::string partial = to + ".copy-" + std::to_string(getpid()) + "-" + std::to_string(copies++);
  bool copied = CopyInto(source, partial, made_for);
  close(source);
  if (!copied) return false;
  if (name(partial, to)) return true;
  unlink(partial.c_str());
  return false;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool CopyToNewFile(const std::string& from, const std::string& to, MadeFor made_for) {
  // Of two programs making it at once one makes it and the other finds it
  // made.
  return CopyBeside(from, to, made_for, RenameToNew);
}

bool CopyOverFile(const std::string& from, const std::string& to, MadeFor made_for) {
  return CopyBeside(from, to, made_for, RenameOver);
}

namespace {

// The rights of `mode` with the group's added: read and write, and search
// on a folder.
mode_t WithGroupRights(mode_t mode) {
  const mode_t group = S_ISDIR(mode) ? S_IRWXG : S_IRGRP | S_IWGRP;
  return (mode | group) & 07777;
}

}  // namespace

void ShareWithGroup(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) return;
  const mode_t shared = WithGroupRights(info.st_mode);
  if ((info.st_mode & 07777) != shared) fchmod(fd, shared);
}

void ShareWithGroup(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != geteuid()) return;
  // Refused on a link that took the name meanwhile.
  fchmodat(AT_FDCWD, path.c_str(), WithGroupRights(info.st_mode), AT_SYMLINK_NOFOLLOW);
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

FileStamp StampOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino, info.st_size,
          info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

bool StampSettled(const FileStamp& stamp) {
  // Two seconds: the coarsest write times of the file systems in use.
  constexpr std::int64_t kTickNs = 2'000'000'000;
  if (stamp.written_ns == 0) return true;  // no file
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec - stamp.written_ns >= kTickNs;
}

bool IsFileReadable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && MayRead(path);
}

namespace {

// Takes away what stands in a lock file's place and is not one: a link, an
// empty folder, a pipe or a socket. No program holds a lock through any of
// them, so nothing held is split. False, with errno, when it stays.
bool RemoveNonFile(int folder, const char* name) {
  struct stat found;
  if (fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;  // gone meanwhile
  }
  if (S_ISREG(found.st_mode)) return true;  // a lock file came meanwhile: open it
  if (S_ISDIR(found.st_mode)) {
    // A folder with files in it is somebody's: it stays, and the lock with it.
    if (unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    errno = EISDIR;
    return false;
  }
  return unlinkat(folder, name, 0) == 0 || errno == ENOENT;
}

}  // namespace

int OpenLockFile(const std::string& path, int folder) {
  // A few tries: whoever puts a link back each time it is removed only
  // makes the lock fail.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Not blocked by a pipe in its place.
    const int fd = openat(folder, path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd >= 0) {
      struct stat opened;
      if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        fcntl(fd, F_SETFL, 0);
        ShareWithGroup(fd);
        return fd;
      }
      close(fd);
    } else if (errno == ELOOP) {
      struct stat found;
      if (fstatat(folder, path.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISLNK(found.st_mode)) {
        errno = ELOOP;  // a loop in the folders above it, not a link of its own
        return -1;
      }
    } else if (errno != EISDIR && errno != ENXIO) {
      return -1;  // not what stands there: the folder, the rights
    }
    if (!RemoveNonFile(folder, path.c_str())) return -1;
  }
  errno = ELOOP;
  return -1;
}

namespace {

// Calls `make` with every folder of path from the root down (one trailing
// separator is ignored).
template <typename Make>
void ForEachLevel(const std::string& path, Make make) {
  std::string folder = path;
  if (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
  std::size_t pos = 0;
  while (pos < folder.size() && folder[pos] == kPathSeparator) ++pos;
  while (pos < folder.size()) {
    std::size_t end = folder.find(kPathSeparator, pos);
    if (end == std::string::npos) end = folder.size();
    make(folder.substr(0, end));
    pos = end + 1;
  }
}

}  // namespace

bool CreateDirectoryChain(const std::string& path) {
  ForEachLevel(path, [](const std::string& level) { mkdir(level.c_str(), 0777); });
  return true;
}

namespace {

// Gives what `fd` has open to the group that owns `folder`; false, the
// group as it was, where that group is none of this account's.
bool GiveToGroupOf(int fd, const std::string& folder) {
  struct stat group;
  return stat(folder.c_str(), &group) == 0 && fchown(fd, static_cast<uid_t>(-1), group.st_gid) == 0;
}

}  // namespace

void MakeGroupFolder(const std::string& path, const std::string& group_folder) {
  if (mkdir(path.c_str(), 0777) != 0) return;
  FileDescriptor made(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!made) return;
  GiveToGroupOf(made.get(), group_folder);
  struct stat info;
  if (fstat(made.get(), &info) == 0 && info.st_uid == geteuid()) {
    fchmod(made.get(), WithGroupRights(info.st_mode) | S_ISGID);
  }
}

void CreateGroupFolderChain(const std::string& path, const std::string& group_folder) {
  ForEachLevel(path, [&](const std::string& level) { MakeGroupFolder(level, group_folder); });
}

namespace {

bool MayWriteInto(const std::string& folder) {
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

FolderCheck CheckWritableFolder(const std::string& given) {
  std::string path = given;
  if (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return {FolderFault::kNotAFolder, ENOTDIR};
    if (!MayWriteInto(path)) return {FolderFault::kCannotWrite, errno};
    return {};
  }
  if (errno == ENOTDIR) return {FolderFault::kParentNotAFolder, errno};
  if (errno != ENOENT) return {FolderFault::kCannotWrite, errno};
  std::string parent(FolderOf(path));
  if (parent.empty()) parent = ".";
  if (stat(parent.c_str(), &info) != 0) {
    if (errno == ENOENT) return {FolderFault::kParentMissing, errno};
    return {errno == ENOTDIR ? FolderFault::kParentNotAFolder : FolderFault::kCannotMake, errno};
  }
  if (!S_ISDIR(info.st_mode)) return {FolderFault::kParentNotAFolder, ENOTDIR};
  if (!MayWriteInto(parent)) return {FolderFault::kCannotMake, errno};
  return {};
}

}  // namespace tf
