// The viewer's window-free model on a small install folder: the project
// list, selecting a project, the options' rows, saving a report, the work
// folder's clean-up, help links and bringing up the console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "platform/db/recordset.h"
#include "support/test_support.h"
#include "tests/report/report_site.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/analysis_tree.h"
#include "viewer/console_link.h"
#include "viewer/help_topic.h"
#include "viewer/options_model.h"
#include "viewer/pane_split.h"
#include "viewer/print_preview.h"
#include "viewer/save_report.h"
#include "viewer/viewer_session.h"
#include "viewer/viewer_texts.h"
#include "viewer/work_folder.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;
using report::test::ReportSite;
using test::ScriptedBoxes;

// Registers a project under `id` in the projects database Tallyfox.mdb and gives it a fresh copy
// of ProjectTemplate.mdb under `file`; overwrite_existing lets a file name be reused without the
// copy failing. site.home() ends in a separator, as every path here is built by appending a bare
// name to it.
void AddProject(const ReportSite& site, int id, const std::string& name, const std::string& file) {
  db::Connection projects;
  projects.Open(site.home() + "Tallyfox.mdb");
  // The values go in as bound parameters in the order of the column list, so a name holding quotes
  // needs no escaping.
  projects.Execute("INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) VALUES (?, ?, ?)",
                   {com::Variant(id), com::Variant(name), com::Variant(file)});
  fs::copy_file(site.home() + "ProjectTemplate.mdb", site.home() + file,
                fs::copy_options::overwrite_existing);
}

// ViewerSession and the save and help calls take the install folder without its trailing
// separator, so the last character of site.home() is dropped: "/tmp/site/" becomes "/tmp/site".
std::string Home(const ReportSite& site) {
  std::string home = site.home();
  home.pop_back();
  return home;
}

TEST(ProjectListTest, StatusSearchAndNames) {
  ReportSite site;
  ViewerSession session(Home(site), site.home() + "GUITemp");
  // The staged site holds one project, and the status uses the singular for a count of 1.
  ASSERT_TRUE(session.LoadProjectCombo());
  EXPECT_EQ(session.status_text, "Loaded 1 project");
  AddProject(site, 2, "beta shop", "Project0002.mdb");
  AddProject(site, 3, "Alpha", "Project0003.mdb");
  // A second ProjectList reads the database afresh, so it sees the two rows added after the
  // session loaded. It orders names without regard to case, giving "Alpha", "beta shop", "Site A",
  // though in plain byte order "Site A" would come before "beta shop".
  ProjectList list;
  list.Load(site.home() + "Tallyfox.mdb");
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.StatusText(), "Loaded 3 projects");
  EXPECT_EQ(list.projects()[0].name, "Alpha");
  EXPECT_EQ(list.projects()[2].database, "Project0001.mdb");
  // Search matches the start of a name in any case; empty text matches the first entry, and no
  // match gives nullopt.
  EXPECT_EQ(list.Search(""), 0);
  EXPECT_EQ(list.Search("BE"), 1);
  EXPECT_EQ(list.Search("site a"), 2);
  EXPECT_EQ(list.Search("zeta"), std::nullopt);
  // FindByName also ignores case and returns the index in the sorted list.
  EXPECT_EQ(list.FindByName("SITE A"), 2);

  ProjectList none;
  db::Connection projects;
  projects.Open(site.home() + "Tallyfox.mdb");
  // With every row deleted the plural form is used for a count of 0.
  projects.Execute("DELETE FROM tblProjects");
  none.Load(site.home() + "Tallyfox.mdb");
  EXPECT_EQ(none.StatusText(), "Loaded 0 projects");
}

