// Whole report runs through the component library, as the engine calls it:
// result codes, the files a run leaves, and the page's contents.
#include <gtest/gtest.h>

#include <filesystem>

#include "interfaces/tfreport_class.h"
#include "platform/com/create.h"
#include "report/report_run.h"
#include "tests/report/fake_chart.h"
#include "tests/report/report_site.h"

namespace tf::report::test {
namespace {

namespace fs = std::filesystem;

// A week of statistics, Sunday 1/1/2006 to Saturday 1/7/2006.
void FillWeek(ReportSite& s) {
  int home = s.Item(1, "/index.html");
  int buy = s.Item(1, "/buy.html");
  int hostile = s.Item(1, "<script>alert(1)</script>");
  int logo = s.Item(2, "/logo.png");
  int phrase = s.Item(402, "cheap widgets");
  const std::pair<int, const char*> groups[] = {
      {405, "Firefox"}, {405, "Opera"}, {406, "Firefox 1.5"}, {407, "Windows"},
      {408, "Windows XP"}, {409, "English"}, {404, "Germany"}, {302, "www.example.org"}};
  for (int d = 1; d <= 7; ++d) {
    const std::string date = "1/" + std::to_string(d) + "/2006";
    s.Day(date, 101, 0, 100 + d);
    s.Day(date, 102, 0, 50);
    s.Day(date, 104, 0, 5);
    s.Day(date, 201, 0, 10, 0, 0, 600);
    s.Day(date, 202, 0, 8);
    s.Day(date, 1, home, 60, 60000, 10, 1200, 8, 3);
    s.Day(date, 1, buy, 40, 20000, 5, 300, 1, 4);
    s.Day(date, 2, logo, 50, 100000, 10);
  }
  s.Day("1/3/2006", 1, hostile, 1, 0, 1);
  for (const auto& [category, name] : groups) s.Day("1/2/2006", category, s.Item(category, name), 3);
  for (int hour : {9, 10, 15}) {
    s.Hour("1/3/2006 " + std::to_string(hour) + ":00:00", 101, 10);
    s.Hour("1/3/2006 " + std::to_string(hour) + ":00:00", 201, 2);
  }
  s.TargetHit("1/2/2006", buy, phrase, 2, 3);
  s.Visitor("1/2/2006", "10.0.0.1", 30);
  s.Domain("10.0.0.1", "host.example.com");
  s.HitStatus("1/4/2006", 404, hostile, 5);
  s.Path("1/2/2006", home, hostile, 7);
}

class ReportRunTest : public testing::Test {
 protected:
  static com::ComPtr<ITFReportClass> NewReport() {
    com::ComPtr<ITFReportClass> report;
    EXPECT_EQ(com::CoCreateInstance(kTFReportClassClsid, &report), com::S_OK);
    return report;
  }
  // LoadProject by its slot, as the engine calls it.
  static com::Variant Load(ITFReportClass& report, const std::string& line) {
    com::Variant argument(line);
    com::Variant result;
    EXPECT_EQ(report.LoadProject(&argument, &result), com::S_OK);
    return result;
  }
  com::Variant Load(const std::string& line) { return Load(*NewReport().get(), line); }
  std::string Page(const std::string& name = "daily") {
    return tf::test::ReadFile(site_.OutFile(name + ".html"));
  }

