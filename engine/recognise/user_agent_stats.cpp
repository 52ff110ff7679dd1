/*
 * Counts one hit and one session per period on each text item named by a user agent's class.
 * ClassifyUserAgent holds the site lock while ItemsOfAgent classifies the agent through a run-wide
 * class cache, built from the installation's system data on first use. ItemsOfAgent then maps the
 * class to its text items, keeping that map keyed by the class's address. ReleaseUserAgentStats
 * frees both caches at the run's end.
 */
#include "engine/recognise/user_agent_stats.h"

#include <span>
#include <vector>

#include "engine/recognise/agent_class_cache.h"
#include "engine/recognise/agent_classifier.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "engine/stats/statistics_writer.h"

namespace tf {

namespace {

// One hit and one session, in each period the site counts the item in.
void CountHitAndSession(CSite& site, CTextItem& item, TimeValue time, const SiteLockGuard& held) {
  CountInPeriods(item, site, time, held, [](PeriodCounters& counters) {
    ++counters.Hits;
    ++counters.SessionCount;
  });
}

// The run's text items that the agent counts on, in counting order, found
// or added with FindTextItem. Valid until the next call.
std::span<CTextItem* const> ItemsOfAgent(CSite& site, std::string_view agent,
                                         const SiteLockGuard& held) {
  UserAgentRunCache& cache = site.run.user_agents;
  // The classifier is built only when the run meets its first agent, and it is then kept until
  // ReleaseUserAgentStats.
  if (!cache.classes) {
    cache.classes = {new RunAgentClasses(site.installation().SystemData),
                     [](RunAgentClasses* classes) { delete classes; }};
  }
  AgentClassCache& classes = cache.classes->cache;
  const AgentClass& agent_class = classes.Classify(agent);
  const std::uint64_t releases = site.run.items.releases;
  // A restart of the class cache or a release in the run's item table empties the map, so no class
  // address or item pointer from before either one is reused.
  if (classes.restarts() != cache.class_restarts || releases != cache.item_releases) {
    cache.items.clear();
    cache.class_restarts = classes.restarts();
    cache.item_releases = releases;
  }
  if (auto found = cache.items.find(&agent_class); found != cache.items.end()) {
    return found->second;
  }
  std::vector<CTextItem*> items;
  items.reserve(agent_class.items.size());
  for (const AgentItem& item : agent_class.items) {
    // FindTextItem may add the item. The vector keeps the class's item order, which is the order
    // the hits are counted in.
    items.push_back(FindTextItem(site, item.category, item.name, held));
  }
  return cache.items.emplace(&agent_class, std::move(items)).first->second;
}

}  // namespace

void ClassifyUserAgent(CSite& site, std::string_view agent, TimeValue time) {
  SiteLockGuard held(site);
  for (CTextItem* item : ItemsOfAgent(site, agent, held)) {
    CountHitAndSession(site, *item, time, held);
  }
}

void ReleaseUserAgentStats(CSite& site) {
  UserAgentRunCache& cache = site.run.user_agents;
  cache.items.clear();
  cache.classes.reset();
  cache.class_restarts = 0;
}

}  // namespace tf
