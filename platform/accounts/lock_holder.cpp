/*
 * Finds which process holds a flock on a file by matching the file's device and inode against the
 * kernel's lock table. The account is taken from the owner of that process's /proc directory, so
 * nothing comes from the locked file.
 */
#include "platform/accounts/lock_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tf::accounts {

std::optional<LockHolder> FileLockHolder(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return std::nullopt;
  std::ifstream locks("/proc/locks");
  std::string line;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has
  // "->" after the number.
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, device;
    long pid = 0;
    // A waiter's line reads "->" where the kind is expected, so it fails the FLOCK test and is
    // skipped.
    if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK") continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    // The device field is hex major and minor then a decimal inode: "08:01:5678" gives 8, 1 and
    // 5678.
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
    if (major_number != major(file.st_dev) || minor_number != minor(file.st_dev) || inode != file.st_ino) {
      continue;
    }
    if (pid <= 0) continue;  // in another process namespace
    struct stat process {};
    // The process may have exited since the table was read; its line is then skipped.
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0) continue;
    return LockHolder{static_cast<pid_t>(pid), process.st_uid};
  }
  return std::nullopt;
}

}  // namespace tf::accounts
