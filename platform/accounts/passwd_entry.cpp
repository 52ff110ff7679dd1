#include "platform/accounts/passwd_entry.h"

#include <unistd.h>

#include <cerrno>

namespace tf::accounts {

SystemPasswdEntry::SystemPasswdEntry(uid_t uid) {
  // The size the system suggests, doubled while an entry needs more.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer_.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
  while (getpwuid_r(uid, &entry_, buffer_.data(), buffer_.size(), &found_) == ERANGE) {
    buffer_.resize(buffer_.size() * 2);
  }
}

}  // namespace tf::accounts
