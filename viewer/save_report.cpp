/*
 * Writes the last run's page to a chosen path. The help icons are stripped, chart references are
 * renamed after the saved file, the chart JPEGs are copied beside it, and the page itself is
 * written last. SaveReportAs checks the name and asks before overwriting, then runs Save;
 * OfferSave gives the dialog its starting folder and name.
 */
#include "viewer/save_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/common/files.h"
#include "engine/common/message_box.h"
#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/report_builder.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelpIcon =
    "<img src='images/question1.gif' border='0' alt='Click here for more information'>";

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsFolder(const std::string& path) {
  std::error_code error;
  // An empty path or a failed check counts as no folder.
  return !path.empty() && fs::is_directory(path, error);
}

void Save(const ShownReport& report, const std::string& path) {
  std::string page = ReadWholeFile(JoinPath(report.work_folder, report.page_file));
  ReplaceAll(page, kHelpIcon, "");
  const std::string save_name = SaveName(path);
  // The pictures' new names go into src attributes.
  ReplaceAll(page, report.chart_prefix, report::UrlPathEscape(save_name + "-"));
  const std::string folder(FolderOf(path));
  for (const fs::directory_entry& entry : fs::directory_iterator(report.work_folder)) {
    const std::string name = entry.path().filename();
    // Only files that start with the prefix and end in ".jpg" are copied, each under the name the
    // page now references.
    if (name.rfind(report.chart_prefix, 0) != 0 || !name.ends_with(".jpg")) continue;
    const std::string copy = save_name + "-" + name.substr(report.chart_prefix.size());
    const std::string target = JoinPath(folder, copy);
    if (!CopyOverFile(entry.path(), target, MadeFor::kUser)) {
      throw std::runtime_error("cannot write " + target);
    }
  }
  // Written only after every picture was copied; a failed copy throws before the page exists.
  report::WriteWholeFile(path, page + "\r\n", MadeFor::kUser);
}

}  // namespace

std::string SaveName(const std::string& path) {
  std::string name(FileNameOf(path));
  const std::size_t dot = name.rfind('.');
  // "a.b.html" gives "a.b"; ".profile" gives an empty name, because its only dot is first.
  return dot == std::string::npos ? name : name.substr(0, dot);
}

SaveOffer OfferSave(const std::string& project_name, const std::string& documents_folder,
                    const std::string& home_folder) {
  std::string name = project_name;
  for (char& c : name) {
    // Separators, backslashes, wildcards and control characters become "_", so "a/b?" is offered
    // as "a_b_.html".
    if (c == kPathSeparator || c == '\\' || IsWildcard(c) || static_cast<unsigned char>(c) < ' ') {
      c = '_';
    }
  }
  if (name.empty() || name == "." || name == "..") name = "report";
  return {IsFolder(documents_folder) ? documents_folder : home_folder, name + ".html"};
}

SaveOutcome SaveReportAs(const ShownReport& report, const std::string& path) {
  const std::string_view name = FileNameOf(path);
  if (std::any_of(name.begin(), name.end(), IsWildcard)) {
    ShowMessageBox(
        "'" + std::string(name) + "' is not a valid file name: a wildcard names no one file",
        kSaveCaption, kMbOk | kMbIconError);
    return SaveOutcome::kRefused;
  }
  std::error_code error;
  // An error while checking counts as no file, so no question is asked.
  if (fs::exists(path, error) &&
      ShowMessageBox("'" + path + "' already exists, do you want to overwrite?",
                     kFileExistsCaption, kMbYesNo | kMbIconQuestion) != kIdYes) {
    return SaveOutcome::kKept;
  }
  try {
    Save(report, path);
  } catch (const std::exception& failure) {
    ShowMessageBox("The report could not be saved as '" + path + "': " + failure.what(),
                   kSaveCaption, kMbOk | kMbIconError);
    return SaveOutcome::kFailed;
  }
  ShowMessageBox("Report saved as '" + path + "'", kSaveCaption, kMbOk);
  return SaveOutcome::kSaved;
}

}  // namespace tf::viewer
