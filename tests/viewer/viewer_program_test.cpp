// The real TallyfoxGUI on an install folder staged from this build with the
// sample site analysed: batch mode without a display, the window on a
// private display driven through its steps, with screenshots, and the window
// closed during a report run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "analyze/analyze_process.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "tests/viewer/scoped_environment.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;

class ViewerProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.File("install");
    // What the install gives, in the folder's own registry, as tf-analyze
    // and the program then find it.
    tf::test::StageInstall(home_, {}, home_ + "/registry");
    const std::string samples = std::string(TF_SOURCE_DIR) + "/data/samples/";
    analyze::AnalyzeResult staged = analyze::RunTfAnalyze(
        tf::test::BuildPath("analyze/tf-analyze"),
        {"--home", home_, "--domain", "www.example.com", "--reports", dir_.File("generated"),
         samples + "w3c-extended.log", samples + "ncsa-combined.log", samples + "iis-basic.log"});
    ASSERT_EQ(staged.status, 0) << staged.output << staged.errors;
    // The program finds its install folder through the staged registry.
    setenv("TALLYFOX_REGISTRY", (home_ + "/registry").c_str(), 1);
  }
  void TearDown() override { setenv("TALLYFOX_REGISTRY", tf::test::RegistryFile().c_str(), 1); }

  struct BatchResult {
    int status = -1;
    std::string errors;  // its standard error
  };
  // The program inherits this process's standard error: it goes to a file
  // for the time of the run.
  BatchResult RunBatch(const std::vector<std::string>& args) {
    const std::string errors = dir_.File("batch-errors");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
    shell::StartOptions options;
    options.wait = true;
    shell::StartResult run = shell::StartProgram(home_ + "/TallyfoxGUI", args, options);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return {run.started && run.exited ? run.exit_code : -1, tf::test::ReadFile(errors)};
  }

  tf::test::TempDir dir_;
  std::string home_;
};

// The general statistics' row of that label, e.g. "Total Hits:".
std::string FigureRow(const std::string& page, const std::string& label) {
  const std::size_t from = page.find("<td>" + label);
  const std::size_t to = page.find("</tr>", from);
  return from == std::string::npos || to == std::string::npos ? "" : page.substr(from, to - from);
}

TEST_F(ViewerProgramTest, BatchWritesTheSampleMonthWithoutADisplay) {
  unsetenv("DISPLAY");
  // The name's words need no quotes.
  const std::string out = dir_.File("batch out");
  fs::create_directories(out);
  const BatchResult written = RunBatch({"/D", out, "/P", "SAMPLE", "SITE", "/c", "/r", "May"});
  EXPECT_EQ(written.status, 0) << written.errors;
  EXPECT_EQ(written.errors, "");
  EXPECT_TRUE(fs::exists(out + "/May.html"));
  EXPECT_TRUE(fs::exists(out + "/May-SessionsChart.jpg"));
  EXPECT_TRUE(fs::exists(out + "/images/question1.gif"));

  // Each failure: status 1 and one line that says what was wrong.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case failures[] = {
      // Not made, though the folder that would hold it exists.
      {{"/d", dir_.File("no such"), "/p", "Sample site", "/c"},
       "Tallyfox Desktop Report Viewer: The destination directory '" + dir_.File("no such") +
           "' does not exist"},
      {{"/d", out, "/p", "Nope", "/c"},
       "Tallyfox Desktop Report Viewer: 'Nope' is not a valid project name"},
      {{"/d", out, "/p", "Sample site", "/s", "05/01/2025-05/32/2025"},
       "Date Error: The date you entered '05/32/2025' is not valid. The format required is "
       "mm/dd/yyyy"},
      {{"/d", out, "/p", "Sample site"},
       "Tallyfox Desktop Report Viewer: You must specifiy either the '/s' (/SpecifyDates, or the "
       "'/c' (/CurrentMonth) The '/s' parameter requires the format of 'mm/dd/yyyy-mm/dd/yyyy'"},
  };
  for (const Case& failure : failures) {
    const BatchResult run = RunBatch(failure.args);
    EXPECT_EQ(run.status, 1) << failure.line;
    EXPECT_EQ(run.errors, failure.line + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_.File("no such")));

  // The samples' data end on May 22nd: all of May is held to that day.
  const BatchResult may = RunBatch({"/d", out, "/p", "Sample site", "/s", "05/01/2025-05/31/2025"});
  ASSERT_EQ(may.status, 0) << may.errors;
  const std::string page = tf::test::ReadFile(out + "/report.html");
  EXPECT_NE(page.find("Thu, May 1st, 2025-Thu, May 22nd, 2025<br>22 Days"), std::string::npos);
  // Its 9,000 hits over 22 days, not 31.
  EXPECT_NE(FigureRow(page, "Total Hits:").find(">9,000<"), std::string::npos)
      << FigureRow(page, "Total Hits:");
  EXPECT_NE(FigureRow(page, "Average Hits Per Day:").find(">409<"), std::string::npos)
      << FigureRow(page, "Average Hits Per Day:");
}

