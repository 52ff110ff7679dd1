// Click paths: the steps of the day's sessions and the ones written.
#include <gtest/gtest.h>

#include <memory>

#include "engine/site/path_index.h"
#include "engine/site/session_tables.h"
#include "engine/site/text_item.h"
#include "session_site.h"

namespace tf {
namespace {

using Rows = std::vector<std::string>;

// Each row gives the step's date, from-page, to-page, hits, entry count and exit count, ordered by
// from-page and then to-page.
const char kPathRows[] =
    "SELECT p.EntryDate, a.Name, b.Name, p.Hits, p.EntryCount, p.ExitCount FROM tblPaths p "
    "JOIN tblData a ON a.ItemID = p.ItemID JOIN tblData b ON b.ItemID = p.ItemID2 ORDER BY 2, 3";

// Steps are found by both pages, in their order, across the index's growth.
TEST(PathIndexTest, FindsEachStepByItsTwoPagesAcrossGrowth) {
  const int kPages = 120;
  std::vector<CTextItem> pages(kPages);
  // The vector owns the steps; the index is handed only raw pointers to them.
  std::vector<std::unique_ptr<CPathNode>> steps;
  PathIndex index;
  EXPECT_EQ(index.Find(&pages[0], &pages[1]), nullptr);
  for (int i = 0; i < kPages; ++i) {
    // 120 sources times 40 targets (0, 3, …, 117), minus the 40 steps from a page to itself, gives
    // 4,760 steps.
    for (int j = 0; j < kPages; j += 3) {  // 4,800 steps: several growths
      if (i == j) continue;
      steps.push_back(std::make_unique<CPathNode>());
      steps.back()->from = &pages[i];
      steps.back()->to = &pages[j];
      index.Insert(steps.back().get());
    }
  }
  EXPECT_EQ(index.size(), steps.size());
  for (const auto& step : steps) EXPECT_EQ(index.Find(step->from, step->to), step.get());
  EXPECT_EQ(index.Find(&pages[0], &pages[1]), nullptr);  // only every third page is a target
  // Self-steps were skipped on insert, so page 3 to page 3 is absent.
  EXPECT_EQ(index.Find(&pages[3], &pages[3]), nullptr);
  EXPECT_NE(index.Find(&pages[3], &pages[0]), nullptr);
  // After Clear, even a step that was present is no longer found.
  index.Clear();
  EXPECT_EQ(index.Find(&pages[3], &pages[0]), nullptr);
}

// /a2.htm repeated gives no a2-to-a2 step, the two a3 sessions add up to 2 hits, and the
// single-page session gives no step at all.
TEST(ClickPathRunTest, StepsOfTheDaysSessions) {
  test::StatisticsSite shop;
  std::vector<std::string> lines;
  const struct {
    const char* client;
    std::vector<const char*> pages;
  } sessions[] = {
      {"10.0.0.1", {"/a1.htm", "/b1.htm", "/c1.htm"}},
      {"10.0.0.2", {"/a2.htm", "/a2.htm", "/b2.htm"}},
      {"10.0.0.3", {"/a3.htm", "/b3.htm"}},
      {"10.0.0.4", {"/a3.htm", "/b3.htm"}},
      {"10.0.0.5", {"/one.htm"}},
  };
  // Starting at 10 keeps to_string two digits wide. The eleven views take minutes 10 to 20 of hour
  // 10.
  int minute = 10;  // in time order: one minute apart
  for (const auto& s : sessions) {
    for (const char* page : s.pages) {
      std::string time = "07/Jan/2007:10:" + std::to_string(minute++) + ":00";
      lines.push_back(test::LineOf(s.client, time, page));
    }
  }
  // Closes them all at the hour change; its own session is saved.
  lines.push_back(test::LineOf("10.0.0.9", "07/Jan/2007:11:30:00", "/z.htm"));
  shop.WriteLog("a.log", lines);
  ASSERT_EQ(shop.Run(), 1);
  // A step counts an entry when it is its session's first step and an exit when it is the last. So
  // a1 to b1 has 1 entry and 0 exits, and b1 to c1 has 0 entries and 1 exit.
  EXPECT_EQ(shop.Rows(kPathRows), (Rows{"2007-01-07 00:00:00|/a1.htm|/b1.htm|1|1|0",
                                        "2007-01-07 00:00:00|/a2.htm|/b2.htm|1|1|1",
                                        "2007-01-07 00:00:00|/a3.htm|/b3.htm|2|2|2",
                                        "2007-01-07 00:00:00|/b1.htm|/c1.htm|1|0|1"}));
}

class ClickPathTest : public test::SessionSiteTest {
 protected:
  // Counts `hits` sessions that step from one page to the other.
  void Steps(const std::string& from, const std::string& to, int hits) {
    // A two-page session, with the second page one tick after the first.
    CSession session;
    session.pages.Add(Page(from), Start());
    session.pages.Add(Page(to), Start() + 1);
    SiteLockGuard held(site());
    // The held guard is passed to CountPath, so the site lock stays taken for all `hits` counts.
    for (int i = 0; i < hits; ++i) CountPath(site(), session, held);
  }
  // Counts the steps chained on the site's day list through next_day.
  int DayListLength() {
    int n = 0;
    for (CPathNode* node = site().run.sessions.day_paths; node != nullptr; node = node->next_day) {
      ++n;
    }
    return n;
  }
};

TEST_F(ClickPathTest, WrittenStepsOfTheDay) {
  const struct {
    std::int32_t store, top;
    Rows rows;
  } cases[] = {
      {1, 2, {"/a.htm|/b.htm|3", "/c.htm|/d.htm|2"}},  // the two most frequent
      {1, 3, {"/a.htm|/b.htm|3", "/c.htm|/d.htm|2", "/e.htm|/f.htm|1"}},
      {2, 1, {"/a.htm|/b.htm|3", "/c.htm|/d.htm|2", "/e.htm|/f.htm|1"}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty table. The in-memory day counts were already zeroed by the
    // previous flush.
    shop_.install().Sql("Project0001.mdb", "DELETE FROM tblPaths");
    site().settings.PathsStore = c.store;
    site().settings.PathsTop = c.top;
    // They are counted in an order other than their rank (3, 1, 2 hits), so the top choice cannot
    // come from insertion order.
    Steps("/a.htm", "/b.htm", 3);
    Steps("/e.htm", "/f.htm", 1);
    Steps("/c.htm", "/d.htm", 2);
    PathFlushDay(site());
    EXPECT_EQ(shop_.Rows("SELECT a.Name, b.Name, p.Hits FROM tblPaths p JOIN tblData a ON "
                         "a.ItemID = p.ItemID JOIN tblData b ON b.ItemID = p.ItemID2 ORDER BY 1"),
              c.rows)
        << "store " << c.store << ", top " << c.top;
    EXPECT_EQ(DayListLength(), 0);
    // Flushing keeps the steps themselves but zeroes every day count of each one.
    for (CPathNode* node = site().run.sessions.paths.front(); node != nullptr;
         node = node->next.get()) {
      EXPECT_EQ(node->day_hits + node->day_entries + node->day_exits, 0) << "dropped for the day";
    }
  }
}

TEST_F(ClickPathTest, WithoutStoringTheDayCountsGoOnGrowing) {
  // With store 0 the flush writes nothing and leaves the step on the day list, so its hits go on
  // adding up: 2 + 1 = 3.
  site().settings.PathsStore = 0;
  Steps("/a.htm", "/b.htm", 2);
  PathFlushDay(site());
  Steps("/a.htm", "/b.htm", 1);
  EXPECT_EQ(shop_.Rows("SELECT count(*) FROM tblPaths"), Rows{"0"});
  ASSERT_EQ(DayListLength(), 1);
  EXPECT_EQ(site().run.sessions.day_paths->day_hits, 3);
}

}  // namespace
}  // namespace tf