TEST(SelectProjectTest, LogDatesDomainAndEndDate) {
  ReportSite site;
  // "Empty" sorts before "Site A", so Site A is index 1 below and the project without days is
  // index 0.
  AddProject(site, 2, "Empty", "Project0002.mdb");
  site.Day("1/2/2006", 101, 0, 5);
  site.Day("1/20/2006", 101, 0, 5);
  site.SiteString("DomainName", "www.example.com");
  site.SiteInteger("TopBrowsers", 7);
  ViewerSession session(Home(site), site.home() + "GUITemp");
  // The typed end, 02/15/2006, lies after the last log day.
  session.dates = {"01/01/2006", "02/15/2006"};
  ASSERT_TRUE(session.LoadProjectCombo());
  ASSERT_EQ(session.projects().projects()[1].name, "Site A");
  session.SelectProject(1);
  // The log labels show the first and last day with data without leading zeros, while typed dates
  // keep the form they were typed in.
  EXPECT_EQ(session.logs.from, "1/2/2006");
  EXPECT_EQ(session.logs.to, "1/20/2006");
  EXPECT_EQ(session.name_label, "Site A");
  EXPECT_EQ(session.domain_label, "www.example.com");
  // Entry 2 of the Top settings shows the site's TopBrowsers value of 7 in place of the default 20
  // that a site without Top rows gets.
  EXPECT_EQ(session.run().top_n().entries[2].count, "7");
  EXPECT_EQ(session.dates.to, "1/20/2006") << "held to the last log date";

  // An end before the last log day is left as typed.
  session.dates = {"01/01/2006", "01/10/2006"};
  session.SelectProject(1);
  EXPECT_EQ(session.dates.to, "01/10/2006");
  // An empty end is set to the last log day, and the start is moved to thirty days before it:
  // 1/20/2006 less 30 days is 12/21/2005, replacing the typed 01/01/2006.
  session.dates = {"01/01/2006", ""};
  session.SelectProject(1);
  EXPECT_EQ(session.dates.to, "1/20/2006");
  EXPECT_EQ(session.dates.from, "12/21/2005");

  // A site without days or Top rows: empty labels, dates kept, defaults.
  session.dates = {"01/01/2006", "02/15/2006"};
  // The project without days leaves the typed end as it was, since there is no last day to hold it
  // to, and its Top counts fall back to 20.
  session.SelectProject(0);
  EXPECT_EQ(session.logs.from, "");
  EXPECT_EQ(session.logs.to, "");
  EXPECT_EQ(session.domain_label, "");
  EXPECT_EQ(session.dates.to, "02/15/2006");
  EXPECT_EQ(session.run().top_n().entries[2].count, "20");
}

// A run adds days to the projects while the viewer is open: choosing a
// project again, "Load All" and the check before a report take its days as
// the run left them, not as they were when it was chosen.
TEST(SelectProjectTest, TheDaysAreReadAsARunLeftThem) {
  ReportSite site;
  AddProject(site, 2, "New site", "Project0002.mdb");
  site.Day("1/5/2006", 101, 0, 5);
  site.Day("1/9/2006", 101, 0, 5);
  // A fixed today makes the quick range and the run independent of the clock.
  const DaySerial today = test::Day("3/1/2006");
  // Each case names its way (printed on failure), the project to open, the action taken after the
  // new days exist, and the log labels and date fields expected after it.
  struct Case {
    const char* way;
    const char* project;
    std::function<void(ViewerSession&)> take;
    LogLabels logs;
    DateFields dates;
  };
  const Case cases[] = {
      // An empty end takes the last day with data.
      {"chosen again", "Site A",
       [](ViewerSession& s) {
         // Clearing the end before choosing again makes it take the last day, 2/3/2006, and the
         // start becomes thirty days earlier, 01/04/2006, zero-padded unlike the end.
         s.dates.to.clear();
         s.SelectProject(s.selected());
       },
       {"1/5/2006", "2/3/2006"}, {"01/04/2006", "2/3/2006"}},
      {"Load All", "Site A", [today](ViewerSession& s) { s.ApplyQuickRange(kLoadAll, today); },
       {"1/5/2006", "2/3/2006"}, {"01/05/2006", "02/03/2006"}},
      {"Generate Summary", "New site",
       [today](ViewerSession& s) { EXPECT_TRUE(s.LoadProject(true, today).written); },
       {"2/1/2006", "2/1/2006"}, {"01/01/2006", "01/31/2006"}},
  };
  // Every session is opened and its project chosen before the new days are written. The sessions
  // are held by pointer, so the reference taken for each stays valid as the vector grows.
  std::vector<std::unique_ptr<ViewerSession>> open;
  for (const Case& c : cases) {
    open.push_back(std::make_unique<ViewerSession>(Home(site), site.home() + "GUITemp"));
    ViewerSession& session = *open.back();
    ASSERT_TRUE(session.LoadProjectCombo());
    // The range typed first: at this point 01/31/2006 is after Site A's last day, 1/9/2006.
    session.dates = {"01/01/2006", "01/31/2006"};
    session.SelectProject(*session.projects().FindByName(c.project));
  }

  // Site A's data now reach 2/3/2006; New site's own database gets a day of 2/1/2006 through a
  // direct insert, its first day with data.
  site.Day("2/3/2006", 101, 0, 5);
  db::Connection new_site;
  new_site.Open(site.home() + "Project0002.mdb");
  new_site.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits) VALUES (?, 101, 0, 5)",
                   {report::test::DateValue("2/1/2006")});

  // Boxes are collected from here on, so any message a take shows about a project without data
  // would appear in texts().
  ScriptedBoxes boxes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ViewerSession& session = *open[i];
    // For Generate Summary the day written after the project was chosen is found, so the run is
    // written and the typed range 01/01/2006 to 01/31/2006 is left unchanged.
    cases[i].take(session);
    EXPECT_EQ(session.logs.from, cases[i].logs.from) << cases[i].way;
    EXPECT_EQ(session.logs.to, cases[i].logs.to) << cases[i].way;
    EXPECT_EQ(session.dates.from, cases[i].dates.from) << cases[i].way;
    EXPECT_EQ(session.dates.to, cases[i].dates.to) << cases[i].way;
  }
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "no project said to be without data";
}

