/*
 * Tests the statistics writer's item look-ups against the Shop site. It checks that FindTextItem
 * keeps items in memory for a run and gives new rows the current hour as LastHit. It also checks
 * how names differing in case are handled, which ids are handed out under DeferredWrites, and that
 * long names are cut. The domain name store and CountPhrase's counting of words and target pages
 * are covered too. SetUp opens the site database and fixes the run's hour and day, and TearDown
 * commits the batch and closes the database. Query commits first, so the fixture's separate
 * connection sees every write made so far.
 */
#include "engine/stats/statistics_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/site/text_item.h"
#include "statistics_site.h"

namespace tf {
namespace {

using Rows = std::vector<std::string>;

class StatisticsWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site().OpenSiteDatabase());
    // The hour is the LastHit a new row gets, which is why new rows read "2007-01-07 10:00:00".
    site().run.current_hour = ComposeTime(2007, 1, 7, 10, 0, 0);
    site().run.current_day = ComposeTime(2007, 1, 7, 0, 0, 0);
  }
  void TearDown() override {
    // Commits before closing, so writes a test never queried are still flushed.
    site().database().batch().Commit();
    site().CloseSiteDatabase();
  }
  CSite& site() { return shop_.site(); }
  // The site's writes made so far, visible to another connection.
  Rows Query(const std::string& query) {
    {
      // The lock is held only for the commit and released before Rows, which takes the lock again
      // for its own commit.
      DatabaseLockGuard lock(site().database());
      site().database().batch().Commit();
    }
    return shop_.Rows(query);
  }

  test::StatisticsSite shop_;
};

TEST_F(StatisticsWriterTest, ItemsAreLookedUpOncePerRun) {
  // The first look-up inserts the row, so the item gets a nonzero id.
  CTextItem* item = FindTextItem(site(), 1, "/it's.htm");
  ASSERT_NE(item->ItemID, 0);
  EXPECT_EQ(Query("SELECT Category, Name, LastHit FROM tblData"),
            Rows{"1|/it's.htm|2007-01-07 10:00:00"});

  // Known items are answered from memory: the row is not asked for again.
  shop_.install().Sql("Project0001.mdb", "DELETE FROM tblData");
  // The row was deleted outside the site, yet the same pointer comes back: the look-up never
  // reached the table.
  EXPECT_EQ(FindTextItem(site(), 1, "/it's.htm"), item);

  // The next run finds the row of a name with a quote again.
  shop_.install().Sql("Project0001.mdb",
                      "INSERT INTO tblData (ItemID, Category, Name, LastHit) "
                      "VALUES (77, 1, '/it''s.htm', '2007-01-01 00:00:00')");
  // Dropping the items in memory makes the next look-up read the table, so it finds id 77 and the
  // stored LastHit rather than the current hour.
  ReleaseTextItems(site());
  CTextItem* again = FindTextItem(site(), 1, "/it's.htm");
  EXPECT_EQ(again->ItemID, 77);
  EXPECT_EQ(again->last_hit, ComposeTime(2007, 1, 1, 0, 0, 0));
}

TEST_F(StatisticsWriterTest, NamesDifferingOnlyInCaseShareOneRowQuietly) {
  // With the event log open, an error from either look-up would be written to it; the check below
  // finds only its head line.
  ASSERT_TRUE(site().OpenEventLog());
  CTextItem* upper = FindTextItem(site(), 1, "/Index.htm");
  CTextItem* lower = FindTextItem(site(), 1, "/index.htm");
  site().CloseEventLog();
  // Two items in memory point at one row, and no error is raised.
  EXPECT_NE(upper, lower) << "the run tells them apart";
  EXPECT_EQ(upper->ItemID, lower->ItemID) << "the database does not";
  EXPECT_EQ(Query("SELECT count(*) FROM tblData"), Rows{"1"});
  EXPECT_EQ(shop_.EventLog().size(), 1u) << "only the head line, no error";
  EXPECT_EQ(site().ErrorText(), "");
}

