// The viewer's own words: window captions, control texts and messages.
#pragma once

#include <string>

#include "interfaces/component_repair.h"
#include "interfaces/iloom_chart.h"
#include "interfaces/itf_com.h"

namespace tf::viewer {

// The main window's caption; kProgramTitle below is this same pointer, so the two always read
// alike.
inline constexpr const char* kMainCaption = "Tallyfox Desktop Report Viewer";
// The program's title, also the caption of every message box that has none
// of its own.
inline constexpr const char* kProgramTitle = kMainCaption;
inline constexpr const char* kConsoleTitle = "Tallyfox website log file analysis";
inline constexpr const char* kConsoleProgram = "Tallyfox";
inline constexpr const char* kWorkFolder = "GUITemp";
// ViewerSession::ProjectsDatabasePath joins this onto the data folder, so it is a bare file name
// with no separator.
inline constexpr const char* kProjectsDatabase = "Tallyfox.mdb";
inline constexpr const char* kSystemTemplate = "SystemTemplate.mdb";
inline constexpr const char* kHelpPageFile = "HelpPage.html";
inline constexpr const char* kStartPage = "start.html";
inline constexpr const char* kHelpIconFile = "images/question1.gif";

// Start-up.
inline std::string SupportMissingText() {
  // Shown at start-up when FindHomeFolder gives nothing, that is when the support component cannot
  // be created or names no folder; the window then never opens.
  return "Error: " + CannotLoadComponentText(support::kTFsupportLibrary);
}
// Asked with Yes and No buttons when the project list is empty. Yes brings up the console on the
// install folder and No shows kClosingText; either way the viewer then ends.
inline constexpr const char* kNoProjectsQuestion =
    "There are currently no projects set up in Tallyfox, would you like to set one up now?";
inline constexpr const char* kNoProjectsCaption = "No Projects Set Up";
inline constexpr const char* kClosingText =
    "The Tallyfox report viewer is closing since there are no projects to view\n\nUse the "
    "Tallyfox Project Editor to add new projects";
inline constexpr const char* kClosingCaption = "Closing Report Viewer";

// Shown when PrepareWorkFolder refuses the folder, with its path quoted as given, before any
// window exists.
inline std::string WorkFolderUnusableText(const std::string& folder) {
  return "The work folder '" + folder +
         "' cannot be used: it cannot be made, or it is a link or another user's folder";
}

// Batch mode.
inline constexpr const char* kMissingDestination =
    "You must specify the destination directory '/d' parameter in the command line";
inline constexpr const char* kMissingProject =
    "You must specify the project name '/p' parameter in the command line";
inline std::string MissingDestinationFolderText(const std::string& folder) {
  return "The destination directory '" + folder + "' does not exist";
}
inline constexpr const char* kRangeFormat =
    "The '/s' parameter requires the format of 'mm/dd/yyyy-mm/dd/yyyy'";
// It is built by concatenation with kRangeFormat at static initialisation, so unlike its
// neighbours it is a std::string and not a constexpr pointer; its second line is the format text
// itself.
inline const std::string kMissingRange =
    std::string("You must specifiy either the '/s' (/SpecifyDates, or the '/c' (/CurrentMonth)\n") +
    kRangeFormat;

// The check before a report.
inline constexpr const char* kNoInformationCaption = "No Project Information";
inline constexpr const char* kMissingRangeText =
    "In order to generate a report, you must specify a 'Start' date and an 'End' Date";
inline constexpr const char* kMissingRangeCaption = "Missing Date Range";
// Phrased as a question, so it needs a message box with Yes and No buttons, not a plain OK.
inline constexpr const char* kMissingEndText =
    "You didn't specify an 'End Date', would you like to use the same 'End Date' as 'Start "
    "Date'?";
inline constexpr const char* kMissingEndCaption = "Missing End Date";
inline constexpr const char* kDateErrorCaption = "Date Error";
// Quotes the rejected text unchanged inside the message.
inline std::string InvalidDateText(const std::string& text) {
  return "The date you entered '" + text + "' is not valid. The format required is mm/dd/yyyy";
}

// Quick links, save and print.
inline constexpr const char* kHowToGenerate =
    "your 'Start' and 'End' date and then click 'Generate Analysis'";
// Each of these four texts ends in "selecting " with a trailing space, so it reads whole only when
// kHowToGenerate or a like continuation is appended.
inline constexpr const char* kQuickLinksNeedReport =
    "Before you can use the quick links, you must generate a report. You can do this by "
    "selecting ";
inline constexpr const char* kPreviewNeedsReport =
    "Before you can do a 'Print Preview', you must generate a report. You can do this by "
    "selecting ";
inline constexpr const char* kPrintNeedsReport =
    "Before you can 'Print a report', you must generate a report. You can do this by selecting ";
inline constexpr const char* kSaveNeedsReport =
    "Before you can 'save a report', you must generate a report. You can do this by selecting ";
inline constexpr const char* kNotGeneratedCaption = "Report not generated yet";
inline constexpr const char* kQuickLinksSummaryText =
    "The 'quick links' are only available when a full report has been generated, they are not "
    "usable when only the 'Summary report' was generated. Click on 'Generate Analysis' to build "
    "a full report";
inline constexpr const char* kQuickLinksCaption = "Quick links not available";
inline constexpr const char* kSaveCaption = "Save Report";
inline constexpr const char* kFileExistsCaption = "File already exists";
inline constexpr const char* kReportErrorCaption = "Report Error";
// The reason is appended after a colon and a space, so a bare clause such as an exception's what()
// text reads best.
inline std::string ReportFailedText(const std::string& reason) {
  return "The report could not be made: " + reason;
}

// Options.
inline constexpr const char* kOptionsSaved = "Options Saved";

// About box.
inline constexpr int kVersionMajor = 2;
// With kVersionMajor these feed VersionText, the about box's second line; among the shown code,
// changing them changes only that text.
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionRevision = 2;

}  // namespace tf::viewer
