#include "engine/store/database_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/common/files.h"
#include "engine/common/hook_slot.h"
#include "engine/common/message_box.h"
#include "engine/common/registry_values.h"
#include "engine/common/text.h"
#include "engine/logs/file_access.h"

namespace tf {

DatabaseStamp StampDatabase(const std::string& path) {
  DatabaseStamp stamp;
  if (path.empty()) return stamp;
  stamp.file = StampOf(path);
  stamp.wal = StampOf(WriteAheadLogPath(path));
  stamp.settled = StampSettled(stamp.file) && StampSettled(stamp.wal);
  return stamp;
}

bool CopyTemplate(std::string_view template_name, const std::string& target) {
  // Never over an existing file; the copy is the group's to write, not
  // read-only as the template is.
  return CopyToNewFile(InstallFolderPath(template_name), target, MadeFor::kGroup);
}

namespace {

// Why a database that is there cannot be read by this account (its folder
// or the file is shut to it); empty when it is missing or readable.
std::string ShutCause(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    return error == std::errc::no_such_file_or_directory
               ? std::string()
               : FileErrorCause(FileErrorFromErrno(error.value()));
  }
  return std::filesystem::exists(status) && !IsFileReadable(path) ? FileErrorCause(FileErrorFromErrno(EACCES))
                                                                  : std::string();
}

}  // namespace

bool OpenInstalledDatabase(ConnectionHolder& holder, std::string_view file,
                           std::string_view template_name, std::string_view missing_caption,
                           std::string_view open_caption, bool engine_dialog) {
  std::string path = DataFolderPath(file);
  // Not to be made anew where it is there and shut to this account.
  if (std::string cause = ShutCause(path); !cause.empty()) {
    ShowMessageBox("The " + std::string(file) + " database cannot be opened: " + cause, missing_caption,
                   kMbIconError);
    return false;
  }
  // Another program starting at the same moment may make it first.
  if (!IsFileReadable(path) && !CopyTemplate(template_name, path) && !IsFileReadable(path)) {
    ShowMessageBox("The " + std::string(file) +
                       " database does not exist, and Tallyfox is unable to initialize it from " +
                       std::string(template_name),
                   missing_caption, kMbIconError);
    return false;
  }
  std::string error;
  if (!OpenConnection(holder, path, error)) {
    if (engine_dialog && FindCaseless(error, "procedure could not be found") != std::string::npos) {
      ShowDatabaseEngineDialog();
    } else {
      ShowMessageBox("Connection failure: " + error, open_caption, kMbIconError);
    }
    return false;
  }
  return true;
}

namespace {

HookSlot<DatabaseEngineDialog> engine_dialog_window;

}  // namespace

std::string DatabaseEngineSupportText() {
  return "Please contact the Tallyfox support department (" + std::string(kSupportAddress) +
         ") for help in correcting this problem.";
}

DatabaseEngineDialog SetDatabaseEngineDialog(DatabaseEngineDialog dialog) {
  return engine_dialog_window.Set(std::move(dialog));
}

void ShowDatabaseEngineDialog() {
  if (DatabaseEngineDialog current = engine_dialog_window.Get()) {
    current();
    return;
  }
  ShowMessageBox(std::string(kDatabaseEngineText) + "\n\n" + DatabaseEngineSupportText(), "Tallyfox",
                 kMbIconError);
}

}  // namespace tf
