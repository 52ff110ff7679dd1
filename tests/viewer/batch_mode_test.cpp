// Batch mode in-process on a small site: the switches and their messages,
// the files it writes, and its page against the report generator's page for
// the same site and range.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/com/create.h"
#include "report/report_run.h"
#include "support/test_support.h"
#include "tests/report/report_site.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/batch_mode.h"
#include "viewer/viewer_session.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;
using report::test::ReportSite;
using test::ScriptedBoxes;

// January 2006 with a little of everything a report shows.
void FillJanuary(ReportSite& s) {
  // The ids Item returns link the day, hit, and path rows below to these items.
  const int home = s.Item(1, "/index.html");
  const int missing = s.Item(1, "/old.html");
  const int phrase = s.Item(402, "red widgets");
  const int browser = s.Item(405, "Firefox");
  // d runs 1, 4, ..., 31, which is eleven days. Because the first and last days of the month have
  // data, the range tests can expect the end to be held to January 31st.
  for (int d = 1; d <= 31; d += 3) {
    const std::string date = "1/" + std::to_string(d) + "/2006";
    s.Day(date, 101, 0, 100 + d);
    s.Day(date, 201, 0, 10, 0, 0, 600);
    s.Day(date, 202, 0, 8);
    s.Day(date, 1, home, 60, 60000, 10, 1200, 8, 3);
    s.Day(date, 405, browser, 7);
  }
  s.Hour("1/3/2006 10:00:00", 101, 10);
  s.TargetHit("1/2/2006", home, phrase, 2, 3);
  s.Visitor("1/2/2006", "10.0.0.1", 1234);
  s.Domain("10.0.0.1", "host.example.com");
  s.HitStatus("1/4/2006", 404, missing, 5);
  s.Path("1/2/2006", home, missing, 7);
}

class BatchModeTest : public testing::Test {
 protected:
  BatchModeTest() { fs::create_directories(out_); }
  // site_.home() ends with a slash, since file names are appended to it directly; the batch is
  // given the folder without it.
  std::string Home() const {
    std::string home = site_.home();
    home.pop_back();
    return home;
  }
  // The batch's status: 0 for a written report, 1 for any failure.
  int Run(const std::string& line) { return RunBatch(line, Home()); }

  ReportSite site_;
  tf::test::TempDir dir_;
  // The blank in the name makes every command quote it. dir_ is declared before out_, so it exists
  // when out_ is built from it.
  std::string out_ = dir_.File("Out Folder");
};

