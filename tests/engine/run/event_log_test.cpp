/*
 * Tests a site's event log and run summary, the length limits on status and error text, the run
 * schedule guard and the removal of old report pictures. The fixture names the project and its
 * database, and the log is read back from Project0001.txt beside that database. SummaryLines opens
 * the log, writes the run summary and closes the log before reading the file. LineOf and
 * ExpectLines find each summary line by its label, so the checks do not depend on line order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/common/registry_values.h"
#include "engine/run/report_cleanup.h"
#include "engine/run/run_summary.h"
#include "engine/site/site.h"
#include "install_folder.h"

namespace tf {
namespace {

class EventLogTest : public testing::Test {
 protected:
  void SetUp() override {
    site_.ProjectName = "Shop";
    site_.DatabaseName = "Project0001.mdb";
  }
  // The lines of the event log, each without its time stamp ("hh:mm:ss" and
  // three blanks).
  std::vector<std::string> Lines() {
    std::istringstream log(test::ReadFile(install_.File("Project0001.txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      // The 11 characters are the eight of "hh:mm:ss" and three blanks; the first test checks them
      // on the raw file.
      EXPECT_GE(line.size(), 11u);
      lines.push_back(line.substr(11));
    }
    return lines;
  }

  std::vector<std::string> SummaryLines() {
    // The log is closed before Lines reads it, so the summary is read back in full.
    EXPECT_TRUE(site_.OpenEventLog());
    WriteRunSummary(site_);
    site_.CloseEventLog();
    return Lines();
  }

  // Found by its label, so that a new summary line moves none of the others.
  static std::string LineOf(const std::vector<std::string>& lines, std::string_view label) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.starts_with(label); });
    // A missing label gives a text that names it, so the failed EXPECT_EQ shows which line was
    // absent rather than an empty string.
    return found == lines.end() ? "(no line " + std::string(label) + ")" : *found;
  }

  static void ExpectLines(const std::vector<std::string>& lines,
                          std::initializer_list<std::string> expected) {
    for (const std::string& line : expected) {
      // The label is the expected line up to and including its first colon; "Visitors: 9" looks
      // for a line starting "Visitors:".
      EXPECT_EQ(LineOf(lines, line.substr(0, line.find(':') + 1)), line);
    }
  }

  test::InstallFolder install_;
  CSite site_{install_.installation()};
};

TEST_F(EventLogTest, LogStartsWithItsHeadAndTakesOnlyErrorsAndTraces) {
  // This trace comes before the log is open and leaves no line, and SetStatus writes none either,
  // so only the head, the error and the later trace remain.
  site_.Trace("before the log exists");
  ASSERT_TRUE(site_.OpenEventLog());
  site_.SetStatus("Processing log records");
  // The tab becomes one blank and "\r\n" becomes two, giving "100% of the  lines"; the '%' stays
  // as written.
  site_.SetError("100% of\tthe\r\nlines");
  site_.Trace(std::string(300, 'x'));
  site_.CloseEventLog();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " -----  Event log for Shop  -----");
  EXPECT_EQ(lines[1], "100% of the  lines");
  // The 300-character trace keeps 79 characters, which with the 11-character stamp makes a
  // 90-character line.
  EXPECT_EQ(lines[2], std::string(79, 'x')) << "the whole line is cut at 90";
  std::string first = test::ReadFile(install_.File("Project0001.txt")).substr(0, 11);
  EXPECT_EQ(first.substr(8), "   ");
  EXPECT_EQ(site_.ErrorText(), "100% of the  lines");
  EXPECT_TRUE(site_.error_reported());
}

TEST_F(EventLogTest, LogThatCannotBeCreatedBecomesTheError) {
  // The log goes beside the database, and this folder does not exist, so opening fails and sets
  // the error text.
  site_.DatabaseName = "nofolder/Project0001.mdb";
  EXPECT_FALSE(site_.OpenEventLog());
  EXPECT_EQ(site_.ErrorText(), "Unable to create event log file");
}

TEST(SiteTextTest, StatusAndErrorKeep199Characters) {
  Installation installation;
  CSite site(installation);
  // A two-byte UTF-8 character sits at bytes 199 and 200, so the 199-byte limit would split it,
  // and the whole character is dropped, leaving 198 bytes.
  std::string long_text = std::string(198, 's') + "\xC3\xA9" + std::string(100, 't');
  site.SetStatus(long_text);
  EXPECT_EQ(site.StatusText(), std::string(198, 's')) << "a character is never split";
  site.SetStatus("same");
  site.SetStatus("same");
  EXPECT_EQ(site.StatusText(), "same");
  site.SetError(std::string(300, 'e'));
  EXPECT_EQ(site.ErrorText(), std::string(199, 'e'));
  site.ClearError();
  EXPECT_EQ(site.ErrorText(), "");
}

TEST_F(EventLogTest, RunSummaryLines) {
  RunHistory& h = site_.history;
  // 3725 s is 1:02:05; the check below matches only "1:02:0", so a second passing during the run
  // does not fail it.
  h.stStartTime = NowLocalSeconds() - 3725;  // 1:02:05 ago
  h.stStartRecord = ComposeTime(2007, 1, 7, 0, 0, 0);
  // The period is 2 days 3:04:05, about 2.128 days, so 9 visitors give 4 per day and 3,005 hits
  // give 1,412 per day.
  h.stEndRecord = h.stStartRecord + 2 * 86400 + 3 * 3600 + 4 * 60 + 5;
  h.stTotalRecords = 1234567;
  h.stDataTransfer = 3 * 1048576.0;
  h.stVisitors = 9;
  h.stSessions = 20;
  h.stPageHits = 1000;
  h.stImageHits = 2000;
  h.stOtherHits = 5;
  h.stDomainCacheTries = 8;
  h.stDomainCacheHits = 3;
  h.stUnreadLines = 4321;
  h.stUnreadFields = 2;
  std::vector<std::string> lines = SummaryLines();
  auto head = std::find(lines.begin(), lines.end(), " ---  Statistics for Shop  ---");
  ASSERT_NE(head, lines.end());
  EXPECT_EQ(*(head - 1), "") << "a blank line sets the summary apart";
  EXPECT_EQ(LineOf(lines, "Analysis run time:").rfind("Analysis run time: 1:02:0", 0), 0u);
  // The hit total is 1000 + 2000 + 5 = 3,005, the cache figure is 3 of 8 tries (37.5%, shown as
  // 37%), and 3 × 1048576 bytes is 3.0 MB.
  ExpectLines(lines, {"First record processed: " + FormatTime("%L", h.stStartRecord),
                      "Log file period: 2 days 3:04:05",
                      "Total log records processed: 1,234,567",
                      "Total bytes transferred: 3.0 MB",
                      "Visitors: 9",
                      "Average visitors per day: 4",
                      "Total page hits: 3,005",
                      "Average hits per day: 1,412",
                      "Hits in domain name cache: 37%",
                      "Log lines not read: 4,321",
                      "Log fields not read (taken as 0): 2"});
}

TEST_F(EventLogTest, UnreadLinesAreCountedAndTheFirstFewTraced) {
  ASSERT_TRUE(site_.OpenEventLog());
  // All seven unread lines are counted, but only the first five are written to the log.
  for (int line = 1; line <= 7; ++line) site_.CountUnreadLine("/logs/access.log", "line " + std::to_string(line * 10));
  site_.CountUnreadFields(3);
  site_.CloseEventLog();
  EXPECT_EQ(site_.history.stUnreadLines, 7);
  EXPECT_EQ(site_.history.stUnreadFields, 3);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);  // the log's first line, then five
  EXPECT_EQ(lines[1], "Log line not read: /logs/access.log line 10");
  EXPECT_EQ(lines[5], "Log line not read: /logs/access.log line 50");
}

TEST_F(EventLogTest, RunSummaryOfOneInstantHasNoDailyFigures) {
  // Start and end are the same instant, so the period is zero and every daily figure comes out as
  // 0.
  site_.history.stStartRecord = site_.history.stEndRecord = ComposeTime(2007, 1, 7, 10, 0, 0);
  site_.history.stVisitors = 5;
  site_.history.stDataTransfer = 1e6;
  std::vector<std::string> lines = SummaryLines();
  ExpectLines(lines, {"Analysis run seconds per log day: 0.0",
                      "Log file period: 0 days 0:00:00",
                      "Average transfer per day: 0.0 MB",
                      "Average visitors per day: 0",
                      "Average sessions per day: 0",
                      "Average hits per day: 0",
                      "Hits in domain name cache: 0%"});
}

TEST(RunDueTest, GuardCarriesTheLastTenthOfASecondIntoTheNextHour) {
  Installation installation;
  CSite site(installation);
  site.settings.EnableSchedule = 1;
  site.settings.RunSchedule[0] = 1;  // Sunday 0:00
  // 13 Jan 2007 is a Saturday, so this time is 0.3 s before the Sunday 0:00 slot set above; one
  // second earlier the run is not due.
  const TimeValue saturday_end = ComposeTime(2007, 1, 13, 23, 59, 59) + 0.7;
  EXPECT_TRUE(site.IsRunDue(saturday_end));
  EXPECT_FALSE(site.IsRunDue(saturday_end - 1));
  // With the schedule switched off, the slot no longer makes a run due.
  site.settings.EnableSchedule = 0;
  EXPECT_FALSE(site.IsRunDue(saturday_end));
}

TEST_F(EventLogTest, ReportPicturesOlderThanADayGoOnlyOnceInTwoHours) {
  std::string charts = install_.File("web/TempCharts");
  std::filesystem::create_directories(charts);
  // The trailing blanks on WebPath must not stop the clean-up from finding web/TempCharts.
  SetRegistryString("WebPath", install_.File("web") + "  ");
  // The lambda writes a file and sets its access and modification times back by the given number
  // of hours.
  auto age = [&](const std::string& name, int hours) {
    std::string path = charts + "/" + name;
    test::WriteFile(path, "x");
    time_t when = time(nullptr) - hours * 3600;
    struct utimbuf times = {when, when};
    utime(path.c_str(), &times);
    return path;
  };
  std::string old_chart = age("old.jpg", 30);
  std::string new_chart = age("new.jpg", 2);
  // A 30-hour-old file whose name starts with a dot is kept.
  std::string hidden = age(".keep", 30);
  CleanupReportFiles(site_);
  EXPECT_FALSE(std::filesystem::exists(old_chart));
  EXPECT_TRUE(std::filesystem::exists(new_chart));
  EXPECT_TRUE(std::filesystem::exists(hidden));
  EXPECT_EQ(site_.StatusText(), "Cleaning up old report files for site.");

  std::string later = age("later.jpg", 30);
  // A second CSite on the same installation still sees the first clean-up, so the two-hour gap is
  // not held only in one CSite object.
  CSite other(install_.installation());
  CleanupReportFiles(other);
  EXPECT_TRUE(std::filesystem::exists(later)) << "within 7200 s of the last clean-up";
}

}  // namespace
}  // namespace tf
