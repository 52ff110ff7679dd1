#include "engine/store/site_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "engine/common/files.h"

namespace tf {

SiteFileLock::~SiteFileLock() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// How often a file that another name took the place of while it was
// waited for is taken again: whoever replaces it each time only makes the
// lock fail.
constexpr int kTakes = 16;

enum class Named { kHeld, kOther, kNothing };

// What path names now, without following a link: the held file, another
// one (replaced), or nothing (removed).
Named NameOf(int fd, const std::string& path) {
  struct stat held {}, named {};
  if (lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Named::kNothing : Named::kOther;
  if (fstat(fd, &held) != 0) return Named::kOther;
  return held.st_ino == named.st_ino && held.st_dev == named.st_dev ? Named::kHeld : Named::kOther;
}

// A new lock file in the place of path, locked before any other program
// can find it; its descriptor, or -1 when it cannot be made.
int ReplaceName(const std::string& path) {
  static std::atomic<unsigned> made{0};
  const std::string beside = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(made++);
  const int fd = open(beside.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  ShareWithGroup(fd);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(beside.c_str(), path.c_str()) != 0) {
    unlink(beside.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

// The file descriptor holding the lock, or -1 with the result (and errno
// in failure when it failed).
int LockFile(const std::string& path, bool wait, SiteFileLock::Result& result, int& failure) {
  for (int take = 0; take < kTakes; ++take) {
    int fd = OpenLockFile(path);
    if (fd < 0 && errno == ELOOP) continue;  // a link put back each time, so far
    if (fd < 0) {
      failure = errno;
      result = SiteFileLock::Result::kFailed;
      return -1;
    }
    int rc;
    do {
      rc = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      failure = errno;
      result = errno == EWOULDBLOCK ? SiteFileLock::Result::kBusy : SiteFileLock::Result::kFailed;
      close(fd);
      return -1;
    }
    switch (NameOf(fd, path)) {
      case Named::kHeld: break;
      case Named::kOther: close(fd); continue;  // whoever holds the new one is waited for next
      case Named::kNothing:
        result = SiteFileLock::Result::kRemoved;
        close(fd);
        return -1;
    }
    // A hard link: whoever locks the file by its other name would hold this
    // lock too. Held now, its name gets a file of its own; whoever waits
    // for the old one finds it replaced, so no hold is ever split.
    struct stat held {};
    if (fstat(fd, &held) == 0 && held.st_nlink > 1) {
      const int own = ReplaceName(path);
      if (own >= 0) {
        close(fd);
        fd = own;
      }
    }
    result = SiteFileLock::Result::kAcquired;
    return fd;
  }
  failure = ELOOP;
  result = SiteFileLock::Result::kFailed;
  return -1;
}

}  // namespace

SiteFileLock::Result SiteFileLock::Acquire(const std::string& path, bool wait, int* failure) {
  std::unique_lock<std::mutex> guard(mutex_);
  while (acquiring_) {
    if (!wait) return Result::kBusy;
    acquired_.wait(guard);
  }
  if (holders_ > 0) {
    ++holders_;
    return Result::kAcquired;
  }
  if (path.empty()) return Result::kFailed;
  acquiring_ = true;
  guard.unlock();  // the wait for another process must not stall this one
  Result result;
  int error = 0;
  int fd = LockFile(path, wait, result, error);
  if (failure != nullptr) *failure = error;
  guard.lock();
  acquiring_ = false;
  if (fd >= 0) {
    fd_ = fd;
    holders_ = 1;
  }
  acquired_.notify_all();
  return result;
}

bool SiteFileLock::Reenter() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (holders_ == 0) return false;
  ++holders_;
  return true;
}

void SiteFileLock::ReleaseAndRemove(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (holders_ == 0) return;
  // Removed while held: whoever opened it meanwhile finds it gone.
  if (holders_ == 1 && !path.empty()) unlink(path.c_str());
  if (--holders_ > 0) return;
  close(fd_);
  fd_ = -1;
}

bool SiteFileLock::Held() {
  std::lock_guard<std::mutex> guard(mutex_);
  return holders_ > 0;
}

void SiteFileLock::Release() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (holders_ == 0 || --holders_ > 0) return;
  close(fd_);  // closing releases the lock
  fd_ = -1;
}

std::string LockFileFailure(int failure) {
  switch (failure) {
    case EISDIR: return "a folder with files in it stands in its place";
    case EACCES:
    case EPERM: return "this program's account may not open it";
    case ELOOP: return "something else is put in its place each time it is made";
    case EROFS: return "its folder cannot be written";
    case ENOENT: return "its folder does not exist";
    default:
      return "it cannot be opened (" + std::error_code(failure, std::generic_category()).message() +
             ")";
  }
}

}  // namespace tf
