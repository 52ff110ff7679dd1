// Helpers shared by all test programs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tf::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// The process's umask for a scope, as a program sets its own.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t before_;
};

// The status `attempt` ends with, run in a child process as the account
// `id` with the one group `group` and the umask `mask` (99 when the child
// cannot become that account; -1 when it does not end normally). For a
// test, run as root, of what one member of a group may do after another.
int RunAsMember(uid_t id, gid_t group, mode_t mask, const std::function<int()>& attempt);
// The same with the account's own group `group` and the shared group
// `members` besides, as a user whom the administrator added to the
// package's group has them.
int RunAsMember(uid_t id, gid_t group, gid_t members, mode_t mask,
                const std::function<int()>& attempt);

// The folder and all it holds made the group's alone, as the package
// leaves its data folder (root's, group `group`, folders 2770, files 0660),
// and this process's registry readable by every account: a RunAsMember
// child of that group uses the installation in `folder`.
void ShareInstallWithGroup(const std::string& folder, gid_t group);

// Path of a file below tests/fixtures in the source tree.
std::string FixturePath(const std::string& relative);
// Path of a file below the build tree (component libraries, tools).
std::string BuildPath(const std::string& relative);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
// `link` made to point at `target` (a folder), in place of whatever it was.
void LinkFolder(const std::string& link, const std::string& target);
// An empty folder at `path`, made anew where one was.
void MakeFolderAnew(const std::string& path);

// The registry file this test process was given (see test_main.cpp).
std::string RegistryFile();

// What the install step gives a user: `cmake --install` of this build into
// `prefix`, all of it or only the given parts ("runtime", "components",
// "programs"; the registration follows them), with the install folder and
// its components registered in `registry` (this process's registry file
// when empty). Throws std::runtime_error with cmake's output on a failure.
void StageInstall(const std::string& prefix, const std::vector<std::string>& parts = {},
                  const std::string& registry = "");

}  // namespace tf::test
