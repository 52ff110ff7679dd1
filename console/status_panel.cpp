/*
 * Turns a site's live run figures into the texts of the status panel's fields and reports which
 * fields changed. StatusPanelFor fills every site's name, error and thread count, and adds run
 * time, records, last date, pending translations and progress only for a site that is not idle.
 * StatusPanelCache keeps the last text of each field, so a refresh rewrites only the fields that
 * differ.
 */
#include "console/status_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/names/site_translation.h"
#include "engine/common/display.h"
#include "engine/common/shared_figure.h"
#include "engine/site/site.h"

namespace tf::console {

namespace {

std::string CountText(std::int64_t value) { return FormatThousands(value, 1, 15); }

int ProgressPercent(double done, double total) {
  // The negated test also catches NaN; e.g. 50 of 200 bytes gives 25, and a read past the size is
  // clamped to 100.
  if (!(total > 0)) return 0;
  return std::clamp(static_cast<int>(done * 100 / total), 0, 100);
}

int PendingTranslations(CSite& site) {
  TranslationCounters counters = TranslationOf(site).Counters();
  // Entries still waiting for their region are not counted as pending, and the result never drops
  // below 0.
  return std::max(0, counters.pending - counters.waiting_region);
}

void FillRunFigures(CSite& site, std::int32_t state, TimeValue now, StatusPanelTexts& texts) {
  TimeValue start = ReadFigure(site.progress.start_time);
  // A zero start time or record count leaves its field empty.
  if (start != 0) texts[PanelField::kRunTime] = FormatRunTime(now - start);
  std::int32_t records = ReadFigure(site.progress.record_count);
  if (records != 0) texts[PanelField::kRecords] = CountText(records);
  // A pending site leaves the last date empty.
  if (state != kSitePending) {
    texts[PanelField::kLastDate] = FormatDateOrEmpty(ReadFigure(site.history.LastRecordDate));
  }
  texts[PanelField::kPendingTranslations] = CountText(PendingTranslations(site));
  texts.progress = ProgressPercent(ReadFigure(site.run.bytes_read), ReadFigure(site.progress.log_size));
}

}  // namespace

// E.g. 3725.9 seconds becomes "1:02:05"; negative input shows "0:00:00", and the hours do not wrap
// at 24.
std::string FormatRunTime(double seconds) {
  long whole = std::max(0L, static_cast<long>(std::floor(seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

StatusPanelTexts StatusPanelFor(CSite* site, TimeValue now, int translation_threads) {
  StatusPanelTexts texts;
  texts[PanelField::kTranslationThreads] = CountText(translation_threads);
  // Pending translations read 0 unless a running site replaces the value.
  texts[PanelField::kPendingTranslations] = CountText(0);
  if (site == nullptr) {
    texts[PanelField::kGroup] = "Status for project";
    texts[PanelField::kActivity] = "Idle";
    return texts;
  }
  texts[PanelField::kGroup] = "Status for " + site->ProjectName;
  texts[PanelField::kError] = site->ErrorText();
  std::int32_t state = site->state;
  if (state == kSiteIdle) {
    // The figures are a run's: an idle site has none (its last run's are
    // on the "Last run" page).
    texts[PanelField::kActivity] = "Idle";
    return texts;
  }
  texts[PanelField::kActivity] = site->StatusText();
  FillRunFigures(*site, state, now, texts);
  return texts;
}

// shown_ starts with empty optionals, so the first Update reports every field, empty ones
// included; progress is not cached and is never reported here.
std::vector<StatusPanelCache::Change> StatusPanelCache::Update(const StatusPanelTexts& texts) {
  std::vector<Change> changes;
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i] == texts.fields[i]) continue;
    shown_[i] = texts.fields[i];
    changes.emplace_back(static_cast<PanelField>(i), texts.fields[i]);
  }
  return changes;
}

}  // namespace tf::console
