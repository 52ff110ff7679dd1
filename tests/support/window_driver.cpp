#include "window_driver.h"

#include <filesystem>

#include "platform/shell/shell.h"
#include "test_support.h"

namespace tf::test {

DriveResult DriveWindows(const std::string& program, const std::vector<std::string>& steps) {
  TempDir dir;
  const std::string errors = dir.File("stderr");
  std::vector<std::string> args = {std::string(TF_SOURCE_DIR) + "/tests/support/drive_windows.sh",
                                   program, errors};
  args.insert(args.end(), steps.begin(), steps.end());
  shell::StartOptions options;
  options.wait = true;
  const shell::StartResult run =
      shell::StartProgram(std::string(TF_SOURCE_DIR) + "/tests/support/on_display.sh", args, options);
  DriveResult result;
  if (run.started && run.exited) result.exit_code = run.exit_code;
  if (std::filesystem::exists(errors)) result.errors = ReadFile(errors);
  return result;
}

std::string ScreenPath(const std::string& name) {
  const std::string folder = BuildPath("screens");
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

}  // namespace tf::test
