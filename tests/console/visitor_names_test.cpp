// What the Visitors && Paths and Processing pages choose decides which
// address lookups an analysis makes: a site changed through the pages is
// run with the translation threads running, as in the console, and a
// resolver that counts the lookups.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "console/site_collect_pages.h"
#include "engine/common/address.h"
#include "engine/names/domain_translation.h"
#include "statistics_site.h"

namespace tf::console {
namespace {

// Every address is "host.example.de", and each lookup is counted.
class CountingResolver : public NameResolver {
 public:
  bool LocalHostName(std::string&) override { return false; }
  bool LookupHost(const std::string&, std::uint32_t&) override { return false; }
  void PauseAfterFailure() override {}
  bool LookupAddress(std::uint32_t, std::string& name) override {
    ++lookups;
    name = "host.example.de";
    return true;
  }
  std::atomic<int> lookups{0};
};

// Six visitors on each of two days.
std::vector<std::string> TwoDaysOfSixVisitors() {
  std::vector<std::string> lines;
  for (const char* day : {"07/Jan/2007", "08/Jan/2007"}) {
    for (int visitor = 1; visitor <= 6; ++visitor) {
      lines.push_back("192.0.2." + std::to_string(visitor) + " - - [" + day +
                      ":10:05:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"Mozilla/5.0\"");
    }
  }
  return lines;
}

// The box "Translate IP addresses and store domain names" and the daily
// "Visitor regions:" box, set as a user sets them.
void ChooseOnThePages(CSite& site, bool translate, bool regions) {
  VisitorsFields visitors = FillVisitors(site);
  visitors.visitors_domains = translate;
  StoreVisitors(visitors, site);
  ProcessingBoxes processing = FillProcessing(site);
  for (std::size_t row = 0; row < kStatsRows; ++row) {
    if (StatsRows()[row].label == "Visitor regions:") processing.daily[row] = regions;
  }
  StoreProcessing(processing, site);
}

TEST(VisitorNamesTest, OnlyTheTranslationBoxOrTheRegionsAskForNames) {
  struct Case {
    bool translate, regions;
    bool looked_up;
    const char* names_stored;
    const char* region_days;
  };
  // Either choice needs the names of the day's visitors: the box stores
  // them, the regions count their top-level labels.
  const Case cases[] = {{false, false, false, "0", "0"},
                        {false, true, true, "0", "2"},
                        {true, false, true, "6", "0"},
                        {true, true, true, "6", "2"}};
  for (const Case& c : cases) {
    CountingResolver resolver;
    NameResolver* previous = SetNameResolver(&resolver);
    {
      tf::test::StatisticsSite shop;
      shop.WriteLog("a.log", TwoDaysOfSixVisitors());
      ChooseOnThePages(shop.site(), c.translate, c.regions);
      StartDomainThreads(shop.install().installation());
      EXPECT_EQ(shop.Run(), 1);
      StopDomainThreads();
      EXPECT_EQ(resolver.lookups > 0, c.looked_up) << c.translate << c.regions;
      EXPECT_EQ(shop.install().Value("Project0001.mdb", "SELECT count(*) FROM tblDomains"),
                c.names_stored);
      EXPECT_EQ(shop.install().Value("Project0001.mdb",
                                     "SELECT count(*) FROM tblDay WHERE Category = 404"),
                c.region_days);
    }
    SetNameResolver(previous);
  }
}

}  // namespace
}  // namespace tf::console
