/*
 * Finds an installed database in the data folder, makes it from a template in the install folder
 * when it is missing, and opens it, showing each failure in a message box. A database that is
 * there but shut to this account is reported and never made anew. An open that fails with a
 * missing-procedure error can show a replaceable engine dialog instead of the plain message.
 */
#include "engine/store/database_files.h"

#include <utility>

#include "engine/common/files.h"
#include "engine/common/hook_slot.h"
#include "engine/common/message_box.h"
#include "engine/common/registry_values.h"
#include "engine/common/text.h"

namespace tf {

// An empty path gives a default stamp. The stamp is settled only when both the file's stamp and
// the log's stamp are settled.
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

bool OpenInstalledDatabase(ConnectionHolder& holder, std::string_view file,
                           std::string_view template_name, std::string_view missing_caption,
                           std::string_view open_caption, bool engine_dialog) {
  std::string path = DataFolderPath(file);
  // Not to be made anew where it is there and shut to this account.
  if (std::string shut = ShutDatabaseText(path); !shut.empty()) {
    ShowMessageBox(shut, missing_caption, kMbIconError);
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
    // A description containing "procedure could not be found", in any case, shows the engine
    // dialog, but only when engine_dialog is set.
    if (engine_dialog && FindCaseless(error, "procedure could not be found") != std::string::npos) {
      ShowDatabaseEngineDialog();
    } else {
      ShowMessageBox(OpenFailureText(path, error), open_caption, kMbIconError);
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

// Returns the dialog it replaced, so a caller can put it back.
DatabaseEngineDialog SetDatabaseEngineDialog(DatabaseEngineDialog dialog) {
  return engine_dialog_window.Set(std::move(dialog));
}

// A registered dialog replaces the default message box entirely.
void ShowDatabaseEngineDialog() {
  if (DatabaseEngineDialog current = engine_dialog_window.Get()) {
    current();
    return;
  }
  ShowMessageBox(std::string(kDatabaseEngineText) + "\n\n" + DatabaseEngineSupportText(), "Tallyfox",
                 kMbIconError);
}

}  // namespace tf
