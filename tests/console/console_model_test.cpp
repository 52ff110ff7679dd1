// The main window's model: column widths, row texts and order, the row
// selected after a removal, the status panel and the manual.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "console/date_formats.h"
#include "console/help_command.h"
#include "console/list_columns.h"
#include "console/site_list_model.h"
#include "console/status_panel.h"
#include "console_fixture.h"
#include "engine/common/registry_values.h"
#include "ftp_test_server.h"
#include "statistics_site.h"
#include "support/tallyfox_key.h"
#include "support/test_support.h"

namespace tf::console::test {
namespace {

TEST(ListColumnsTest, StoredWidthsAreParsedAndRaisedToTheirMinimums) {
  struct Case {
    const char* stored;
    bool large_font;
    ListColumnWidths expected;
  };
  // The smallest widths are 20, 10 and 10; missing or unreadable numbers take the defaults, so
  // "300" gives 300, 145, 145 and "abc" with the large font gives 175, 170, 170. A trailing blank
  // is accepted.
  const Case cases[] = {
      {"5 5 5", false, {20, 10, 10}},
      {"200 120 90 ", false, {200, 120, 90}},
      {"-3 0 400", true, {20, 10, 400}},
      {"300", false, {300, 145, 145}},
      {"abc", true, {175, 170, 170}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseListColumnWidths(c.stored, c.large_font), c.expected) << c.stored;
  }
}

// The widths are the user's own: they live in the user's settings
// ($XDG_CONFIG_HOME/tallyfox/registry), never in the system's registry,
// which only root may write.
TEST(ListColumnsTest, FirstStartUsesTheDefaultsAndClosingStoresEachWidthWithABlank) {
  // A machine-wide value is written first so the system registry file exists; its text is kept to
  // prove later that storing widths leaves it unchanged.
  ASSERT_TRUE(tf::test::SetTallyfoxString("Path", "/opt/tallyfox"));
  const std::string machine = tf::test::ReadFile(tf::test::RegistryFile());
  const std::string user_file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/tallyfox/registry";
  std::error_code ignored;
  // Removing the user's file stands for a first start; the error code is ignored so an absent file
  // is fine.
  std::filesystem::remove(user_file, ignored);
  EXPECT_EQ(LoadListColumnWidths(false), (ListColumnWidths{145, 145, 145}));
  EXPECT_EQ(LoadListColumnWidths(true), (ListColumnWidths{175, 170, 170}));

  // Each width is followed by a blank, trailing one included.
  ASSERT_TRUE(StoreListColumnWidths({145, 145, 145}));
  std::string stored;
  ASSERT_EQ(GetRegistryValue(registry::HKEY_CURRENT_USER, kListColumnsValue, stored, 0), 1);
  EXPECT_EQ(stored, "145 145 145 ");
  EXPECT_NE(tf::test::ReadFile(user_file).find("\"ProjListCol\"=sz:\"145 145 145 \""),
            std::string::npos);
  // The machine-wide registry file must be byte for byte as before.
  EXPECT_EQ(tf::test::ReadFile(tf::test::RegistryFile()), machine);

  registry::Key user;
  ASSERT_EQ(registry::Key::Open("HKEY_CURRENT_USER\\SOFTWARE\\Tallyfox", registry::KEY_ALL_ACCESS,
                                &user),
            0);
  // A user value of "5 5 5" is loaded and raised to the minimums 20, 10, 10.
  ASSERT_EQ(user.SetString(kListColumnsValue, "5 5 5"), 0);
  EXPECT_EQ(LoadListColumnWidths(false), (ListColumnWidths{20, 10, 10}));
  // A machine-wide value of an older install is no user's.
  ASSERT_TRUE(tf::test::SetTallyfoxString(kListColumnsValue, "300 300 300 "));
  // With the machine-wide value also set, the user's value still decides the widths.
  EXPECT_EQ(LoadListColumnWidths(false), (ListColumnWidths{20, 10, 10}));
}

class SiteListModelTest : public SiteListTest {};

TEST_F(SiteListModelTest, NeverAnalysedAndUnscheduledSitesSaySo) {
  AddSites({"alpha", "Beta"});
  Site("Beta").history.LastScanDate = ComposeTime(2007, 1, 9, 8, 5, 0);
  // With the schedule on and bit 15 set for Wednesday, the next run shown at 14:30 is 15:00 that
  // day.
  Site("Beta").settings.EnableSchedule = 1;
  Site("Beta").settings.RunSchedule[kWednesday] = 1 << 15;
  SiteListModel model(installation_.SiteList);
  model.Fill(Wednesday(14, 30));
  ASSERT_EQ(model.size(), 2u);
  // "alpha" sorts before "Beta" because case is ignored.
  EXPECT_EQ(model.row(0).name, "alpha");
  EXPECT_EQ(model.row(0).last_analysis, "(never)");
  EXPECT_EQ(model.row(0).next_analysis, "(not scheduled)");
  EXPECT_EQ(model.row(1).last_analysis, FormatDateOrEmpty(ComposeTime(2007, 1, 9, 8, 5, 0)));
  EXPECT_EQ(model.row(1).next_analysis, FormatDateOrEmpty(Wednesday(15, 0)));
  // The minimum date itself also reads as never analysed.
  EXPECT_EQ(LastAnalysisText(MinimumDate()), "(never)") << "the minimum date itself";
}

TEST_F(SiteListModelTest, RowsAreSortedByNameWithoutRegardToCaseAndFollowRenames) {
  AddSites({"delta", "Bravo", "alpha", "Charlie"});
  SiteListModel model(installation_.SiteList);
  model.Fill(0);
  Names names;
  for (std::size_t i = 0; i < model.size(); ++i) names.push_back(model.row(i).name);
  EXPECT_EQ(names, (Names{"alpha", "Bravo", "Charlie", "delta"}));

  Site("alpha").ProjectName = "echo";
  // Rename re-sorts the row and returns its new index; "echo" moves from 0 to 3, after Bravo,
  // Charlie and delta.
  EXPECT_EQ(model.Rename(0), 3u);
  EXPECT_EQ(model.row(3).site, &Site("echo"));
}

TEST_F(SiteListModelTest, SchedulerChangesRewriteOnlyTheRowsWhoseTextsChanged) {
  AddSites({"A", "B"});
  SiteListModel model(installation_.SiteList);
  model.Fill(0);
  Site("B").state = kSiteRunning;
  std::vector<AnalysisHost::ShownChange> changes = {
      {&Site("A"), true, false, kSiteIdle, 0}, {&Site("B"), true, false, kSiteRunning, 0}};
  // Apply returns the rows whose texts changed: A stays idle, and only B (row 1) turns to Running.
  EXPECT_EQ(model.Apply(changes), (std::vector<std::size_t>{1}));
  EXPECT_EQ(model.row(1).last_analysis, "Running");
  // ShowStopping changes only the row's text; the site's state is not touched.
  model.ShowStopping(1);
  EXPECT_EQ(model.row(1).last_analysis, "Stopping");
}

// The list control is told only what changed: a site another program ran
// rewrites its one cell, an added site inserts its row, a removed one deletes
// its row; the other rows are left as they are, however many there are.
TEST_F(SiteListModelTest, TheShownListIsToldOnlyTheCellsAndRowsThatChanged) {
  using Kind = ShownRows::Edit::Kind;
  AddSites({"A", "C", "E"});
  SiteListModel model(installation_.SiteList);
  model.Fill(0);
  ShownRows shown;
  EXPECT_EQ(shown.Sync(model).size(), 3u + 3 * 3) << "each row inserted with its three cells";
  // A second Sync with nothing changed yields no edits.
  EXPECT_TRUE(shown.Sync(model).empty());

  // Follows the given changes, syncs, and renders each edit as "delete row", "insert row" or "set
  // row column text".
  auto edits_of = [&](const FollowedSites& followed) {
    // Going by the edits they produce, the three lists of FollowedSites carry added, removed and
    // updated sites.
    model.Follow(followed, 0);
    std::vector<std::string> edits;
    for (const ShownRows::Edit& edit : shown.Sync(model)) {
      edits.push_back((edit.kind == Kind::kDelete   ? "delete "
                       : edit.kind == Kind::kInsert ? "insert "
                                                    : "set ") +
                      std::to_string(edit.row) + (edit.kind == Kind::kSetText
                                                      ? " " + std::to_string(edit.column) + " " + edit.text
                                                      : ""));
    }
    return edits;
  };
  Site("C").history.LastScanDate = ComposeTime(2007, 1, 9, 8, 5, 0);
  // C's new last-analysis date rewrites only column 1 of row 1.
  EXPECT_EQ(edits_of({{}, {}, {&Site("C")}}),
            Names{"set 1 1 " + FormatDateOrEmpty(ComposeTime(2007, 1, 9, 8, 5, 0))});

  AddSites({"B"});
  // B sorts between A and C, so it is inserted at row 1 with its three cells.
  EXPECT_EQ(edits_of({{&Site("B")}, {}, {}}),
            (Names{"insert 1", "set 1 0 B", "set 1 1 (never)", "set 1 2 (not scheduled)"}));
  const CSite* a = &Site("A");
  // Removing A deletes row 0, its sorted position, and leaves the other rows alone.
  EXPECT_EQ(edits_of({{}, {{1, a}}, {}}), Names{"delete 0"});
}

TEST(RowAfterRemovalTest, SameIndexOrTheNewLastRowOrNone) {
  struct Case {
    int removed, remaining, expected;
  };
  // Removing row 1 of 4 keeps index 1, removing the last of 4 moves to the new last row 2,
  // removing the only row gives -1, and removing row 0 of 2 gives 0.
  for (Case c : {Case{1, 3, 1}, Case{3, 3, 2}, Case{0, 0, -1}, Case{0, 1, 0}}) {
    EXPECT_EQ(RowAfterRemoval(c.removed, c.remaining), c.expected)
        << c.removed << " of " << c.remaining + 1;
  }
}

class StatusPanelTest : public SiteListTest {};

TEST_F(StatusPanelTest, NoSelectionAnIdleSiteAndARunningSite) {
  // With no site, the group and activity texts are generic; the thread count comes from the
  // argument, 3.
  StatusPanelTexts none = StatusPanelFor(nullptr, 0, 3);
  EXPECT_EQ(none[PanelField::kGroup], "Status for project");
  EXPECT_EQ(none[PanelField::kActivity], "Idle");
  EXPECT_EQ(none[PanelField::kTranslationThreads], "3");

  AddSites({"Shop"});
  CSite& shop = Site("Shop");
  // The error set here stays shown while the site is idle.
  shop.SetError("Connection failure: gone");
  StatusPanelTexts idle = StatusPanelFor(&shop, 0, 0);
  EXPECT_EQ(idle[PanelField::kGroup], "Status for Shop");
  EXPECT_EQ(idle[PanelField::kActivity], "Idle");
  EXPECT_EQ(idle[PanelField::kError], "Connection failure: gone");
  EXPECT_EQ(idle[PanelField::kRunTime], "") << "never analysed";
  EXPECT_EQ(idle[PanelField::kRecords], "");

  shop.state = kSiteRunning;
  shop.SetStatus("Reading log files");
  shop.progress.start_time = Wednesday(14, 0);
  shop.progress.record_count = 1234567;
  shop.progress.log_size = 400;
  shop.run.bytes_read = 100;
  shop.history.LastRecordDate = Wednesday(9, 0);
  // From a start at 14:00 to 15:01 plus 5.7 seconds is 1:01:05, the fraction dropped; progress is
  // bytes_read over log_size, 100 / 400 = 25%.
  StatusPanelTexts running = StatusPanelFor(&shop, Wednesday(15, 1) + 5.7, 0);
  EXPECT_EQ(running[PanelField::kActivity], "Reading log files");
  EXPECT_EQ(running[PanelField::kRunTime], "1:01:05");
  EXPECT_EQ(running[PanelField::kRecords], "1,234,567");
  EXPECT_EQ(running[PanelField::kLastDate], FormatDateOrEmpty(Wednesday(9, 0)));
  EXPECT_EQ(running.progress, 25);

  // A pending site shows no last date, even though LastRecordDate is set.
  shop.state = kSitePending;
  EXPECT_EQ(StatusPanelFor(&shop, Wednesday(15, 0), 0)[PanelField::kLastDate], "")
      << "no last date while pending";

  // An idle site shows "the other figures 0 or empty", also when its last
  // run left figures behind (here one of another program, with the site).
  shop.state = kSiteIdle;
  // The history's figures are set but must not appear, because the site is idle.
  shop.history.stStartTime = Wednesday(14, 0);
  shop.history.stEndTime = Wednesday(14, 2) + 3;
  shop.history.stTotalRecords = 2500;
  StatusPanelTexts after = StatusPanelFor(&shop, Wednesday(16, 0), 4);
  EXPECT_EQ(after[PanelField::kGroup], "Status for Shop");
  EXPECT_EQ(after[PanelField::kActivity], "Idle");
  EXPECT_EQ(after[PanelField::kError], "Connection failure: gone");
  EXPECT_EQ(after[PanelField::kRunTime], "");
  EXPECT_EQ(after[PanelField::kRecords], "");
  EXPECT_EQ(after[PanelField::kLastDate], "");
  EXPECT_EQ(after[PanelField::kPendingTranslations], "0");
  EXPECT_EQ(after[PanelField::kTranslationThreads], "4") << "the program's, not the site's";
  EXPECT_EQ(after.progress, 0);
}

// An FTP download that fails lets the run go on with the local copy, and
// the Error field tells what failed: the server down, the logon refused, no
// such remote folder. One that works leaves the field empty.
TEST(StatusPanelFtpTest, AFailedDownloadIsTheRunsErrorAndTheLocalCopyIsRead) {
  tf::test::TempDir served;
  tf::test::WriteFile(served.File("b.log"),
                      tf::test::NcsaLine("08/Jan/2007:10:05:00", "/served", 100) + "\n");
  // The first server's port is kept after it is destroyed, so the "server down" case connects
  // where it no longer runs.
  int stopped_port = 0;
  {
    tf::test::FtpTestServer stopped(served.path());
    stopped_port = stopped.port();
  }
  // The server offers b.log with one line; a working download adds it to a.log's two, hence 3
  // records instead of 2.
  tf::test::FtpTestServer server(served.path());
  const std::string password = tf::test::FtpTestServer::kPassword;
  struct Case {
    const char* what;
    int port;
    std::string password;
    const char* remote_folder;
    const char* error_begins;
    int records;
  };
  const Case cases[] = {
      {"server down", stopped_port, password, "", "Error connecting: Unable to connect to the FTP site", 2},
      {"wrong password", server.port(), "wrong", "",
       "Error connecting: Unable to logon to FTP site (check logon name and password). Error: 530", 2},
      {"no such folder", server.port(), password, "/missing",
       "Error: FTP server returned error status for the command Error: 550", 2},
      {"downloaded", server.port(), password, "", "", 3},
  };
  for (const Case& c : cases) {
    // The port reaches the run through TALLYFOX_FTP_PORT; it is set anew for each case and unset
    // at the end so later tests do not see it.
    setenv("TALLYFOX_FTP_PORT", std::to_string(c.port).c_str(), 1);
    tf::test::StatisticsSite shop;
    shop.WriteLog("a.log", {tf::test::NcsaLine("07/Jan/2007:10:05:00", "/", 100),
                            tf::test::NcsaLine("07/Jan/2007:11:05:00", "/local", 100)});
    SiteSettings& settings = shop.site().settings;
    settings.FtpEnable = 1;
    settings.FtpPassive = 1;
    settings.FtpAddress = "127.0.0.1";
    settings.FtpName = tf::test::FtpTestServer::kUser;
    settings.FtpPassword = c.password;
    settings.FtpRemoteFolder = c.remote_folder;
    // The run reports 1 in every case, since a failed download lets it go on with the local copy.
    EXPECT_EQ(shop.Run(), 1) << c.what;
    const std::string error = StatusPanelFor(&shop.site(), 0, 0)[PanelField::kError];
    // An empty expected prefix marks the successful case, whose Error field must be empty.
    if (*c.error_begins == '\0') {
      EXPECT_EQ(error, "") << c.what;
    } else {
      // rfind with position 0 checks only the prefix, since the messages may carry more text after
      // it.
      EXPECT_EQ(error.rfind(c.error_begins, 0), 0u) << c.what << ": " << error;
    }
    EXPECT_EQ(shop.site().history.stTotalRecords, c.records) << c.what;
  }
  unsetenv("TALLYFOX_FTP_PORT");
}

TEST(StatusPanelCacheTest, ARefreshRewritesOnlyWhatChanged) {
  StatusPanelCache cache;
  StatusPanelTexts texts = StatusPanelFor(nullptr, 0, 0);
  // The first Update reports every field, kCount changes in all.
  EXPECT_EQ(cache.Update(texts).size(), static_cast<std::size_t>(PanelField::kCount));
  EXPECT_TRUE(cache.Update(texts).empty());
  texts[PanelField::kActivity] = "Running";
  // Only the one field that changed is reported, with its new text.
  EXPECT_EQ(cache.Update(texts),
            (std::vector<StatusPanelCache::Change>{{PanelField::kActivity, "Running"}}));
}

TEST(HelpCommandTest, TheManualOpensOrAMessageNamesItsPath) {
  tf::test::TempDir dir;
  const std::string manual = dir.File("Tallyfox.pdf");
  std::vector<std::string> opened;
  bool registered = true;
  // The first function tells whether a viewer is registered; the second opens the path and records
  // it.
  DocumentOpener opener{[&](const std::string&) { return registered; },
                        [&](const std::string& path) {
                          opened.push_back(path);
                          return true;
                        }};
  std::optional<PageMessage> missing = OpenManual(manual, opener);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->text, "The Tallyfox manual (" + manual + ") is missing.");
  EXPECT_EQ(missing->caption, "Missing help file");

