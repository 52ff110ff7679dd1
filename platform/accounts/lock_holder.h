// Who holds a file locked with flock, as the kernel records it
// (/proc/locks): the process and its account. Nothing is read from the
// file itself, which others may write.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tf::accounts {

struct LockHolder {
  pid_t pid;
  uid_t uid;
};

// The first process that holds a flock on the file; nothing when none
// does, or the kernel shows none this process may see.
std::optional<LockHolder> FileLockHolder(const std::string& path);

}  // namespace tf::accounts
