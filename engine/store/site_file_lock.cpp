#include "engine/store/site_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/common/files.h"

namespace tf {

SiteFileLock::~SiteFileLock() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// Whether path still names the file open at fd.
bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

// The file descriptor holding the lock, or -1 with the result.
int LockFile(const std::string& path, bool wait, SiteFileLock::Result& result) {
  int fd = OpenLockFile(path);
  if (fd < 0) {
    result = SiteFileLock::Result::kFailed;
    return -1;
  }
  int rc;
  do {
    rc = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    result = errno == EWOULDBLOCK ? SiteFileLock::Result::kBusy : SiteFileLock::Result::kFailed;
    close(fd);
    return -1;
  }
  if (!StillNamed(fd, path)) {
    result = SiteFileLock::Result::kRemoved;
    close(fd);
    return -1;
  }
  result = SiteFileLock::Result::kAcquired;
  return fd;
}

}  // namespace

SiteFileLock::Result SiteFileLock::Acquire(const std::string& path, bool wait) {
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
  int fd = LockFile(path, wait, result);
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

}  // namespace tf
