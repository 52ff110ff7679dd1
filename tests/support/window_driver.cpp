/*
 * Runs desktop programs through the shell scripts in tests/support. RunOnPrivateDisplay starts
 * on_display.sh with the command and waits for it. DriveWindows builds the command for
 * drive_windows.sh around it, giving the script a file in a temporary folder for the program's
 * standard error, and reads that file back before the folder is removed.
 */
#include "window_driver.h"

#include <filesystem>

#include "platform/shell/shell.h"
#include "test_support.h"

namespace tf::test {

int RunOnPrivateDisplay(const std::vector<std::string>& command) {
  shell::StartOptions options;
  options.wait = true;
  const shell::StartResult run = shell::StartProgram(
      std::string(TF_SOURCE_DIR) + "/tests/support/on_display.sh", command, options);
  // A program that did not start or did not exit gives -1.
  return run.started && run.exited ? run.exit_code : -1;
}

DriveResult DriveWindows(const std::string& program, const std::vector<std::string>& steps) {
  TempDir dir;
  const std::string errors = dir.File("stderr");
  std::vector<std::string> command = {
      std::string(TF_SOURCE_DIR) + "/tests/support/drive_windows.sh", program, errors};
  command.insert(command.end(), steps.begin(), steps.end());
  DriveResult result;
  result.exit_code = RunOnPrivateDisplay(command);
  // Read only when the file was made; otherwise `errors` stays empty.
  if (std::filesystem::exists(errors)) result.errors = ReadFile(errors);
  return result;
}

std::string ScreenPath(const std::string& name) {
  const std::string folder = BuildPath("screens");
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

}  // namespace tf::test
