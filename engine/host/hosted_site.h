// What the scheduler keeps per site beside the site itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/common/time_value.h"
#include "engine/host/analysis_thread.h"
#include "engine/site/site_settings.h"

namespace tf {

// The part of a site's settings that says when it runs.
struct SiteSchedule {
  std::int32_t enabled = 0;
  std::array<std::int32_t, 7> hours{};
  bool operator==(const SiteSchedule&) const = default;
};
SiteSchedule ScheduleOf(const SiteSettings& settings);

struct HostedSite {
  // The site's ProjectID when the record was made: a new site that a freed
  // site's address is reused for gets a record of its own.
  std::int32_t project_id = 0;
  // The hour of the day the schedule check last saw; -1 makes the first
  // check of a due hour start the site, even in the middle of the hour.
  int last_seen_hour = -1;
  // The schedule the last check saw: after a change (another program's, or
  // this program's sheet) the next check looks at the hour again.
  SiteSchedule schedule;
  // The next scheduled run and the start of the hour it was worked out in:
  // it changes only with the hour or the schedule.
  TimeValue next_run = 0;
  TimeValue next_run_hour = -1;
  // What the last tick reported; -1 reports any state at the first tick.
  std::int32_t shown_state = -1;
  TimeValue shown_next_run = 0;
  // Analyses started, and how many the last tick had seen: a run that ends
  // between two ticks leaves the state as it was.
  std::uint32_t launches = 0;
  std::uint32_t shown_launches = 0;
  // The schedule started the site and its run has not yet read its logs:
  // a run that found the site held by another program is tried again.
  bool schedule_owed = false;
  // When the site is looked at again for that: kHeldRetrySeconds after its
  // latest run began, then after each look.
  TimeValue retry_at = 0;
  // A stored last analysis later than this is a run another program began
  // since the scheduled run fell due, which did its work: the earlier of
  // the last analysis this program knew then and the start of the hour it
  // fell due in, a second either way (the stored time keeps whole seconds).
  TimeValue ran_elsewhere_after = 0;
  // The site's latest analysis.
  std::unique_ptr<AnalysisThread> thread;
};

}  // namespace tf
