// Cancel of a site's sheet: the site as the sheet found it, changed by its
// pages as a user changes them, but for what the pages' buttons did at once.
#include "console/site_sheet_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/site_collect_pages.h"
#include "console/site_folders_page.h"
#include "console/site_ftp_page.h"
#include "console/site_general_page.h"
#include "console/site_targets_page.h"
#include "engine/site/installation.h"
#include "support/test_support.h"

namespace tf::console {
namespace {

CLogStream& AddStream(CSite& site, const std::string& pattern, TimeValue last_file) {
  site.log_streams.push_back(std::make_unique<CLogStream>(pattern));
  site.log_streams.back()->SetProgress(last_file, last_file + 1, LogPosition{});
  return *site.log_streams.back();
}

std::vector<std::string> Patterns(const CSite& site) {
  std::vector<std::string> patterns;
  for (const auto& stream : site.log_streams) patterns.push_back(stream->file_pattern());
  return patterns;
}

TEST(SiteSheetEditTest, CancelPutsBackWhatThePagesChangedAndKeepsWhatTheButtonsDid) {
  Installation installation;
  tf::test::TempDir temp;
  CSite site(installation);
  site.ProjectName = "Shop";
  site.settings.Notes = "first";
  site.settings.DomainName = "www.shop.example";
  site.settings.DomainCacheOptions = 0;  // fixed size
  site.history.stDomainCacheTries = 7;
  site.history.stDomainCacheHits = 3;
  site.settings.FtpLastDate = 1000;
  CTargetPage order;
  order.Name = "order.htm";
  site.target_pages = {order};
  CLogStream& first = AddStream(site, "/srv/a/*.log", 10);
  CLogStream& second = AddStream(site, "/srv/b/*.log", 30);
  const std::string normalized = site.normalized_domain;

  SiteSheetEdit edit(site);
  // The pages, left one after the other.
  SiteGeneralFields general = FillSiteGeneral(site);
  general.project_name = "Bakery";
  general.notes = "typed, then cancelled";
  general.domain_name = "bakery.example";
  general.session_limit = "90";
  StoreSiteGeneral(general, site);
  AddLogStream(site, temp.File("new/*.log"));
  EditLogStream(first, "/srv/other/*.log");
  edit.RemoveStream(second);
  VisitorsFields visitors = FillVisitors(site);
  visitors.cache_size = "50";
  visitors.visitors_domains = false;
  StoreVisitors(visitors, site);
  StoreTargets({false, false}, {"thanks.htm"}, site, 5);
  // The download page's "Reset" acts at once, as a download does.
  ResetFtpDate(site);
  ASSERT_EQ(site.settings.DomainCacheSize, 100);
  ASSERT_EQ(site.history.stDomainCacheTries, 0);

  EXPECT_FALSE(edit.Restore()) << "nothing stored the site meanwhile";
  EXPECT_EQ(site.ProjectName, "Shop");
  EXPECT_EQ(site.settings.Notes, "first");
  EXPECT_EQ(site.settings.DomainName, "www.shop.example");
  EXPECT_EQ(site.normalized_domain, normalized);
  EXPECT_EQ(site.settings.SessionTimelimit, 30);
  EXPECT_EQ(site.settings.VisitorsDomains, 1);
  EXPECT_EQ(site.settings.DomainCacheSize, 5000);
  EXPECT_EQ(site.history.stDomainCacheTries, 7);
  EXPECT_EQ(site.history.stDomainCacheHits, 3);
  ASSERT_EQ(site.target_pages.size(), 1u);
  EXPECT_EQ(site.target_pages[0].Name, "order.htm");
  EXPECT_FALSE(site.target_pages_changed);
  // The streams as they were, the removed one back with its place in its
  // logs, the added one gone.
  EXPECT_EQ(Patterns(site), (std::vector<std::string>{"/srv/a/*.log", "/srv/b/*.log"}));
  EXPECT_EQ(site.log_streams[0].get(), &first);
  EXPECT_EQ(site.log_streams[1]->last_file_date(), 30);
  EXPECT_EQ(site.settings.FtpLastDate, 0) << "what a button did stays";
  EXPECT_TRUE(site.settings_changed) << "so that the cleared date is stored";
}

TEST(SiteSheetEditTest, ASheetThatChangedNothingLeavesTheSiteUnmarked) {
  Installation installation;
  CSite site(installation);
  AddStream(site, "/srv/a/*.log", 10);
  SiteSheetEdit edit(site);
  StoreSiteGeneral(FillSiteGeneral(site), site);
  EXPECT_FALSE(edit.Restore());
  EXPECT_FALSE(site.settings_changed);
  EXPECT_EQ(site.log_streams.front()->last_file_date(), 10);
}

// The sheet may be open over a running site: a Cancel that puts nothing
// back leaves what the run changes meanwhile alone, and stores nothing.
TEST(SiteSheetEditTest, ACancelOverARunningSiteLeavesWhatTheRunChanges) {
  Installation installation;
  CSite site(installation);
  AddStream(site, "/srv/a/*.log", 10);
  const CLogStream* stream = site.log_streams.front().get();
  SiteSheetEdit edit(site);
  // The run: a day's store, its cache figures, the automatic cache's size.
  site.ChangeCount += 1;
  site.history.stDomainCacheTries += 40;
  site.settings.DomainCacheSize = 6000;
  site.log_streams.front()->SetProgress(20, 21, LogPosition{});
  EXPECT_FALSE(edit.Restore());
  EXPECT_EQ(site.settings.DomainCacheSize, 6000);
  EXPECT_EQ(site.history.stDomainCacheTries, 40);
  ASSERT_EQ(site.log_streams.size(), 1u);
  EXPECT_EQ(site.log_streams.front().get(), stream);
  EXPECT_EQ(stream->last_file_date(), 20);
  EXPECT_FALSE(site.settings_changed);
}

}  // namespace
}  // namespace tf::console
