#include "viewer/batch_mode.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "engine/common/files.h"
#include "engine/common/message_box.h"
#include "engine/common/path.h"
#include "report/command_line.h"
#include "report/page_text.h"
#include "viewer/viewer_session.h"
#include "viewer/viewer_texts.h"
#include "viewer/work_folder.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;

// The switches of the line in lower case, the values as given: each switch
// letter is lowered where it stands, so a quoted value keeps its case.
std::string LowerSwitches(const std::string& line) {
  std::string out = line;
  bool quoted = false;
  for (std::size_t at = 0; at + 1 < out.size(); ++at) {
    if (out[at] == '"') quoted = !quoted;
    if (quoted || out[at] != '/' || (at > 0 && out[at - 1] != ' ' && out[at - 1] != '\t')) continue;
    const std::size_t after = at + 2;
    if (after < out.size() && out[after] != ' ' && out[after] != '\t' && out[after] != '"') continue;
    char& letter = out[at + 1];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  }
  return out;
}

struct RangeTexts {
  std::string from, to;
};

// A failure of the batch: its one message, and the exit status.
int Fail(const std::string& text, const char* caption = kProgramTitle) {
  ShowMessageBox(text, caption, kMbOk);
  return 1;
}

// "mm/dd/yyyy-mm/dd/yyyy" as two dates; nothing, after saying what is
// wrong with it, when it is not.
std::optional<RangeTexts> ReadRange(const std::string& value) {
  const std::size_t dash = value.find('-');
  if (dash == std::string::npos) {
    Fail(kRangeFormat, kDateErrorCaption);
    return std::nullopt;
  }
  RangeTexts range{value.substr(0, dash), value.substr(dash + 1)};
  for (std::string* text : {&range.from, &range.to}) {
    std::optional<DaySerial> day = FieldDate(*text);
    if (!day) {
      Fail(InvalidDateText(*text), kDateErrorCaption);
      return std::nullopt;
    }
    *text = FieldText(*day);
  }
  return range;
}

}  // namespace

void WriteMessagesAsLines() {
  SetMessageBoxHandler([](std::string_view text, std::string_view caption, unsigned) {
    std::string line(caption);
    line += ": ";
    for (char c : text) {
      if (c == '\r' || c == '\n') {
        if (!line.empty() && line.back() != ' ') line += ' ';
      } else {
        line += c;
      }
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    return kIdOk;
  });
}

std::string JoinArguments(const std::vector<std::string>& args) {
  if (args.size() == 1) return args[0];
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    const bool quote = arg.find_first_of(" \t") != std::string::npos && arg.find('"') == std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  return line;
}

int RunBatch(const std::string& command_line, const std::string& home_folder) {
  if (home_folder.empty()) return Fail(SupportMissingText());
  std::string line = LowerSwitches(command_line);
  std::optional<std::string> folder, project, range_value, report_name;
  try {
    folder = report::SwitchValue(line, 'd');
    project = report::SwitchValue(line, 'p');
    range_value = report::SwitchValue(line, 's');
    report_name = report::SwitchValue(line, 'r');
  } catch (const report::CommandLineError& error) {
    return Fail(error.what());
  }
  const bool current_month = report::HasSwitch(line, 'c');
  if (!folder) return Fail(kMissingDestination);
  if (!project) return Fail(kMissingProject);
  if (!range_value && !current_month) return Fail(kMissingRange);
  std::optional<RangeTexts> range;
  if (range_value && !current_month) {
    range = ReadRange(*range_value);
    if (!range) return 1;
  }
  const std::string name = report_name.value_or("report");
  // The report's name becomes file names in the folder.
  if (!report::IsPlainFileName(name)) return Fail("'" + name + "' is not a valid report name");

  ViewerSession session(home_folder);
  session.UseBatchOutput(*folder, name);
  if (std::string failure; !session.LoadProjectCombo(&failure)) {
    return Fail("The project list cannot be read from '" + session.ProjectsDatabasePath() +
                "': " + failure);
  }
  std::optional<int> index = session.projects().FindByName(*project);
  if (!index) return Fail("'" + *project + "' is not a valid project name");
  // The range is in the date fields before the project is selected, so
  // that selecting it holds the end to its last day with data.
  if (range) session.dates = {range->from, range->to};
  session.SelectProject(*index);
  if (current_month) {
    // The month of the named project's last log date, up to that date.
    if (std::optional<DaySerial> last = FieldDate(session.logs.to)) {
      int year, month, day;
      report::SplitDaySerial(*last, year, month, day);
      session.dates = {FieldText(*last - day + 1), FieldText(*last)};
    }
  }

  // The folder is the caller's: a missing one is a mistyped switch, not a
  // folder to make.
  std::error_code ignored;
  if (!fs::is_directory(*folder, ignored)) return Fail(MissingDestinationFolderText(*folder));
  // A report folder: what the batch makes there is the group's, as the
  // engine's reports are.
  MakeGroupFolder(JoinPath(*folder, "images"), session.DataFolder());
  CopyOverFile(InstalledHelpIconPath(home_folder), JoinPath(*folder, kHelpIconFile),
               MadeFor::kGroup);
  const RunOutcome outcome = session.LoadProject(false, Today());
  if (!outcome.error.empty()) return Fail(ReportFailedText(outcome.error), kReportErrorCaption);
  return outcome.written ? 0 : 1;
}

}  // namespace tf::viewer