// Every failure is one message that says what was wrong, with a caption.
TEST_F(BatchModeTest, EachFailureIsToldWithACaption) {
  FillJanuary(site_);
  struct Case {
    std::string line;
    std::string message;
    // Two cases override this default caption with kDateErrorCaption.
    std::string caption = kProgramTitle;
  };
  const Case cases[] = {
      {"/p x /s 01/01/2006-01/31/2006", kMissingDestination},
      {"/d /tmp /s 01/01/2006-01/31/2006", kMissingProject},
      {"/d /tmp /p x", kMissingRange},
      {"/d /tmp /p \"x /c", "A quoted value has no closing quote"},
      {"/d /tmp /p nobody /c", "'nobody' is not a valid project name"},
      {"/d /tmp /p \"Site A\" /s 01/01/2006", kRangeFormat, kDateErrorCaption},
      {"/d /tmp /p \"Site A\" /s 01/01/2006-02/30/2006", InvalidDateText("02/30/2006"),
       kDateErrorCaption},
      {"/d \"" + out_ + "\" /p \"Site A\" /c /r ../escape", "'../escape' is not a valid report name"},
      // The folder is not made, though the folder that would hold it exists.
      {"/d " + dir_.File("missing") + " /p \"Site A\" /c",
       "The destination directory '" + dir_.File("missing") + "' does not exist"},
  };
  // Each case has its own ScriptedBoxes, so each one's single box is counted alone.
  for (const Case& c : cases) {
    ScriptedBoxes boxes;
    EXPECT_EQ(Run(c.line), 1) << c.line;
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.line;
    EXPECT_EQ(boxes.boxes()[0].text, c.message) << c.line;
    EXPECT_EQ(boxes.boxes()[0].caption, c.caption) << c.line;
  }
  // out_ is a child of dir_, so a report named ../escape would have landed at dir_/escape.html.
  EXPECT_FALSE(fs::exists(dir_.File("escape.html")));
  EXPECT_FALSE(fs::exists(dir_.File("missing")));
  ScriptedBoxes boxes;
  // With no install folder, the support component's library cannot be loaded.
  EXPECT_EQ(RunBatch("/d /tmp /p x /c", ""), 1) << "no install folder";
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                               "Error: Cannot load the TFsupport.so component library. Try "
                               "reinstalling the tallyfox package or running its install step "
                               "(cmake --install)."});
  // From here one ScriptedBoxes collects every run, so the checks read the last box with back().
  ASSERT_EQ(com::RegisterComDll(site_.home() + "Pictoloom.so", false), 1);
  EXPECT_EQ(Run("/d \"" + out_ + "\" /p \"Site A\" /c"), 1);
  EXPECT_EQ(boxes.boxes().back().caption, kReportErrorCaption);
  EXPECT_EQ(boxes.texts().back(),
            "The report could not be made: Cannot load the Pictoloom.so component library. Try "
            "reinstalling the tallyfox package or running its install step (cmake --install).");
  // The project list that cannot be read is told with why.
  fs::remove(site_.home() + "Tallyfox.mdb");
  // The project list is read before the project "x" is looked up, so the list's error is the one
  // told.
  EXPECT_EQ(Run("/d /tmp /p x /c"), 1);
  EXPECT_EQ(boxes.texts().back(), "The project list cannot be read from '" + site_.home() +
                                      "Tallyfox.mdb': unable to open database file");
  // A file that exists but holds 4096 bytes that are not a database.
  tf::test::WriteFile(site_.home() + "Tallyfox.mdb", std::string(4096, 'x'));
  EXPECT_EQ(Run("/d /tmp /p x /c"), 1);
  EXPECT_EQ(boxes.texts().back(), "The project list cannot be read from '" + site_.home() +
                                      "Tallyfox.mdb': file is not a database");
}

TEST_F(BatchModeTest, JanuaryReportStraightIntoTheFolder) {
  FillJanuary(site_);
  ScriptedBoxes boxes;
  // What it writes is the group's to write, whatever the user's umask, the
  // help icon too, though the installed one is read-only.
  fs::permissions(site_.home() + "GUITemp/images/question1.gif", fs::perms::owner_read);
  // Under umask 077 new files would be 0600, so the 0660 expected below shows that the batch sets
  // the group bits itself.
  tf::test::ScopedUmask alone(077);
  ASSERT_EQ(Run("/D \"" + out_ + "\" /P \"SITE A\" /S 01/01/2006-01/31/2006"), 0)
      << (boxes.texts().empty() ? "" : boxes.texts()[0]);
  EXPECT_TRUE(fs::exists(out_ + "/report.html"));
  EXPECT_TRUE(fs::exists(out_ + "/report-SessionsChart.jpg"));
  for (const char* made : {"images/question1.gif", "report.html", "report-SessionsChart.jpg"}) {
    // Files are expected to be 0660 and the images folder 02770, with the set-group-ID bit
    // included.
    EXPECT_EQ(static_cast<unsigned>(fs::status(out_ + "/" + made).permissions()), 0660u) << made;
  }
  EXPECT_EQ(static_cast<unsigned>(fs::status(out_ + "/images").permissions()), 02770u);
  // The chart is written beside the page, not into a chart folder; compare the src='chart/ rule in
  // WithoutViewerDifferences.
  EXPECT_FALSE(fs::exists(out_ + "/chart"));
  const std::string page = tf::test::ReadFile(out_ + "/report.html");
  // The switches were given in capitals and the name as "SITE A", so both are matched without
  // regard to case.
  EXPECT_NE(page.find("Sun, Jan 1st, 2006-Tue, Jan 31st, 2006<br>31 Days"), std::string::npos);
  EXPECT_NE(page.find("<img src='report-SessionsChart.jpg'>"), std::string::npos);
  EXPECT_TRUE(boxes.boxes().empty());
}

