// The database files of the install folder: new ones are copies of the
// templates that ship there, and a copy never replaces an existing file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/common/files.h"
#include "engine/store/database.h"

namespace tf {

// What shows that a database was written: the file and its write-ahead
// log, where a commit lands until a checkpoint moves it into the file.
struct DatabaseStamp {
  FileStamp file, wal;
  // Whether the stamp can tell a later write (see StampSettled).
  bool settled = false;
  // Whether nothing was written between this stamp and the later one: an
  // unsettled stamp cannot say so.
  bool Unchanged(const DatabaseStamp& later) const {
    return settled && file == later.file && wal == later.wal;
  }
};
DatabaseStamp StampDatabase(const std::string& path);

// Copies the template of the install folder to target; false when the
// target exists already or the copy fails (a partial copy is removed).
bool CopyTemplate(std::string_view template_name, const std::string& target);

// Opens the data folder's database `file`, made from the install folder's
// `template_name` when missing (never when it is there and shut to this
// account). Failures are shown to the user: a shut database (see
// ShutDatabaseText) or a missing template under missing_caption, a failed
// open (see OpenFailureText) under open_caption, or, with engine_dialog, a
// failure that says a procedure of the database engine could not be found
// as the database engine dialog.
bool OpenInstalledDatabase(ConnectionHolder& holder, std::string_view file,
                           std::string_view template_name, std::string_view missing_caption,
                           std::string_view open_caption, bool engine_dialog = false);

// The dialog that says the database engine itself cannot be reached. The
// desktop programs install a window; without one its texts become a
// message box.
inline constexpr std::string_view kDatabaseEngineText =
    "Tallyfox is unable to connect to the SQLite database engine.  Usually this is caused "
    "by a mismatch of the system's SQLite library (libsqlite3).";
inline constexpr std::string_view kSupportAddress = "support@tallyfox.example";
std::string DatabaseEngineSupportText();
using DatabaseEngineDialog = std::function<void()>;
DatabaseEngineDialog SetDatabaseEngineDialog(DatabaseEngineDialog dialog);
void ShowDatabaseEngineDialog();

}  // namespace tf