  tf::test::WriteFile(manual, "%PDF-1.4\n");
  // With the file present and a viewer registered, the manual is opened and no message is
  // returned.
  EXPECT_FALSE(OpenManual(manual, opener));
  EXPECT_EQ(opened, std::vector<std::string>{manual});

  // No PDF viewer: the desktop's opener would only complain on stderr.
  registered = false;
  std::optional<PageMessage> no_viewer = OpenManual(manual, opener);
  ASSERT_TRUE(no_viewer);
  EXPECT_NE(no_viewer->text.find("(" + manual + ")"), std::string::npos) << no_viewer->text;
  EXPECT_EQ(no_viewer->icon, MessageIcon::kError);
  // Without a viewer the opener is not called, so the list still holds only the first opening.
  EXPECT_EQ(opened.size(), 1u);
}

TEST(DateFormatsTest, TheStoredValueChoosesItsEntryAndAnUnknownOneTheFirst) {
  EXPECT_EQ(DateFormatNames[1].text, "dd/mm/yy");
  const std::vector<DateFormatName> table = DateFormatEntries(false);
  // DateFormatIndex maps a stored value to its position in the table; an unknown value such as 7
  // gives 0, the first entry.
  EXPECT_EQ(DateFormatIndex(table, 2), 2);
  EXPECT_EQ(DateFormatIndex(table, 7), 0);
  // The system page's list is sorted by its texts, each keeping its value.
  const std::vector<DateFormatName> sorted = DateFormatEntries(true);
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].text, "dd/mm/yy");
  EXPECT_EQ(sorted[0].value, 1);
  EXPECT_EQ(sorted[1].text, "mm/dd/yy");
  EXPECT_EQ(sorted[1].value, 0);
  // In the sorted list, value 0 ("mm/dd/yy") sits at index 1.
  EXPECT_EQ(DateFormatIndex(sorted, 0), 1);
}

}  // namespace
}  // namespace tf::console::test
