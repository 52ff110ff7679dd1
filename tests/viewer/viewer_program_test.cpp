// The real TallyfoxGUI on an install folder staged from this build with the
// sample site analysed: batch mode without a display, and the window on a
// private display driven through its steps, with screenshots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench/analyze/analyze_process.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"
#include "support/window_driver.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;

class ViewerProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.File("install");
    const std::string samples = std::string(TF_SOURCE_DIR) + "/data/samples/";
    bench::AnalyzeResult staged = bench::RunTfAnalyze(
        tf::test::BuildPath("bench/tf-analyze"),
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

TEST_F(ViewerProgramTest, BatchWritesTheSampleMonthWithoutADisplay) {
  unsetenv("DISPLAY");
  // The folder is made; the name's words need no quotes.
  const std::string out = dir_.File("batch out");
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
      {{"/d", dir_.File("no/such"), "/p", "Sample site", "/c"},
       "Tallyfox Desktop Report Viewer: The destination directory '" + dir_.File("no/such") +
           "' cannot be created"},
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
}

TEST_F(ViewerProgramTest, WindowShowsAFullReportJumpsOpensHelpAndSaves) {
  const std::string marks = dir_.File("marks");
  const std::string saved = dir_.File("saved");
  fs::create_directories(marks);
  fs::create_directories(saved);
  const std::string steps = dir_.File("steps");
  tf::test::WriteFile(steps, "quick 12\ngenerate\nmark report\nsection Domains\nhelplink 12\n"
                             "mark help\nsave " + saved + "/week.html\noptions\nexit\n");
  setenv("TALLYFOX_VIEWER_STEPS", steps.c_str(), 1);
  setenv("TALLYFOX_VIEWER_MARKS", marks.c_str(), 1);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      home_ + "/TallyfoxGUI",
      {"file::" + marks + "/report",
       "shot:^Tallyfox Desktop Report Viewer$:" + tf::test::ScreenPath("TallyfoxGUI.png"),
       "touch::" + marks + "/report.done", "file::" + marks + "/help",
       "screen:^Tallyfox Help$:" + tf::test::ScreenPath("TallyfoxGUI-help.png"),
       "touch::" + marks + "/help.done", "enter:^Save Report$",
       "shot:^Options$:" + tf::test::ScreenPath("TallyfoxGUI-options.png"), "escape:^Options$"});
  unsetenv("TALLYFOX_VIEWER_STEPS");
  unsetenv("TALLYFOX_VIEWER_MARKS");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "Save Report: Report saved as '" + saved + "/week.html'\n");
  const std::string page = tf::test::ReadFile(saved + "/week.html");
  EXPECT_NE(page.find("<img src='week-SessionsChart.jpg'>"), std::string::npos);
  EXPECT_EQ(page.find("question1.gif"), std::string::npos);
  EXPECT_TRUE(fs::exists(saved + "/week-SessionsChart.jpg"));
  const std::string help = tf::test::ReadFile(home_ + "/GUITemp/HelpPage.html");
  EXPECT_NE(help.find("Browser Add-Ons"), std::string::npos) << "topic 12 was shown";
}

}  // namespace
}  // namespace tf::viewer
