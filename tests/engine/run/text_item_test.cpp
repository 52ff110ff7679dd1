/*
 * Tests for text items and the tables that hold them. The first test checks each category's
 * statistics bit and whether a site's hour and day settings enable an item's counting. The fixture
 * tests build up an item under a site lock and read back the hour and day totals and the changed
 * lists of the item table. The later tests cover names cut on a character boundary, and
 * find-or-add with its identify callback. They also cover that Release returns storage, and that
 * the index keys on category plus the exact name bytes.
 */
#include "engine/site/installation.h"
#include "engine/site/text_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/site/site.h"

namespace tf {
namespace {

// Walks an intrusive singly linked chain through a pointer-to-member, so one helper counts any of
// the item's next_* chains; a null head gives 0.
int ListLength(CTextItem* head, CTextItem* CTextItem::*link) {
  int n = 0;
  for (; head != nullptr; head = head->*link) ++n;
  return n;
}

TEST(TextItemTest, CategoriesFollowTheirStatisticsBit) {
  Installation installation;
  // Pairs of category and expected bit: 302 and 410 share a bit, as do 406 and 411, and 101, 201
  // and 412 have none.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 0x1},         {2, 0x2},         {9, 0x20},        {301, 0x80000},
      {302, 0x100000},  {410, 0x100000},  {401, 0x200000},  {403, 0x800000},
      {404, 0x4000000}, {406, 0x1000000}, {411, 0x1000000}, {101, 0},
      {201, 0},         {412, 0},
  };
  for (auto [category, bit] : cases) EXPECT_EQ(CategoryStatBit(category), bit) << category;

