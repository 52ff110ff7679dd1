// The generated logs feed benchmarks and the demo: every line they hold
// must read back as a record, and a seed must always give the same log.
#include "bench/loggen/log_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/logs/log_file_set.h"
#include "engine/logs/log_stream.h"
#include "support/test_support.h"
#include "tests/engine/logs/fake_log_site.h"

namespace tf::bench {
namespace {

// Each of the four log kinds is written as three days of files, then read back through the
// engine's own log reader. Every line must give exactly one record with a stem, in time order,
// with no reader errors and only documentation addresses as clients.
TEST(LogGeneratorTest, EveryLineOfEachFormatReadsBack) {
  // The process time zone is pinned before anything is written or read, so the run does not depend
  // on the machine's zone.
  test::UseFixedZone();
  struct Case {
    LogKind kind;
    const char* pattern;
  };
  // The two NCSA kinds share one file pattern, and the W3C and IIS kinds are matched by their own
  // prefixes. Each pattern must pick up exactly the three day files, as checked at 48.
  const Case cases[] = {{LogKind::kNcsaCombined, "access.log.*"},
                        {LogKind::kNcsaCommon, "access.log.*"},
                        {LogKind::kW3c, "ex*.log"},
                        {LogKind::kIisBasic, "in*.log"}};
  for (const Case& c : cases) {
    // A fresh temporary directory for each case keeps one kind's files from matching the next
    // kind's pattern.
    test::TempDir dir;
    LogGeneratorOptions options;
    options.kind = c.kind;
    // 3000 lines over 3 days; the read-back must count exactly 3000 records, so no line may be
    // dropped, split or merged.
    options.lines = 3000;
    options.days = 3;
    options.nets = ClientNets::kDocumentation;
    ASSERT_TRUE(WriteLog(options, dir.File("logs"), true));

    test::FakeLogSite site;
    site.date_format = 0;
    site.AddStream(dir.File("logs/") + c.pattern);
    CLogFileSet set(site, 0);
    // The stream's file list is gathered here before any record is read; the file count just below
    // checks that list.
    set.FindFiles();
    EXPECT_EQ(site.streams[0]->files().size(), 3u);
    long records = 0;
    std::set<int> first_octets;
    // NextRecord gives null once the last file is exhausted, which ends the loop.
    while (CLogRecord* r = set.NextRecord()) {
      ++records;
      // The low byte of client_address is taken as the address's first octet, which is what the
      // check at 59 relies on.
      first_octets.insert(static_cast<int>(r->client_address & 0xFF));
      EXPECT_FALSE(r->uri_stem.empty());
    }
    EXPECT_EQ(records, 3000) << static_cast<int>(c.kind);
    EXPECT_EQ(site.old_records, 0);  // lines come in time order
    EXPECT_TRUE(site.errors.empty());
    // The IPv4 documentation blocks begin with 192, 198 and 203, so any other first octet means a
    // client outside ClientNets::kDocumentation.
    for (int octet : first_octets) EXPECT_TRUE(octet == 192 || octet == 198 || octet == 203) << octet;
  }
}

// Zero lines still creates the file, empty; a path whose folder does not exist makes WriteLog
// return false.
TEST(LogGeneratorTest, ALogOfNoLinesIsAnEmptyFile) {
  test::TempDir dir;
  LogGeneratorOptions options;
  options.lines = 0;
  ASSERT_TRUE(WriteLog(options, dir.File("empty.log"), false));
  EXPECT_EQ(test::ReadFile(dir.File("empty.log")), "");
  EXPECT_FALSE(WriteLog(options, dir.File("missing/empty.log"), false));
}

// The heavy mix: half of the lines from a few hundred clients among
// thousands, over a site of thousands of pages, with many own-site referrers.
TEST(LogGeneratorTest, HeavyMixGivesHalfTheLinesToAFewHundredClients) {
  LogGeneratorOptions options;
  options.mix = VisitorMix::kHeavy;
  options.lines = 200000;
  options.days = 30;
  // A fixed seed ties the ranges below to one known log.
  options.seed = 3;
  LogGenerator generator(options);
  std::map<std::string, long> lines_of_client;
  std::set<std::string> stems, own_referrers;
  std::string line;
  // The token positions assume the default kind is NCSA combined: client, ident, user, date, zone,
  // method, stem, protocol, status, bytes, referrer.
  while (generator.Next(line)) {
    std::istringstream in(line);
    std::string client, skip, stem, referrer;
    in >> client >> skip >> skip >> skip >> skip >> skip >> stem >> skip >> skip >> skip >> referrer;
    ++lines_of_client[client];
    // Image requests are skipped and query strings cut, so "/a.html?x=1" counts as "/a.html"; with
    // no '?', find gives npos and substr keeps the whole stem.
    if (stem.find("/images/") == std::string::npos) stems.insert(stem.substr(0, stem.find('?')));
    // The referrer still carries its quotes; only the distinct own-site referrer strings are
    // counted.
    if (referrer.find("www.example.com") != std::string::npos) own_referrers.insert(referrer);
    // Next appends to the string (the seed test relies on this to gather a whole log), so the line
    // must be cleared before the next call.
    line.clear();
  }
  std::vector<long> counts;
  for (const auto& [client, count] : lines_of_client) counts.push_back(count);
  std::sort(counts.begin(), counts.end(), std::greater<>());
  long top = 0;
  // Sums the 300 busiest clients; of 200000 lines they must hold more than 80000 and fewer than
  // 140000.
  for (std::size_t i = 0; i < 300 && i < counts.size(); ++i) top += counts[i];
  EXPECT_GT(lines_of_client.size(), 2500u);
  EXPECT_GT(top, options.lines * 4 / 10);
  EXPECT_LT(top, options.lines * 7 / 10);
  EXPECT_GT(stems.size(), 1500u);
  EXPECT_GT(own_referrers.size(), 1500u);
}

// The monitor mix: one client with over a quarter of the lines that never
// pauses for half an hour, three more with 4% to 8%, the rest from
// thousands of clients, and 304 responses that carry a body.
TEST(LogGeneratorTest, MonitorMixHasOneClientThatNeverPausesForHalfAnHour) {
  LogGeneratorOptions options;
  options.mix = VisitorMix::kMonitor;
  options.lines = 100000;
  options.days = 3;
  LogGenerator generator(options);
  std::map<std::string, long> lines_of_client;
  std::map<std::string, std::int64_t> last_minute;
  std::map<std::string, std::int64_t> longest_pause;
  long not_modified_with_body = 0;
  std::string line;
  while (generator.Next(line)) {
    std::istringstream in(line);
    std::string client, skip, when, status, bytes;
    in >> client >> skip >> skip >> when >> skip >> skip >> skip >> skip >> status >> bytes;
    // The minute count below turns "[10/Jan/2007:14:05:33" into 10*1440 + 14*60 + 5 = 15245; the
    // seconds are dropped.
    ++lines_of_client[client];
    // [dd/Mon/yyyy:hh:mm:ss: minutes of the three days (all in one month)
    std::int64_t minute = std::stoll(when.substr(1, 2)) * 1440 + std::stoll(when.substr(13, 2)) * 60 +
                          std::stoll(when.substr(16, 2));
    // A client's first line has no earlier minute, so it adds no pause; a client seen only once
    // gets no entry in longest_pause.
    if (last_minute.count(client)) {
      longest_pause[client] = std::max(longest_pause[client], minute - last_minute[client]);
    }
    last_minute[client] = minute;
    // A byte field of "-" means no body, so only 304 lines with a number are counted.
    if (status == "304" && bytes != "-") ++not_modified_with_body;
    line.clear();
  }
  std::vector<std::pair<long, std::string>> clients;
  for (const auto& [client, count] : lines_of_client) clients.emplace_back(count, client);
  // Sorts by line count, busiest first; equal counts fall back to the client text, also
  // descending.
  std::sort(clients.begin(), clients.end(), std::greater<>());
  // More than 2000 clients guarantees that clients[4] below exists.
  ASSERT_GT(clients.size(), 2000u);
  // About 28% of the 100000 lines, give or take 2000.
  EXPECT_NEAR(clients[0].first, 28000, 2000);
  // Every gap between the busiest client's lines is under 30 minutes.
  EXPECT_LT(longest_pause[clients[0].second], 30);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_GT(clients[i].first, 3500) << i;
    EXPECT_LT(clients[i].first, 8500) << i;
  }
  // The fifth client is well below the three 4% to 8% clients, so exactly three sit in that band.
  EXPECT_LT(clients[4].first, 1000);
  EXPECT_GT(not_modified_with_body, 1000);
}

TEST(LogGeneratorTest, SameSeedSameLog) {
  // Builds a whole W3C log of 500 lines with 10% IPv6 clients in one string, since each Next
  // appends its line.
  auto text = [](std::uint64_t seed, VisitorMix mix) {
    LogGeneratorOptions options;
    options.mix = mix;
    options.kind = LogKind::kW3c;
    options.lines = 500;
    options.seed = seed;
    options.ipv6_percent = 10;
    LogGenerator generator(options);
    std::string out;
    // The body is empty: Next keeps appending to out and returns false at the end.
    while (generator.Next(out)) {
    }
    return out;
  };
  EXPECT_EQ(text(5, VisitorMix::kEven), text(5, VisitorMix::kEven));
  // Seed 6 must give a different log, and with the same seed the heavy and even mixes must differ
  // too.
  EXPECT_NE(text(5, VisitorMix::kEven), text(6, VisitorMix::kEven));
  EXPECT_EQ(text(5, VisitorMix::kHeavy), text(5, VisitorMix::kHeavy));
  EXPECT_NE(text(5, VisitorMix::kHeavy), text(5, VisitorMix::kEven));
  EXPECT_EQ(text(5, VisitorMix::kMonitor), text(5, VisitorMix::kMonitor));
}

}  // namespace
}  // namespace tf::bench
