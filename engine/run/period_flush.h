// The writes of a run's hourly and daily statistics: at each hour and day
// change, and for the last hour and day when the run ends. Rows are written
// only for the items on the changed lists, never by scanning all items,
// each list's rows in one transaction.
#pragma once

#include <span>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/stats/period_writes.h"

namespace tf {

class CSite;

// The hour being counted: sessions idle at session_time (all with force),
// visitors, items and site totals; then the hour's totals start from 0.
void FlushHourStatistics(CSite& site, TimeValue session_time, bool force);
// The day being counted, the same way, then the site's settings are stored
// (so every day boundary saves the run statistics). Nothing before the
// first day. With force the run ends within the day: the visitors stay, for
// the next run to go on with the day.
void FlushDayStatistics(CSite& site, TimeValue flush_time, bool force);

void WriteHourSiteStatistics(CSite& site);
void WriteDaySiteStatistics(CSite& site);
void FlushHourTextItems(CSite& site);
void FlushDayTextItems(CSite& site);
// The region items counted since the last write, to the day being counted.
void FlushRegions(CSite& site);
// Writes every target-hit group to the day being counted and empties the
// table.
void WriteDailyTargets(CSite& site);
// The items whose last hit moved, taken off their list, in the order of
// tblData's key; the items themselves are no longer needed for them.
std::vector<ItemLastHitRow> TakeItemLastHits(CSite& site);
// Their tblData.LastHit, once the rows the run added are written: on the
// run's writer in turn with the rows posted before, while the run frees
// its tables; or now when the run has no writer.
void PostItemDates(CSite& site, std::vector<ItemLastHitRow> rows);

}  // namespace tf
