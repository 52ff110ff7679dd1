#include "viewer/work_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/common/file_descriptor.h"
#include "engine/common/files.h"
#include "engine/common/path.h"
#include "report/regional_format.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;

report::DaySerial LocalDay(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return report::MakeDaySerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

enum class Entries { kFiles, kFilesAndLinks };

// Deletes the entries directly in `folder` that `doomed` picks: regular
// files, and links themselves when asked, never what a link leads to; nothing
// in a folder that is itself a link (it could lead anywhere).
int RemoveEntries(const std::string& folder, Entries which,
                  const std::function<bool(const fs::path&)>& doomed) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return 0;
  int deleted = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::file_status status = entry.symlink_status(error);
    const bool candidate = fs::is_regular_file(status) ||
                           (which == Entries::kFilesAndLinks && fs::is_symlink(status));
    if (candidate && doomed(entry.path()) && fs::remove(entry.path(), error)) ++deleted;
  }
  return deleted;
}

// The names of the run of `prefix`: the charts begin with the prefix; the
// page and its preview with the prefix's last "-" turned into their
// extension's ".".
bool IsRunFile(const std::string& name, const std::string& prefix) {
  if (prefix.empty()) return false;
  return name.starts_with(prefix) || name.starts_with(prefix.substr(0, prefix.size() - 1) + ".");
}

// An absolute folder from the environment; empty when unset or relative.
std::string AbsoluteFolderFrom(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == kPathSeparator ? std::string(value) : std::string();
}

std::string AccountHome() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != kPathSeparator) {
    return {};
  }
  return found->pw_dir;
}

// Makes each missing folder of `path` from the root down, for this user
// alone; a folder that exists keeps its mode.
void MakeMissingLevels(const fs::path& path) {
  fs::path level;
  for (const fs::path& part : path) {
    level /= part;
    ::mkdir(level.c_str(), 0700);
  }
}

// The folder `name` in the open folder `parent`, opened without following a
// link, when it belongs to this user; left for this user alone.
FileDescriptor OpenOwnFolder(int parent, const std::string& name) {
  FileDescriptor folder(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid()) {
    return FileDescriptor();
  }
  if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
    return FileDescriptor();
  }
  return folder;
}

// The install folder's help icon as `path` in the open folder `images`,
// unless a file of its own stands there; a link there is replaced, never
// written through. A missing icon leaves the pages without it.
void PutHelpIcon(int images, const fs::path& path, const std::string& home_folder) {
  const std::string name = path.filename();
  struct stat info {};
  if (::fstatat(images, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    return;
  }
  ::unlinkat(images, name.c_str(), 0);
  CopyToNewFile(InstalledHelpIconPath(home_folder), path.string(), MadeFor::kUser);
}

}  // namespace

std::string UserWorkFolder() {
  std::string cache = AbsoluteFolderFrom("XDG_CACHE_HOME");
  if (cache.empty()) {
    std::string home = AbsoluteFolderFrom("HOME");
    if (home.empty()) home = AccountHome();
    if (home.empty()) return {};
    cache = JoinPath(home, ".cache");
  }
  return JoinPath(JoinPath(cache, "tallyfox"), kWorkFolder);
}

int CleanUpWorkFolder(const std::string& folder, std::time_t now) {
  const report::DaySerial today = LocalDay(now);
  return RemoveEntries(folder, Entries::kFiles, [today](const fs::path& path) {
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(path, error);
    if (error) return false;
    const std::time_t changed_at =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(changed));
    return today - LocalDay(changed_at) > 2;
  });
}

int RemoveRunFiles(const std::string& folder, const std::vector<std::string>& chart_prefixes) {
  return RemoveEntries(folder, Entries::kFiles, [&chart_prefixes](const fs::path& path) {
    const std::string name = path.filename().string();
    for (const std::string& prefix : chart_prefixes) {
      if (IsRunFile(name, prefix)) return true;
    }
    return false;
  });
}

void ClearRunNames(const std::string& folder, const std::string& chart_prefix) {
  RemoveEntries(folder, Entries::kFilesAndLinks, [&chart_prefix](const fs::path& path) {
    return IsRunFile(path.filename().string(), chart_prefix);
  });
}

std::string InstalledHelpIconPath(const std::string& home_folder) {
  return JoinPath(JoinPath(home_folder, kWorkFolder), kHelpIconFile);
}

bool PrepareWorkFolder(const std::string& folder, const std::string& home_folder) {
  if (folder.empty()) return false;
  std::error_code error;
  const fs::path work = fs::absolute(folder, error).lexically_normal();
  if (error || !work.has_parent_path() || work.parent_path() == work.root_path()) return false;
  MakeMissingLevels(work);
  // The folder above the two this user owns may be a link of the user's own
  // choosing (a cache folder elsewhere).
  const FileDescriptor above(
      ::open(work.parent_path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above) return false;
  const FileDescriptor holder = OpenOwnFolder(above.get(), work.parent_path().filename());
  if (!holder) return false;
  const FileDescriptor own = OpenOwnFolder(holder.get(), work.filename());
  if (!own) return false;
  const fs::path icon(kHelpIconFile);
  ::mkdirat(own.get(), icon.parent_path().c_str(), 0700);
  const FileDescriptor images = OpenOwnFolder(own.get(), icon.parent_path());
  if (!images) return false;
  PutHelpIcon(images.get(), work / icon, home_folder);
  return true;
}

void WriteNewFile(const std::string& path, const std::string& text) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw std::runtime_error("Cannot write " + path);
  }
  const FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) throw std::runtime_error("Cannot write " + path);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(file.get(), text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("Cannot write " + path);
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace tf::viewer
