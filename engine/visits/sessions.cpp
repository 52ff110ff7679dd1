/*
 * Turns each accepted log record into a hit on the visitor's session, and counts a session into
 * the statistics only when it closes. NewSession ends the open session on a long or negative gap,
 * a new search phrase or a different known referrer, then opens one if needed and adds the page.
 * RemoveSession summarizes the pages once and feeds the counts from that before destroying the
 * session; SessionFlush closes idle sessions by the same limit.
 */
#include "engine/visits/sessions.h"

#include <algorithm>
#include <cmath>

#include "engine/common/saturating.h"
#include "engine/common/whole_seconds.h"
#include "engine/recognise/target_page_check.h"
#include "engine/recognise/user_agent_stats.h"
#include "engine/site/item_category.h"
#include "engine/site/session_tables.h"
#include "engine/site/site.h"
#include "engine/site/stat_bits.h"
#include "engine/site/text_item.h"
#include "engine/stats/statistics_writer.h"
#include "engine/visits/click_paths.h"
#include "engine/visits/visitors.h"

namespace tf {

namespace {

// Any one of these enables CountReferrer; which item is then counted depends on the single bits.
constexpr std::int32_t kReferrerBits = kReferringPageStats | kReferringSiteStats | kSearchEngineStats;
constexpr std::int32_t kPhraseBits = kSearchPhraseStats | kKeywordStats;

// The setting is in minutes: 30 gives a limit of 1800 seconds.
double TimeLimitSeconds(const CSite& site) { return site.settings.SessionTimelimit * 60.0; }

bool HitHasKnownOrigin(const ReferrerInfo& referrer) {
  return IsKnownOrigin(referrer.referrer_item_id, referrer.referrer_category,
                       referrer.referrer_name);
}

bool SessionHasKnownOrigin(const CSession& session) {
  return IsKnownOrigin(session.referrer_item_id, session.referrer_category,
                       session.referrer_name);
}

// Whether the hit ends the open session instead of continuing it.
bool EndsSession(const CSite& site, const CSession& session, TimeValue time,
                 const ReferrerInfo& referrer) {
  // Cut to whole seconds: with 1800 s, a hit 1800.7 s after the last continues and one 1801 s
  // after ends; an earlier time than the last hit ends it too.
  double gap = std::trunc(time - session.last_hit);
  if (gap < 0 || gap > TimeLimitSeconds(site)) return true;
  if (!referrer.search_phrase.empty() && !session.search_phrase.empty() &&
      referrer.search_phrase != session.search_phrase) {
    return true;
  }
  // Only when both origins are known and differ; a hit without a known origin does not end the
  // session by referrer.
  return HitHasKnownOrigin(referrer) && SessionHasKnownOrigin(session) &&
         referrer.referrer_item_id != session.referrer_item_id;
}

void CountNewOrReturning(CSite& site, CVisitor& visitor) {
  const SiteSettings& s = site.settings;
  // Queued at most once per visitor, and only when visitor day stats and stored visitors are both
  // on.
  if ((s.DayStats & kVisitorStatsBit) == 0 || s.VisitorsStore == 0 || visitor.returning_checked) {
    return;
  }
  CheckReturningVisitor(site, visitor);
}

CSession* OpenSession(CSite& site, CVisitor& visitor, TimeValue time) {
  CSession* session = AppendSession(site);
  session->first_hit = time;
  ++site.history.stSessions;
  session->visitor = &visitor;
  // The links are set both ways, and agent_classified is reset so the new session classifies its
  // user agent again.
  visitor.session = session;
  visitor.agent_classified = false;
  ++visitor.day_sessions;
  return session;
}

// An absent referrer is the session's origin only while it has no other.
void TakeReferrer(CSession& session, const ReferrerInfo& referrer) {
  // A known origin always replaces the session's; an unknown one with an item id fills only a
  // session with no item id yet.
  bool takes = HitHasKnownOrigin(referrer) ||
               (referrer.referrer_item_id != 0 && session.referrer_item_id == 0);
  if (takes) {
    session.referrer_name.assign(referrer.referrer_name);
    session.referring_page.assign(referrer.referring_page);
    session.referrer_item_id = referrer.referrer_item_id;
    session.referrer_category = referrer.referrer_category;
  }
  if (!referrer.search_phrase.empty()) session.search_phrase.assign(referrer.search_phrase);
}

void AddPageHit(CSite& site, CSession& session, CTextItem* page, TimeValue time) {
  if (page == nullptr || page == session.last_page) return;  // a reload is no new page
  std::int32_t target = CheckTargetPage(site, page);
  if (target != 0 &&
      std::find(session.targets.begin(), session.targets.end(), target) == session.targets.end()) {
    session.targets.push_back(target);
  }
  // An image is kept only as a target or as the first page, so an image-only visit still has an
  // entry page; a skipped image never becomes last_page.
  if (page->category != kCategoryImage || target != 0 || session.pages.empty()) {
    session.pages.Add(page, time);
    session.last_page = page;
  }
}

// Sessions, view time, entries and exits of the session's pages.
void CountPages(CSite& site, const CSession& session, const SessionPages::ViewTimes& views,
                const SiteLockGuard& held) {
  session.pages.ForEachPage(views, [&](CTextItem& item, std::int32_t hits, std::int64_t view_time,
                                       TimeValue time, bool entry, bool exit) {
    CountInPeriods(item, site, time, held, [&](PeriodCounters& counters) {
      counters.SessionCount += hits;
      // Widened to 64 bits and clamped, so a large view time saturates instead of wrapping.
      counters.ViewTime = ClampToInt32(std::int64_t{counters.ViewTime} + view_time);
      if (exit) counters.ExitCount += 1;
      if (entry) counters.EntryCount += 1;
    });
  });
}

void AddToReferrerItem(CSite& site, CTextItem& item, TimeValue time, std::int32_t count,
                       std::int32_t total, const SiteLockGuard& held) {
  item.AddHits(site, time, count, held);
  item.AddSessions(site, time, 1, held);
  item.AddViewTime(site, time, total, held);
}

// The referring site or search engine of the session, and its referring
// page.
void CountReferrer(CSite& site, const CSession& session, std::int32_t count, std::int32_t total,
                   const SiteLockGuard& held) {
  std::int32_t day_stats = site.settings.DayStats;
  std::int32_t category = session.referrer_category;
  if (session.referrer_name.empty() || (day_stats & kReferrerBits) == 0) return;
  // Only these two make a referrer; anything else came from a damaged file.
  if (category != kCategoryReferringSite && category != kCategorySearchEngine) return;
  CTextItem* item = FindTextItem(site, category, session.referrer_name, held);
  if (item == nullptr || item->ItemID == 0) return;
  if ((category == kCategorySearchEngine && (day_stats & kSearchEngineStats) != 0) ||
      (category == kCategoryReferringSite && (day_stats & kReferringSiteStats) != 0)) {
    AddToReferrerItem(site, *item, session.first_hit, count, total, held);
  }
  // The referring page has its own bit and is counted even when its site or search engine bit is
  // off.
  if (!session.referring_page.empty() && (day_stats & kReferringPageStats) != 0) {
    CTextItem* page = FindTextItem(site, kCategoryReferringPage, session.referring_page, held);
    if (page != nullptr) AddToReferrerItem(site, *page, session.first_hit, count, total, held);
  }
}

}  // namespace

CSession* AppendSession(CSite& site) {
  SiteLockGuard lock(site);
  return &site.run.sessions.AppendSession();
}

void CountSessionPhrase(CSite& site, CSession& session, std::int32_t count, std::int32_t total,
                        const SiteLockGuard& held) {
  const SiteSettings& s = site.settings;
  // Phrases are wanted for phrase or keyword stats, or when the site has target pages and option
  // bit 1 is set.
  bool wanted = (s.DayStats & kPhraseBits) != 0 ||
                (!site.target_pages.empty() && (s.TargetPageOptions & 1) != 0);
  if (!session.search_phrase.empty() && !session.phrase_counted && wanted) {
    CountPhrase(site, session.search_phrase, session.referrer_item_id, session.referrer_category,
                session.targets, 1, count, total, session.last_hit, held);
    session.phrase_counted = true;
  }
  session.targets.clear();
}

void NewSession(CSite& site, std::string_view user_agent, std::uint32_t address,
                std::string_view client_name, CTextItem* page, TimeValue time,
                std::int64_t bytes_sent, const ReferrerInfo& referrer) {
  // FindVisitor makes the visitor when it is missing, so the result is never null.
  CVisitor& visitor = *FindVisitor(site, address, client_name);
  AddHourHits(site, visitor, 1);
  visitor.day_hits += 1;
  visitor.day_bytes = SaturatingAdd(visitor.day_bytes, bytes_sent);
  CountNewOrReturning(site, visitor);

  CSession* session = visitor.session;
  // The old session is counted and destroyed under the lock before a new one is opened for this
  // hit.
  if (session != nullptr && EndsSession(site, *session, time, referrer)) {
    SiteLockGuard held(site);
    RemoveSession(session, site, held);
    session = nullptr;
  }
  if (session == nullptr) session = OpenSession(site, visitor, time);

  // The user agent is classified once per session, on the first record that carries one.
  if ((site.settings.DayStats & kAgentStats) != 0 && !visitor.agent_classified &&
      !user_agent.empty()) {
    ClassifyUserAgent(site, user_agent, time);
    visitor.agent_classified = true;
  }
  // Set before the page is added; EndsSession and SessionFlush measure the next gap from it.
  session->last_hit = time;
  TakeReferrer(*session, referrer);
  AddPageHit(site, *session, page, time);
}

void RemoveSession(CSession* session, CSite& site, const SiteLockGuard& held) {
  // Summarized once: the same page count and view total feed the pages, the visitor, the periods,
  // the phrase and the referrer.
  const SessionPages::ViewTimes views = session->pages.Summarize();
  const std::int32_t count = views.count;
  const std::int32_t total = views.total;
  CountPages(site, *session, views, held);

  CVisitor* visitor = session->visitor;
  if (visitor != nullptr) {
    visitor->day_view_time = ClampToInt32(std::int64_t{visitor->day_view_time} + total);
  }
  PeriodTotals& hour = site.run.hour;
  PeriodTotals& day = site.run.day;
  hour.sessions += 1;
  hour.view_time = ClampToInt32(std::int64_t{hour.view_time} + total);
  day.sessions += 1;
  day.view_time = ClampToInt32(std::int64_t{day.view_time} + total);

  // These all read the session, so they come before DiscardSession destroys it.
  CountPath(site, *session, held);
  CountSessionPhrase(site, *session, count, total, held);
  CountReferrer(site, *session, count, total, held);

  site.run.sessions.DiscardSession(session);
}

void SessionFlush(CSite& site, TimeValue time, bool force) {
  SiteLockGuard held(site);
  double limit = TimeLimitSeconds(site);
  CSession* session = site.run.sessions.open_sessions.front();
  while (session != nullptr) {
    // Taken first because RemoveSession destroys the session.
    CSession* next = session->next.get();
    // Unlike EndsSession this rounds: with 1800 s, idle 1800.4 s stays open, 1800.6 s closes, and
    // -0.3 s rounds to 0 and stays.
    double idle = std::trunc(time - session->last_hit + 0.5);
    if (force || idle > limit || idle < 0) RemoveSession(session, site, held);
    session = next;
  }
}

}  // namespace tf