  CSite site(installation);
  site.settings.HourStats = 0;
  // Only the bit shared by 302 and 410 is on for days, so the spider item is enabled by day while
  // the page item, bit 0x1, is off in both periods.
  site.settings.DayStats = 0x100000;
  CTextItem spider, page, total;
  spider.SetCategory(410);
  page.SetCategory(1);
  total.SetCategory(101);
  EXPECT_TRUE(spider.IsDayStatEnabled(site)) << "spiders go with the referring sites";
  EXPECT_FALSE(page.IsDayStatEnabled(site));
  EXPECT_FALSE(page.IsHourStatEnabled(site));
  EXPECT_TRUE(total.IsHourStatEnabled(site)) << "totals are always enabled";
}

// A page item of a site that keeps pages per hour and per day.
class ChangedListsTest : public testing::Test {
 protected:
  void SetUp() override {
    site_.settings.HourStats = 0x1;
    site_.settings.DayStats = 0x1;
    item_.SetCategory(1);
  }
  Installation installation_;
  CSite site_{installation_};
  CTextItem item_;
};

// All three updates happen inside one lock hold, which ends before the lists are read.
TEST_F(ChangedListsTest, AnItemIsOnEachChangedListOnce) {
  {
    SiteLockGuard held(site_);
    item_.AddHits(site_, 100, 1, held);
    // Hour hits add up as 1 + 2 = 3, and last_hit becomes 200.
    item_.AddHits(site_, 200, 2, held);
    // The session at 150 comes after the hit at 200, so last_hit stays 200.
    item_.AddSessions(site_, 150, 1, held);
  }
  TextItemTable& items = site_.run.items;
  EXPECT_EQ(items.hour_changed.size(), 1u);
  EXPECT_EQ(items.day_changed.size(), 1u);
  EXPECT_EQ(ListLength(items.last_hit_changed, &CTextItem::next_last_hit_changed), 1);
  EXPECT_EQ(item_.hour.Hits, 3);
  EXPECT_EQ(item_.day.SessionCount, 1);
  EXPECT_EQ(item_.last_hit, 200) << "an earlier hit does not move the last hit back";

  SetRegionChange(item_, site_);
  // Calling it a second time must not link the item into the region chain again.
  SetRegionChange(item_, site_);
  EXPECT_EQ(ListLength(items.region_changed, &CTextItem::next_region_changed), 1);
}

TEST_F(ChangedListsTest, DisabledPeriodIsNeitherCountedNorListed) {
  // Only the hour period is switched off after SetUp; the day still counts the hit.
  site_.settings.HourStats = 0;
  SiteLockGuard held(site_);
  item_.AddHits(site_, 100, 1, held);
  EXPECT_EQ(item_.hour.Hits, 0);
  EXPECT_TRUE(site_.run.items.hour_changed.empty());
  EXPECT_EQ(item_.day.Hits, 1);
}

TEST_F(ChangedListsTest, LastHitMovesOnlyForward) {
  // With last_hit preset to 500, neither 400 nor 500 is later, so neither call lists the item.
  item_.last_hit = 500;
  item_.UpdateLastHit(site_, 400);
  item_.UpdateLastHit(site_, 500);
  EXPECT_EQ(site_.run.items.last_hit_changed, nullptr) << "neither earlier nor equal changes it";
  item_.UpdateLastHit(site_, 600);
  EXPECT_EQ(site_.run.items.last_hit_changed, &item_);
  EXPECT_EQ(item_.last_hit, 600);
}

TEST(TextItemTest, NamesAreCutWholeCharacters) {
  CTextItem item;
  item.SetName(std::string(300, 'x'));
  EXPECT_EQ(item.name.size(), 254u);
  // The 253 bytes plus a 2-byte character make 255 bytes, one over the 254 limit, so the whole
  // character is dropped rather than half of it kept.
  item.SetName(std::string(253, 'x') + "\xC3\xA9");
  EXPECT_EQ(item.name, std::string(253, 'x')) << "a character is never split";
}

TEST(TextItemTableTest, EachItemIsIdentifiedOnceUnderItsCutName) {
  TextItemTable items;
  std::vector<std::string> identified;
  // The callback records each name it is given and numbers the item by call count, so ItemID shows
  // creation order.
  auto identify = [&](CTextItem& item) {
    identified.push_back(item.name);
    item.ItemID = static_cast<std::int32_t>(identified.size());
  };
  const std::string long_name(300, 'a');
  CTextItem& page = items.FindOrAdd(1, "/a.htm", identify);
  EXPECT_EQ(&items.FindOrAdd(1, "/a.htm", identify), &page);
  EXPECT_NE(&items.FindOrAdd(2, "/a.htm", identify), &page) << "another category";
  CTextItem& cut = items.FindOrAdd(1, long_name, identify);
  // Looking up the already-cut name finds the cut item without calling identify again, which
  // leaves three recorded names.
  EXPECT_EQ(&items.FindOrAdd(1, long_name.substr(0, CTextItem::kMaxName), identify), &cut);
  const std::string cut_name = long_name.substr(0, CTextItem::kMaxName);
  EXPECT_EQ(identified, (std::vector<std::string>{"/a.htm", "/a.htm", cut_name}));
  EXPECT_EQ(page.ItemID, 1);
  EXPECT_EQ(items.all.size(), 3u);
}

// A service keeps its site objects for days: a released table must give
// its memory back, not only forget its entries.
TEST(TextItemTableTest, ReleaseGivesBackTheArraysStorage) {
  TextItemTable items;
  auto no_identity = [](CTextItem&) {};
  // 100 items, each pointer pushed onto both changed lists, give all three arrays capacity before
  // Release.
  for (int i = 0; i < 100; ++i) {
    CTextItem& item = items.FindOrAdd(1, "/p" + std::to_string(i), no_identity);
    items.hour_changed.push_back(&item);
    items.day_changed.push_back(&item);
  }
  const std::uint64_t releases = items.releases;
  items.Release();
  EXPECT_EQ(items.all.capacity(), 0u);
  EXPECT_EQ(items.hour_changed.capacity(), 0u);
  EXPECT_EQ(items.day_changed.capacity(), 0u);
  EXPECT_EQ(items.releases, releases + 1);
  bool identified = false;
  // Finding "/p1" again calls identify, so Release forgot the entry as well as its storage.
  items.FindOrAdd(1, "/p1", [&](CTextItem&) { identified = true; });
  EXPECT_TRUE(identified) << "a released item is made anew";
}

TEST(TextItemIndexTest, KeysAreTheCategoryAndTheExactBytesOfTheName) {
  // Enough items to make the index grow several times.
  std::vector<std::unique_ptr<CTextItem>> items;
  TextItemIndex index;
  auto add = [&](std::int32_t category, std::string name) {
    auto item = std::make_unique<CTextItem>();
    item->SetCategory(category);
    item->SetName(name);
    bool inserted = index.Insert(item.get());
    items.push_back(std::move(item));
    return inserted;
  };
  // Each name repeats across categories 1 to 3 (i / 3), so keys are unique only as category-name
  // pairs.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(add(1 + i % 3, "/page" + std::to_string(i / 3)));
  ASSERT_TRUE(add(2, "a"));
  ASSERT_TRUE(add(2, "A")) << "case-sensitive";
  ASSERT_TRUE(add(3, "a")) << "another category";
  ASSERT_TRUE(add(2, "\xC3\xA9"));
  EXPECT_FALSE(add(2, "a")) << "a key is indexed once";
  // 5000 + 4 inserts succeeded; the duplicate "a" in category 2 is not counted.
  EXPECT_EQ(index.size(), 5004u);

  for (const auto& item : items) {
    CTextItem* found = index.Find(TextItemKey{item->category, item->name});
    ASSERT_NE(found, nullptr) << item->name;
    EXPECT_EQ(found->category, item->category);
    EXPECT_EQ(found->name, item->name);
  }
  EXPECT_EQ(index.Find(TextItemKey{2, "b"}), nullptr);
  EXPECT_EQ(index.Find(TextItemKey{4, "a"}), nullptr);
  // The first byte of "é" alone does not match, so lookup compares whole byte strings, not
  // prefixes.
  EXPECT_EQ(index.Find(TextItemKey{2, "\xC3"}), nullptr);

  // After Clear nothing is found, and an item that was indexed can be inserted again.
  index.Clear();
  EXPECT_EQ(index.Find(TextItemKey{2, "a"}), nullptr);
  EXPECT_TRUE(index.Insert(items.front().get()));
}

}  // namespace
}  // namespace tf
