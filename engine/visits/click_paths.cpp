/*
 * Counts the steps visitors take from one page to another and writes each day's counts. CountPath
 * adds a session's steps to nodes that FindPath finds or creates under the site lock, and links
 * each node touched that day into a list headed by day_paths. PathFlushDay gathers that list and
 * writes all of it, or with PathsStore 1 only the PathsTop steps with most hits. It then zeroes
 * the day's counts and empties the list.
 */
#include "engine/visits/click_paths.h"

#include <algorithm>
#include <vector>

#include "engine/common/heap_sort.h"
#include "engine/site/session_tables.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "engine/stats/flush_support.h"
#include "engine/stats/period_writes.h"

namespace tf {

namespace {

// How many of the day's n steps are written; with a top, the steps are
// sorted so that those come first.
std::size_t ChoosePathsToWrite(const CSite& site, std::vector<CPathNode*>& nodes) {
  const SiteSettings& s = site.settings;
  std::size_t n = nodes.size();
  // PathFlushDay returns before this when PathsStore is 0, so any value other than 1 writes every
  // step.
  if (s.PathsStore != 1) return n;
  // A negative PathsTop counts as 0, which writes no step.
  std::size_t top = static_cast<std::size_t>(std::max(s.PathsTop, 0));
  if (n <= top) return n;
  // Most hits first; with five steps and a top of 3, the three busiest are written.
  HeapSortPointers(nodes.data(), n, ComparePathHits, static_cast<void*>(nullptr));
  return top;
}

}  // namespace

void InitPathTable(CSite& site) {
  SessionTables& tables = site.run.sessions;
  tables.ReleasePaths();
}

CPathNode* FindPath(CSite& site, CTextItem* from, CTextItem* to, const SiteLockGuard&) {
  SessionTables& tables = site.run.sessions;
  CPathNode* node = tables.path_index.Find(from, to);
  if (node != nullptr) return node;
  // A pair not seen before gets its own node, indexed so that the next step between the same pages
  // finds it.
  node = &tables.paths.PushFront(std::make_unique<CPathNode>());
  node->from = from;
  node->to = to;
  tables.path_index.Insert(node);
  return node;
}

void CountPath(CSite& site, const CSession& session, const SiteLockGuard& held) {
  SessionTables& tables = site.run.sessions;
  session.pages.ForEachStep(
      [&](CTextItem& from, CTextItem& to, std::int32_t hits, bool entry, bool exit) {
        CPathNode* node = FindPath(site, &from, &to, held);
        node->day_hits += hits;
        if (entry) ++node->day_entries;
        if (exit) ++node->day_exits;
        // The flag keeps a node from being linked twice, which would write its row twice.
        if (!node->on_day_list) {
          node->on_day_list = true;
          node->next_day = tables.day_paths;
          tables.day_paths = node;
        }
      });
}

void PathFlushDay(CSite& site) {
  if (site.settings.PathsStore == 0) return;
  SiteLockGuard lock(site);
  SessionTables& tables = site.run.sessions;
  std::vector<CPathNode*> nodes;
  for (CPathNode* node = tables.day_paths; node != nullptr; node = node->next_day) {
    nodes.push_back(node);
  }
  if (nodes.empty()) return;
  std::size_t to_write = ChoosePathsToWrite(site, nodes);
  {
    std::vector<PathRow> rows;
    rows.reserve(to_write);
    for (std::size_t i = 0; i < to_write; ++i) {
      const CPathNode& node = *nodes[i];
      rows.push_back({node.from->ItemID, node.to->ItemID, node.day_hits, node.day_entries,
                      node.day_exits});
    }
    RowBurst burst(site.database());
    Progress progress(site,
                      "Writing daily path statistics for " + FormatTime("%l", site.run.current_day),
                      static_cast<int>(to_write), "  ");
    WriteDailyPaths(site.database(), site.run.current_day, rows, progress.RowsDone());
  }
  // The steps that did not make the top are dropped for the day.
  for (CPathNode* node : nodes) {
    // Every gathered node is reset, written or not, so the next day counts from zero.
    node->day_hits = node->day_entries = node->day_exits = 0;
    node->on_day_list = false;
    node->next_day = nullptr;
  }
  tables.day_paths = nullptr;
}

void ReleasePaths(CSite& site) {
  SiteLockGuard lock(site);
  site.run.sessions.ReleasePaths();
}

int ComparePathHits(const CPathNode* x, const CPathNode* y, void*) {
  // Orders by day hits, highest first.
  return x->day_hits > y->day_hits ? -1 : x->day_hits < y->day_hits ? 1 : 0;
}

}  // namespace tf
