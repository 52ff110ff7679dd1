#include "viewer/work_folder.h"

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/common/path.h"
#include "engine/common/registry_values.h"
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

// Deletes the regular files directly in `folder` that `doomed` picks; never
// what a link points to, nor a folder that is itself a link (it could lead
// anywhere).
int RemoveFiles(const std::string& folder, const std::function<bool(const fs::path&)>& doomed) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return 0;
  int deleted = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!fs::is_regular_file(entry.symlink_status(error))) continue;
    if (doomed(entry.path()) && fs::remove(entry.path(), error)) ++deleted;
  }
  return deleted;
}

}  // namespace

std::string WorkFolderPath(const std::string& home_folder) {
  return JoinPath(DataFolderOr(home_folder), kWorkFolder);
}

int CleanUpWorkFolder(const std::string& folder, std::time_t now) {
  const report::DaySerial today = LocalDay(now);
  return RemoveFiles(folder, [today](const fs::path& path) {
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(path, error);
    if (error) return false;
    const std::time_t changed_at =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(changed));
    return today - LocalDay(changed_at) > 2;
  });
}

int RemoveRunFiles(const std::string& folder, const std::vector<std::string>& chart_prefixes) {
  return RemoveFiles(folder, [&chart_prefixes](const fs::path& path) {
    const std::string name = path.filename().string();
    for (const std::string& prefix : chart_prefixes) {
      if (prefix.empty()) continue;
      // The charts begin with the prefix; the page and its preview with the
      // prefix's last "-" turned into their extension's ".".
      const std::string page = prefix.substr(0, prefix.size() - 1) + ".";
      if (name.starts_with(prefix) || name.starts_with(page)) return true;
    }
    return false;
  });
}

std::string InstalledHelpIconPath(const std::string& home_folder) {
  return JoinPath(JoinPath(home_folder, kWorkFolder), kHelpIconFile);
}

bool PrepareWorkFolder(const std::string& folder, const std::string& home_folder) {
  std::error_code error;
  const std::string icon = JoinPath(folder, kHelpIconFile);
  fs::create_directories(fs::path(icon).parent_path(), error);
  if (error) return false;
  if (!fs::exists(icon, error)) fs::copy_file(InstalledHelpIconPath(home_folder), icon, error);
  return true;
}

}  // namespace tf::viewer
