// A visit's page hits count the same whether its earlier hits were folded
// into sums or kept one by one: each page's session hits, view time,
// entry and exit, and each step's hits, entry and exit, against a plain
// walk over every hit.
#include "engine/site/session_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/site/text_item.h"

namespace tf {
namespace {

// What a closing visit counts, by page and by step.
struct Counted {
  // Keyed by page name: session hits, view time, entries and exits, each summed over every
  // callback for that page.
  std::map<std::string, std::tuple<std::int64_t, std::int64_t, int, int>> pages;
  // Keyed by "from>to": the step's hits, entries and exits.
  std::map<std::string, std::tuple<std::int64_t, int, int>> steps;
  // Each step key in the order it was first reported, so the order of the steps is compared as
  // well as their sums.
  std::vector<std::string> step_order;
  // The latest hit time reported for each page name.
  std::map<std::string, TimeValue> last_times;
  SessionPages::ViewTimes views;
};

// Summarize runs first because its result is handed to ForEachPage.
Counted Count(const SessionPages& pages) {
  Counted counted;
  counted.views = pages.Summarize();
  pages.ForEachPage(counted.views, [&](CTextItem& page, std::int32_t hits, std::int64_t view,
                                       TimeValue time, bool entry, bool exit) {
    // A page may be reported more than once, for instance from folded sums and again from a kept
    // hit, so every field adds rather than overwrites.
    auto& [h, v, en, ex] = counted.pages[page.name];
    h += hits;
    v += view;
    en += entry;
    ex += exit;
    TimeValue& last = counted.last_times[page.name];
    last = std::max(last, time);
  });
  pages.ForEachStep([&](CTextItem& from, CTextItem& to, std::int32_t hits, bool entry, bool exit) {
    std::string key = from.name + ">" + to.name;
    // try_emplace tells whether the key is new, which is when it joins step_order.
    auto [at, added] = counted.steps.try_emplace(key);
    if (added) counted.step_order.push_back(key);
    auto& [h, en, ex] = at->second;
    h += hits;
    en += entry;
    ex += exit;
  });
  return counted;
}

// The same by the rules, from every hit.
Counted Expected(const std::vector<std::pair<CTextItem*, TimeValue>>& hits) {
  Counted counted;
  std::int64_t sum = 0, intervals = 0;
  // Each gap between neighbouring hits adds its view time: for times 0, 100 and 130 that is 100 +
  // 30 = 130 over 2 intervals.
  for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
    sum += ViewTimeBetween(hits[i].second, hits[i + 1].second);
    ++intervals;
  }
  // A visit of one hit counts as one interval of 10 seconds.
  if (intervals == 0) sum = 10, intervals = 1;
  // Whole-number division: 130 / 2 gives 65, and a sum of 1 over 2 intervals gives 0.
  const std::int64_t average = sum / intervals;
  // The total adds the average for the last page only with two or more intervals: 130 + 65 = 195
  // for hits at 0, 100 and 130, but just 100 for two hits 100 apart.
  counted.views = {static_cast<std::int32_t>(intervals),
                   static_cast<std::int32_t>(intervals > 1 ? sum + average : sum),
                   static_cast<std::int32_t>(average)};
  bool first_step = true;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const bool last = i + 1 == hits.size();
    auto& [h, v, en, ex] = counted.pages[hits[i].first->name];
    h += 1;
    // Each hit gets the time to the next hit, and the last hit gets the average.
    v += last ? average : ViewTimeBetween(hits[i].second, hits[i + 1].second);
    en += i == 0;
    ex += last;
    TimeValue& time = counted.last_times[hits[i].first->name];
    time = std::max(time, hits[i].second);
    // A hit on the same page as the next one makes no step, and the last hit has no next.
    if (last || hits[i].first == hits[i + 1].first) continue;
    std::string key = hits[i].first->name + ">" + hits[i + 1].first->name;
    auto [at, added] = counted.steps.try_emplace(key);
    if (added) counted.step_order.push_back(key);
    auto& [sh, sen, sex] = at->second;
    sh += 1;
    // Only the first step taken is an entry, and a step is an exit only when it leads into the
    // last hit. With 9002 hits of pattern {0, 0, 1}, hits 9000 and 9001 both fall on page 0, so no
    // step exits.
    sen += first_step;
    sex += i + 2 == hits.size();
    first_step = false;
  }
  return counted;
}

