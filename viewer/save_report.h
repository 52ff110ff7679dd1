// "Save Report": the page of the last run as one file with its chart
// pictures beside it, named after the chosen file, without help icons.
#pragma once

#include <string>

namespace tf::viewer {

// What the last run left in the work folder.
struct ShownReport {
  std::string work_folder;
  std::string page_file;     // the run's page file
  std::string chart_prefix;  // its pictures' prefix
};

// The name the pictures of a save into `path` are named after: the file
// name without its last "." and what follows.
std::string SaveName(const std::string& path);

// Where the save dialog opens and the name it offers: the project's name as
// a file name (a separator or wildcard in it turned into "_"; "report" for
// an empty one) with ".html", in the user's documents folder when that
// exists, else in the home folder.
struct SaveOffer {
  std::string folder, name;
};
SaveOffer OfferSave(const std::string& project_name, const std::string& documents_folder,
                    const std::string& home_folder);

// The save dialog's one filter.
inline constexpr const char* kSaveFilter = "HTML Page (*.html)|*.html";

enum class SaveOutcome { kSaved, kKept, kFailed, kRefused };

// Saves the report as `path`. A file name with a wildcard ("*.html") names
// no one file: it is refused with a message and nothing is written. An
// existing file is replaced only after Yes to the question; the outcome is
// told through ShowMessageBox ("Report saved as ..." or what failed).
SaveOutcome SaveReportAs(const ShownReport& report, const std::string& path);

}  // namespace tf::viewer
