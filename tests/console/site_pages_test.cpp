// The site pages without windows: what each page reads from and writes
// into a site, and the checks that keep a page open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "console/site_folders_page.h"
#include "console/site_general_page.h"
#include "console/site_reports_page.h"
#include "console/site_run_pages.h"
#include "console/site_schedule_page.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "support/message_box_recorder.h"
#include "support/test_support.h"

namespace tf::console {
namespace {

namespace fs = std::filesystem;

// The fields of a General page with a valid address, limit and zone, so that each test changes
// only what it checks.
SiteGeneralFields NamedFields(std::string name) {
  SiteGeneralFields fields;
  fields.project_name = std::move(name);
  fields.ip_address = "10.1.2.3";
  fields.session_limit = "45";
  fields.fixed_offset = "-5:30";
  return fields;
}

TEST(SiteGeneralPage, QuotedNamesAreStoredAsTypedWithinTheirField) {
  Installation installation;
  CSite site(installation);
  // Outer blanks are trimmed, but the single and doubled quotes inside the name are kept exactly
  // as typed.
  StoreSiteGeneral(NamedFields("  O'Brien's ''shop''  "), site);
  EXPECT_EQ(site.ProjectName, "O'Brien's ''shop''");
  // The name runs 150 quotes, 30 'x' and twelve two-byte characters, 204 bytes in all, so the cut
  // falls inside the multibyte tail.
  std::string long_name(150, '\'');
  long_name += std::string(30, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  StoreSiteGeneral(NamedFields(long_name), site);
  EXPECT_EQ(site.ProjectName.size(), CSite::kProjectNameSize - 2);  // cut before a character
  EXPECT_EQ(site.ProjectName, long_name.substr(0, CSite::kProjectNameSize - 2));
  // The address is packed with its first octet in the low byte: 10, 1 << 8, 2 << 16 and 3 << 24.
  EXPECT_EQ(site.site_address, (3u << 24) | (2u << 16) | (1u << 8) | 10u);
  EXPECT_EQ(site.settings.SessionTimelimit, 45);
  // "-5:30" gives -(5 × 3600 + 30 × 60) = -19800 seconds.
  EXPECT_EQ(site.settings.Timezone, -5.5 * 3600);
}

// The minutes are the decimal integer of their text and the fixed zone what
// ParseTimeOffset makes of its text (hours up to 24, minutes and seconds up
// to 59, anything else 0) when that is within a day either way, else 0;
// neither keeps the page.
TEST(SiteGeneralPage, MinutesAndTheFixedZoneAreStoredAsTheyReadWithoutAWord) {
  Installation installation;
  struct Case {
    const char* minutes;
    std::int32_t stored_minutes;
    const char* zone;
    double stored_zone;
  };
  // Worked cases: " 45 minutes" reads its leading integer 45, and "99999999999" is clamped to
  // 2147483647. "24" is 86400 and is kept, but "24:30" (88200) and "-24:00:01" (-86401) pass a day
  // and become 0. "24:60" and "- 5:30" parse to 0.
  const Case cases[] = {
      {"45", 45, "-5:30", -19800},      {" 45 minutes", 45, " +1:00:30 ", 3630},
      {"1441", 1441, "24:30", 0},       {"0", 0, "24", 86400},
      {"1", 1, "-24:00:00", -86400},    {"2", 2, "-24:00:01", 0},
      {"abc", 0, "25", 0},              {"-3", -3, "24:60", 0},
      {"99999999999", 2147483647, "- 5:30", 0}, {"", 0, "abc", 0},
  };
  for (const Case& c : cases) {
    CSite site(installation);
    // The zone is preset to 7200 so that each 0 in the table shows an overwritten value rather
    // than one left untouched.
    site.settings.Timezone = 7200;
    SiteGeneralFields fields = NamedFields("Shop");
    fields.session_limit = c.minutes;
    fields.fixed_offset = c.zone;
    StoreSiteGeneral(fields, site);
    EXPECT_EQ(site.settings.SessionTimelimit, c.stored_minutes) << c.minutes;
    EXPECT_EQ(site.settings.Timezone, c.stored_zone) << c.zone;
    EXPECT_EQ(CheckSiteGeneral(fields, false), GeneralCheck::kAccept) << "the page is left";
  }
}

// A name of blanks counts as missing. Only a new site with a user name but no password gets the
// web logon question, and that question sends focus to the password.
TEST(SiteGeneralPage, OnlyTheNameIsRequiredAndANewSiteIsAskedForAWebLogon) {
  SiteGeneralFields fields = NamedFields("   ");
  EXPECT_EQ(CheckSiteGeneral(fields, false), GeneralCheck::kMissingName);
  EXPECT_EQ(GeneralCheckMessage(GeneralCheck::kMissingName).caption, "Missing project name");
  fields.project_name = "Shop";
  EXPECT_EQ(CheckSiteGeneral(fields, false), GeneralCheck::kAccept);
  fields.user_name = "web";
  EXPECT_EQ(CheckSiteGeneral(fields, true), GeneralCheck::kAskWebLogon);
  EXPECT_TRUE(FocusPasswordForWebLogon(fields));
  fields.user_password = "secret";
  EXPECT_EQ(CheckSiteGeneral(fields, true), GeneralCheck::kAccept);
}

TEST(SiteGeneralPage, TheLookupTakesTheHostAfterTheScheme) {
  EXPECT_EQ(DomainForLookup("  http://www.example.org  "), "www.example.org");
  EXPECT_EQ(DomainForLookup("   "), "");
  EXPECT_EQ(LookupFailedMessage("x").text, "Unable to convert \"x\" to an IP address.");
}

// CheckLogSpec trims the text in place. A bare file name lacks a directory, and a folder path
// lacks a file name even when a folder name holds a dot ("/var/log.d/web/").
// CompleteWithLogPattern adds the slash only when it is missing.
TEST(LogSpecDialog, TheThreeCasesOfOk) {
  struct Case {
    std::string typed;
    LogSpecCheck check;
    std::string kept;
  };
  const Case cases[] = {
      {"/var/log/web/*.log   ", LogSpecCheck::kAccept, "/var/log/web/*.log"},
      {"   ", LogSpecCheck::kEmpty, ""},
      {"access.log", LogSpecCheck::kNeedDirectory, "access.log"},
      {"/var/log/web", LogSpecCheck::kNeedFileName, "/var/log/web"},
      {"/var/log.d/web/", LogSpecCheck::kNeedFileName, "/var/log.d/web/"},
  };
  for (const Case& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(CheckLogSpec(text), c.check) << c.typed;
    EXPECT_EQ(text, c.kept);
  }
  EXPECT_EQ(CompleteWithLogPattern("/var/log/web"), "/var/log/web/*.log");
  EXPECT_EQ(CompleteWithLogPattern("/var/log/web/"), "/var/log/web/*.log");
  EXPECT_EQ(LogSpecMessage(LogSpecCheck::kNeedDirectory).text, "You must specify a directory.");
}

TEST(LogSpecDialog, BrowseAddsTheDefaultPattern) {
  EXPECT_EQ(DefaultPatternOf("/srv/logs/ex*.log"), "/ex*.log");
  EXPECT_EQ(DefaultPatternOf("ex*.log"), "");
  EXPECT_EQ(BrowsedPattern(" /data ", "/ex*.log"), "/data/ex*.log");
  EXPECT_EQ(BrowsedPattern("/data/", ""), "/data/*.log");
  EXPECT_EQ(BrowsedPattern("  ", "/ex*.log"), "");
}

// AddLogStream creates each missing level of a/b/c, inserts the new stream at the front and
// returns it. Editing with "" keeps the old pattern, and removing one stream leaves the other.
TEST(SiteFoldersPage, AddingCreatesEveryMissingFolderLevelAndPutsTheStreamFirst) {
  Installation installation;
  test::TempDir temp;
  CSite site(installation);
  AddLogStream(site, temp.File("first/*.log"));
  CLogStream& second = *AddLogStream(site, temp.File("a/b/c/ex*.log"));
  EXPECT_TRUE(fs::is_directory(temp.File("a/b/c")));
  ASSERT_EQ(site.log_streams.size(), 2u);
  EXPECT_EQ(site.log_streams.front().get(), &second);
  EXPECT_TRUE(site.settings_changed);
  EditLogStream(second, "");
  EXPECT_EQ(second.file_pattern(), temp.File("a/b/c/ex*.log"));
  EditLogStream(second, "/other/*.txt");
  EXPECT_EQ(second.file_pattern(), "/other/*.txt");
  EXPECT_EQ(ConfirmRemoveMessage(second).text, "Delete /other/*.txt ?");
  RemoveLogStream(site, second);
  ASSERT_EQ(site.log_streams.size(), 1u);
  EXPECT_EQ(site.log_streams.front()->file_pattern(), temp.File("first/*.log"));
}

// The last pattern a site may have is added; the next is refused before
// its dialog opens, with one message box, and adding it anyway does
// nothing, not even its folder.
TEST(SiteFoldersPage, APatternPastTheBoundIsRefusedWithAMessage) {
  Installation installation;
  test::TempDir temp;
  CSite site(installation);
  // The loop adds kMaxLogFilePatterns - 1 streams, so exactly one more fits.
  for (std::size_t n = 1; n < kMaxLogFilePatterns; ++n) {
    site.log_streams.push_back(std::make_unique<CLogStream>("/logs/" + std::to_string(n) + ".log"));
  }
  test::MessageBoxRecorder boxes;
  EXPECT_TRUE(MayAddLogStream(site));
  ASSERT_NE(AddLogStream(site, temp.File("last/*.log")), nullptr);
  EXPECT_TRUE(boxes.boxes().empty());

  EXPECT_FALSE(MayAddLogStream(site));
  EXPECT_EQ(boxes.boxes(), (std::vector<test::ShownBox>{
                               {"A site can have at most 1000 log file specifications.",
                                "Too many log file specifications", kMbIconExclamation}}));
  // Past the bound AddLogStream returns null without touching the list, and creates no folder for
  // the pattern.
  EXPECT_EQ(AddLogStream(site, temp.File("over/*.log")), nullptr);
  EXPECT_EQ(site.log_streams.size(), kMaxLogFilePatterns);
  EXPECT_EQ(site.log_streams.front()->file_pattern(), temp.File("last/*.log"));
  EXPECT_FALSE(fs::exists(temp.File("over")));
}

// A site with no streams needs one only when it is new. Storing trims the mask and the archive
// path, and creates the trimmed archive folder.
TEST(SiteFoldersPage, ANewSiteNeedsAStreamAndTheArchiveFolderIsMade) {
  Installation installation;
  test::TempDir temp;
  CSite site(installation);
  EXPECT_TRUE(NeedsLogStream(site, true));
  EXPECT_FALSE(NeedsLogStream(site, false));
  SiteFoldersFields fields{3, " *.old ", temp.File("archive/2007  "), 2};
  StoreSiteFolders(fields, site);
  EXPECT_EQ(site.settings.OldLogAction, 3);
  EXPECT_EQ(site.settings.OldNameMask, "*.old");
  EXPECT_TRUE(fs::is_directory(temp.File("archive/2007")));
  EXPECT_EQ(site.settings.DateFormat, 2);
  // A negative action leaves the stored action (3) as it was.
  fields.old_log_action = -1;
  StoreSiteFolders(fields, site);
  EXPECT_EQ(site.settings.OldLogAction, 3);
}

// Trailing blank and whitespace-only lines collapse into one "\r\n". A bare "\n" becomes "\r\n",
// and an all-blank filter becomes "".
TEST(SiteLogFiltersPage, TrailingLinesBecomeOneLineEnd) {
  Installation installation;
  EXPECT_EQ(NormalizeFilter("/images/\r\n/css/\r\n\r\n  \n"), "/images/\r\n/css/\r\n");
  EXPECT_EQ(NormalizeFilter("/images/"), "/images/\r\n");
  EXPECT_EQ(NormalizeFilter(" \r\n \n\t"), "");
  CSite site(installation);
  StoreLogFilters("a\n\n", "  \r\n", site);
  EXPECT_EQ(site.settings.LogIncludeFilter, "a\r\n");
  EXPECT_EQ(site.settings.LogExcludeFilter, "");
}

// A filter at the bound is taken; one byte more is refused with a message,
// and neither filter changes.
TEST(SiteLogFiltersPage, AFilterPastTheBoundIsRefusedWithAMessage) {
  Installation installation;
  CSite site(installation);
  test::MessageBoxRecorder boxes;
  // Here kMaxLogFilterLength - 2 letters plus "\r\n" is exactly kMaxLogFilterLength bytes.
  const std::string longest = std::string(kMaxLogFilterLength - 2, 'a') + "\r\n";
  EXPECT_TRUE(StoreLogFilters(longest, "b", site));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(site.settings.LogIncludeFilter, longest);
  // The exclude filter is one byte over, so the call fails and shows the box. The include filter
  // keeps its earlier value, and the exclude filter stays "b\r\n" from the first store.
  EXPECT_FALSE(StoreLogFilters("c", longest + "d", site));
  EXPECT_EQ(boxes.boxes(), (std::vector<test::ShownBox>{
                               {"A log filter can be at most 250000 bytes long.",
                                "Log filter too long", kMbIconExclamation}}));
  EXPECT_EQ(site.settings.LogIncludeFilter, longest);
  EXPECT_EQ(site.settings.LogExcludeFilter, "b\r\n");
}

// Report names lose everything from their first dot and their outer blanks: "daily.html" becomes
// "daily", and " Quarter.htm.bak " becomes "Quarter". The folder loses its trailing blanks and
// slashes and is created.
TEST(SiteReportsPage, NamesAndFolderAreTrimmedAndRefusedWhenTheLauncherCannotTakeThem) {
  Installation installation;
  test::TempDir temp;
  CSite site(installation);
  SiteReportsFields fields = FillSiteReports(site);
  EXPECT_EQ(fields.names[0], "Yesterday");
  fields.enabled[0] = true;
  fields.names[0] = "daily.html";
  fields.names[kCustomReport] = " Quarter.htm.bak ";
  fields.custom_days = "91";
  fields.folder = temp.File("reports/ //  ");
  EXPECT_EQ(ReportFieldsProblem(fields), "");
  StoreSiteReports(fields, site);
  EXPECT_EQ(site.settings.RptYesterday, 1);
  EXPECT_EQ(site.settings.RptNameYesterday, "daily");
  EXPECT_EQ(site.settings.RptNameCustomdays, "Quarter");
  EXPECT_EQ(site.settings.RptCustomdaysValue, 91);
  EXPECT_EQ(site.settings.RepDirectory, temp.File("reports"));
  EXPECT_TRUE(fs::is_directory(temp.File("reports")));

  // ReportFieldsProblem returns "" when every field is accepted. A quote in the folder, a slash in
  // a name, and an enabled report whose name is empty once ".html" is dropped each return a
  // message.
  fields.folder = "/srv/\"web\"";
  EXPECT_NE(ReportFieldsProblem(fields), "");
  fields.folder = "/srv";
  fields.names[2] = "up/down";
  EXPECT_NE(ReportFieldsProblem(fields), "");
  fields.names[2] = "month";
  fields.names[0] = ".html";
  EXPECT_NE(ReportFieldsProblem(fields), "");  // enabled without a name

  // The custom report's days are the decimal integer of their text, with
  // no limit of their own.
  fields.folder = temp.File("reports");
  for (const auto& [typed, days] : {std::pair{"ninety", 0}, std::pair{"5000", 5000},
                                    std::pair{" 30 days", 30}, std::pair{"-7", -7}}) {
    fields.custom_days = typed;
    StoreSiteReports(fields, site);
    EXPECT_EQ(site.settings.RptCustomdaysValue, days) << typed;
  }
}

TEST(SiteReportsPage, GenerationResultAndStatusTexts) {
  Installation installation;
  CSite site(installation);
  EXPECT_EQ(ReportDateText(0), "Date-time when reports were generated:  (never)");
  PageMessage ok = RecordReportResult(site, true, "", 1000);
  EXPECT_EQ(site.history.RptStatus, "Successfully generated.");
  EXPECT_EQ(ok.text, "The reports were generated");
  EXPECT_EQ(site.history.RptDate, 1000);
  // A failed run stores its error cut to 99 characters and keeps RptDate at the last success
  // (1000).
  PageMessage failed = RecordReportResult(site, false, std::string(150, 'e'), 2000);
  EXPECT_EQ(site.history.RptStatus, std::string(99, 'e'));
  EXPECT_EQ(site.history.RptDate, 1000) << "a failed generation keeps the last good time";
  EXPECT_EQ(failed.caption, "Error generating reports");
  EXPECT_EQ(ReportStatusText("x"), "Status:  x");
}

// SetAllDays(9, true) sets bit 9 (512) in all seven day words at once and marks the site. The
// all-days flag survives unchecking day 2 until a new model is built from the stored words.
TEST(SiteSchedulePage, AllDaysSetsTheHourInEveryWordAndStaysUntilRefilled) {
  Installation installation;
  CSite site(installation);
  SiteScheduleModel model(site);
  model.SetAllDays(9, true);
  for (int day = 0; day < kDays; ++day) EXPECT_EQ(site.settings.RunSchedule[day], 1 << 9);
  EXPECT_TRUE(site.settings_changed);
  model.set_checked(2, 9, false);
  EXPECT_TRUE(model.all_days(9));
  model.Store();
  EXPECT_EQ(site.settings.RunSchedule[2], 0);
  EXPECT_FALSE(SiteScheduleModel(site).all_days(9));
  EXPECT_EQ(HourLabel(0), "Midnight");
  EXPECT_EQ(HourLabel(9), "  9 AM");
  EXPECT_EQ(HourLabel(12), "Noon");
  EXPECT_EQ(HourLabel(23), " 11 PM");
}

// Store returns true only when scheduling is switched on or an hour is added. Removing an hour (4
// AM on day 1) or changing nothing returns false.
TEST(SiteSchedulePage, SwitchingOnOrAddingAnHourTestsTheHourAtTheNextTick) {
  Installation installation;
  CSite site(installation);
  site.settings.RunSchedule[1] = 1 << 4;
  {
    SiteScheduleModel model(site);
    EXPECT_FALSE(model.Store());  // nothing changed
    model.set_enabled(true);
    EXPECT_TRUE(model.Store());
    EXPECT_EQ(site.settings.EnableSchedule, 1);
  }
  {
    SiteScheduleModel model(site);
    EXPECT_FALSE(model.Store());
    model.set_checked(1, 4, false);
    EXPECT_FALSE(model.Store());
    model.set_checked(6, 23, true);
    EXPECT_TRUE(model.Store());
    EXPECT_EQ(site.settings.RunSchedule[6], 1 << 23);
  }
  SiteScheduleModel model(site);
  // CheckAll writes the words at once: 0xFFFFFF is the 24 hour bits. A second CheckAll adds no
  // hour, so its Store returns false.
  model.CheckAll();
  EXPECT_EQ(site.settings.RunSchedule[0], 0xFFFFFF);
  EXPECT_TRUE(model.Store()) << "hours added by Check all are tested at the next tick";
  model.CheckAll();
  EXPECT_FALSE(model.Store());
  model.ClearAll();
  EXPECT_EQ(site.settings.RunSchedule[6], 0);
  model.set_enabled(false);
  model.Store();
  EXPECT_EQ(site.settings.EnableSchedule, 0);
}

// Finds a figure's value by its label, and fails the test with an empty result when the label is
// absent.
std::string Figure(const std::vector<LabelledFigure>& figures, std::string_view label) {
  for (const auto& figure : figures) {
    if (figure.label == label) return figure.value;
  }
  ADD_FAILURE() << "no figure " << label;
  return {};
}

// With no run, the period is 0, so the per-day rate and the start date are blank. ResetRefusal
// gives no message for an idle site, and a "Cannot reset site" message while it is running or
// stopping.
TEST(SiteLastRunPage, ANeverAnalysedSiteShowsZerosAndEmptyDates) {
  Installation installation;
  CSite site(installation);
  auto figures = LastRunFigures(site, 0);
  EXPECT_EQ(figures.size(), 26u);
  EXPECT_EQ(Figure(figures, "Analysis run time:"), "0:00:00");
  EXPECT_EQ(Figure(figures, "Log file period:"), "0 days 0:00:00");
  EXPECT_EQ(Figure(figures, "Run seconds per log day:"), "");
  EXPECT_EQ(Figure(figures, "Analysis run start:"), "");
  EXPECT_EQ(Figure(figures, "Domain name cache:"), "0%");
  EXPECT_EQ(Figure(figures, "Average visitors/day:"), "0");
  SiteDatesTexts dates = FillSiteDates(site);
  EXPECT_EQ(dates.last_scan, "");
  EXPECT_EQ(ConfirmResetMessage().caption, "Confirm reset");
  EXPECT_FALSE(ResetRefusal(site));
  for (std::int32_t running : {kSiteRunning, kSiteStopping}) {
    site.state = running;
    ASSERT_TRUE(ResetRefusal(site)) << "state " << running;
    EXPECT_EQ(ResetRefusal(site)->caption, "Cannot reset site");
  }
}

// Worked figures: the run lasts 3723 s, shown as 1:02:03, and the log period is 2 × 86400 + 3661
// s, shown as 2 days 1:01:01. The cache rate is 3 / 7 = 42.9%, shown truncated as 42%. The total
// is 1500 page hits plus 500 image hits, or 2,000, and 3 × 1048576 bytes are shown as 3.0 MB.
TEST(SiteLastRunPage, FiguresOfARun) {
  Installation installation;
  CSite site(installation);
  RunHistory& h = site.history;
  h.stStartTime = 100000;
  h.stEndTime = 100000 + 3723;
  h.stStartRecord = 200000;
  h.stEndRecord = 200000 + 2 * 86400 + 3600 + 61;
  h.stDomainCacheHits = 3;
  h.stDomainCacheTries = 7;
  h.stPageHits = 1500;
  h.stImageHits = 500;
  h.stDataTransfer = 1048576.0 * 3;
  auto figures = LastRunFigures(site, 0);
  EXPECT_EQ(Figure(figures, "Analysis run time:"), "1:02:03");
  EXPECT_EQ(Figure(figures, "Log file period:"), "2 days 1:01:01");
  EXPECT_EQ(Figure(figures, "Domain name cache:"), "42%");
  EXPECT_EQ(Figure(figures, "Total page hits:"), "2,000");
  EXPECT_EQ(Figure(figures, "Bytes sent from server:"), "3.0 MB");
}

}  // namespace
}  // namespace tf::console
