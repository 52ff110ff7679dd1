// One entry of the system's passwd database (NSS) looked up by user id,
// with the buffer its strings live in.
#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <vector>

namespace tf::accounts {

class SystemPasswdEntry {
 public:
  explicit SystemPasswdEntry(uid_t uid);
  SystemPasswdEntry(const SystemPasswdEntry&) = delete;
  SystemPasswdEntry& operator=(const SystemPasswdEntry&) = delete;

  // Null when no account has the id.
  const passwd* get() const { return found_; }

 private:
  std::vector<char> buffer_;
  passwd entry_{};
  passwd* found_ = nullptr;
};

}  // namespace tf::accounts
