// Report launching: the date ranges and command lines of a site's scheduled
// reports, and whole launches through the report generator registered from
// the install folder.
#include "engine/reports/report_launcher.h"
#include "engine/site/installation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "interfaces/tfreport_class.h"
#include "platform/com/create.h"
#include "platform/db/connection.h"
#include "support/test_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TimeValue At(int year, int month, int day, int hour = 10) {
  return ComposeTime(year, month, day, hour, 30, 0);
}

std::vector<std::string> CommandLines(const SiteSettings& settings, TimeValue now) {
  std::vector<std::string> lines;
  for (const ScheduledReport& r : ScheduledReports(settings, now)) {
    lines.push_back(ReportCommandLine("Site A", "/srv/reports", r.name, r.first, r.last));
  }
  return lines;
}

SiteSettings AllRanges() {
  SiteSettings s;
  for (std::int32_t* on : {&s.RptYesterday, &s.RptCurWeek, &s.RptCurMonth, &s.RptCurYear,
                           &s.Rpt7days, &s.Rpt30days, &s.Rpt90days, &s.Rpt365days,
                           &s.RptCustomdays}) {
    *on = 1;
  }
  return s;
}

TEST(ReportLauncherTest, NineCommandLinesForAFixedClock) {
  const std::string head = "/p \"Site A\" /d \"/srv/reports\" /r ";
  // Wednesday 3/15/2006: yesterday is Tuesday 3/14.
  EXPECT_EQ(CommandLines(AllRanges(), At(2006, 3, 15)),
            (std::vector<std::string>{
                head + "\"Yesterday\" /s 03/14/2006-03/14/2006",
                head + "\"CurWeek\" /s 03/12/2006-03/14/2006",
                head + "\"CurMonth\" /s 03/01/2006-03/14/2006",
                head + "\"CurYear\" /s 01/01/2006-03/14/2006",
                head + "\"7days\" /s 03/08/2006-03/14/2006",
                head + "\"30days\" /s 02/13/2006-03/14/2006",
                head + "\"90days\" /s 12/15/2005-03/14/2006",
                head + "\"365days\" /s 03/14/2005-03/14/2006",
                head + "\"Custom\" /s 11/15/2005-03/14/2006",
            }));

  SiteSettings some;
  some.RptCurWeek = some.RptCustomdays = 1;
  some.RptCustomdaysValue = 3;
  some.RptNameCustomdays = "Last three";
  EXPECT_EQ(CommandLines(some, At(2006, 3, 15, 0)),
            (std::vector<std::string>{head + "\"CurWeek\" /s 03/12/2006-03/14/2006",
                                      head + "\"Last three\" /s 03/12/2006-03/14/2006"}));
  EXPECT_TRUE(ScheduledReports(SiteSettings(), At(2006, 3, 15)).empty());
}

TEST(ReportLauncherTest, WeeksAndMonthsAtTheirEdges) {
  struct Case {
    TimeValue now;
    const char* week;
    const char* month;
  };
  const Case cases[] = {
      // On a Sunday the week is the whole past one; on a Monday, Sunday alone.
      {At(2006, 3, 19), "03/12/2006-03/18/2006", "03/01/2006-03/18/2006"},
      {At(2006, 3, 20), "03/19/2006-03/19/2006", "03/01/2006-03/19/2006"},
      // On the 1st the month is the whole previous month.
      {At(2006, 4, 1), "03/26/2006-03/31/2006", "03/01/2006-03/31/2006"},
      {At(2007, 1, 1, 0), "12/31/2006-12/31/2006", "12/01/2006-12/31/2006"},
  };
  SiteSettings s;
  s.RptCurWeek = s.RptCurMonth = 1;
  for (const Case& c : cases) {
    std::vector<ScheduledReport> reports = ScheduledReports(s, c.now);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(FormatTime("%G", reports[0].first) + "-" + FormatTime("%G", reports[0].last),
              c.week);
    EXPECT_EQ(FormatTime("%G", reports[1].first) + "-" + FormatTime("%G", reports[1].last),
              c.month);
  }
}