// Ids must follow the table's sequence and not its largest id: 77 is the largest row, but 90 was
// used, so the next rows get 91 and then 92.
TEST_F(StatisticsWriterTest, ARunWithDeferredWritesGivesTheIdsTheTableWould) {
  // Row 90 was used and deleted: the table's sequence stays past it.
  shop_.install().Sql("Project0001.mdb",
                      "INSERT INTO tblData (ItemID, Category, Name, LastHit) VALUES "
                      "(77, 1, '/old.htm', '2007-01-01 00:00:00'), (90, 1, '/gone.htm', NULL); "
                      "DELETE FROM tblData WHERE ItemID = 90");
  {
    DeferredWrites deferred(site().database());
    // "/OLD.htm" matches the stored "/old.htm" even though case differs, and keeps its stored id
    // and LastHit.
    CTextItem* old = FindTextItem(site(), 1, "/OLD.htm");
    EXPECT_EQ(old->ItemID, 77) << "a row stored before, found whatever the case";
    EXPECT_EQ(old->last_hit, ComposeTime(2007, 1, 1, 0, 0, 0));

    CTextItem* upper = FindTextItem(site(), 1, "/New.htm");
    CTextItem* lower = FindTextItem(site(), 1, "/new.htm");
    // The same name in another category is a separate row, with the next id, 92.
    CTextItem* other = FindTextItem(site(), 2, "/new.htm");
    EXPECT_EQ(upper->ItemID, 91);
    EXPECT_EQ(lower->ItemID, 91) << "one row for names differing in case";
    EXPECT_EQ(other->ItemID, 92);
    EXPECT_EQ(FindTextItem(site(), 2, "/NEW.htm")->ItemID, 92)
        << "a category without stored rows still finds the rows the run added";
    EXPECT_EQ(FindTextItemID(site(), 92), other) << "a row the run added is there when asked for";
    // Finish writes the deferred rows; the stored name is the first spelling looked up,
    // "/New.htm".
    deferred.Finish();
  }
  EXPECT_EQ(Query("SELECT ItemID, Category, Name, LastHit FROM tblData ORDER BY ItemID"),
            (Rows{"77|1|/old.htm|2007-01-01 00:00:00", "91|1|/New.htm|2007-01-07 10:00:00",
                  "92|2|/new.htm|2007-01-07 10:00:00"}));
  ReleaseTextItems(site());
  // After the release, a new row goes through the table itself and continues at 93.
  EXPECT_EQ(FindTextItem(site(), 3, "/next.htm")->ItemID, 93) << "the table's own ids go on after them";
}

TEST_F(StatisticsWriterTest, LongNamesAreCutAndIdsFindTheirItems) {
  // A 300-character name is cut to 254, both in memory and in the row.
  CTextItem* item = FindTextItem(site(), 302, std::string(300, 'h'));
  EXPECT_EQ(item->name.size(), 254u);
  EXPECT_EQ(Query("SELECT length(Name) FROM tblData"), Rows{"254"});
  EXPECT_EQ(FindTextItemID(site(), item->ItemID), item);
  // An id with no item gives nullptr.
  EXPECT_EQ(FindTextItemID(site(), 999), nullptr);
}

TEST_F(StatisticsWriterTest, ItemWithoutRowIsKeptButHasNoId) {
  // With the table gone, the look-up fails; the item is still made, with id 0, and the failure is
  // recorded.
  shop_.install().Sql("Project0001.mdb", "DROP TABLE tblData");
  CTextItem* item = FindTextItem(site(), 1, "/a.htm");
  EXPECT_EQ(item->ItemID, 0);
  EXPECT_NE(site().ErrorText(), "") << "the failed look-up is reported";
  // The second look-up returns the kept item rather than retrying the table.
  EXPECT_EQ(FindTextItem(site(), 1, "/a.htm"), item);
}

