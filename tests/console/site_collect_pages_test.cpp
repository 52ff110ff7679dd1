// The Processing, Error && Status, Visitors && Paths and Target pages
// without windows.
#include <gtest/gtest.h>

#include <vector>

#include "console/site_collect_pages.h"
#include "console/site_targets_page.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "support/message_box_recorder.h"

namespace tf::console {
namespace {

// Returns the index of the StatsRows entry with that label. An unknown label fails the test and
// yields row 0, so the test goes on.
std::size_t RowOf(std::string_view label) {
  for (std::size_t i = 0; i < kStatsRows; ++i) {
    if (StatsRows()[i].label == label) return i;
  }
  ADD_FAILURE() << label;
  return 0;
}

TEST(SiteProcessingPage, UncheckingDailySearchKeywordsClearsOnlyItsBit) {
  Installation installation;
  CSite site(installation);
  site.settings.DayStats = 0x5FB3F3F;
  site.settings.HourStats = 0x33F00;
  ProcessingBoxes boxes = FillProcessing(site);
  std::size_t keywords = RowOf("Search keywords:");
  EXPECT_TRUE(boxes.daily[keywords]);
  // Unchecking Search keywords must clear only bit 0x800000 of DayStats and must leave HourStats
  // alone.
  boxes.daily[keywords] = false;
  StoreProcessing(boxes, site);
  EXPECT_EQ(site.settings.DayStats, 0x5FB3F3F & ~0x800000);
  EXPECT_EQ(site.settings.HourStats, 0x33F00);
  // Visitor count's daily box is locked, and Visitor regions has no hourly box.
  EXPECT_TRUE(DailyBoxLocked(StatsRows()[RowOf("Visitor count:")]));
  EXPECT_FALSE(StatsRows()[RowOf("Visitor regions:")].hourly);
}

TEST(SiteErrorsPage, ARecordPageBoxKeepsItsCheckWhenItsCountIsCleared) {
  Installation installation;
  CSite site(installation);
  // Bit 0x4 is row 2, the 404 row; clearing its count must keep its page bit.
  site.settings.StatusStoreCount = 0x4;
  site.settings.StatusStorePage = 0x4;
  StatusBoxes boxes = FillStatus(site);
  EXPECT_EQ(StatusRows()[2].label, "(404) Page not found");
  boxes.count[2] = false;
  StoreStatus(boxes, site);
  EXPECT_EQ(site.settings.StatusStoreCount, 0);
  EXPECT_EQ(site.settings.StatusStorePage, 0x4);
}

// "A fixed cache size of 50 is stored as 100, and the cache hit figures
// restart from 0; an unchanged size leaves them alone."
TEST(SiteVisitorsPage, AChangedFixedCacheSizeIsBroughtToItsRangeAndRestartsTheFigures) {
  Installation installation;
  struct Case {
    std::string typed;
    bool automatic;
    std::int32_t stored;
    bool restarted;
    std::string shown;  // in the field once the page is left
  };
  // Fixed sizes are kept within 100 to 200000. "5000" leaves the figures alone, so it matches the
  // size the site starts with. With automatic set, the typed "50" stays shown while 5000 stays
  // stored and nothing restarts.
  const Case cases[] = {{"50", false, 100, true, "100"},
                        {"5000", false, 5000, false, "5000"},
                        {"999999", false, 200000, true, "200000"},
                        {"25x", false, 100, true, "100"},
                        {"abc", false, 100, true, "100"},
                        {"50", true, 5000, false, "50"},
                        {" 2500 ", false, 2500, true, "2500"}};
  for (const Case& c : cases) {
    CSite site(installation);
    // The figures are set to nonzero values, so a restart shows as both reaching 0.
    site.history.stDomainCacheTries = 7;
    site.history.stDomainCacheHits = 3;
    VisitorsFields fields = FillVisitors(site);
    fields.cache_size = c.typed;
    fields.automatic_cache = c.automatic;
    EXPECT_EQ(StoreVisitors(fields, site), c.shown) << c.typed;
    EXPECT_EQ(site.settings.DomainCacheSize, c.stored) << c.typed;
    EXPECT_EQ(site.history.stDomainCacheTries == 0, c.restarted) << c.typed;
    EXPECT_EQ(site.history.stDomainCacheHits == 0, c.restarted) << c.typed;
    // Bit 0 of DomainCacheOptions follows the automatic box.
    EXPECT_EQ(site.settings.DomainCacheOptions & 1, c.automatic ? 1 : 0);
  }
}

TEST(SiteVisitorsPage, TheStorageChoiceDecidesTheEnablingAndTheCountsAreKeptAsTheyRead) {
  Installation installation;
  VisitorsFields fields;
  fields.visitors_store = 0;
  fields.paths_store = 1;
  fields.automatic_cache = false;
  fields.cache_size = "5000";
  // visitors_store 0 disables the visitor fields and paths_store 1 enables the paths count. The
  // size field is enabled because automatic is off.
  VisitorsEnabling on = EnablingOf(fields);
  EXPECT_FALSE(on.visitors_top);
  EXPECT_FALSE(on.visitors_domains);
  EXPECT_TRUE(on.paths_top);
  EXPECT_TRUE(on.cache_size);

  // A radio writes the choices into the site at once; the counts have no
  // limit of their own, and a text without digits reads as 0.
  CSite site(installation);
  fields.visitors_top = "abc";
  fields.paths_top = "2000000";
  StoreVisitorsChoices(fields, site);
  EXPECT_EQ(site.settings.VisitorsStore, 0);
  EXPECT_EQ(site.settings.VisitorsTop, 0);
  EXPECT_EQ(site.settings.PathsStore, 1);
  EXPECT_EQ(site.settings.PathsTop, 2000000);
  EXPECT_EQ(site.settings.DomainCacheOptions & 1, 0);
  fields.visitors_top = " 75 ";
  // The counts are stored as read, sign included.
  fields.paths_top = "-4";
  StoreVisitors(fields, site);
  EXPECT_EQ(site.settings.VisitorsTop, 75);
  EXPECT_EQ(site.settings.PathsTop, -4);
}

TEST(SiteTargetsPage, AddressesBecomePaths) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // As the cases show, the scheme, a leading slash, surrounding blanks and a first segment with a
  // dot (taken as the host) are dropped, whatever its case.
  const Case cases[] = {
      {"http://www.example.com/shop/order.htm  ", "shop/order.htm"},
      {"www.Example.COM/thanks.html", "thanks.html"},
      {"example.info/a", "a"},
      {"products/list.htm", "products/list.htm"},
      {"/products/list.htm", "products/list.htm"},
      {"https://www.example.org", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeTargetPage(c.typed), c.stored) << c.typed;
}

TEST(SiteTargetsPage, RowsDifferingInCaseBecomeOneEntryWithTheLastSpelling) {
  Installation installation;
  CSite site(installation);
  CTargetPage old_page;
  old_page.Name = "order.htm";
  old_page.DateAdded = 5;
  CTargetPage gone;
  gone.Name = "gone.htm";
  site.target_pages = {old_page, gone};
  // The rows "Order.htm" and "ORDER.HTM" merge, keeping the last spelling and the old entry's
  // DateAdded of 5. "new.htm" and "NEW.htm" merge with DateAdded 100, the time passed in. The
  // empty row and gone.htm disappear, and both option boxes set bits 1 and 2.
  StoreTargets({true, true}, {"Order.htm", "ORDER.HTM", "new.htm", "NEW.htm", ""}, site, 100);
  ASSERT_EQ(site.target_pages.size(), 2u);
  EXPECT_EQ(site.target_pages[0].Name, "NEW.htm");
  EXPECT_EQ(site.target_pages[0].DateAdded, 100);
  EXPECT_EQ(site.target_pages[1].Name, "ORDER.HTM");
  EXPECT_EQ(site.target_pages[1].DateAdded, 5);
  EXPECT_TRUE(site.target_pages_changed);
  EXPECT_EQ(site.settings.TargetPageOptions & 3, 3);
  EXPECT_EQ(TargetRows(site), (std::vector<std::string>{"NEW.htm", "ORDER.HTM"}));
  site.target_pages_changed = false;
  // Storing the same rows again does not mark the targets changed.
  StoreTargets({false, false}, TargetRows(site), site, 200);
  EXPECT_FALSE(site.target_pages_changed);
}

TEST(SiteTargetsPage, NoChangeWhileTheSiteIsBusy) {
  Installation installation;
  CSite site(installation);
  EXPECT_FALSE(TargetsLocked(site));
  // A pending site already locks its targets.
  site.state = kSitePending;
  EXPECT_TRUE(TargetsLocked(site));
  EXPECT_EQ(TargetsLockedMessage().caption, "Change not allowed");
  EXPECT_EQ(ConfirmTargetRemoval("a").text, "Remove a\n\nAre you sure?");
}

// The last page a site may have is taken; the next is refused before its
// dialog opens, with one message box.
TEST(SiteTargetsPage, APagePastTheBoundIsRefusedWithAMessage) {
  test::MessageBoxRecorder boxes;
  // The argument is the current page count, so one more page is still allowed below
  // kMaxTargetPages.
  EXPECT_TRUE(MayAddTargetPage(kMaxTargetPages - 1));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_FALSE(MayAddTargetPage(kMaxTargetPages));
  EXPECT_EQ(boxes.boxes(), (std::vector<test::ShownBox>{{"A site can have at most 400 target pages.",
                                                          "Too many target pages",
                                                          kMbIconExclamation}}));
}

}  // namespace
}  // namespace tf::console