// The window's start: a range of the month before today, long after the
// project's data, which has hits but no users: the figures of 0 are empty
// cells, or the decimal mark alone where they have decimals.
TEST(ViewerRunTest, ARangeAfterTheDataMovesOntoItAndItsFiguresOfZeroAreEmpty) {
  ReportSite site;
  site.Day("1/2/2006", 101, 0, 3);
  site.Day("1/20/2006", 101, 0, 2);
  ViewerSession session(Home(site), site.home() + "GUITemp");
  session.LoadProjectCombo();
  // The typed range lies wholly after the data, which run from 1/2/2006 to 1/20/2006.
  session.dates = {"11/12/2026", "12/12/2026"};
  session.SelectProject(0);
  // The start moves onto the first log day, zero-padded, and the end is held to the last, in the
  // log's own form.
  EXPECT_EQ(session.dates.from, "01/02/2006");
  EXPECT_EQ(session.dates.to, "1/20/2006");
  ScriptedBoxes boxes;
  // The report's today, 12/12/2026, is long after the data; the page covers Jan 2nd to Jan 20th
  // inclusive, 19 days.
  const RunOutcome outcome = session.LoadProject(true, test::Day("12/12/2026"));
  ASSERT_TRUE(outcome.written) << outcome.error;
  const std::string page = tf::test::ReadFile(outcome.page_path);
  EXPECT_NE(page.find("Mon, Jan 2nd, 2006-Fri, Jan 20th, 2006<br>19 Days"), std::string::npos);
  const std::pair<const char*, const char*> figures[] = {
      {"Average Hits Per Day:", ""},  // 5 hits in 19 days
      {"Total Users:", ""},
      {"Average Sessions per User:", ""},
      {"Average Hits Per User:", "."},
      {"Average Users Per Day:", "."},
      {"Average Time Spent Per User:", "00"},
  };
  // Each label is printed on failure, so a wrong figure is named.
  for (const auto& [label, value] : figures) {
    EXPECT_EQ(report::test::GeneralFigure(page, label), value) << label;
  }
}

