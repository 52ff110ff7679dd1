/*
 * Counts a run's hits by status key and writes the counts out once a day. The entries list holds
 * one counter per key, and the index finds an entry by its key. InitHitStatusIndex empties both
 * and sets the index's ordering. ClassifyHitStatus finds or adds the entry for each hit and bumps
 * it. HitStatusFlush turns the non-zero counts into rows for the current day and zeroes them, and
 * FreeHitStatusIndex drops everything. An entry outlives a flush with a count of 0, so a key met
 * again on a later day reuses it.
 */
#include "engine/recognise/hit_status.h"

#include <string>
#include <vector>

#include "engine/logs/log_record.h"
#include "engine/recognise/status_rules.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "engine/stats/period_writes.h"

namespace tf {

void InitHitStatusIndex(CSite& site) {
  // Freeing first lets a second init drop the entries of an earlier one instead of keeping them.
  FreeHitStatusIndex(site);
  site.run.hit_status.index.SetCallbacks(HitStatusOrder{}, nullptr);
}

void ClassifyHitStatus(CSite& site, const CLogRecord& record, CTextItem* page) {
  // A hit with no page gets item ID 0; when the settings give no key for the status, the hit is
  // not counted at all.
  std::optional<HitStatusKey> key =
      HitStatusKeyOf(record.status, page != nullptr ? page->ItemID : 0,
                     site.settings.StatusStoreCount, site.settings.StatusStorePage);
  if (!key) return;
  HitStatusTable& table = site.run.hit_status;
  CHitStatusEntry* entry = table.index.Find(*key);
  if (entry == nullptr) {
    // The index keeps this entry's address, so entries must stay where they are for as long as the
    // index holds them.
    entry = &table.entries.emplace_front(CHitStatusEntry{*key, 0});
    table.index.Insert(entry);
  }
  ++entry->count;
}

void HitStatusFlush(CSite& site) {
  SiteLockGuard statistics(site);
  std::vector<HitStatusRow> rows;
  for (CHitStatusEntry& entry : site.run.hit_status.entries) {
    // Keys not hit since the last flush have a count of 0 and produce no row.
    if (entry.count <= 0) continue;
    rows.push_back({entry.key, entry.count});
    // Zeroing under the lock means hits classified after this point count towards the next flush,
    // not this one.
    entry.count = 0;
  }
  if (rows.empty()) return;
  const TimeValue day = site.run.current_day;
  const std::string day_text = FormatTime("%l", day);
  // rows is not empty here, so n is at least 1 and the percentage never divides by zero; for
  // example, k = 3 of n = 12 shows 25.
  const std::size_t n = rows.size();
  // Told row by row only where the rows are written now, not on the run's
  // writer.
  PostHitStatusRows(site.database(), day, std::move(rows), [&site, day_text, n](std::size_t k) {
    site.SetStatus("Writing server error statistics for " + day_text + "  (" +
                   std::to_string(100 * k / n) + ")");
  });
}

void FreeHitStatusIndex(CSite& site) {
  HitStatusTable& table = site.run.hit_status;
  // The index is cleared first because it points into the entries about to be destroyed.
  table.index.Clear();
  table.entries.clear();
}

}  // namespace tf