TEST(SessionPagesTest, FoldedVisitsCountAsEveryHitWould) {
  std::vector<std::unique_ptr<CTextItem>> items;
  // Makes items on demand up to index n, each named after its index, so item(3) on an empty list
  // makes /p0.htm to /p3.htm.
  auto item = [&](int n) {
    while (static_cast<int>(items.size()) <= n) {
      items.push_back(std::make_unique<CTextItem>());
      items.back()->SetName("/p" + std::to_string(items.size() - 1) + ".htm");
    }
    return items[static_cast<std::size_t>(n)].get();
  };
  using Hits = std::vector<std::pair<CTextItem*, TimeValue>>;
  // Hit i goes to page pattern[i % size] at start + i * gap, and start lets joined cycles keep
  // their times rising.
  auto cycle = [&](int count, std::vector<int> pattern, double gap, double start = 1000) {
    Hits hits;
    for (int i = 0; i < count; ++i) {
      hits.emplace_back(item(pattern[static_cast<std::size_t>(i) % pattern.size()]), start + i * gap);
    }
    return hits;
  };
  auto then = [](Hits a, const Hits& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A case whose shrinks is false still has its counts checked, but not the size of recent().
  const struct {
    const char* what;
    Hits hits;
    bool folds;
    bool shrinks = true;  // most of its hits are folded
  } cases[] = {
      {"three pages over and over", cycle(10000, {0, 1, 2, 1}, 9.4), true},
      {"folded the moment it closes", cycle(static_cast<int>(SessionPages::kFoldFrom), {0, 1}, 3), true},
      {"a page twice in a row, last of all too", cycle(9002, {0, 0, 1}, 0.7), true},
      {"folded at its last hit, which repeats the page before",
       cycle(static_cast<int>(SessionPages::kFoldFrom), {0, 0, 1, 1}, 2), true},
      {"ever new pages", cycle(9000, [] {
                                 std::vector<int> all;
                                 // Page numbers start at 3, past the pattern pages 0 to 2, so no
                                 // page repeats.
                                 for (int i = 0; i < 9000; ++i) all.push_back(i + 3);
                                 return all;
                               }(), 2),
       false},
      {"repeating, then new pages, then repeating again",
       then(then(cycle(5000, {0, 1, 2}, 5), cycle(3000, [] {
                                                 // The three parts start at 1000, 26000 and 42000,
                                                 // after the earlier parts' last hits at 25995 and
                                                 // 40995, so times never go back.
                                                 std::vector<int> all;
                                                 // Pages from 10 upward stay clear of the repeating
                                                 // pages 0 to 2.
                                                 for (int i = 0; i < 3000; ++i) all.push_back(i + 10);
                                                 return all;
                                               }(), 5, 26000)),
            cycle(9000, {2, 1}, 1.5, 42000)),
       true, false},
      {"one hit", cycle(1, {0}, 1), false},
  };
  for (const auto& c : cases) {
    SessionPages pages;
    for (const auto& [page, time] : c.hits) pages.Add(page, time);
    // folded() must be non-empty exactly for the cases marked as folding.
    EXPECT_EQ(!pages.folded().empty(), c.folds) << c.what;
    if (c.folds && c.shrinks) {
      // recent() holds the hits kept one by one, and a folding case must keep fewer than half of
      // them.
      EXPECT_LT(pages.recent().size(), c.hits.size() / 2) << c.what;
    }
    Counted got = Count(pages);
    Counted want = Expected(c.hits);
    EXPECT_EQ(got.pages, want.pages) << c.what;
    EXPECT_EQ(got.steps, want.steps) << c.what;
    EXPECT_EQ(got.step_order, want.step_order) << c.what;
    EXPECT_EQ(got.last_times, want.last_times) << c.what;
    // The three view-time fields are compared together, so a mismatch prints all of them.
    EXPECT_EQ(std::tie(got.views.count, got.views.total, got.views.last),
              std::tie(want.views.count, want.views.total, want.views.last))
        << c.what;
  }
}

}  // namespace
}  // namespace tf