TEST_F(StatisticsWriterTest, DomainNamesAreKeptOnlyWhenTheSiteWantsThem) {
  const std::uint32_t address = 0x0A0200C0;  // 192.0.2.10
  const TimeValue monday = ComposeTime(2007, 1, 8, 0, 0, 0);
  site().settings.VisitorsDomains = 0;
  // VisitorsDomains alone decides: 0 gives false, 1 gives true.
  EXPECT_FALSE(KeepsDomainNames(site()));
  site().settings.VisitorsDomains = 1;
  EXPECT_TRUE(KeepsDomainNames(site()));

  SiteDatabase& database = site().database();
  std::string host;
  EXPECT_FALSE(SearchforIP(database, address, monday, host)) << "no row yet";
  AddDomainName(database, address, "o'host.example.net", monday);
  // A search with a time an hour earlier still finds the row and leaves LastHit at monday.
  ASSERT_TRUE(SearchforIP(database, address, monday - 3600, host));
  EXPECT_EQ(host, "o'host.example.net");
  EXPECT_EQ(Query("SELECT LastHit FROM tblDomains"), Rows{"2007-01-08 00:00:00"})
      << "an older time leaves LastHit";
  // A search a minute later moves LastHit to 00:01:00. The later AddDomainName, for the known
  // address with another name at monday + 30, changes neither the name nor LastHit.
  ASSERT_TRUE(SearchforIP(database, address, monday + 60, host));
  AddDomainName(database, address, "other.example.net", monday + 30);
  EXPECT_EQ(Query("SELECT IPaddress, DomainName, LastHit FROM tblDomains"),
            Rows{"192.0.2.10|o'host.example.net|2007-01-08 00:01:00"});
}

TEST_F(StatisticsWriterTest, PhraseCountsItsWordsAndTheTargetPagesReached) {
  site().settings.DayStats |= 0xC00000;
  site().settings.TargetPageOptions = 3;
  site().target_pages.resize(3);
  site().target_pages[0].Name = "buy.htm";
  site().target_pages[1].Name = "order.htm";
  site().target_pages[2].Name = "thanks.htm";
  // Each target page has an item in category 412, and its id is what the counters of a group
  // carry.
  std::int32_t buy = FindTextItem(site(), 412, "buy.htm")->ItemID;
  std::int32_t thanks = FindTextItem(site(), 412, "thanks.htm")->ItemID;
  std::int32_t order = FindTextItem(site(), 412, "order.htm")->ItemID;
  // Only buy and thanks are reached; order is not.
  const std::int32_t reached[] = {buy, thanks};

  {
    SiteLockGuard held(site());
    // The phrase is stored as given in category 402, and its words, split on runs of spaces, in
    // 403. Each word's day counters come out as 4 hits, 1 session and 30 of view time.
    CountPhrase(site(), "  garden   tools ", 55, 302, reached, 1, 4, 30, site().run.current_hour,
                held);
  }
  EXPECT_EQ(Query("SELECT Category, Name FROM tblData WHERE Category IN (402, 403) ORDER BY 1, 2"),
            (Rows{"402|  garden   tools ", "403|garden", "403|tools"}));
  CTextItem* word = FindTextItem(site(), 403, "garden");
  EXPECT_EQ(word->day.Hits, 4);
  EXPECT_EQ(word->day.SessionCount, 1);
  EXPECT_EQ(word->day.ViewTime, 30);

  // The phrase over all referrers and once more for its referrer.
  Rows groups;
  // Every target page sums the sessions of its counters. "(twice)" marks any count of counters but
  // exactly one, so the expected "order=0" shows that an unreached page still has one counter,
  // with 0 sessions.
  for (const TargetHitGroup& group : site().target_hits.groups) {
    std::string text = std::to_string(group.referring_site) + ":";
    for (auto [name, id] : {std::pair{" buy=", buy}, {" order=", order}, {" thanks=", thanks}}) {
      int counters = 0, sessions = 0;
      for (const TargetCounter& c : group.targets) {
        if (c.ItemID == id) ++counters, sessions += c.sessions;
      }
      text += name + std::to_string(sessions) + (counters == 1 ? "" : "(twice)");
    }
    groups.push_back(text);
  }
  // Sorted, because the order of the groups is not part of what is checked.
  std::sort(groups.begin(), groups.end());
  // One group with referring site 0, over all referrers, and one for referrer 55, each with buy
  // and thanks reached once.
  EXPECT_EQ(groups, (Rows{"0: buy=1 order=0 thanks=1", "55: buy=1 order=0 thanks=1"}));
}

}  // namespace
}  // namespace tf