// From the date range to the end of the general statistics.
std::string RangeAndFigures(const std::string& page) {
  // The end is the first </table> after the average-time label. If either label is missing the
  // result is "", and any find on it then fails.
  const std::size_t from = page.find("Date Range");
  const std::size_t to = page.find("</table>", page.find("Average Time Spent Per Sessions"));
  return from == std::string::npos || to == std::string::npos ? "" : page.substr(from, to - from);
}

// January's data run from the 1st to the 31st. The batch's range is in the
// fields when the project is selected, so its end is held to the 31st; the
// window's fields, typed after the selection, stay as typed.
TEST_F(BatchModeTest, TheEndIsHeldToTheLastDayWithDataAsSelectingTheProjectHoldsIt) {
  FillJanuary(site_);
  struct Case {
    const char* range;
    const char* shown;
  };
  // The first case holds the end 2/28 back to 1/31. In the third case the range spans 9 days past
  // its start; holding the end to 1/31 moves the start to 1/22, which is 10 days counted
  // inclusively.
  const Case cases[] = {
      {"01/01/2006-02/28/2006", "Sun, Jan 1st, 2006-Tue, Jan 31st, 2006<br>31 Days"},
      {"01/10/2006-01/20/2006", "Tue, Jan 10th, 2006-Fri, Jan 20th, 2006<br>11 Days"},
      // A held end before the start takes the start back by the range's span.
      {"03/10/2006-03/19/2006", "Sun, Jan 22nd, 2006-Tue, Jan 31st, 2006<br>10 Days"},
  };
  for (const Case& c : cases) {
    ScriptedBoxes boxes;
    ASSERT_EQ(Run("/d \"" + out_ + "\" /p \"Site A\" /s " + c.range), 0) << c.range;
    const std::string batch = RangeAndFigures(tf::test::ReadFile(out_ + "/report.html"));
    EXPECT_NE(batch.find(c.shown), std::string::npos) << c.range << "\n" << batch;
    EXPECT_TRUE(boxes.boxes().empty()) << c.range;
  }

  // The window's session gets its dates after the project is selected, so nothing holds them: 1/1
  // to 2/28 is 31 + 28 = 59 days.
  ViewerSession window(Home(), out_);
  window.LoadProjectCombo();
  window.SelectProject(0);
  window.dates = {"01/01/2006", "02/28/2006"};
  ScriptedBoxes boxes;
  const RunOutcome shown = window.LoadProject(false, Today());
  ASSERT_TRUE(shown.written) << shown.error;
  EXPECT_NE(RangeAndFigures(tf::test::ReadFile(shown.page_path))
                .find("Sun, Jan 1st, 2006-Tue, Feb 28th, 2006<br>59 Days"),
            std::string::npos);
}

TEST_F(BatchModeTest, CurrentMonthTakesTheNamedProjectsLastLogDate) {
  FillJanuary(site_);
  // A first project in the list whose data ends in another month.
  fs::copy_file(site_.home() + "ProjectTemplate.mdb", site_.home() + "Project0002.mdb");
  {
    db::Connection projects;
    projects.Open(site_.home() + "Tallyfox.mdb");
    projects.Execute("INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) VALUES (2, "
                     "'Aardvark', 'Project0002.mdb')");
    db::Connection other;
    other.Open(site_.home() + "Project0002.mdb");
    other.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits) VALUES ('2006-03-05 "
                  "00:00:00', 101, 0, 1)");
  }
  ScriptedBoxes boxes;
  // The /s range in 2005 is ignored because /c is given, the name matches without regard to case,
  // and /r names the page month.html.
  ASSERT_EQ(Run("/d \"" + out_ + "\" /p \"site a\" /s 01/01/2005-01/31/2005 /c /r month"), 0);
  const std::string page = tf::test::ReadFile(out_ + "/month.html");
  EXPECT_NE(page.find("Sun, Jan 1st, 2006-Tue, Jan 31st, 2006"), std::string::npos)
      << "/c wins over /s and takes Site A's dates";
}