  ReportSite site_;
};

TEST_F(ReportRunTest, CommandLineResults) {
  const std::string out = site_.out();
  struct Case {
    std::string line;
    std::int32_t result;
  };
  const Case cases[] = {
      {"/p \"Site A\" /s 1/1/2006-1/7/2006", -10},
      {"/D \"" + out + "\" /p \"Site A\" /s 1/1/2006-1/7/2006", -10},
      {"/d \"" + out + "\" /s 1/1/2006-1/7/2006", -11},
      {"/d \"" + out + "\" /p \"Site A\"", -12},
      {"/p \"Nobody\" /d \"" + out + "\" /s 1/1/2006-1/7/2006", -13},
      // A quote inside the name is a value like any other.
      {"/p \"Joe's site\" /d \"" + out + "\" /s 1/1/2006-1/7/2006", -13},
      {"/d \"" + out + "\" /s 1/1/2006-1/7/2006 /p \"Site A", -2210},
      {"/p \"Site A\" /d \"" + out + "\" /r \"../escape\" /s 1/1/2006-1/7/2006", -2215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    com::Variant result = Load(c.line);
    EXPECT_EQ(result.ToInt32(), c.result);
    EXPECT_EQ(result.vt(), c.result >= -13 ? com::VT_I2 : com::VT_I4);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(ReportRunTest, SiteWithoutDataGivesMinus2AfterMakingTheFolders) {
  com::Variant result = Load(site_.CommandLine("1/1/2006-1/7/2006"));
  EXPECT_EQ(result.vt(), com::VT_I2);
  EXPECT_EQ(result.i2(), -2);
  for (const char* folder : {"images", "help", "chart"}) {
    EXPECT_TRUE(fs::is_directory(site_.OutFile(folder))) << folder;
  }
  EXPECT_EQ(tf::test::ReadFile(site_.OutFile("images/question1.gif")),
            tf::test::ReadFile(site_.home() + "GUITemp/images/question1.gif"));
  EXPECT_TRUE(fs::is_empty(site_.OutFile("help")));
  EXPECT_FALSE(fs::exists(site_.OutFile("daily.html")));
}

// The help icon is the group's to write, as every file of a report is,
// though the installed one is read-only; an older read-only copy in the
// folder is replaced.
TEST_F(ReportRunTest, HelpIconIsTheGroupsToWrite) {
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const std::string installed = site_.home() + "GUITemp/images/question1.gif";
  const std::string icon = site_.OutFile("images/question1.gif");
  fs::permissions(installed, read_only);
  fs::create_directories(site_.OutFile("images"));
  tf::test::WriteFile(icon, "older");
  fs::permissions(icon, read_only);
  tf::test::ScopedUmask group(002);
  Load(site_.CommandLine("1/1/2006-1/7/2006"));
  EXPECT_EQ(static_cast<unsigned>(fs::status(icon).permissions()), 0664u);
  EXPECT_EQ(tf::test::ReadFile(icon), tf::test::ReadFile(installed));
}

TEST_F(ReportRunTest, FailuresGiveTheCodeOfTheStepThatFailed) {
  site_.Day("1/2/2006", 101, 0, 5);
  // The help pages cannot be written when the output folder could not be made.
  EXPECT_EQ(Load("/p \"Site A\" /d \"" + site_.OutFile("no/such") + "\" /s 1/1/2006-1/7/2006")
                .ToInt32(),
            -2250);
  fs::rename(site_.home() + "SystemTemplate.mdb", site_.home() + "moved.mdb");
  EXPECT_EQ(Load(site_.CommandLine("1/1/2006-1/7/2006")).ToInt32(), -2240);
  EXPECT_FALSE(fs::exists(site_.OutFile("daily.html")));
  site_.site().Execute("DELETE FROM tblSettingsInteger WHERE Name LIKE 'Stats*'");
  EXPECT_EQ(Load(site_.CommandLine("1/1/2006-1/7/2006")).ToInt32(), -2080);
}

TEST_F(ReportRunTest, RangeWithoutHitsSaysSo) {
  site_.Day("1/2/2006", 101, 0, 5);
  fs::remove(site_.home() + "style.css");
  com::Variant result = Load(site_.CommandLine("2/1/2006-2/7/2006"));
  EXPECT_EQ(result.vt(), com::VT_I2);
  EXPECT_EQ(result.i2(), 1);
  // Without style.css an empty one is made, and the page begins with the
  // first generated rule.
  EXPECT_EQ(fs::file_size(site_.home() + "style.css"), 0u);
  std::string page = Page();
  EXPECT_EQ(page.rfind("font.stats_header {", 0), 0u);
  const std::string line =
      "<p><center><font color=red face=arial size=3><b>There is no data for the requested time "
      "period</b></font></center>\r\n";
  ASSERT_GE(page.size(), line.size());
  EXPECT_EQ(page.substr(page.size() - line.size()), line);
  EXPECT_EQ(page.find("General Statistics"), std::string::npos);
  EXPECT_EQ(fs::directory_iterator(site_.OutFile("help"))->path().extension(), ".html");
}

TEST_F(ReportRunTest, DatesThatDoNotReadFallBackToTheLast30DaysOfData) {
  site_.Day("1/2/2006", 101, 0, 5);
  site_.Day("1/7/2006", 101, 0, 5);
  for (const char* range : {"01/05/2006", "2006-01-01-2006-01-07", "1/1/2006-1/40/2006"}) {
    SCOPED_TRACE(range);
    ASSERT_EQ(Load(site_.CommandLine(range)).ToInt32(), 1);
    EXPECT_NE(Page().find("Thu, Dec 8th, 2005-Sat, Jan 7th, 2006<br>30 Days"), std::string::npos);
  }
}

TEST_F(ReportRunTest, WeekReport) {
  FillWeek(site_);
  com::Variant result = Load(site_.CommandLine("01/01/2006-01/07/2006"));
  ASSERT_EQ(result.ToInt32(), 1);

  // The files: the page, 32 help pages, the icon and every section's chart.
  int help_pages = 0;
  for (const auto& entry : fs::directory_iterator(site_.OutFile("help"))) {
    help_pages += entry.path().extension() == ".html";
  }
  EXPECT_EQ(help_pages, 32);
  EXPECT_TRUE(fs::exists(site_.OutFile("images/question1.gif")));
  for (const char* chart :
       {"SessionsChart", "VisitorsChart", "DayChart", "HTMLDayChart", "FormDayChart",
        "BandwidthChart", "hourofdaychart", "dayofweekchart", "OperatingSystems",
        "OperatingSystemVersions", "Browser", "BrowserVersion", "Languages", "Regions"}) {
    EXPECT_TRUE(fs::exists(site_.OutFile(std::string("chart/daily-") + chart + ".jpg"))) << chart;
  }
  EXPECT_NE(tf::test::ReadFile(site_.OutFile("help/32.html")).find("Tallyfox - Paths"),
            std::string::npos);

  std::string page = Page();
  EXPECT_EQ(page.rfind("<html>", 0), 0u);  // style.css opens the page
  EXPECT_NE(page.find("Sun, Jan 1st, 2006-Sat, Jan 7th, 2006<br>7 Days"), std::string::npos);
  // General Statistics: 1,113 hits, 1,260,000 bytes, 56 users, 70 sessions
  // of 4,200 seconds in all.
  const std::pair<const char*, const char*> figures[] = {
      {"Total Hits:", "1,113"},
      {"Average Hits Per Day:", "159"},
      {"Average Hits Per User:", "19.88"},
      {"Total Data Transferred:", "1,260,000"},
      {"Average Data Transferred Per Day:", "180,000"},
      {"Average Data Transferred Per Hit:", "1,132.08"},
      {"Total Users:", "56"},
      {"Average Users Per Day:", "8."},
      {"Total Sessions:", "70"},
      {"Average Sessions Per Day:", "10"},
      {"Average Sessions per User:", "1"},
      {"Total Time Users Spent on Site:", "1:10:00"},
      {"Average Time Spent Per User:", "01:15"},
      {"Average Time Spent Per Sessions:", "60"},
  };
  for (const auto& [label, value] : figures) EXPECT_EQ(GeneralFigure(page, label), value) << label;
  EXPECT_NE(page.find("Sessions Per Day"), std::string::npos);
  EXPECT_NE(page.find("Bandwidth Used Per Day (kb)"), std::string::npos);
  EXPECT_NE(page.find("Top 20&nbsp;Operating Systems"), std::string::npos);
  EXPECT_NE(page.find("&nbsp;&nbsp;&nbsp;&nbsp;67%</font>"), std::string::npos);
  std::size_t target = page.find("Target Page - /buy.html");
  ASSERT_NE(target, std::string::npos);
  EXPECT_EQ(page.find("Target Page - ", target + 1), std::string::npos);
  // A page name from the logs never becomes markup.
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("Top 10&nbsp;Paths"), std::string::npos);
}

// Hits and sessions but no users: the figures of 0 come out as the number
// patterns print 0, an empty cell or the decimal mark alone.
TEST_F(ReportRunTest, FiguresOfARangeWithHitsButNoUsers) {
  site_.Day("1/2/2006", 101, 0, 30, 0);
  site_.Day("1/2/2006", 1, 0, 30, 3000);
  site_.Day("1/2/2006", 201, 0, 4, 0, 0, 400);
  ASSERT_EQ(Load(site_.CommandLine("1/1/2006-1/7/2006")).ToInt32(), 1);
  const std::string page = Page();
  const std::pair<const char*, const char*> figures[] = {
      {"Total Users:", ""},
      {"Average Sessions per User:", ""},
      {"Average Hits Per User:", "."},
      {"Average Users Per Day:", "."},
      {"Average Time Spent Per User:", "00"},
      // The figures beside them that have values keep them.
      {"Total Hits:", "30"},
      {"Total Sessions:", "4"},
      {"Average Sessions Per Day:", "1"},
      {"Average Time Spent Per Sessions:", "01:40"},
  };
  for (const auto& [label, value] : figures) EXPECT_EQ(GeneralFigure(page, label), value) << label;
}

TEST_F(ReportRunTest, OneDayIsShownByHourWithoutBandwidth) {
  FillWeek(site_);
  ASSERT_EQ(Load(site_.CommandLine("1/3/2006-1/3/2006", "oneday")).ToInt32(), 1);
  std::string page = Page("oneday");
  EXPECT_NE(page.find("1 Day</center>"), std::string::npos);
  for (const char* title : {"Sessions Per Hour", "Visitors Per Hour", "Total Hits Per Hour",
                            "HTML Hits Per Hour", "Form Hits Per Hour"}) {
    EXPECT_NE(page.find(title), std::string::npos) << title;
  }
  EXPECT_EQ(page.find("Bandwidth Used"), std::string::npos);
  EXPECT_FALSE(fs::exists(site_.OutFile("chart/oneday-BandwidthChart.jpg")));
  EXPECT_TRUE(fs::exists(site_.OutFile("chart/oneday-SessionsChart.jpg")));
  // Sessions by hour come from the hourly table: 2 of 6 at 9 AM.
  EXPECT_NE(page.find(" 9 AM  </td><td align=right><font class='text_normal'> 2</td>"),
            std::string::npos);
}

TEST_F(ReportRunTest, SiteNameWithAQuote) {
  FillWeek(site_);
  site_.site().Execute("UPDATE tblSettingsString SET StringValue = 'red' WHERE Name = "
                       "'StatsPageBackgroundColor'");
  db::Connection projects;
  projects.Open(site_.home() + "Tallyfox.mdb");
  projects.Execute("UPDATE tblProjects SET ProjectName = 'Joe''s <Site>'");
  ASSERT_EQ(Load("/p \"joe's <site>\" /d \"" + site_.out() + "\" /s 1/1/2006-1/7/2006").ToInt32(),
            1);
  std::string page = Page("report");
  // The title falls back to the name given; the bad colour to the default.
  EXPECT_NE(page.find("<font class='stats_header'>joe&#39;s &lt;site&gt;</font>"),
            std::string::npos);
  EXPECT_NE(page.find("<body leftmargin=7 topmargin=7 bgcolor=\"FFFFFF\">"), std::string::npos);
  EXPECT_TRUE(fs::exists(site_.OutFile("chart/report-SessionsChart.jpg")));
}

TEST_F(ReportRunTest, RunsOnOneObjectAreIndependent) {
  FillWeek(site_);
  site_.SiteInteger("TopPaths", 0);
  com::ComPtr<ITFReportClass> report = NewReport();
  ASSERT_EQ(Load(*report.get(), site_.CommandLine("1/1/2006-1/7/2006", "week")).ToInt32(), 1);
  site_.SiteInteger("TopPaths", 3);
  ASSERT_EQ(Load(*report.get(), site_.CommandLine("1/3/2006-1/3/2006", "second")).ToInt32(), 1);
  ASSERT_EQ(Load(site_.CommandLine("1/3/2006-1/3/2006", "fresh")).ToInt32(), 1);
  std::string second = Page("second");
  std::string fresh = Page("fresh");
  // The pages differ only in their picture names.
  for (std::size_t at = second.find("second-"); at != std::string::npos;
       at = second.find("second-", at)) {
    second.replace(at, 7, "fresh-");
  }
  EXPECT_EQ(second, fresh);
  EXPECT_EQ(Page("week").find("Top 10&nbsp;Paths"), std::string::npos);
  EXPECT_NE(fresh.find("Top 3&nbsp;Paths"), std::string::npos);
}

// The inner steps on their own work on what the last run settled: a
// section's step writes the section its routine writes last, for the run's
// range, and the page file takes it.
TEST_F(ReportRunTest, InnerStepsOnTheirOwnWorkOnTheLastRun) {
  FillWeek(site_);
  com::ComPtr<ITFReportClass> report = NewReport();
  ASSERT_EQ(Load(*report.get(), site_.CommandLine("1/1/2006-1/7/2006")).ToInt32(), 1);
  const std::string page = Page();
  com::Variant ignored;
  EXPECT_EQ(report->Paths_Info(&ignored), com::S_OK);
  EXPECT_EQ(report->Report_Errors(&ignored), com::S_OK);
  EXPECT_EQ(report->WriteHTMLFile(&ignored), com::S_OK);
  const std::string again = Page();
  const std::string paths = "Top 10&nbsp;Paths";
  const std::string errors = "Top 20&nbsp;Server Errors";
  ASSERT_EQ(again.substr(0, page.size() - 2), page.substr(0, page.size() - 2));
  const std::string added = again.substr(page.size() - 2);
  EXPECT_EQ(added.rfind("<p><table class='box'", 0), 0u) << added.substr(0, 80);
  EXPECT_LT(added.find(paths), added.find(errors));
  EXPECT_NE(added.find(errors), std::string::npos);
}

// The steps that sections take inside them (a series walk, a picture's
// start, a target page's table), on their own: each is taken again as the
// object's last run took it, for that run's range, and the page file takes
// what it writes. Before any run, or after a run that did not take it, it
// fails. A run that stopped inside a section leaves that section's settings.
TEST_F(ReportRunTest, StepsInsideSectionsAreTakenAgainAsTheLastRunTookThem) {
  FillWeek(site_);
  com::ComPtr<ITFReportClass> report = NewReport();
  using Method = com::HRESULT (ITFReportClass::*)(com::Variant*);
  const std::pair<const char*, Method> steps[] = {
      {"Query_Hourly", &ITFReportClass::Query_Hourly},
      {"Query_Day", &ITFReportClass::Query_Day},
      {"Chart_Initiate", &ITFReportClass::Chart_Initiate},
      {"Report_Target_Sub", &ITFReportClass::Report_Target_Sub},
  };
  // Takes every step in turn; the names of those that succeeded.
  auto take_steps = [&] {
    std::string taken;
    for (const auto& [name, method] : steps) {
      com::Variant ignored;
      if ((report.get()->*method)(&ignored) == com::S_OK) taken += std::string(name) + " ";
    }
    return taken;
  };
  // The page as WriteHTMLFile writes it now.
  auto written_page = [&] {
    com::Variant ignored;
    EXPECT_EQ(report->WriteHTMLFile(&ignored), com::S_OK);
    return Page();
  };
  // What the page gained after `before`, which ended the page file then.
  auto added = [](const std::string& before, const std::string& after) {
    const std::size_t end = before.size() - 2;  // before its closing line end
    EXPECT_EQ(after.substr(0, end), before.substr(0, end));
    return after.substr(end, after.size() - 2 - end);
  };

  EXPECT_EQ(take_steps(), "");

  // One day: the hourly walks, no daily one, and the day's target page.
  ASSERT_EQ(Load(*report.get(), site_.CommandLine("1/2/2006-1/2/2006")).ToInt32(), 1);
  std::string before = Page();
  EXPECT_EQ(take_steps(), "Query_Hourly Chart_Initiate Report_Target_Sub ");
  std::string part = added(before, written_page());
  EXPECT_EQ(part.rfind("<table width=100% cellspacing=0 border=0>", 0), 0u) << part.substr(0, 80);
  EXPECT_EQ(Count(part, "Most Popular Day of the Week"), 1);
  EXPECT_EQ(Count(part, "Target Page - /buy.html"), 1);
  EXPECT_LT(part.find("Most Popular Day of the Week"), part.find("Target Page - "));

  // A range without hits takes none of them.
  ASSERT_EQ(Load(*report.get(), site_.CommandLine("2/1/2006-2/7/2006")).ToInt32(), 1);
  before = Page();
  EXPECT_EQ(take_steps(), "");
  EXPECT_EQ(added(before, written_page()), "");

  // A week whose run stops in the hour-of-day section, for want of its
  // table: the hourly step writes that section, the daily step the
  // bandwidth, the last daily series the run wrote.
  site_.site().Execute("ALTER TABLE tblHour RENAME TO tblHourAway");
  EXPECT_LT(Load(*report.get(), site_.CommandLine("1/1/2006-1/7/2006")).ToInt32(), 0);
  site_.site().Execute("ALTER TABLE tblHourAway RENAME TO tblHour");
  before = written_page();
  EXPECT_EQ(Count(before, "Usage By Hour"), 0);
  EXPECT_EQ(take_steps(), "Query_Hourly Query_Day Chart_Initiate ");
  part = added(before, written_page());
  EXPECT_EQ(Count(part, "Usage By Hour of the Day (Hits)"), 1);
  EXPECT_EQ(Count(part, "Bandwidth Used Per Day (kb)"), 1);
  EXPECT_EQ(Count(part, "Most Popular Day of the Week"), 0);
}

// Chart_Initiate on its own begins again, on the run's chart object, the
// picture that the run began last: after a week, the regions' pie.
TEST_F(ReportRunTest, ChartInitiateOnItsOwnBeginsTheRunsLastPictureAgain) {
  FillWeek(site_);
  ReportRun run;
  ASSERT_EQ(run.LoadProject(com::Variant(site_.CommandLine("1/1/2006-1/7/2006"))).ToInt32(), 1);
  FakeChart* chart = new FakeChart;
  run.SetChartObject(com::ComPtr<com::IDispatch>(chart));
  run.TakeStepAgain(InnerStep::kChartInitiate);
  EXPECT_EQ(run.current_step(), kChartInitiate.ended);
  EXPECT_EQ(chart->calls(),
            (std::vector<std::string>{
                "BeginChart(" + site_.OutFile("chart/daily-Regions.jpg") + ",1,500,220)",
                "SetBackgroundColor(16777215)", "SetFont(arial,20,0,0,0,0)", "SetTitle(Regions)",
                "Pie3dBegin(0,0,250,220,5)", "SetFont(Arial,14,0,False,True,0)"}));
}

}  // namespace
}  // namespace tf::report::test

// The chart library's fonts come from fontconfig, which keeps its data for
// the life of the process; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// A picture begun on its own, after its run, leaves the leak checker of
// this toolchain a thread-local block of the drawing libraries that it
// cannot walk (it stops with a fault of its own at exit); without the
// thread-local roots it can only report more, never less.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
