// The viewer's work folder: where it is (each user's own, in that user's
// cache folder), making it for its user alone, writing its files without
// following a link, and clearing out the files of earlier runs at start-up
// and of this session's runs at its end.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tf::viewer {

// The work folder of the user running the viewer: GUITemp in "tallyfox" of
// $XDG_CACHE_HOME, or of ~/.cache when that variable is unset, empty or not
// an absolute path. Empty when no home folder is known either.
std::string UserWorkFolder();

// Deletes each regular file directly in `folder` whose last change lies
// more than two calendar days (local time) before `now`. Subfolders,
// links and everything they lead to stay; a folder that is itself a link
// is left alone. Returns the number of files deleted.
int CleanUpWorkFolder(const std::string& folder, std::time_t now);

// Deletes the files of the runs whose chart prefixes ("4711-07122006-1-")
// are given: the page, its charts and its print preview, all named after
// the prefix. Other files, links and subfolders stay, as above. Returns the
// number of files deleted.
int RemoveRunFiles(const std::string& folder, const std::vector<std::string>& chart_prefixes);

// Before a run writes its files: removes whatever already carries the names
// of the run of `chart_prefix`, files and links alike (a link itself, never
// what it leads to), so that no write of the run follows a link.
void ClearRunNames(const std::string& folder, const std::string& chart_prefix);

// The help icon of the install folder's own work folder, which every page
// shows.
std::string InstalledHelpIconPath(const std::string& home_folder);

// Makes `folder` and its images folder when missing, with the help icon
// copied from the install folder `home_folder`. The work folder and the
// folder that holds it are this user's alone (0700, also when they were
// made otherwise before); missing folders above them are made 0700 too.
// False when the folder cannot be made, or when it or the folder that holds
// it is a link or another user's.
bool PrepareWorkFolder(const std::string& folder, const std::string& home_folder);

// Writes `text` as the file `path` afresh: what stood under its name, a file
// or a link, is removed first and the file is made new (O_EXCL), so a link
// planted under the name is never followed. Raises std::runtime_error when
// the file cannot be written.
void WriteNewFile(const std::string& path, const std::string& text);

}  // namespace tf::viewer
