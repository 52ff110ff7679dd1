// The viewer's work folder: where it is (in the data folder), making it, and
// clearing out the files of earlier runs at start-up and of this session's
// runs at its end.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tf::viewer {

// The work folder of the system installed in `home_folder`, in its data
// folder (the install folder itself in a flat install): the pages, charts
// and help page of the window's runs, and the help icon in its images folder.
std::string WorkFolderPath(const std::string& home_folder);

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

// The help icon of the install folder's own work folder, which every page
// shows.
std::string InstalledHelpIconPath(const std::string& home_folder);

// Makes `folder` and its images folder when missing, with the help icon
// copied from the install folder `home_folder`. False when the folder cannot
// be made.
bool PrepareWorkFolder(const std::string& folder, const std::string& home_folder);

}  // namespace tf::viewer