// An install folder as the install step makes it (the report generator,
// the chart library and the support component registered), with a projects
// database naming "Site A". The tests that take a registration back show
// what the launcher does with an install that lost it.
class GenerateReportsTest : public testing::Test {
 protected:
  GenerateReportsTest() {
    test::StageInstall(dir_.path(), {"runtime", "components"});
    fs::copy_file(dir_.File("TallyfoxTemplate.mdb"), dir_.File("Tallyfox.mdb"));
    fs::copy_file(dir_.File("ProjectTemplate.mdb"), dir_.File("Project0001.mdb"));
    Sql("Tallyfox.mdb",
        "INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) VALUES (1, 'Site A', "
        "'Project0001.mdb')");
    Sql("Project0001.mdb",
        "INSERT INTO tblDay (EntryDate, Category, ItemID, Hits) VALUES (#1/2/2006#, 101, 0, 5)");
    site_.ProjectName = "Site A";
    site_.DatabaseName = "Project0001.mdb";
    site_.settings.RepDirectory = Out();
  }

  void Sql(const std::string& file, const std::string& statement) {
    db::Connection db;
    db.Open(dir_.File(file));
    db.Execute(statement);
  }
  std::string Out() const { return dir_.File("reports"); }

  test::TempDir dir_;
  Installation installation_;
  CSite site_{installation_};
  std::string text_ = "old text";
};

TEST_F(GenerateReportsTest, RegistersTheGeneratorAndMakesEveryEnabledReport) {
  // An install that lost the generator's registration: the engine makes it
  // again from the install folder.
  ASSERT_EQ(com::RegisterComDll(dir_.File(report::kTFReportLibrary), false), 1);
  com::ComPtr<report::ITFReportClass> probe;
  ASSERT_EQ(com::CoCreateInstance(report::kTFReportClassClsid, &probe), com::REGDB_E_CLASSNOTREG);

  // With no range enabled the generator is still registered and created.
  EXPECT_TRUE(GenerateReports(site_, text_, 100));
  EXPECT_EQ(text_, "");
  EXPECT_EQ(com::CoCreateInstance(report::kTFReportClassClsid, &probe), com::S_OK);
  probe.Reset();

  site_.settings.RptYesterday = site_.settings.RptCurMonth = 1;
  site_.settings.RptNameCurMonth = "month";
  EXPECT_TRUE(GenerateReports(site_, text_, 100)) << text_;
  EXPECT_TRUE(fs::exists(Out() + "/Yesterday.html"));
  EXPECT_TRUE(fs::exists(Out() + "/month.html"));
  EXPECT_TRUE(fs::exists(Out() + "/help/32.html"));

  // A failing range does not stop the others; the last failure's text stays.
  site_.settings.RptNameYesterday = "";
  text_.clear();
  EXPECT_FALSE(GenerateReports(site_, text_, 100));
  EXPECT_EQ(text_, "No name was specified for report");
}

TEST_F(GenerateReportsTest, ResultsBecomeTheirTexts) {
  site_.settings.RptYesterday = 1;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string text;
  };
  // Each report folder fault is told as which, with the folder.
  const std::string file = dir_.File("Tallyfox.mdb");
  const Case cases[] = {
      {"no folder", [&] { site_.settings.RepDirectory.clear(); },
       "No directory was specified for reports"},
      {"no site", [&] { site_.ProjectName = "Nobody"; }, "The project does not exist"},
      {"missing parent", [&] { site_.settings.RepDirectory = Out() + "/no/such"; },
       "The report folder's parent folder does not exist: " + Out() + "/no/such"},
      {"a file there", [&] { site_.settings.RepDirectory = file; },
       "The report folder is a file, not a folder: " + file},
      {"a file for its parent", [&] { site_.settings.RepDirectory = file + "/reports"; },
       "The report folder's parent is a file, not a folder: " + file + "/reports"},
      {"quote in folder", [&] { site_.settings.RepDirectory = Out() + "\" /d \"/tmp"; },
       "A report folder's name cannot hold a double quote: " + Out() + "\" /d \"/tmp"},
      {"quote in site name",
       [&] { site_.ProjectName = "Site A\" /d \"" + dir_.File("elsewhere"); },
       "The project does not exist"},
      {"no help texts", [&] { fs::remove(dir_.File("SystemTemplate.mdb")); },
       "TFreportCOM returned error code -2240; (hr=0)"},
      {"no data", [&] { Sql("Project0001.mdb", "DELETE FROM tblDay"); },
       "There is no information in the log files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_FALSE(GenerateReports(site_, text_, 100));
    EXPECT_EQ(text_, c.text);
    site_.ProjectName = "Site A";
    site_.settings.RepDirectory = Out();
  }
  // The text is cut to the caller's size.
  EXPECT_FALSE(GenerateReports(site_, text_, 10));
  EXPECT_EQ(text_, "There is ");
}

