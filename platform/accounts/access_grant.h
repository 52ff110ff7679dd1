// Full access for one account to one folder or regular file through POSIX
// access control lists: an access entry with rwx and, on a folder, a default
// entry, so that files made there later inherit it. Entries the account
// already has are replaced, never doubled, and the mask is recomputed so the
// new entry is effective.
//
// The grant runs as root on folders that others may write (the web folder's
// report folders), where anyone who may write a folder on the way can put a
// symbolic link, a file or a pipe in place of a part. So the path is walked
// from its start one part at a time, each part opened without following a
// link and looked at through the descriptor it gave, and the lists are read
// and written through the descriptor the walk ended on, never through a name
// looked up again. A link is followed only when root alone could have made
// it and could redirect it: the link belongs to root, and every folder on the
// way to it and on the way to its target belongs to root and may be written
// by no one else (a sticky folder anyone may write is not root's alone).
// Every other link is refused, as is anything but a folder on the way and
// anything but a folder or a regular file of one name at the end.
#pragma once

#include <string>
#include <string_view>

namespace tf::accounts {

// Where a grant stopped.
enum class GrantStep {
  kDone,             // no failure
  kFindAccount,      // the account is not known
  kIsLink,           // a link that others than root could have made or redirected
  kTooManyLinks,     // more links than the kernel itself would follow
  kNotFolder,        // a part on the way is not a folder
  kSpecialFile,      // the path ends at a pipe, device or socket
  kHardLinked,       // the path ends at a file that has other names too
  kReadAcl,          // the part cannot be opened, or its access list read
  kAddEntry,         // the account's access entry cannot be made
  kAddDefaultEntry,  // the account's default entry cannot be made
  kComputeMask,      // the mask cannot be recomputed or the list is invalid
  kWriteAcl,         // the file system refused the new list
};

struct GrantResult {
  GrantStep failed_step = GrantStep::kDone;
  int error = 0;  // errno of the failing call, 0 when none applies
  // For the refusals (kIsLink to kHardLinked): the path of the part refused
  // as walked, the given parts up to it with a followed link's target in
  // place of the link (e.g. "/srv/web/link" for "/srv/web/link/help").
  std::string refused_part;
  bool ok() const { return failed_step == GrantStep::kDone; }
  // Whether the running account lacked the right to look or to change.
  bool lacked_privilege() const;
};

// Looks the account up (see accounts.h) and grants it rwx on the folder or
// regular file at path; a relative path starts at the current folder, whose
// own way the walk cannot see, so no link is followed on it.
GrantResult GrantFullAccess(std::string_view account, std::string_view path);

}  // namespace tf::accounts