TEST(ViewerRunTest, SummaryThenFullReportIntoTheWorkFolder) {
  ReportSite site;
  // Each of the seven days gets 10 hits in category 101 and 2 in category 202.
  for (int d = 1; d <= 7; ++d) {
    site.Day("1/" + std::to_string(d) + "/2006", 101, 0, 10);
    site.Day("1/" + std::to_string(d) + "/2006", 202, 0, 2);
  }
  ViewerSession session(Home(site), site.home() + "GUITemp");
  session.LoadProjectCombo();
  session.dates = {"01/01/2006", "01/07/2006"};
  ScriptedBoxes boxes;
  // The report's today is 12/7/2006, read month first.
  RunOutcome summary = session.LoadProject(true, test::Day("12/7/2006"));
  ASSERT_TRUE(summary.written) << summary.error;
  EXPECT_FALSE(session.full_report_shown);
  // A summary run takes four steps and ends with the bar full.
  EXPECT_EQ(session.run().progress, 4);
  EXPECT_EQ(session.run().progress_max, 4);
  // The run's number, then its day.
  const std::string prefix = session.run().files().chart_prefix;
  // The day is written day first without separators, so 12/7/2006 gives 07122006, followed by
  // "-1-".
  EXPECT_TRUE(std::regex_match(prefix, std::regex("[1-9][0-9]*-07122006-1-"))) << prefix;
  // The page's name is the prefix without its last dash plus ".html": "4711-07122006-1-" would
  // give "4711-07122006-1.html".
  EXPECT_EQ(summary.page_path, site.home() + "GUITemp/" + prefix.substr(0, prefix.size() - 1) + ".html");
  const std::string page = tf::test::ReadFile(summary.page_path);
  EXPECT_NE(page.find("General Statistics"), std::string::npos);
  // The summary has no SessionsPerDay section; the full report below adds it with its anchor and
  // chart.
  EXPECT_EQ(page.find("SessionsPerDay"), std::string::npos);

  RunOutcome full = session.LoadProject(false, test::Day("12/7/2006"));
  ASSERT_TRUE(full.written) << full.error;
  EXPECT_TRUE(session.full_report_shown);
  // The full report's bar reaches 38 on the same seven days.
  EXPECT_EQ(session.run().progress, 38);
  // Each run writes under a prefix of its own, so the full page does not replace the summary's.
  EXPECT_NE(full.page_path, summary.page_path);
  const std::string full_page = tf::test::ReadFile(full.page_path);
  EXPECT_NE(full_page.find("<a name='SessionsPerDay'>"), std::string::npos);
  EXPECT_TRUE(fs::exists(site.home() + "GUITemp/" + session.run().files().chart_prefix +
                         "SessionsChart.jpg"));
  EXPECT_EQ(session.status_text, "Finished Loading");

  // A range without hits: the no-data page, the bar at 0, the flag kept.
  session.dates = {"02/01/2006", "02/07/2006"};
  RunOutcome empty = session.LoadProject(false, test::Day("12/7/2006"));
  ASSERT_TRUE(empty.written);
  // A range without hits resets the bar to 0 and writes the no-data page without any box, while
  // full_report_shown keeps the value left by the last full report.
  EXPECT_EQ(session.run().progress, 0);
  EXPECT_TRUE(session.full_report_shown);
  EXPECT_NE(tf::test::ReadFile(empty.page_path).find("There is no data"), std::string::npos);
  EXPECT_TRUE(boxes.boxes().empty());

  // The window's end takes the three runs' files and leaves the help icon.
  tf::test::WriteFile(site.home() + "GUITemp/HelpPage.html", "help");
  // More than three files go, since each of the three runs wrote a page and the full run wrote
  // charts too. The help page written just before and the images folder are kept.
  EXPECT_GT(session.RemoveRunFiles(), 3);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(site.home() + "GUITemp")) {
    left.push_back(entry.path().filename().string());
  }
  // directory_iterator yields entries in no set order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HelpPage.html", "images"}));
}

