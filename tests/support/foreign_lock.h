// Another program's hold of a lock file (a site's, or the site list's), as
// its run or its change of the list holds it: an exclusive lock taken on a
// descriptor of its own, so that this process's programs find it held.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace tf::test {

class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0666)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~ForeignLock() { Release(); }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace tf::test
