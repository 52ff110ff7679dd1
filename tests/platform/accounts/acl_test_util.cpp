/*
 * Test helpers for POSIX access lists and for acting as another account. Lists are read through
 * libacl as text with numeric ids and set from text. ACL support on a folder is probed by setting
 * an extended list and then the plain one back. RunAsAccount forks, drops only the child to the
 * account, and passes the work's text back through a pipe, so the test process keeps its own ids.
 */
#include "acl_test_util.h"

#include <acl/libacl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/acl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/accounts/acl_ptr.h"
#include "support/test_support.h"

namespace tf::accounts::test {

namespace {

std::string ListText(const std::string& path, acl_type_t type) {
  AclPtr acl(acl_get_file(path.c_str(), type));
  // A path with no readable list, or with no default list, gives the empty text.
  if (!acl) return "";
  // Entries are joined by ',' and TEXT_NUMERIC_IDS prints uids instead of names, so the text does
  // not depend on how accounts resolve.
  std::unique_ptr<char, AclFree> text(acl_to_any_text(acl.get(), nullptr, ',', TEXT_NUMERIC_IDS));
  return text ? text.get() : "";
}

}  // namespace

void UseTestPasswd(const std::string& file, const std::string& first_lines) {
  tf::test::WriteFile(file, first_lines +
                                "tfweb:x:61001:61001::/nonexistent:/usr/sbin/nologin\n"
                                "tfother:x:61002:61002::/nonexistent:/usr/sbin/nologin\n");
  // The last argument 1 overwrites a value left by an earlier test.
  setenv("TALLYFOX_PASSWD", file.c_str(), 1);
}

std::string AccessText(const std::string& path) { return ListText(path, ACL_TYPE_ACCESS); }
std::string DefaultText(const std::string& path) { return ListText(path, ACL_TYPE_DEFAULT); }

bool SetAccessText(const std::string& path, const std::string& text) {
  AclPtr acl(acl_from_text(text.c_str()));
  return acl && acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl.get()) == 0;
}

bool SupportsAcls(const std::string& folder) {
  // Only a file system with extended lists accepts the named-user entry with its mask. The second
  // call restores the minimal list, so the folder is left with plain mode bits.
  return SetAccessText(folder, "u::rwx,u:61009:r,g::rx,m::rx,o::rx") &&
         SetAccessText(folder, "u::rwx,g::rx,o::rx");
}

bool BecomeAccount(uid_t id) {
  // The groups and group ids must be dropped while still root; after setresuid gives up root,
  // those calls would fail.
  return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 &&
         setresuid(id, id, id) == 0 && geteuid() == id;
}

std::string RunAsAccount(uid_t id, const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "(failed)";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // _exit in the child skips the parent's atexit handlers and stdio flushing.
    if (!BecomeAccount(id)) _exit(1);
    const std::string answer = work();
    const bool written =
        write(pipe_ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    _exit(written ? 0 : 1);
  }
  // The parent must close its copy of the write end, or read would never see end-of-file.
  close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  // The loop ends at end-of-file (0) or on an error (-1).
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, got);
  }
  close(pipe_ends[0]);
  int status = 0;
  // child < 0 means fork failed, so there is nothing to wait for. Any nonzero exit status,
  // including 1 from a failed BecomeAccount or a short write, gives "(failed)".
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "(failed)";
  }
  return answer;
}

}  // namespace tf::accounts::test
