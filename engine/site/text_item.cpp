/*
 * Holds the run's text items, each a category and a name with hour and day counters, in a
 * TextItemTable, and records which items changed so they can be written later. Change tracking
 * uses two vectors (hour, day) and two head-linked lists (last hit, region) threaded through the
 * items, with a flag per item so each item joins each list only once. Functions that take a
 * SiteLockGuard parameter expect the caller to hold the site lock; UpdateLastHit, SetRegionChange
 * and ReleaseTextItems take it themselves. CategoryStatBit ties each category to the HourStats and
 * DayStats bit that switches it on.
 */
#include "engine/site/text_item.h"

#include "engine/common/text.h"
#include "engine/site/item_category.h"
#include "engine/site/site.h"
#include "engine/site/stat_bits.h"

namespace tf {

namespace {

// Keeps a later hit time and puts the item on the last-hit-changed list.
void NoteLastHit(CTextItem& item, TextItemTable& items, TimeValue time) {
  // Only a later time counts: an equal or earlier one leaves the item and the list alone. The flag
  // stops a second link, which would make the list loop, since the item is pushed at the head.
  if (time <= item.last_hit) return;
  item.last_hit = time;
  if (item.last_hit_changed) return;
  item.last_hit_changed = true;
  item.next_last_hit_changed = items.last_hit_changed;
  items.last_hit_changed = &item;
}

// Marks the item changed in one period: its last hit, then the period's list.
void MarkChanged(CTextItem& item, CSite& site, TimeValue time, bool CTextItem::*on_list,
                 std::vector<CTextItem*> TextItemTable::*list) {
  // The member pointers choose the flag and vector for the hour or the day. The last hit is noted
  // even when the item is already on that period's list.
  TextItemTable& items = site.run.items;
  NoteLastHit(item, items, time);
  if (!(item.*on_list)) {
    item.*on_list = true;
    (items.*list).push_back(&item);
  }
}

}  // namespace

// With the flags cleared, a reused item can join every change list again.
void CTextItem::Reset() {
  next_last_hit_changed = nullptr;
  category = 0;
  ItemID = 0;
  name.clear();
  hour = PeriodCounters{};
  day = PeriodCounters{};
  on_hour_list = false;
  on_day_list = false;
  on_region_list = false;
  last_hit_changed = false;
  last_hit = 0;
}

void CTextItem::SetName(std::string_view text) { name.assign(CutUtf8(text, kMaxName)); }

// Example: kCategoryImage gives 0x2. With a HourStats of 0x33F00 that bit is clear, so image hour
// stats are off; with a DayStats of 0x5FB3F3F it is set, so day stats are on. An unknown category
// gives 0, which both checks below treat as always enabled.
std::int32_t CategoryStatBit(std::int32_t category) {
  switch (category) {
    case kCategoryWebPage: return 0x1;
    case kCategoryImage: return 0x2;
    case kCategoryDocument: return 0x4;
    case kCategoryForm: return 0x8;
    case kCategoryProgram: return 0x10;
    case kCategoryOtherFile: return 0x20;
    case kCategoryReferringPage: return kReferringPageStats;
    case kCategoryReferringSite:
    case kCategorySpider: return kReferringSiteStats;  // spiders go with the referring sites
    case kCategorySearchEngine: return kSearchEngineStats;
    case kCategorySearchPhrase: return kSearchPhraseStats;
    case kCategoryKeyword: return kKeywordStats;
    case kCategoryRegion: return kRegionStats;
    case kCategoryBrowser:
    case kCategoryBrowserVersion:
    case kCategoryPlatform:
    case kCategoryPlatformVersion:
    case kCategoryLanguage:
    case kCategoryBrowserAddon: return kAgentStats;
    default: return 0;
  }
}

bool CTextItem::IsHourStatEnabled(const CSite& site) const {
  std::int32_t bit = CategoryStatBit(category);
  return bit == 0 || (site.settings.HourStats & bit) != 0;
}

bool CTextItem::IsDayStatEnabled(const CSite& site) const {
  std::int32_t bit = CategoryStatBit(category);
  return bit == 0 || (site.settings.DayStats & bit) != 0;
}

// The member pointer chooses the counter, and CountInPeriods is handed a lambda that adds amount
// to that counter in each PeriodCounters it passes.
void CTextItem::Add(CSite& site, TimeValue time, std::int32_t amount, const SiteLockGuard& held,
                    std::int32_t PeriodCounters::*counter) {
  CountInPeriods(*this, site, time, held,
                 [&](PeriodCounters& counters) { counters.*counter += amount; });
}

void CTextItem::AddHits(CSite& site, TimeValue time, std::int32_t amount,
                        const SiteLockGuard& held) {
  Add(site, time, amount, held, &PeriodCounters::Hits);
}

void CTextItem::AddSessions(CSite& site, TimeValue time, std::int32_t amount,
                            const SiteLockGuard& held) {
  Add(site, time, amount, held, &PeriodCounters::SessionCount);
}

void CTextItem::AddViewTime(CSite& site, TimeValue time, std::int32_t amount,
                            const SiteLockGuard& held) {
  Add(site, time, amount, held, &PeriodCounters::ViewTime);
}

void CTextItem::UpdateLastHit(CSite& site, TimeValue time) {
  SiteLockGuard guard(site);
  NoteLastHit(*this, site.run.items, time);
}

void SetHourChange(CTextItem& item, CSite& site, TimeValue time, const SiteLockGuard&) {
  MarkChanged(item, site, time, &CTextItem::on_hour_list, &TextItemTable::hour_changed);
}

void SetDayChange(CTextItem& item, CSite& site, TimeValue time, const SiteLockGuard&) {
  MarkChanged(item, site, time, &CTextItem::on_day_list, &TextItemTable::day_changed);
}

// Pushed at the head of a linked list; as with the last-hit list, the flag keeps an item from
// being linked twice.
void SetRegionChange(CTextItem& item, CSite& site) {
  SiteLockGuard guard(site);
  if (item.on_region_list) return;
  item.on_region_list = true;
  item.next_region_changed = site.run.items.region_changed;
  site.run.items.region_changed = &item;
}

// Items are held through unique_ptr so their addresses stay fixed while all grows; the index and
// every change list keep raw pointers to them.
CTextItem& TextItemTable::Add() { return *all.emplace_back(std::make_unique<CTextItem>()); }

// Category and name are set before the item goes into the index.
CTextItem& TextItemTable::AddIndexed(std::int32_t category, std::string_view name) {
  CTextItem& item = Add();
  item.SetCategory(category);
  item.SetName(name);
  index.Insert(&item);
  return item;
}

void TextItemTable::Release() {
  // Swapped with empty arrays, not cleared: clearing (or assigning {})
  // keeps the storage, and a busy run's arrays hold tens of thousands of
  // places that a released table has no use for.
  index.Clear();
  std::vector<std::unique_ptr<CTextItem>>().swap(all);
  std::vector<CTextItem*>().swap(hour_changed);
  std::vector<CTextItem*>().swap(day_changed);
  // The linked lists own nothing, so dropping their heads is enough once the items themselves are
  // freed above.
  last_hit_changed = nullptr;
  region_changed = nullptr;
  ++releases;
}

// Takes the site lock itself, so hour, day and linked change lists are emptied together with the
// items they point to.
void ReleaseTextItems(CSite& site) {
  SiteLockGuard guard(site);
  site.run.items.Release();
}

}  // namespace tf
