/*
 * Tests how CSite loads, stores and reloads a site's settings in the site database, and how it
 * keeps them within their bounds. Before each test the fixture adds a fresh site database. Site()
 * builds a CSite that points at that database, and Loaded() also reads its settings. Stored() and
 * StoredString() read the raw rows with SQL, so each test can check both the objects in memory and
 * what the store wrote. Some tests open the event log around a load or store and then count the
 * lines in its text file. The last two suites build CSite objects with no database at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/logs/log_stream.h"
#include "engine/logs/log_stream_value.h"
#include "engine/site/settings_keys.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "engine/site/site_changes.h"
#include "install_folder.h"

namespace tf {
namespace {

// One name serves both the install folder's raw SQL helpers and each CSite's DatabaseName, so both
// reach the same file.
constexpr char kDatabase[] = "Project0001.mdb";

class SettingsTest : public testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each test starts from a newly added database
  // with no earlier rows.
  void SetUp() override { install_.AddSiteDatabase(kDatabase); }

  // Sets only the project and database, without loading, for tests that must open the event log or
  // the database before the load runs.
  std::unique_ptr<CSite> Site() {
    auto site = std::make_unique<CSite>(install_.installation());
    site->ProjectID = 1;
    site->DatabaseName = kDatabase;
    return site;
  }
  // EXPECT_TRUE rather than ASSERT_TRUE: a failed load marks the test as failed but still returns
  // the site, so the checks that follow still run.
  std::unique_ptr<CSite> Loaded() {
    auto site = Site();
    EXPECT_TRUE(site->LoadSiteSettings());
    return site;
  }
  // Returns the column as the install folder's text, so integers are compared as strings such as
  // "1". The key is placed between single quotes as given, and the callers pass only fixed setting
  // names.
  std::string Stored(const std::string& table, const std::string& column, const std::string& key) {
    return install_.Value(kDatabase,
                          "SELECT " + column + " FROM " + table + " WHERE Name='" + key + "'");
  }
  std::string StoredString(const std::string& key) {
    return Stored("tblSettingsString", "StringValue", key);
  }
  // 450 target pages and an exclude filter of a block list, past their
  // bounds, with an include filter within; the exclude filter's length.
  std::size_t StorePastTheBounds() {
    // Builds 450 target pages and a memo table row of 120000 lines of the form "10.a.b.1\r\n",
    // each 10 to 14 bytes. That is at least 1.2 MB, far past the 250000-byte bound the load
    // messages name. The include filter gets one short line within its bound.
    install_.Sql(kDatabase,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
                 "INSERT INTO tblTargetPages SELECT 'page' || i || '.html', '2007-01-07 10:00:00' "
                 "FROM n;"
                 "CREATE TABLE IF NOT EXISTS tblSettingsMemo (Name TEXT, StringValue TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                 "INSERT INTO tblSettingsMemo SELECT 'LogExcludeFilter', "
                 "group_concat('10.' || (i / 256) || '.' || (i % 256) || '.1' || char(13, 10), '') "
                 "FROM n;"
                 "INSERT INTO tblSettingsMemo VALUES ('LogIncludeFilter', 'GET' || char(13, 10))");
    // The length is read back from the row, so the tests can match the exact "of N bytes" figure
    // in the load's log line.
    return std::stoul(install_.Value(kDatabase, "SELECT length(StringValue) FROM tblSettingsMemo "
                                                "WHERE Name = 'LogExcludeFilter'"));
  }

  test::InstallFolder install_;
};

// Every field of the table compared between two sites.
void ExpectSameSettings(CSite& a, CSite& b) {
  // Each key is compared through the accessor that fits its type: date keys share the real
  // accessor and memo keys share the text accessor. Every failure is tagged with the key name.
  for (const SettingKey& key : SettingKeys()) {
    switch (key.type) {
      case SettingType::kInteger: EXPECT_EQ(*key.integer(a), *key.integer(b)) << key.name; break;
      case SettingType::kReal:
      case SettingType::kDate: EXPECT_EQ(*key.real(a), *key.real(b)) << key.name; break;
      case SettingType::kString:
      case SettingType::kMemo: EXPECT_EQ(*key.text(a), *key.text(b)) << key.name; break;
      // Address keys compare site_address directly rather than through an accessor.
      case SettingType::kAddress: EXPECT_EQ(a.site_address, b.site_address) << key.name; break;
    }
  }
}

TEST_F(SettingsTest, NewSiteStoresEveryKeyAtItsDefault) {
  auto site = Loaded();
  // Set by the load; stored dates keep whole seconds.
  site->history.CreationDate = std::floor(site->history.CreationDate);
  // The fresh site takes the loaded, truncated creation date, so the comparison covers every other
  // default and ignores when each object was made.
  CSite fresh(install_.installation());
  fresh.history.CreationDate = site->history.CreationDate;
  ExpectSameSettings(*site, fresh);

  // The first store of a new site moves ChangeCount from 0 to 1. The raw integer rows that follow
  // are the defaults as stored.
  site->StoreSettings();
  EXPECT_EQ(site->ChangeCount, 1);
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "ChangeCount"), "1");
  EXPECT_EQ(StoredString("OldNameMask"), "*.OLD");
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "HourStats"), "212736");
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "DayStats"), "100351807");
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "StatusStoreCount"), "60");
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "StatusStorePage"), "60");
  EXPECT_EQ(StoredString("IPaddress"), "0.0.0.0");
  // Address keys fall through to tblSettingsString, which is where the IPaddress row checked above
  // lives.
  for (const SettingKey& key : SettingKeys()) {
    const char* table = key.type == SettingType::kInteger ? "tblSettingsInteger"
                        : key.type == SettingType::kReal  ? "tblSettingsReal"
                        : key.type == SettingType::kDate  ? "tblSettingsDate"
                        : key.type == SettingType::kMemo  ? "tblSettingsMemo"
                                                          : "tblSettingsString";
    // A count of exactly "1" shows that each key has one row in its type's table: it is neither
    // missing nor written twice.
    EXPECT_EQ(install_.Value(kDatabase, "SELECT count(*) FROM " + std::string(table) +
                                            " WHERE Name='" + std::string(key.name) + "'"),
              "1")
        << key.name;
  }

  // A second load from the stored rows must equal the site that stored them.
  auto reloaded = Loaded();
  ExpectSameSettings(*site, *reloaded);
}

TEST_F(SettingsTest, EveryKeyRoundTripsWithQuotesAndLineBreaks) {
  auto site = Loaded();
  // n numbers the keys, so each gets its own value. For example, a third key of integer type gets
  // 1003, of real type 3.25, and of date type 13:05:03.
  int n = 0;
  for (const SettingKey& key : SettingKeys()) {
    ++n;
    switch (key.type) {
      case SettingType::kInteger: *key.integer(*site) = 1000 + n; break;
      case SettingType::kReal: *key.real(*site) = n + 0.25; break;
      // n % 60 keeps the seconds valid however many keys there are.
      case SettingType::kDate: *key.real(*site) = ComposeTime(2007, 1, 7, 13, 5, n % 60); break;
      // The apostrophe in each string checks that the store quotes its text.
      case SettingType::kString: *key.text(*site) = "it's " + std::string(key.name); break;
      // The memo value holds a quote, a CR LF pair and SQL-looking text. The round trip shows that
      // it is stored as data and that tblSettingsMemo survives.
      case SettingType::kMemo:
        *key.text(*site) = "O'Brien\r\n'; DROP TABLE tblSettingsMemo; --";
        break;
      case SettingType::kAddress: site->site_address = 0x0100007F; break;
    }
  }
  site->StoreSettings();
  auto reloaded = Loaded();
  // A load always sets these two bits in DayStats (see DayStatsAlwaysCarriesSessionsAndVisitors),
  // so both sides clear them before comparing.
  reloaded->settings.DayStats &= ~(kSessionStatsBit | kVisitorStatsBit);
  site->settings.DayStats &= ~(kSessionStatsBit | kVisitorStatsBit);
  ExpectSameSettings(*site, *reloaded);
  EXPECT_EQ(StoredString("IPaddress"), "127.0.0.1");
  // normalized_domain is derived from the DomainName string key, which this loop set to "it's
  // DomainName".
  EXPECT_EQ(reloaded->normalized_domain, "it's DomainName");
}

TEST_F(SettingsTest, LongTextsAreCutToTheirFieldWhenRead) {
  auto site = Loaded();
  // 150 characters are stored, and the load keeps 99.
  site->settings.PersonName = std::string(150, 'p');
  // 248 bytes plus a two-byte character make 250. The load cuts whole UTF-8 sequences, so the
  // result is the 248 'n' bytes and never half of the character.
  site->settings.Notes = std::string(248, 'n') + "\xC3\xA9";  // 'é' would straddle byte 249
  site->StoreSettings();
  auto reloaded = Loaded();
  EXPECT_EQ(reloaded->settings.PersonName, std::string(99, 'p'));
  EXPECT_EQ(reloaded->settings.Notes, std::string(248, 'n'));
}

TEST_F(SettingsTest, DayStatsAlwaysCarriesSessionsAndVisitors) {
  // Each pair is a stored DayStats and the value a load must give. 1 loads as 0x30001 because the
  // load ORs in 0x30000. 0x5FB3F3F already has those bits, so it loads unchanged.
  for (auto [stored, loaded] :
       {std::pair{1, 0x30001}, std::pair{0, 0x30000}, std::pair{0x5FB3F3F, 0x5FB3F3F}}) {
    // The old row is deleted first, so each load sees exactly one DayStats row.
    install_.Sql(kDatabase,
                 "DELETE FROM tblSettingsInteger WHERE Name='DayStats';"
                 "INSERT INTO tblSettingsInteger VALUES ('DayStats', " +
                     std::to_string(stored) + ")");
    EXPECT_EQ(Loaded()->settings.DayStats, loaded) << stored;
  }
}

TEST_F(SettingsTest, MissingDateFormatTakesTheSystemDefaultAtEveryLoad) {
  // The system default is changed before the load, and the site has no DateFormat row of its own.
  install_.installation().ChangeSettings(
      [](SystemSettings& system) { system.DefDateFormat = 2; });
  auto site = Loaded();
  EXPECT_EQ(site->settings.DateFormat, 2);
  site->settings.DateFormat = 1;
  // After an in-memory change to 1, LoadSettings sets the value back to 2. The default is
  // therefore applied at every load, not only at the first.
  site->LoadSettings();
  EXPECT_EQ(site->settings.DateFormat, 2);
}

TEST_F(SettingsTest, LogStreamsComeBackHighestNumberFirst) {
  const TimeValue f = ComposeTime(2007, 1, 7, 0, 0, 0);
  const TimeValue r = ComposeTime(2007, 1, 7, 13, 5, 9);
  // Three forms of stream value: with F and R dates, with 1900 dates, and with no brace part at
  // all. The third uses SQL's doubled apostrophe.
  install_.Sql(kDatabase,
               "INSERT INTO tblSettingsString VALUES "
               "('LogStream1', '/logs/a/ex*.log {F:1/7/2007 0:00:00; R:1/7/2007 13:05:09;}'),"
               "('LogStream2', '/logs/b/*.log {F:01/01/1900 00:00:00; R:01/01/1900 00:00:00;}'),"
               "('LogStream3', '/logs/c/it''s.log')");
  auto site = Loaded();
  // The load lists streams from the highest number down, so LogStream3 comes first.
  ASSERT_EQ(site->log_streams.size(), 3u);
  EXPECT_EQ(site->log_streams[0]->file_pattern(), "/logs/c/it's.log");
  EXPECT_EQ(site->log_streams[1]->file_pattern(), "/logs/b/*.log");
  // A 1900 date reads as 0, which means no time.
  EXPECT_EQ(site->log_streams[1]->last_file_date(), 0) << "1900 reads as no time";
  EXPECT_EQ(site->log_streams[2]->file_pattern(), "/logs/a/ex*.log");
  EXPECT_EQ(site->log_streams[2]->last_file_date(), f);
  EXPECT_EQ(site->log_streams[2]->last_record_date(), r);

  // The store numbers the list from 1 in its current order, so the row that was LogStream3 becomes
  // LogStream1 and the reverse. A stream with no dates is written with a 1900 F part. rfind(...,
  // 0) == 0 is a prefix check.
  site->StoreSettings();
  EXPECT_EQ(StoredString("LogStream1").rfind("/logs/c/it's.log {F:01/01/1900 00:00:00;", 0), 0u)
      << StoredString("LogStream1");
  EXPECT_EQ(StoredString("LogStream3")
                .rfind("/logs/a/ex*.log {F:1/7/2007 0:00:00; R:1/7/2007 13:05:09;", 0),
            0u)
      << StoredString("LogStream3");
}

// Every stored pattern comes back with its place, once, from what earlier
// programs could leave: more than 19 rows, rows past a gap, and two rows of
// one pattern (a stale row past the end of a list stored shorter, or a
// pattern given twice), which go on from the one that read further. The
// store then leaves one row per pattern, numbered from 1.
TEST_F(SettingsTest, EveryStoredPatternComesBackOnceWithItsPlace) {
  // F is at hour:00:00 and R at hour:30:00, so the R time shows which row a pattern came from. For
  // example, hour 11 gives R 11:30.
  auto value = [](const std::string& pattern, int hour) {
    const std::string at = "1/7/2007 " + std::to_string(hour) + ":";
    return pattern + " {F:" + at + "00:00; R:" + at + "30:00;}";
  };
  std::map<int, std::string> rows;
  // Rows 1 to 25, with 3, 22, 5 and 24 then overwritten by two duplicated patterns, and row 30
  // past a gap from 26 to 29. That leaves 21 numbered patterns plus twice, again and 30.log: 24
  // distinct patterns.
  for (int n = 1; n <= 25; ++n) rows[n] = value("/logs/" + std::to_string(n) + ".log", 10);
  rows[3] = value("/logs/twice.log", 9);
  // For twice.log, row 22 read further (11:30 against 9:30) and wins. For again.log the lower row
  // 5 wins with 12:30 against 8:30, so the choice goes by progress, not by number.
  rows[22] = value("/logs/twice.log", 11);
  rows[5] = value("/logs/again.log", 12);
  rows[24] = value("/logs/again.log", 8);
  rows[30] = value("/logs/30.log", 10);
  std::string insert;
  // std::map iterates in key order, which builds one multi-row INSERT in row-number order.
  for (const auto& [n, text] : rows) {
    insert += (insert.empty() ? "" : ",") + std::string("('LogStream") + std::to_string(n) +
              "', '" + text + "')";
  }
  install_.Sql(kDatabase, "INSERT INTO tblSettingsString VALUES " + insert);

  auto site = Loaded();
  std::map<std::string, TimeValue> loaded;
  for (const auto& stream : site->log_streams) {
    // emplace returns false for a pattern seen before, which flags a duplicate stream.
    EXPECT_TRUE(loaded.emplace(stream->file_pattern(), stream->last_record_date()).second)
        << stream->file_pattern() << " twice";
  }
  // 24 from the count above: every distinct pattern is present once.
  EXPECT_EQ(loaded.size(), 24u);
  EXPECT_EQ(site->log_streams.front()->file_pattern(), "/logs/30.log") << "highest number first";
  EXPECT_EQ(loaded["/logs/25.log"], ComposeTime(2007, 1, 7, 10, 30, 0));
  EXPECT_EQ(loaded["/logs/twice.log"], ComposeTime(2007, 1, 7, 11, 30, 0));
  EXPECT_EQ(loaded["/logs/again.log"], ComposeTime(2007, 1, 7, 12, 30, 0));

  // The store is made with settings_changed set. The rows it leaves must then be LogStream1 to
  // LogStream24, with no gap and no stale row.
  site->settings_changed = true;
  site->StoreSettings();
  std::string numbered;
  // Builds "LogStream1 LogStream2 ... LogStream24".
  for (int n = 1; n <= 24; ++n) numbered += (n > 1 ? " LogStream" : "LogStream") + std::to_string(n);
  // Ordering by length and then by name gives numeric order for names that share the LogStream
  // prefix.
  EXPECT_EQ(install_.Value(kDatabase,
                           "SELECT group_concat(Name, ' ') FROM (SELECT Name FROM tblSettingsString "
                           "WHERE Name LIKE 'LogStream%' ORDER BY length(Name), Name)"),
            numbered);
  EXPECT_EQ(Loaded()->log_streams.size(), 24u);
}

// A site stored with more patterns than a site may have (an earlier program
// set no bound) is read up to the bound, by the lowest numbers, with one
// line that says so; the store that follows leaves the bound's rows.
TEST_F(SettingsTest, PatternsPastTheBoundAreNotReadAndGoWithTheNextStore) {
  // Three rows past the bound. The note below shows the bound is 1000.
  const int stored = static_cast<int>(kMaxLogFilePatterns) + 3;
  install_.Sql(kDatabase,
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(stored) +
                   ") INSERT INTO tblSettingsString SELECT 'LogStream' || i, '/logs/' || i || "
                   "'.log {F:1/7/2007 10:00:00; R:1/7/2007 10:30:00;}' FROM n");
  // Site() is used, so the event log can be opened before the load and receive the load's note.
  auto site = Site();
  ASSERT_TRUE(site->OpenEventLog());
  ASSERT_TRUE(site->LoadSiteSettings());
  site->CloseEventLog();
  const std::string note = "Only 1000 of the 1003 log file patterns are kept: a site has at most 1000";
  // Only the rows numbered 1 to 1000 are kept. They are listed highest first, from 1000.log down
  // to 1.log.
  ASSERT_EQ(site->log_streams.size(), kMaxLogFilePatterns);
  // LogStream1001 comes before LogStream2 by its text, not by its number.
  EXPECT_EQ(site->log_streams.front()->file_pattern(), "/logs/1000.log");
  EXPECT_EQ(site->log_streams.back()->file_pattern(), "/logs/1.log");
  EXPECT_EQ(site->ErrorText(), note);
  const std::string log = test::ReadFile(install_.File("Project0001.txt"));
  // The event log holds exactly two lines, and one of them is the note.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find(note), std::string::npos) << log;

  site->settings_changed = true;
  // The store writes only the 1000 streams it read, so rows 1001 to 1003 go.
  site->StoreSettings();
  EXPECT_EQ(install_.Value(kDatabase, "SELECT count(*) FROM tblSettingsString "
                                      "WHERE Name LIKE 'LogStream%'"),
            "1000");
  // The LIKE pattern matches 1000.log to 1009.log followed by a space. Only 1000.log may remain.
  EXPECT_EQ(install_.Value(kDatabase, "SELECT count(*) FROM tblSettingsString "
                                      "WHERE StringValue LIKE '/logs/100_.log %'"),
            "1") << "1000 is kept, 1001 to 1003 are not";
  auto again = Loaded();
  EXPECT_EQ(again->log_streams.size(), kMaxLogFilePatterns);
  // Once the rows are within the bound, a reload sets no error text.
  EXPECT_EQ(again->ErrorText(), "");
}

// The places of patterns that leave a site are kept, the newest 1000: a
// pattern that comes back takes its place, which is then forgotten, and a
// pattern that had read nothing leaves nothing to keep.
TEST_F(SettingsTest, PlacesOfPatternsThatLeftAreKeptUpToTheNewestThousand) {
  // Fills the site with exactly 1000 patterns, each with record progress at 10:30.
  install_.Sql(kDatabase,
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
               "INSERT INTO tblSettingsString SELECT 'LogStream' || i, '/logs/' || i || "
               "'.log {F:1/7/2007 10:00:00; R:1/7/2007 10:30:00;}' FROM n");
  // Counts the rows of tblLeftLogStreams that match the given SQL condition. Passing "1" counts
  // them all.
  auto kept = [&](const std::string& where) {
    return install_.Value(kDatabase, "SELECT count(*) FROM tblLeftLogStreams WHERE " + where);
  };
  auto site = Loaded();
  // Every one of the 1000 read patterns leaves, so all 1000 places are kept. The two new streams
  // have not read anything yet.
  site->log_streams.clear();
  site->log_streams.push_back(std::make_unique<CLogStream>("/logs/new.log"));
  site->log_streams.push_back(std::make_unique<CLogStream>("/logs/unread.log"));
  site->StoreSettings();
  EXPECT_EQ(kept("1"), "1000");

  // Back: its place is taken, and kept no more.
  site->log_streams.push_back(std::make_unique<CLogStream>("/logs/2.log"));
  // The store gives the returning 2.log its kept progress, R 10:30, and removes its row, which
  // leaves 999.
  site->StoreSettings();
  EXPECT_EQ(site->log_streams.back()->last_record_date(), ComposeTime(2007, 1, 7, 10, 30, 0));
  EXPECT_EQ(kept("Pattern = '/logs/2.log'"), "0");
  EXPECT_EQ(kept("1"), "999");

  // Two that read leave, and one that never read: the place that was kept
  // first goes.
  site->log_streams.front()->SetProgress(ComposeTime(2007, 1, 8, 0, 0, 0),
                                         ComposeTime(2007, 1, 8, 9, 0, 0), LogPosition{});
  // new.log now has progress, so it counts as having read when it leaves.
  site->StoreSettings();
  // Removes the first three streams: new.log, unread.log and 2.log.
  site->log_streams.erase(site->log_streams.begin(), site->log_streams.begin() + 3);
  site->log_streams.push_back(std::make_unique<CLogStream>("/logs/last.log"));
  // new.log and 2.log add two rows to the 999, which makes 1001. The row kept first, 1.log, is
  // dropped to stay at 1000. unread.log never read, so it adds nothing.
  site->StoreSettings();
  EXPECT_EQ(kept("1"), "1000");
  EXPECT_EQ(kept("Pattern = '/logs/1.log'"), "0") << "the first to leave";
  // The two that just left, plus 1000.log from the first batch.
  EXPECT_EQ(kept("Pattern IN ('/logs/new.log', '/logs/2.log', '/logs/1000.log')"), "3");
  EXPECT_EQ(kept("Pattern = '/logs/unread.log'"), "0");
}

// A pattern with more file ends than its value holds (the logs of a farm)
// keeps them beside the value, up to the bound: past it the end read
// longest ago goes. They leave the site with the pattern and come back
// with it. A build that keeps no ends beside rewrites the value without
// its note of them: they stay the pattern's while its progress stays
// where they were stored (that build stored a change of settings), and
// are set aside, then forgotten by the next store, once that build's run
// moved it on from the ends the value holds.
TEST_F(SettingsTest, FileEndsPastWhatTheValueHoldsAreKeptBesideIt) {
  const std::string pattern = "/logs/web*.log";
  LogProgress farm;
  // The farm's progress: file and record dates and a current position in file {1, 1}.
  farm.last_file_date = ComposeTime(2007, 1, 7, 10, 0, 0);
  farm.last_record_date = ComposeTime(2007, 1, 7, 10, 30, 0);
  farm.position = {.file = {1, 1}, .offset = 100, .check = 1, .w3c = {}};
  // Notes kMaxFileEnds + 1 ends, one past the bound, each for a different file {1, 2 + i}.
  for (std::uint64_t i = 0; i <= LogProgress::kMaxFileEnds; ++i) {
    farm.NoteFileEnd({.file = {1, 2 + i}, .offset = 50, .check = 7, .w3c = {}});
  }
  // The expected progress after a store and reload: the farm without the end noted first, which
  // sits at the back of file_ends.
  LogProgress kept = farm;
  kept.file_ends.pop_back();  // the first noted
  // Returns the named stream's progress, or default progress when the site has no such pattern.
  auto progress_of = [&](CSite& site) {
    for (const auto& stream : site.log_streams) {
      if (stream->file_pattern() == pattern) return stream->progress();
    }
    return LogProgress{};
  };
  auto site = Loaded();
  // The site's patterns become these, stored.
  auto name = [&](const std::vector<std::string>& patterns) {
    LogStreamList streams;
    for (const std::string& text : patterns) {
      // TakeLogStream removes a matching stream from the site's list, so that stream keeps its
      // progress. Any other pattern starts as a new stream.
      auto held = TakeLogStream(site->log_streams, [&](const CLogStream& s) { return s.file_pattern() == text; });
      streams.push_back(held ? std::move(held) : std::make_unique<CLogStream>(text));
    }
    // The new list replaces the site's, and the store runs with settings_changed set.
    site->log_streams = std::move(streams);
    site->settings_changed = true;
    site->StoreSettings();
  };
  // Counts all rows of tblLogFileEnds.
  const std::string ends_rows = "SELECT count(*) FROM tblLogFileEnds";

  site->log_streams.push_back(std::make_unique<CLogStream>(pattern));
  // The farm's progress is set directly on the stream before the first store.
  site->log_streams.back()->SetProgress(farm);
  name({pattern, "/logs/other.log"});
  // The load gives the progress minus one end: the bound held when the ends were stored.
  EXPECT_EQ(progress_of(*Loaded()), kept);
  name({"/logs/other.log"});
  // Once the pattern leaves, a load has no stream for it, and progress_of gives the default.
  EXPECT_EQ(progress_of(*Loaded()), LogProgress{}) << "left";
  name({pattern});
  // Checked on the same site, without a reload: the stored ends come back with the pattern.
  EXPECT_EQ(progress_of(*site), kept) << "back from the patterns that left";
  // After the pattern comes back, tblLogFileEnds holds one row.
  EXPECT_EQ(install_.Value(kDatabase, ends_rows), "1");

  const std::string stored = install_.Value(
      kDatabase, "SELECT StringValue FROM tblSettingsString WHERE StringValue LIKE '/logs/web%'");
  // The stored value fits kMaxLogStreamValueLength, whatever the number of ends.
  EXPECT_LE(stored.size(), kMaxLogStreamValueLength);
  // Writes the value straight into the row, as a build that keeps no ends beside it would.
  auto rewrite = [&](const std::string& value) {
    install_.Sql(kDatabase, "UPDATE tblSettingsString SET StringValue = '" + value +
                                "' WHERE StringValue LIKE '/logs/web%'");
  };
  // The value less its " T:count:check;" part.
  std::string unnoted = stored;
  // Erases from the space before "T:" up to and including the next ';'. For example, "... T:5:7;"
  // is removed together with its leading space.
  const std::size_t note = unnoted.find(" T:");
  ASSERT_NE(note, std::string::npos);
  unnoted.erase(note, unnoted.find(';', note) + 1 - note);
  rewrite(unnoted);
  // R is still 10:30, so the load keeps the ends beside the value.
  EXPECT_EQ(progress_of(*Loaded()), kept) << "rewritten where it stood";
  std::string moved = unnoted;
  // "R:1/7/2007 10:30:00;" is 20 characters long, and the replacement moves the record date on by
  // a minute.
  moved.replace(moved.find("R:1/7/2007 10:30:00;"), 20, "R:1/7/2007 10:31:00;");
  rewrite(moved);
  auto moved_on = Loaded();
  // With progress moved past them, only the ends the value itself holds remain.
  EXPECT_EQ(progress_of(*moved_on).file_ends.size(), kMaxFileEndsInValue) << "moved on";
  moved_on->settings_changed = true;
  moved_on->StoreSettings();
  // The store after the moved-on load removes every row beside the value.
  EXPECT_EQ(install_.Value(kDatabase, ends_rows), "0");
}

// Target pages and a filter stored past their bounds (a block list pasted
// as the exclude filter) are read up to them, the filter in whole lines,
// with a line each; the store that follows keeps what was read.
TEST_F(SettingsTest, TargetPagesAndFiltersPastTheirBoundsAreReadUpToThem) {
  // The stored exclude filter's length, matched below against the log line.
  const std::size_t stored_filter = StorePastTheBounds();
  auto site = Site();
  ASSERT_TRUE(site->OpenEventLog());
  ASSERT_TRUE(site->LoadSiteSettings());
  site->CloseEventLog();
  // Only the first 400 of the 450 stored pages are kept, in stored order.
  ASSERT_EQ(site->target_pages.size(), kMaxTargetPages);
  EXPECT_EQ(site->target_pages.front().Name, "page1.html");
  EXPECT_EQ(site->target_pages.back().Name, "page400.html");
  const std::string& exclude = site->settings.LogExcludeFilter;
  EXPECT_LE(exclude.size(), kMaxLogFilterLength);
  // Each block-list line is at most 14 bytes, so cutting at a whole line leaves the filter less
  // than 20 bytes under the bound, and it ends with CR LF.
  EXPECT_GT(exclude.size(), kMaxLogFilterLength - 20);
  EXPECT_EQ(exclude.substr(exclude.size() - 2), "\r\n");
  // The include filter was within its bound and is read unchanged.
  EXPECT_EQ(site->settings.LogIncludeFilter, "GET\r\n");
  const std::string log = test::ReadFile(install_.File("Project0001.txt"));
  EXPECT_NE(log.find("Only 400 of the 450 target pages are kept: a site has at most 400"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Only " + std::to_string(exclude.size()) + " of " +
                     std::to_string(stored_filter) +
                     " bytes of the exclude filter are kept: at most 250000\n"),
            std::string::npos) << log;
  // Three lines: the two notes and one more.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;

  site->StoreSettings();
  // The store writes only the 400 pages that were read, and the cut filter.
  EXPECT_EQ(install_.Value(kDatabase, "SELECT count(*) FROM tblTargetPages"), "400");
  auto again = Loaded();
  EXPECT_EQ(again->settings.LogExcludeFilter, exclude);
  EXPECT_EQ(again->target_pages.size(), kMaxTargetPages);
  // The reload finds everything within its bounds, so it sets no error text.
  EXPECT_EQ(again->ErrorText(), "");
}

// Programs load their sites long before a run (the service at its start):
// what a load left out is in the event log of the run that follows, once
// however often the site was loaded meanwhile, and not in the run after.
TEST_F(SettingsTest, WhatALoadBetweenRunsLeftOutIsInTheNextRunsEventLog) {
  StorePastTheBounds();
  // Both loads run without an open event log, as a load between runs would.
  auto site = Loaded();
  ASSERT_TRUE(site->LoadSiteSettings());
  // Opens and closes the event log as one run would, then returns the log file's text.
  auto run_log = [&] {
    EXPECT_TRUE(site->OpenEventLog());
    site->CloseEventLog();
    return test::ReadFile(install_.File("Project0001.txt"));
  };
  const std::string log = run_log();
  // The two notes appear in the first run only once each, although the site was loaded twice.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  for (const char* line : {"Only 400 of the 450 target pages are kept: a site has at most 400",
                           " bytes of the exclude filter are kept: at most 250000"}) {
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  const std::string next = run_log();
  // The next run has only its own line, because the notes are not repeated.
  EXPECT_EQ(std::count(next.begin(), next.end(), '\n'), 1) << next;
}

TEST_F(SettingsTest, OlderFolderAndMaskBecomeOneStreamWithoutLosingSettings) {
  install_.Sql(kDatabase,
               "INSERT INTO tblSettingsString VALUES ('LogFileDirectory', '/logs/w3svc1'),"
               "  ('LogFileMask', 'ex*.log'), ('PersonName', 'Ann');"
               "INSERT INTO tblSettingsDate VALUES ('LastRecordDate', '2007-01-07 13:05:09');"
               "INSERT INTO tblSettingsInteger VALUES ('VisitorsTop', 7)");
  // The older folder and mask rows are joined with '/' into one stream, and LastRecordDate becomes
  // that stream's record date.
  auto site = Loaded();
  ASSERT_EQ(site->log_streams.size(), 1u);
  EXPECT_EQ(site->log_streams[0]->file_pattern(), "/logs/w3svc1/ex*.log");
  EXPECT_EQ(site->log_streams[0]->last_record_date(), ComposeTime(2007, 1, 7, 13, 5, 9));
  // The old keys are overwritten with "(none)" so they are not migrated again.
  EXPECT_EQ(StoredString("LogFileDirectory"), "(none)");
  EXPECT_EQ(StoredString("LogFileMask"), "(none)");
  EXPECT_EQ(StoredString("LogStream1").rfind("/logs/w3svc1/ex*.log {", 0), 0u);
  // The store that follows the migration writes the site's own values.
  EXPECT_EQ(StoredString("PersonName"), "Ann");
  // The site's other stored values survive the migration store.
  EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "VisitorsTop"), "7");
  EXPECT_EQ(site->settings.PersonName, "Ann");
}

TEST_F(SettingsTest, FailedLogStreamStoreKeepsTheStoredStreams) {
  // The trigger refuses any insert whose value starts with "/bad/", so only the new stream's row
  // fails.
  install_.Sql(
      kDatabase,
      "INSERT INTO tblSettingsString VALUES ('LogStream1', '/logs/a/*.log'),"
      "  ('LogStream2', '/logs/b/*.log');"
      "CREATE TRIGGER refuse BEFORE INSERT ON tblSettingsString "
      "WHEN substr(NEW.StringValue, 1, 5) = '/bad/' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto site = Loaded();
  site->log_streams.push_back(std::make_unique<CLogStream>("/bad/*.log"));
  ASSERT_TRUE(site->OpenSiteDatabase());
  site->OpenEventLog();
  // StoreLogFiles reports the failure with false.
  EXPECT_FALSE(site->StoreLogFiles());
  site->CloseEventLog();
  site->CloseSiteDatabase();
  // The stored rows are left as they were before the failed store.
  EXPECT_EQ(StoredString("LogStream1"), "/logs/a/*.log");
  EXPECT_EQ(StoredString("LogStream2"), "/logs/b/*.log");
  // The refusal's message reaches the event log after the fixed text.
  EXPECT_NE(
      test::ReadFile(install_.File("Project0001.txt")).find("Error adding log file entry: refused"),
      std::string::npos);
}

TEST_F(SettingsTest, TargetPagesRoundTripAndAFailedStoreKeepsTheOldList) {
  auto site = Loaded();
  const TimeValue added = ComposeTime(2007, 1, 7, 13, 5, 9);
  // The second name carries an apostrophe to test quoting in tblTargetPages.
  for (const char* name : {"order/done.htm", "it's/thanks.htm"}) {
    CTargetPage page;
    page.Name = name;
    page.DateAdded = added;
    site->target_pages.push_back(page);
  }
  // With target_pages_changed set, the store writes the page list.
  site->target_pages_changed = true;
  site->StoreSettings();
  auto reloaded = Loaded();
  ASSERT_EQ(reloaded->target_pages.size(), 2u);
  EXPECT_EQ(reloaded->target_pages[1].Name, "it's/thanks.htm");
  // DateAdded survives the round trip exactly.
  EXPECT_EQ(reloaded->target_pages[1].DateAdded, added);

  install_.Sql(kDatabase,
               "CREATE TRIGGER refuse BEFORE INSERT ON tblTargetPages "
               "WHEN NEW.Name = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Renaming the first page makes the store's insert hit the trigger.
  reloaded->target_pages[0].Name = "bad";
  reloaded->target_pages_changed = true;
  ASSERT_TRUE(reloaded->OpenSiteDatabase());
  EXPECT_FALSE(reloaded->StoreTargetPages());
  reloaded->CloseSiteDatabase();
  // The flag stays set after the failure, so a later store writes the list again.
  EXPECT_TRUE(reloaded->target_pages_changed) << "still to be written";
  // The two rows written earlier remain.
  EXPECT_EQ(install_.Value(kDatabase, "SELECT count(*) FROM tblTargetPages"), "2");
}

TEST_F(SettingsTest, AStoreKeepsWhatAnotherProgramStoredAndWritesOnlyItsOwnChanges) {
  auto console = Loaded();
  // Both sites start from the same stored state, with ChangeCount 0.
  auto service = Loaded();  // a second connection to the same database
  console->settings.PersonName = "console";
  console->settings.SessionTimelimit = 45;
  const TimeValue last_record = ComposeTime(2007, 1, 7, 13, 5, 0);
  console->history.LastRecordDate = last_record;
  console->StoreSettings();
  // The console's store moves ChangeCount from 0 to 1.
  EXPECT_EQ(console->ChangeCount, 1);

  service->settings.EmailAddress = "service edit";
  service->StoreSettings();  // finds 1: takes what the console stored, then its own change
  // The service finds 1, takes the console's values and then adds its own, so the count goes to 2.
  EXPECT_EQ(service->ChangeCount, 2);
  EXPECT_EQ(service->settings.PersonName, "console");
  EXPECT_EQ(service->settings.SessionTimelimit, 45);
  EXPECT_EQ(service->history.LastRecordDate, last_record) << "what the runs found is taken too";
  EXPECT_EQ(service->settings.EmailAddress, "service edit");

  // The console still holds 1 and the database holds 2, so it reloads and picks up the service's
  // edit.
  EXPECT_TRUE(console->ReloadIfChanged());
  EXPECT_EQ(console->ChangeCount, 2);
  EXPECT_EQ(console->settings.EmailAddress, "service edit");
  EXPECT_EQ(console->settings.SessionTimelimit, 45);
  // With the counts now equal, a second call reloads nothing.
  EXPECT_FALSE(console->ReloadIfChanged());
}

TEST_F(SettingsTest, ReloadWithoutAChangeCountRowReloadsNothing) {
  auto site = Loaded();
  site->settings.PersonName = "edited";
  // No store has run, so there is no ChangeCount row. The call returns false and the in-memory
  // edit stays.
  EXPECT_FALSE(site->ReloadIfChanged());
  EXPECT_EQ(site->settings.PersonName, "edited");
}

TEST_F(SettingsTest, MissingMemoTableIsCreated) {
  install_.Sql(kDatabase, "DROP TABLE tblSettingsMemo");
  auto site = Site();
  ASSERT_TRUE(site->OpenSiteDatabase());
  std::string value = "stale";
  // The read fails on the missing table and clears the caller's value to empty.
  EXPECT_FALSE(site->GetMemoParameter("LogIncludeFilter", value));
  EXPECT_EQ(value, "");
  // The store creates tblSettingsMemo before writing, so the read that follows finds the value.
  EXPECT_TRUE(site->StoreMemoParameter("LogIncludeFilter", "GET /"));
  EXPECT_TRUE(site->GetMemoParameter("LogIncludeFilter", value));
  EXPECT_EQ(value, "GET /");
  site->CloseSiteDatabase();
}

// Numbers that differ only above their low 32 bits are different values,
// whether the row is compared or what the run's transaction noted of it.
TEST_F(SettingsTest, AWideIntegerIsComparedWhole) {
  // The same sequence runs once outside a batch and once inside one.
  for (bool in_run : {false, true}) {
    SCOPED_TRACE(in_run ? "within a run's transaction" : "outside a run");
    auto site = Site();
    ASSERT_TRUE(site->OpenSiteDatabase());
    if (in_run) {
      // The lock is held only while joining the batch, and it is released at the end of the block.
      DatabaseLockGuard lock(site->database());
      site->database().JoinBatch();
    }
    // 4294967303 is 2^32 + 7, and -9223372036854775801 is INT64_MIN + 7. Both share their low 32
    // bits with 7, so a store that compared only those bits would skip the write.
    for (std::int64_t value : {7LL, 4294967303LL, 7LL, 9223372036854775807LL, -9223372036854775801LL}) {
      ASSERT_TRUE(site->StoreInteger64Parameter("PendingChangesTaken", value));
      std::int64_t read = 0;
      ASSERT_TRUE(site->GetInteger64Parameter("PendingChangesTaken", read));
      EXPECT_EQ(read, value);
    }
    if (in_run) {
      DatabaseLockGuard lock(site->database());
      // The batch is committed under the lock, so the raw check below sees the last value.
      ASSERT_TRUE(site->database().CommitBatch());
    }
    site->CloseSiteDatabase();
    // The raw row must hold the last value in the list, whichever way it was written.
    EXPECT_EQ(Stored("tblSettingsInteger", "IntegerValue", "PendingChangesTaken"),
              "-9223372036854775801");
  }
}

TEST(LogFilterTest, IncludeAndExcludeFilters) {
  Installation installation;
  struct Case {
    const char* include;
    const char* exclude;
    const char* line;
    bool passes;
  };
  // Each filter is a list of lines matched within the record: "SPIDER" matches "somespider", so
  // the match ignores case. Blanks inside a line and after it are part of that line.
  const Case cases[] = {
      {"", "", "GET /index.htm", true},
      {" \r\n  \r\n", "", "GET /index.htm", false},  // blanks and breaks only
      {"/shop/\r\n/news/", "", "GET /news/a.htm", true},
      {"/shop/", "", "GET /news/a.htm", false},
      {"", "SPIDER\n", "agent=somespider/1.0", false},
      {"", "bot", "agent=Browser", true},
      {"a b ", "", "x a b y", true},  // blanks inside and after belong to it
      {"a b ", "", "x a b", false},
  };
  for (const Case& c : cases) {
    // A new site for each case starts its reject counters at zero.
    CSite site(installation);
    site.settings.LogIncludeFilter = c.include;
    site.settings.LogExcludeFilter = c.exclude;
    EXPECT_EQ(site.PassesLogFilters(c.line), c.passes)
        << c.include << "|" << c.exclude << "|" << c.line;
    // A rejected line adds exactly one to one of the two counters. A passing line adds nothing.
    EXPECT_EQ(site.history.stRejectInclude + site.history.stRejectExclude, c.passes ? 0 : 1);
  }
}

// A change handed over by a program without the bounds (or planted) is
// taken up to them: the first pages, the filter's whole lines.
TEST(HandedChangeTest, WhatPassesABoundIsTakenUpToIt) {
  Installation installation;
  CSite editor(installation);
  for (int n = 0; n < 450; ++n) {
    // 450 pages, fifty past the bound, with distinct names and added dates.
    editor.target_pages.push_back(CTargetPage{{"page" + std::to_string(n), 0, 1.0 + n, 0}});
  }
  editor.target_pages_changed = true;
  std::string filter;
  while (filter.size() <= kMaxLogFilterLength) filter += "192.168.100.100\r\n";
  editor.settings.LogExcludeFilter = filter;
  StoredSite before;
  // The change from an empty StoredSite to the editor's state is encoded, decoded and applied to a
  // new site, as a handed-over change would be.
  std::optional<SiteChanges> taken = SiteChanges::Decode(SiteChanges::Between(editor, before).Encode());
  ASSERT_TRUE(taken);
  CSite site(installation);
  taken->ApplyTo(site);
  ASSERT_EQ(site.target_pages.size(), kMaxTargetPages);
  // The first 400 pages are taken, page0 to page399.
  EXPECT_EQ(site.target_pages.back().Name, "page399");
  // The filter taken is the one FilterWithinBound gives: within the bound and ending on a whole
  // line.
  EXPECT_EQ(site.settings.LogExcludeFilter, std::string(FilterWithinBound(filter)));
  EXPECT_LE(site.settings.LogExcludeFilter.size(), kMaxLogFilterLength);
  EXPECT_EQ(site.settings.LogExcludeFilter.substr(site.settings.LogExcludeFilter.size() - 2), "\r\n");
}

}  // namespace
}  // namespace tf
