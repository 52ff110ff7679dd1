// The viewer's work folder: where it is, and clearing out the files of
// earlier runs at start-up and of this session's runs at its end.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tf::viewer {

// The work folder of the install folder `home_folder`: the pages, charts and
// help page of the window's runs, and the help icon in its images folder.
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

}  // namespace tf::viewer