TEST_F(BatchModeTest, ANameWithBlanksNeedsNoQuotes) {
  FillJanuary(site_);
  ScriptedBoxes boxes;
  // An unquoted value runs to the next switch, so the name keeps its blank.
  ASSERT_EQ(Run("/d \"" + out_ + "\" /p site a /s 01/01/2006-01/31/2006"), 0)
      << (boxes.texts().empty() ? "" : boxes.texts()[0]);
  EXPECT_TRUE(fs::exists(out_ + "/report.html"));
  EXPECT_TRUE(fs::exists(out_ + "/images/question1.gif"));
}

TEST(JoinArgumentsTest, OneLineOrQuotedPieces) {
  // A single argument is taken as the whole line unchanged. Several arguments are joined with
  // blanks, and those that contain a blank are quoted.
  EXPECT_EQ(JoinArguments({"/d /tmp/x /p \"a b\" /c"}), "/d /tmp/x /p \"a b\" /c");
  EXPECT_EQ(JoinArguments({"/d", "/tmp/my out", "/p", "Site A", "/c"}),
            "/d \"/tmp/my out\" /p \"Site A\" /c");
}

// The documented differences between the two pages, taken out of both.
std::string WithoutViewerDifferences(std::string page) {
  // The rules are applied in order to both pages. `.*?` is non-greedy, so each script block is
  // matched on its own. $1 keeps the figure, so "1,234.00</font>" becomes "1,234</font>".
  const std::pair<const char*, const char*> rules[] = {
      {"<script language='javascript'>.*?</script>", ""},
      {" ?<a name='[A-Za-z]*'>", ""},
      {"src='chart/", "src='"},
      {"alt='Click here", "alt='click here"},
      {"border=0 alt=", "border='0' alt="},
      {"Tallyfox Desktop Interface v2\\.3", "Tallyfox Report Generator v2.3"},
      {"(<td align=right><font class='text_normal'>[0-9,]+)\\.00</font>", "$1</font>"},
      {"<td align='right'><font class='stats_header'>Hits</font></td><td colspan='2' "
       "align='right'>",
       "<td colspan='3' align='right'>"},
      {"<td align='right'><font class='stats_header'>Hits</font><a href", "<td align=right><a href"},
  };
  for (const auto& [pattern, replacement] : rules) {
    page = std::regex_replace(page, std::regex(pattern), replacement);
  }
  return page;
}

TEST_F(BatchModeTest, PageMatchesTheGeneratorsPageButForTheDocumentedDifferences) {
  FillJanuary(site_);
  site_.SiteString("DomainName", "www.example.com");
  ScriptedBoxes boxes;
  ASSERT_EQ(Run("/d \"" + out_ + "\" /p \"Site A\" /s 01/01/2006-01/31/2006"), 0);
  report::ReportRun generator;
  // The generator reports success here as 1.
  ASSERT_EQ(generator.LoadProject(com::Variant(site_.CommandLine("01/01/2006-01/31/2006", "report")))
                .ToInt32(),
            1);
  const std::string viewer_page = tf::test::ReadFile(out_ + "/report.html");
  const std::string generator_page = tf::test::ReadFile(site_.OutFile("report.html"));
  // The raw pages differ, so the equality below depends on the rules actually rewriting them.
  EXPECT_NE(viewer_page, generator_page);
  EXPECT_NE(viewer_page.find("1,234</font>"), std::string::npos);
  EXPECT_NE(generator_page.find("1,234.00</font>"), std::string::npos);
  EXPECT_EQ(WithoutViewerDifferences(viewer_page), WithoutViewerDifferences(generator_page));
}

}  // namespace
}  // namespace tf::viewer
