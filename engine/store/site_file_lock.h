// A lock on one file shared by every process on the machine, held in this
// process by any number of nested users: the first takes it, the last
// releases it. Programs take a site's ".ldb" file this way so that they
// never run, store, reset or remove one site at the same time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace tf {

class SiteFileLock {
 public:
  enum class Result {
    kAcquired,
    kBusy,     // another process holds it (only without wait)
    kRemoved,  // the file was removed while it was waited for
    kFailed,   // it cannot be opened (see LockFileFailure)
  };

  SiteFileLock() = default;
  ~SiteFileLock();
  SiteFileLock(const SiteFileLock&) = delete;
  SiteFileLock& operator=(const SiteFileLock&) = delete;

  // Takes the lock of the file at path (created when missing; what stands
  // in its place and is no lock file is replaced, see OpenLockFile). With
  // wait, blocks until another process releases it; without, fails at once
  // when another process holds it. A holder that removes the file (the
  // site's removal) leaves the waiters holding a file nobody else can find:
  // they get kRemoved. A file whose name was given to another one
  // meanwhile is not held: the other one is taken instead. A file that
  // another name shares (a hard link) is given a file of its own once
  // held. failure, when given, receives errno of a kFailed.
  Result Acquire(const std::string& path, bool wait, int* failure = nullptr);
  // Another hold when this process holds the lock already; false (taking
  // nothing) when it does not.
  bool Reenter();
  // The last holder in this process removes the file, then releases it:
  // the lock of a site that is gone (see Acquire).
  void ReleaseAndRemove(const std::string& path);
  void Release();
  // Whether this process holds the lock.
  bool Held();

 private:
  std::mutex mutex_;
  std::condition_variable acquired_;
  int fd_ = -1;
  int holders_ = 0;
  // A thread of this process is waiting for the file; the others wait for
  // it instead of opening the file a second time.
  bool acquiring_ = false;
};

// Why a lock file cannot be used, from Acquire's failure: the end of a
// sentence that names the file ("... cannot be used: " + reason).
std::string LockFileFailure(int failure);

}  // namespace tf