// "name value" lines that the window's "record" step wrote.
std::map<std::string, std::string> Recorded(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(tf::test::ReadFile(path));
  for (std::string name, value; in >> name && std::getline(in >> std::ws, value);) {
    values[name] = value;
  }
  return values;
}

int Number(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto found = values.find(name);
  return found == values.end() ? -1 : std::atoi(found->second.c_str());
}

// A user of the desktop, in folders of the test's own: the home folder with
// its documents folder named in the user's settings, a cache folder, and the
// desktop's programs as a machine without a PDF viewer has them (every data
// folder as it is but for its "applications").
class DesktopUser {
 public:
  explicit DesktopUser(const tf::test::TempDir& dir)
      : home(dir.File("user")), documents(home + "/Documents"), cache(dir.File("cache")) {
    const std::string data = dir.File("xdg-data"), empty = dir.File("xdg-empty"),
                      config = dir.File("xdg-config");
    for (const std::string& folder : {data, empty, config, documents, cache}) {
      fs::create_directories(folder);
    }
    tf::test::WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::error_code ignored;
    for (std::string folder; std::getline(list, folder, ':');) {
      for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name != "applications") fs::create_symlink(entry.path(), data + "/" + name, ignored);
      }
    }
    for (const auto& [name, value] :
         {std::pair{"XDG_DATA_DIRS", data}, {"XDG_DATA_HOME", empty}, {"XDG_CONFIG_HOME", config},
          {"XDG_CACHE_HOME", cache}, {"HOME", home},
          // The file dialog keeps its settings for the test's time only (no
          // session bus here for the desktop's store of them).
          {"GSETTINGS_BACKEND", "memory"}}) {
      environment_.Set(name, value);
    }
  }

  const std::string home, documents, cache;

 private:
  test::ScopedEnvironment environment_;
};

int Mode(const std::string& path) {
  return static_cast<int>(fs::symlink_status(path).permissions() & fs::perms::mask);
}