TEST(OptionsTest, CountsReadFromBoxes) {
  struct Case {
    const char* text;
    std::optional<int> count;
  };
  // Counts are whole numbers from 0 to 29999: 30000, signs, decimals, exponents, empty text and
  // trailing words are refused, while spaces around the digits are trimmed.
  const Case cases[] = {{"0", 0}, {"29999", 29999}, {"30000", std::nullopt},
                        {"-1", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
                        {" 12 ", 12}, {"1.5", std::nullopt}, {"1e3", std::nullopt},
                        {"7; drop table x", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ReadTopCount(c.text), c.count) << c.text;
}

// The Top rows of a database, as "name=value" in name order.
std::vector<std::string> TopRows(const std::string& path) {
  db::Connection database;
  database.Open(path);
  db::Recordset rs = database.OpenRecordset(
      "select name, integervalue from tblsettingsinteger where name like 'Top*' or name = "
      "'GlobalTopSettings' order by name");
  std::vector<std::string> rows;
  // An empty result returns at once, without moving to a first record.
  if (rs.RecordCount() == 0) return rows;
  for (rs.MoveFirst(); !rs.IsEof(); rs.MoveNext()) {
    rows.push_back(rs.Field("name").ToString() + "=" + rs.Field("integervalue").ToString());
  }
  return rows;
}

TEST(OptionsTest, RowsGoIntoTheChosenDatabaseAndTheFlagIntoTheProjectsDatabase) {
  ReportSite site;
  // The site's own TopSpiders of 3 and the projects database's TopSpiders of 4 show below which
  // rows a save replaces.
  site.SiteInteger("TopSpiders", 3);
  site.ProjectsInteger("TopSpiders", 4);
  ViewerSession session(Home(site), site.home() + "GUITemp");
  session.LoadProjectCombo();
  TopNBoxes boxes;
  boxes[0] = "5";
  boxes[23] = "abc";
  boxes[24] = "0";
  // With the flag false the valid boxes go into the site's database, box 0 as TopOperatingSystems
  // and box 24 as TopPaths, while "abc" in box 23 is skipped. The site's old TopSpiders row is
  // gone afterwards, so the save replaces all its Top rows; the projects database keeps
  // TopSpiders=4 and gets the flag 0.
  SaveTopCounts(session.run().top_n(), Home(site), "Project0001.mdb", boxes, false);
  EXPECT_EQ(TopRows(site.home() + "Project0001.mdb"),
            (std::vector<std::string>{"TopOperatingSystems=5", "TopPaths=0"}));
  EXPECT_EQ(TopRows(site.home() + "Tallyfox.mdb"),
            (std::vector<std::string>{"GlobalTopSettings=0", "TopSpiders=4"}));
  EXPECT_EQ(session.run().top_n().entries[0].count, "5");
  EXPECT_EQ(session.run().top_n().entries[23].count, "20") << "a skipped box keeps its count";

  // Assigning {} empties every box, so only box 19 holds a count.
  boxes = {};
  boxes[19] = "9";
  // With the flag true the count goes into the projects database as TopSpiders=9 with the flag 1,
  // and the site's rows stay as the last save left them.
  SaveTopCounts(session.run().top_n(), Home(site), "Project0001.mdb", boxes, true);
  EXPECT_EQ(TopRows(site.home() + "Tallyfox.mdb"),
            (std::vector<std::string>{"GlobalTopSettings=1", "TopSpiders=9"}));
  EXPECT_EQ(TopRows(site.home() + "Project0001.mdb"),
            (std::vector<std::string>{"TopOperatingSystems=5", "TopPaths=0"}));
  EXPECT_EQ(session.run().top_n().global_flag, 1);
  // The flag is read back from where it was written.
  session.SelectProject(0);
  EXPECT_EQ(session.run().top_n().global_flag, 1);
  EXPECT_EQ(session.run().top_n().entries[19].count, "9");
  EXPECT_EQ(session.run().top_n().entries[0].count, "20");

  // Every box empty: no Top rows are left, so the defaults come back.
  SaveTopCounts(session.run().top_n(), Home(site), "Project0001.mdb", {}, true);
  EXPECT_EQ(TopRows(site.home() + "Tallyfox.mdb"),
            std::vector<std::string>{"GlobalTopSettings=1"});
  // An empty database name makes the save throw.
  EXPECT_THROW(SaveTopCounts(session.run().top_n(), Home(site), "", {}, false), std::exception);
}

// The service keeps both databases open, so no close of the viewer's puts
// its rows into the files: the save does, and a copy of each file alone
// holds them.
TEST(OptionsTest, SavedCountsAreInTheFilesThemselves) {
  ReportSite site;
  // These two connections hold both files open for the whole test, as the service does.
  db::Connection service_projects, service_site;
  service_projects.Open(site.home() + "Tallyfox.mdb");
  service_site.Open(site.home() + "Project0001.mdb");
  ViewerSession session(Home(site), site.home() + "GUITemp");
  session.LoadProjectCombo();
  TopNBoxes boxes;
  boxes[0] = "5";
  SaveTopCounts(session.run().top_n(), Home(site), "Project0001.mdb", boxes, false);
  const std::string copy = site.home() + "copy/";
  fs::create_directory(copy);
  // The copies are made while those connections are still open, so the rows they hold reached the
  // files through the save alone.
  for (const char* name : {"Tallyfox.mdb", "Project0001.mdb"}) fs::copy_file(site.home() + name, copy + name);
  EXPECT_EQ(TopRows(copy + "Project0001.mdb"), std::vector<std::string>{"TopOperatingSystems=5"});
  EXPECT_EQ(TopRows(copy + "Tallyfox.mdb"), std::vector<std::string>{"GlobalTopSettings=0"});
}

class SaveReportTest : public testing::Test {
 protected:
  // The work folder holds run 4711's page, with a help link around the question icon and a
  // reference to its chart, that run's chart, and a chart of run 99 that a save of run 4711 must
  // not carry.
  SaveReportTest() {
    fs::create_directories(work_);
    tf::test::WriteFile(work_ + "/4711-07122006-1.html",
                        "<a href=\"javascript:helppageopen(2)\"><img src='images/question1.gif' "
                        "border='0' alt='Click here for more information'></a>"
                        "<img src='4711-07122006-1-SessionsChart.jpg'>");
    tf::test::WriteFile(work_ + "/4711-07122006-1-SessionsChart.jpg", "jpg");
    tf::test::WriteFile(work_ + "/99-07122006-1-SessionsChart.jpg", "other run");
    fs::create_directories(out_);
  }
  // The shown report: the work folder, the page's name, and the run's chart prefix, which a save
  // replaces by the save name.
  ShownReport Shown() const { return {work_, "4711-07122006-1.html", "4711-07122006-1-"}; }

  // dir_ is declared before work_ and out_, and members start in declaration order, so the folder
  // exists when their initializers call File on it.
  tf::test::TempDir dir_;
  std::string work_ = dir_.File("GUITemp");
  std::string out_ = dir_.File("out");
};

TEST_F(SaveReportTest, PageAndPicturesTakeTheSaveName) {
  ScriptedBoxes boxes;
  // SaveName keeps the file's name without its folder and drops only the last extension; a name
  // without one stays whole.
  EXPECT_EQ(SaveName("/x/week.html"), "week");
  EXPECT_EQ(SaveName("/x/a.b.html"), "a.b");
  EXPECT_EQ(SaveName("/x/plain"), "plain");
  EXPECT_EQ(SaveReportAs(Shown(), out_ + "/week.html"), SaveOutcome::kSaved);
  // The icon inside the help link is removed while the link stays, the chart's reference takes the
  // save name in place of the run's prefix, and the written page ends in "\r\n".
  EXPECT_EQ(tf::test::ReadFile(out_ + "/week.html"),
            "<a href=\"javascript:helppageopen(2)\"></a><img src='week-SessionsChart.jpg'>\r\n");
  EXPECT_EQ(tf::test::ReadFile(out_ + "/week-SessionsChart.jpg"), "jpg");
  // Only files with the shown run's prefix are copied.
  EXPECT_FALSE(fs::exists(out_ + "/week-99-07122006-1-SessionsChart.jpg"));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Report saved as '" + out_ + "/week.html'"});
}

// The dialog takes a name as typed: a pattern names no one file.
TEST_F(SaveReportTest, ANameWithAWildcardIsRefusedAndNothingIsWritten) {
  // Each name gets a fresh ScriptedBoxes, so the single box checked is that name's own.
  for (const char* name : {"*.html", "week?.html", "*"}) {
    ScriptedBoxes boxes;
    EXPECT_EQ(SaveReportAs(Shown(), out_ + "/" + name), SaveOutcome::kRefused) << name;
    ASSERT_EQ(boxes.boxes().size(), 1u) << name;
    EXPECT_EQ(boxes.boxes()[0].text,
              "'" + std::string(name) + "' is not a valid file name: a wildcard names no one file");
    EXPECT_EQ(boxes.boxes()[0].caption, kSaveCaption);
  }
  // No refused name left any file in the output folder.
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST(SaveOfferTest, TheProjectsNameInTheDocumentsOrHomeFolder) {
  tf::test::TempDir dir;
  const std::string documents = dir.File("Documents");
  fs::create_directories(documents);
  struct Case {
    std::string project, documents;
    std::string folder, name;
  };
  const Case cases[] = {
      {"Sample site", documents, documents, "Sample site.html"},
      {"Sample site", dir.File("Missing"), dir.path(), "Sample site.html"},
      {"Sample site", "", dir.path(), "Sample site.html"},
      {"a/b*c?d\\e", documents, documents, "a_b_c_d_e.html"},
      {"", documents, documents, "report.html"},
      {"..", documents, documents, "report.html"},
  };
  for (const Case& c : cases) {
    const SaveOffer offer = OfferSave(c.project, c.documents, dir.path());
    EXPECT_EQ(offer.folder, c.folder) << c.project << " " << c.documents;
    EXPECT_EQ(offer.name, c.name) << c.project;
  }
}

TEST_F(SaveReportTest, ExistingFileIsReplacedOnlyAfterYesAndFailuresAreTold) {
  tf::test::WriteFile(out_ + "/keep.html", "mine");
  {
    // The answer is given in advance: No keeps the file and its content.
    ScriptedBoxes boxes({kIdNo});
    EXPECT_EQ(SaveReportAs(Shown(), out_ + "/keep.html"), SaveOutcome::kKept);
    EXPECT_EQ(tf::test::ReadFile(out_ + "/keep.html"), "mine");
    EXPECT_EQ(boxes.boxes().at(0).caption, kFileExistsCaption);
    EXPECT_EQ(boxes.boxes().at(0).text,
              "'" + out_ + "/keep.html' already exists, do you want to overwrite?");
  }
  {
    // Yes replaces it with the report.
    ScriptedBoxes boxes({kIdYes});
    EXPECT_EQ(SaveReportAs(Shown(), out_ + "/keep.html"), SaveOutcome::kSaved);
    EXPECT_NE(tf::test::ReadFile(out_ + "/keep.html"), "mine");
  }
  ScriptedBoxes boxes;
  // A folder that does not exist makes the save fail, with one box whose text starts as checked
  // below.
  EXPECT_EQ(SaveReportAs(Shown(), dir_.File("missing/x.html")), SaveOutcome::kFailed);
  ASSERT_EQ(boxes.texts().size(), 1u);
  // rfind from position 0 finds the text only at the start, so 0 means a prefix match.
  EXPECT_EQ(boxes.texts()[0].rfind("The report could not be saved as", 0), 0u);
}

TEST(HelpTopicTest, LinksAndPages) {
  struct Case {
    const char* address;
    bool cancel;
    std::optional<int> topic;
  };
  const Case cases[] = {
      {"JAVASCRIPT:HELPPAGEOPEN(12)", true, 12},
      {"javascript:helppageopen(32)", true, 32},
      {"javascript:void(0)", true, std::nullopt},
      {"javascript:helppageopen()", true, std::nullopt},
      {"javascript:helppageopen(99999)", true, std::nullopt},
      {"file:///x/report.html#Domains", false, std::nullopt},
  };
  // Matching ignores case; every javascript: address in the table cancels the navigation, and a
  // topic is given only for helppageopen with a number it accepts, so 99999 and an empty argument
  // give none. A file address is let through.
  for (const Case& c : cases) {
    HelpLink link = ReadHelpLink(c.address);
    EXPECT_EQ(link.cancel, c.cancel) << c.address;
    EXPECT_EQ(link.topic, c.topic) << c.address;
  }
  ReportSite site;
  // The topic page is written as HelpPage.html in the work folder given.
  const std::string page = WriteHelpTopic(Home(site), site.home() + "GUITemp", 2);
  EXPECT_EQ(page, site.home() + "GUITemp/HelpPage.html");
  const std::string text = tf::test::ReadFile(page);
  EXPECT_NE(text.find("<title>Tallyfox - "), std::string::npos);
  // A second topic writes over the same file.
  WriteHelpTopic(Home(site), site.home() + "GUITemp", 3);
  EXPECT_NE(tf::test::ReadFile(page), text) << "the file holds only the last topic";
  // A topic number of 999 makes the write throw.
  EXPECT_THROW(WriteHelpTopic(Home(site), site.home() + "GUITemp", 999), std::exception);
}

// Records each request and answers it with the flags the test sets; OpenDocument answers with
// can_start as StartProgram does, so one flag fails both.
class FakeDesktop : public DesktopWindows {
 public:
  bool RaiseWindowTitled(const std::string& title) override {
    asked_title = title;
    return window_exists;
  }
  bool StartProgram(const std::string& path) override {
    started = path;
    return can_start;
  }
  bool CanShow(const std::string& mime_type) override {
    asked_type = mime_type;
    return has_viewer;
  }
  bool OpenDocument(const std::string& path) override {
    opened = path;
    return can_start;
  }
  bool window_exists = false, can_start = true, has_viewer = true;
  std::string asked_title, started, asked_type, opened;
};

TEST(ConsoleLinkTest, RaisesTheConsoleByTitleOrStartsIt) {
  FakeDesktop desktop;
  desktop.window_exists = true;
  // With the console's window present it is raised by its title and nothing is started.
  EXPECT_EQ(BringUpConsole(desktop, "/opt/tallyfox"), ConsoleOutcome::kRaised);
  EXPECT_EQ(desktop.asked_title, "Tallyfox website log file analysis");
  EXPECT_EQ(desktop.started, "");
  desktop.window_exists = false;
  // Without that window the program Tallyfox in the given folder is started.
  EXPECT_EQ(BringUpConsole(desktop, "/opt/tallyfox"), ConsoleOutcome::kStarted);
  EXPECT_EQ(desktop.started, "/opt/tallyfox/Tallyfox");
  // A start that fails gives kFailed.
  desktop.can_start = false;
  EXPECT_EQ(BringUpConsole(desktop, "/opt/tallyfox"), ConsoleOutcome::kFailed);
}

TEST(PrintPreviewTest, TheFileIsShownOrWhatFailedIsToldWithItsName) {
  // The preview's path is the page's in the work folder, with .pdf in place of .html.
  EXPECT_EQ(PreviewPath("/w/GUITemp", "4711-07122006-1.html"), "/w/GUITemp/4711-07122006-1.pdf");
  const std::string pdf = "/w/GUITemp/4711-07122006-1.pdf";
  struct Case {
    bool written, has_viewer, can_start;
    PreviewOutcome outcome;
    std::string message;
  };
  const Case cases[] = {
      {true, true, true, PreviewOutcome::kShown, ""},
      {false, true, true, PreviewOutcome::kNotWritten,
       "The print preview '" + pdf + "' could not be written"},
      {true, false, true, PreviewOutcome::kNoViewer,
       "The print preview '" + pdf + "' could not be opened: no program to show PDF files is "
       "installed"},
      {true, true, false, PreviewOutcome::kNotOpened,
       "The print preview '" + pdf + "' could not be opened"},
  };
  // Each case gets its own FakeDesktop and ScriptedBoxes, so nothing one case records is seen by
  // the next; each failure shows one box naming the PDF, and a shown preview shows none.
  for (const Case& c : cases) {
    FakeDesktop desktop;
    desktop.has_viewer = c.has_viewer;
    desktop.can_start = c.can_start;
    ScriptedBoxes boxes;
    EXPECT_EQ(ShowPreview(desktop, c.written, pdf), c.outcome) << c.message;
    EXPECT_EQ(boxes.texts(), c.message.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.message});
    // The opener is asked only when the file and a program for it are there.
    EXPECT_EQ(desktop.opened, c.written && c.has_viewer ? pdf : "") << c.message;
  }
}

TEST(PaneSplitTest, TheSashStaysInsideAndTheWindowFollowsIt) {
  // For a pane 1000 wide the sash stays between 151 and 849: 100 rises to 151, 900 falls to 849,
  // and 300 is kept.
  EXPECT_EQ(ClampSashPosition(100, 1000), 151);
  EXPECT_EQ(ClampSashPosition(300, 1000), 300);
  EXPECT_EQ(ClampSashPosition(900, 1000), 849);
  struct Case {
    int width, moved, expected;
  };
  // Between 600 (the band of buttons) and 1024 (the screen).
  const Case cases[] = {{900, 50, 950}, {900, -60, 840}, {1000, 50, 1024}, {620, -60, 600},
                        {1100, 30, 1100}, {500, -30, 500}};
  // The new width is the old one plus the move, held between the bounds: 1000+50 gives 1024 and
  // 620-60 gives 600. A width already outside the bounds stays as it is, so 1100 and 500 do not
  // change.
  for (const Case& c : cases) {
    EXPECT_EQ(WidthAfterSashMove(c.width, c.moved, 600, 1024), c.expected)
        << c.width << " moved " << c.moved;
  }
}

TEST(AnalysisTreeTest, FortyNodesUnderSixRoots) {
  std::span<const TreeNode> nodes = AnalysisTreeNodes();
  // The tree has 40 nodes, the first of them a root, with six roots in all.
  EXPECT_EQ(nodes.size(), 40u);
  EXPECT_TRUE(nodes.front().root);
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const TreeNode& n) { return n.root; }), 6);
  // The key at index 38 is compared exactly as AnalysisTreeNodes spells it.
  EXPECT_STREQ(nodes[38].key, "Techincal");
}

}  // namespace
}  // namespace tf::viewer
