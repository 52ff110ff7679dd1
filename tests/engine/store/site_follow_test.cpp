// Following what the other programs stored costs what changed: a follow
// opens only the databases written since its last look (none right after
// the program loaded its sites) and reads the registry once, not once per
// site; a round goes one site at a time when no time is left for more.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_follow.h"
#include "install_folder.h"
#include "support/file_opens.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

constexpr int kSites = 12;

std::string NameOf(int n) { return "Site " + std::to_string(n); }

Names NamesOf(const std::vector<CSite*>& sites) {
  Names names;
  for (const CSite* site : sites) names.insert(site->ProjectName);
  return names;
}

class SiteFollowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(other_.ProjectsDatabase.Open());
    for (int n = 1; n <= kSites; ++n) {
      CSite site(other_);
      site.ProjectName = NameOf(n);
      ASSERT_EQ(other_.ProjectsDatabase.AddProject(site), CProjectsDatabase::AddResult::kAdded);
      site.CloseSiteDatabase();
    }
    ASSERT_TRUE(other_.ProjectsDatabase.LoadProjects());
    // Written long ago, as most of an installation's sites are: the stamp of
    // a file written this moment cannot tell a write in the same tick of the
    // file system's clock, and is looked behind at the next follow.
    for (const auto& entry : fs::directory_iterator(install_.path())) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ASSERT_TRUE(installation().ProjectsDatabase.Open());
    ASSERT_TRUE(installation().ProjectsDatabase.LoadProjects());
  }

  Installation& installation() { return install_.installation(); }
  // A run of another program stored the sites.
  void RunElsewhere(const std::vector<int>& sites) {
    std::lock_guard<std::recursive_mutex> lock(other_.SiteList.mutex());
    for (const auto& site : other_.SiteList.sites()) {
      for (int n : sites) {
        if (site->ProjectName != NameOf(n)) continue;
        site->history.stTotalRecords += 1000;
        site->settings_changed = true;
        ASSERT_TRUE(site->StoreSettings());
      }
    }
  }

  test::InstallFolder install_;
  Installation other_;
};

TEST_F(SiteFollowTest, TheFirstFollowOpensNoSiteAndReadsTheRegistryOnce) {
  test::FileOpens folder(install_.path());
  test::FileOpens registry(fs::path(test::RegistryFile()).parent_path());
  EXPECT_FALSE(FollowStoredSites(installation()).any());
  EXPECT_EQ(test::SiteDatabases(folder.Take()), Names{});
  EXPECT_LT(registry.Take()[fs::path(test::RegistryFile()).filename()], kSites)
      << "the data folder is read once per follow, not once per site";
}

TEST_F(SiteFollowTest, AFollowOpensAndReloadsOnlyTheSitesAnotherProgramStored) {
  RunElsewhere({3, 8});
  test::FileOpens folder(install_.path());
  FollowedSites followed = FollowStoredSites(installation());
  EXPECT_EQ(NamesOf(followed.reloaded), (Names{NameOf(3), NameOf(8)}));
  EXPECT_EQ(test::SiteDatabases(folder.Take()), (Names{"Project0003.mdb", "Project0008.mdb"}));
  EXPECT_EQ(installation().SiteList.Find(3)->history.stTotalRecords, 1000);
}

TEST_F(SiteFollowTest, ARoundWithNoTimeLeftFollowsOneSiteAtATime) {
  std::vector<int> every_site;
  for (int n = 1; n <= kSites; ++n) every_site.push_back(n);
  RunElsewhere(every_site);
  SiteFollower follower(installation());
  ASSERT_TRUE(follower.Begin());
  Names reloaded;
  while (follower.busy()) {
    FollowedSites slice = follower.Continue({});
    EXPECT_LE(slice.reloaded.size(), 1u);
    reloaded.merge(NamesOf(slice.reloaded));
  }
  EXPECT_EQ(reloaded.size(), static_cast<std::size_t>(kSites));
}

// A site that a thread of the program holds for work outside the list's
// lock (reports, a store) is that work's until a later round; a round can
// leave the store of what another program handed over to its caller.
TEST_F(SiteFollowTest, AHeldSiteWaitsForALaterRoundAndAHandedOverStoreForTheCaller) {
  RunElsewhere({3});
  {
    // Another program holds site 5 while a third one changes it.
    std::lock_guard<std::recursive_mutex> lock(other_.SiteList.mutex());
    CSite* holder = other_.SiteList.Find(5);
    ASSERT_EQ(holder->TakeLock(false), CSite::LockResult::kLocked);
    Installation third;
    ASSERT_TRUE(third.ProjectsDatabase.Open());
    ASSERT_TRUE(third.ProjectsDatabase.LoadProjects());
    CSite* editor = third.SiteList.Find(5);
    editor->settings.PersonName = "handed over";
    editor->settings_changed = true;
    ASSERT_TRUE(editor->StoreSettingsIfFree());
    third.SiteList.Clear();
    holder->UnlockForRun();
  }
  CSite& three = *installation().SiteList.Find(3);
  CSite& five = *installation().SiteList.Find(5);
  auto round = [this] {
    SiteFollower follower(installation());
    FollowedSites followed;
    EXPECT_TRUE(follower.Begin());
    while (follower.busy()) {
      FollowedSites slice =
          follower.Continue(std::chrono::hours(1), SiteFollower::HandedStores::kLeftToCaller);
      followed.reloaded.insert(followed.reloaded.end(), slice.reloaded.begin(), slice.reloaded.end());
      followed.handed_due.insert(followed.handed_due.end(), slice.handed_due.begin(),
                                 slice.handed_due.end());
    }
    return followed;
  };
  {
    SiteHold hold(three);
    FollowedSites followed = round();
    EXPECT_EQ(NamesOf(followed.reloaded), Names{});
    EXPECT_EQ(NamesOf(followed.handed_due), Names{NameOf(5)});
    EXPECT_NE(five.settings.PersonName, "handed over");
  }
  EXPECT_TRUE(five.StoreHandedChangesIfFree());
  EXPECT_EQ(five.settings.PersonName, "handed over");
  FollowedSites later = round();
  EXPECT_EQ(NamesOf(later.reloaded), Names{NameOf(3)});
  EXPECT_EQ(NamesOf(later.handed_due), Names{});
  EXPECT_EQ(three.history.stTotalRecords, 1000);
}

}  // namespace
}  // namespace tf