// A member's report run makes the report folder; the service's account,
// another member of the group, then writes the site's reports there,
// whatever her umask. Her folder was hers and her own group's, and the
// service's run failed. A folder made otherwise says so with its name.
TEST_F(GenerateReportsTest, AReportFolderAMemberMadeIsWrittenByTheServicesAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as other accounts";
  constexpr uid_t kMember = 64301, kService = 64302;
  constexpr gid_t kMembersOwnGroup = 64311, kGroup = 64300;
  test::ShareInstallWithGroup(dir_.path(), kGroup);
  // A folder of the web server's that every account may write into.
  test::TempDir www;
  ASSERT_EQ(chmod(www.path().c_str(), 01777), 0);
  const std::string told = www.File("told");

  // The site's report over its one day, as tf-analyze writes it; 0 when
  // written, else the failure's text in `told`.
  auto report = [&](const std::string& folder) {
    site_.settings.RepDirectory = folder;
    std::string text;
    const TimeValue day = ComposeDate(2006, 1, 2);
    if (GenerateRangeReport(site_, day, day, "report", text, CSite::kStatusSize)) return 0;
    test::WriteFile(told, text);
    return 1;
  };
  const std::string stats = www.File("stats");
  ASSERT_EQ(test::RunAsMember(kMember, kMembersOwnGroup, kGroup, 077,
                              [&] { return report(stats); }),
            0);
  EXPECT_EQ(test::RunAsMember(kService, kGroup, 0007, [&] { return report(stats); }), 0)
      << test::ReadFile(told);
  for (const std::string& made :
       {stats, stats + "/help", stats + "/report.html", stats + "/help/1.html"}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_gid, kGroup) << made;
    EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 02770u : 0660u) << made;
  }

  // A folder the member made for herself alone.
  const std::string own = www.File("own");
  ASSERT_EQ(test::RunAsMember(kMember, kMembersOwnGroup, kGroup, 022,
                              [&] { return mkdir(own.c_str(), 0777); }),
            0);
  EXPECT_EQ(test::RunAsMember(kService, kGroup, 0007, [&] { return report(own); }), 1);
  EXPECT_EQ(test::ReadFile(told),
            "The account uid " + std::to_string(kService) +
                " may not write into the report folder: " + own);
}

TEST_F(GenerateReportsTest, AFailureAfterARunIsTheSitesErrorAndAnEventLogLine) {
  site_.settings.RptYesterday = 1;
  site_.history.RptDate = 1234;
  // The report generator cannot create the support component.
  ASSERT_EQ(com::RegisterComDll(dir_.File("TFsupport.so"), false), 1);
  const std::string failure = "TFreportCOM returned error code -1010; (hr=0)";
  site_.OpenEventLog();
  GenerateReportsAfterRun(site_);
  site_.CloseEventLog();
  EXPECT_EQ(site_.history.RptStatus, failure);
  EXPECT_EQ(site_.history.RptDate, 1234) << "the time of the last generation that worked";
  EXPECT_EQ(site_.ErrorText(), "Error generating reports: " + failure);
  EXPECT_NE(test::ReadFile(dir_.File("Project0001.txt")).find("Error generating reports: TFreportCOM"),
            std::string::npos);

  ASSERT_EQ(com::RegisterComDll(dir_.File("TFsupport.so"), true), 1);
  GenerateReportsAfterRun(site_);
  EXPECT_EQ(site_.history.RptStatus, "Successfully generated.");
  EXPECT_GT(site_.history.RptDate, 1234);
}

}  // namespace
}  // namespace tf
