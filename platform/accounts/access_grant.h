// Full access for one account to one folder through POSIX access control
// lists: an access entry with rwx and a default entry, so that files made
// there later inherit it. Entries the account already has are replaced,
// never doubled, and the mask is recomputed so the new entry is effective.
//
// The grant runs as root on folders that others may write (the web folder's
// report folders), where anyone who may write a folder on the way can put a
// symbolic link in place of a part. So the path is walked from its start one
// part at a time, each part opened without following a link, and the lists
// are read and written through the descriptor the walk ended on, never
// through a name looked up again: a link at any step is refused, and no
// grant reaches where a link points. Only folders are granted.
#pragma once

#include <string>
#include <string_view>

namespace tf::accounts {

// Where a grant stopped.
enum class GrantStep {
  kDone,             // no failure
  kFindAccount,      // the account is not known
  kIsLink,           // a part of the path is a symbolic link
  kNotFolder,        // a part of the path is not a folder
  kReadAcl,          // the folder or its access list cannot be read
  kAddEntry,         // the account's access entry cannot be made
  kAddDefaultEntry,  // the account's default entry cannot be made
  kComputeMask,      // the mask cannot be recomputed or the list is invalid
  kWriteAcl,         // the file system refused the new list
};

struct GrantResult {
  GrantStep failed_step = GrantStep::kDone;
  int error = 0;  // errno of the failing call, 0 when none applies
  // For kIsLink and kNotFolder: the path up to the part refused, as given
  // (e.g. "/srv/web/link" for "/srv/web/link/help").
  std::string refused_part;
  bool ok() const { return failed_step == GrantStep::kDone; }
  // Whether the running account lacked the right to look or to change.
  bool lacked_privilege() const;
};

// Looks the account up (see accounts.h) and grants it rwx on the folder at
// path; a relative path starts at the current folder.
GrantResult GrantFullAccess(std::string_view account, std::string_view path);

}  // namespace tf::accounts