TEST_F(ViewerProgramTest, TheWindowWithTheMouseAsAUserMovesIt) {
  DesktopUser user(dir_);
  // The user's own work folder, as an earlier program left it open, with a
  // link under the help page's name.
  const std::string work = user.cache + "/tallyfox/GUITemp";
  fs::create_directories(work);
  fs::permissions(work, fs::perms::all);
  const std::string outside = dir_.File("outside.html");
  tf::test::WriteFile(outside, "mine");
  fs::create_symlink(outside, work + "/HelpPage.html");

  const std::string marks = dir_.File("marks");
  const std::string saved = dir_.File("saved");
  fs::create_directories(marks);
  fs::create_directories(saved);
  const std::string steps = dir_.File("steps");
  tf::test::WriteFile(steps,
                      "dates 05/01/2025 05/31/2025\ngenerate\nmark report\nrecord before\n"
                      "drag-sash -60\nmark dragged\nrecord dragged\n"
                      "click-section Domains\nmark jumped\ntop\nclick-section Domains\n"
                      "mark jumped-again\nrecord jumped-again\n"
                      "helplink 12\nmark help\nsave " + saved + "/week.html\n"
                      "save " + saved + "/*.html\nsave-dialog\n"
                      "preview\nmark preview\n"
                      "calendar start 5/10/2025 5/14/2025\nmark picked\nrecord picked\n"
                      "calendar end\nmark calendar\nescape\ntop\n"
                      "options\nabout\nmark beside\nexit\n");
  setenv("TALLYFOX_VIEWER_STEPS", steps.c_str(), 1);
  setenv("TALLYFOX_VIEWER_MARKS", marks.c_str(), 1);
  auto answer = [&marks](const std::string& mark) {
    return std::vector<std::string>{"file::" + marks + "/" + mark, "touch::" + marks + "/" + mark + ".done"};
  };
  std::vector<std::string> driver = {
      "file::" + marks + "/report",
      "shot:^Tallyfox Desktop Report Viewer$:" + tf::test::ScreenPath("TallyfoxGUI.png"),
      "touch::" + marks + "/report.done"};
  for (const char* mark : {"dragged", "jumped", "jumped-again"}) {
    for (const std::string& step : answer(mark)) driver.push_back(step);
  }
  for (const std::string& step :
       {"file::" + marks + "/help",
        "screen:^Tallyfox Help$:" + tf::test::ScreenPath("TallyfoxGUI-help.png"),
        "touch::" + marks + "/help.done", std::string("enter:^Save Report$"),
        // The refusal of "*.html"; the dialog, taken with the name it offers;
        // the saved message.
        std::string("enter:^Save Report$"),
        "shot:^Save Report$:" + tf::test::ScreenPath("TallyfoxGUI-save.png"),
        std::string("enter:^Save Report$"), std::string("enter:^Save Report$"),
        "screen:^Print Preview$:" + tf::test::ScreenPath("TallyfoxGUI-preview.png"),
        std::string("enter:^Print Preview$"), "touch::" + marks + "/preview.done"}) {
    driver.push_back(step);
  }
  for (const std::string& step : answer("picked")) driver.push_back(step);
  for (const std::string& step :
       {"file::" + marks + "/calendar",
        "screen:^Tallyfox Desktop Report Viewer$:" + tf::test::ScreenPath("TallyfoxGUI-calendar.png"),
        "touch::" + marks + "/calendar.done", "file::" + marks + "/beside",
        "screen:^Options$:" + tf::test::ScreenPath("TallyfoxGUI-options.png"),
        "touch::" + marks + "/beside.done"}) {
    driver.push_back(step);
  }
  const tf::test::DriveResult run = tf::test::DriveWindows(home_ + "/TallyfoxGUI", driver);
  unsetenv("TALLYFOX_VIEWER_STEPS");
  unsetenv("TALLYFOX_VIEWER_MARKS");
  ASSERT_EQ(run.exit_code, 0) << run.errors;

  const auto before = Recorded(marks + "/before"), dragged = Recorded(marks + "/dragged");
  EXPECT_GT(Number(before, "icons"), 0);
  // A button's frame and padding take some 10 pixels of its width.
  EXPECT_GE(Number(before, "exit"), Number(before, "exit-caption") + 10) << "the caption fits";
  // Dragging the splitter 60 pixels to the left narrows the window as much;
  // the browser keeps its width.
  EXPECT_EQ(Number(dragged, "sash"), Number(before, "sash") - 60);
  EXPECT_EQ(Number(dragged, "window"), Number(before, "window") - 60);
  EXPECT_EQ(Number(dragged, "browser"), Number(before, "browser"));
  // A click on the section already selected jumps to it again.
  EXPECT_GT(Number(Recorded(marks + "/jumped-again"), "scroll"), 0);
  // A drag over days of the start calendar fills both dates.
  const auto picked = Recorded(marks + "/picked");
  EXPECT_EQ(picked.at("from"), "05/10/2025");
  EXPECT_EQ(picked.at("to"), "05/14/2025");

  // Its standard error holds the boxes' lines and nothing else.
  std::istringstream lines(run.errors);
  std::string save_line, refused_line, dialog_line, preview_line, more;
  std::getline(lines, save_line);
  std::getline(lines, refused_line);
  std::getline(lines, dialog_line);
  std::getline(lines, preview_line);
  EXPECT_EQ(save_line, "Save Report: Report saved as '" + saved + "/week.html'") << run.errors;
  EXPECT_EQ(refused_line,
            "Save Report: '*.html' is not a valid file name: a wildcard names no one file");
  EXPECT_EQ(dialog_line, "Save Report: Report saved as '" + user.documents + "/Sample site.html'");
  EXPECT_EQ(preview_line.rfind("Print Preview: The print preview '" + work + "/", 0), 0u)
      << run.errors;
  EXPECT_TRUE(preview_line.ends_with(
      ".pdf' could not be opened: no program to show PDF files is installed"))
      << run.errors;
  EXPECT_FALSE(std::getline(lines, more)) << run.errors;
  const std::string page = tf::test::ReadFile(saved + "/week.html");
  EXPECT_NE(page.find("<img src='week-SessionsChart.jpg'>"), std::string::npos);
  EXPECT_EQ(page.find("question1.gif"), std::string::npos);
  EXPECT_TRUE(fs::exists(saved + "/week-SessionsChart.jpg"));
  EXPECT_NE(tf::test::ReadFile(user.documents + "/Sample site.html")
                .find("<img src='Sample%20site-SessionsChart.jpg'>"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(user.documents + "/Sample site-SessionsChart.jpg"));
  EXPECT_FALSE(fs::exists(saved + "/*.html"));
  EXPECT_FALSE(fs::exists(saved + "/*-SessionsChart.jpg"));
  // The window keeps the range typed after the project was selected.
  EXPECT_NE(page.find("Thu, May 1st, 2025-Sat, May 31st, 2025<br>31 Days"), std::string::npos);

  // The work folder is the user's alone, and the help page was written as
  // a file of its own, not through the link.
  EXPECT_EQ(Mode(user.cache + "/tallyfox"), 0700);
  EXPECT_EQ(Mode(work), 0700);
  EXPECT_FALSE(fs::is_symlink(work + "/HelpPage.html"));
  const std::string help = tf::test::ReadFile(work + "/HelpPage.html");
  EXPECT_NE(help.find("Browser Add-Ons"), std::string::npos) << "topic 12 was shown";
  EXPECT_EQ(tf::test::ReadFile(outside), "mine");
  EXPECT_FALSE(fs::exists(home_ + "/GUITemp/HelpPage.html"));
  // The session's pages, charts and preview went with its end.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(work)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HelpPage.html", "images"}));
}

// A log of the days before yesterday, kBusyLines on each, whose every line
// is a visitor and a page of its own: within the window's first range (the
// month up to today), and a full report over it takes the viewer seconds.
constexpr int kBusyDays = 10;
constexpr int kBusyLines = 20'000;
void WriteBusyLog(const std::string& path) {
  std::ofstream log(path);
  const std::time_t today = std::time(nullptr) / 86400 * 86400;
  char day[16], line[160];
  for (int d = 0; d < kBusyDays; ++d) {
    const std::time_t midnight = today - (kBusyDays + 1 - d) * 86400;
    std::tm parts{};
    gmtime_r(&midnight, &parts);
    std::strftime(day, sizeof day, "%d/%b/%Y", &parts);
    for (int i = 0; i < kBusyLines; ++i) {
      const int second = static_cast<int>(static_cast<long>(i) * 86400 / kBusyLines);
      std::snprintf(line, sizeof line,
                    "10.%d.%d.%d - - [%s:%02d:%02d:%02d +0000] \"GET /%d/%d.html HTTP/1.1\" 200 512\n",
                    d, i >> 8, i & 255, day, second / 3600, second / 60 % 60, second % 60, d, i);
      log << line;
    }
  }
}

// A close asked for during a report run waits for the run's end, and the
// viewer then stayed open, its window frozen, until the next input of any
// kind: the close destroys the window, which the toolkit deletes (and so
// ends the program) at its next idle time, and the run's yields had taken
// every event that would have brought one. "Generate Analysis" comes from
// the keyboard (a click's own event goes on through the window after the
// run and so brings the idle time itself), the window manager's close as
// soon as the run has written its first chart
// (TallyfoxGUI-close-during-run.png shows the window then), and from then on
// nothing is sent to the viewer, which must end by itself.
TEST_F(ViewerProgramTest, ACloseDuringARunEndsTheViewerOnceTheRunIsDone) {
  DesktopUser user(dir_);
  const std::string log = dir_.File("busy.log");
  WriteBusyLog(log);
  const analyze::AnalyzeResult analysed =
      analyze::RunTfAnalyze(tf::test::BuildPath("analyze/tf-analyze"), {"--home", home_, log});
  ASSERT_EQ(analysed.status, 0) << analysed.output << analysed.errors;

  const std::string work = user.cache + "/tallyfox/GUITemp";
  const std::string errors = dir_.File("stderr");
  EXPECT_EQ(tf::test::RunOnPrivateDisplay(
                {std::string(TF_SOURCE_DIR) + "/tests/viewer/drive_close_during_run.sh",
                 home_ + "/TallyfoxGUI", errors, TF_CLOSE_THEN_KEYS, work,
                 tf::test::ScreenPath("TallyfoxGUI-close-during-run.png")}),
            0)
      << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors), "") << "no box and no complaint";
  // The run's pages and charts went with the close.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(work)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"images"});
}

}  // namespace
}  // namespace tf::viewer
