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
#include "platform/db/connection.h"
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
    AgeFiles();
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

  // Written long ago, as most of an installation's files are: the stamp of
  // a file written this moment cannot tell a write in the same tick of the
  // file system's clock, and is looked behind at the next follow.
  void AgeFiles() {
    for (const auto& entry : fs::directory_iterator(install_.path())) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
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
// leave the looks that read or store a site (another program's store, a
// change handed over) to its caller, who makes them without the lock.
TEST_F(SiteFollowTest, AHeldSiteWaitsForALaterRoundAndLooksAreLeftToTheCaller) {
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
          follower.Continue(std::chrono::hours(1), SiteFollower::Looks::kLeftToCaller);
      EXPECT_LE(slice.looks_due.size(), 1u) << "a slice ends at a look left to the caller";
      followed.reloaded.insert(followed.reloaded.end(), slice.reloaded.begin(), slice.reloaded.end());
      followed.looks_due.insert(followed.looks_due.end(), slice.looks_due.begin(),
                                slice.looks_due.end());
    }
    return followed;
  };
  auto looked_at = [](const FollowedSites& followed) {
    Names names;
    for (const LookDue& look : followed.looks_due) names.insert(look.site->ProjectName);
    return names;
  };
  {
    SiteHold hold(three);
    FollowedSites followed = round();
    EXPECT_EQ(NamesOf(followed.reloaded), Names{});
    EXPECT_EQ(looked_at(followed), Names{NameOf(5)});
    EXPECT_NE(five.settings.PersonName, "handed over");
    EXPECT_TRUE(MakeLook(followed.looks_due.front()));
  }
  EXPECT_EQ(five.settings.PersonName, "handed over");
  // Site 5's own store wrote its database: it is looked at again too.
  FollowedSites later = round();
  EXPECT_EQ(NamesOf(later.reloaded), Names{});
  EXPECT_TRUE(looked_at(later).contains(NameOf(3)));
  EXPECT_EQ(three.history.stTotalRecords, 0) << "left to the caller";
  for (const LookDue& look : later.looks_due) {
    EXPECT_EQ(MakeLook(look), look.site == &three) << look.site->ProjectName;
  }
  EXPECT_EQ(three.history.stTotalRecords, 1000);
}

// A round tries to move a site's log into its file, whoever wrote it and
// whenever, but not a log it has seen moved whole: a log that a member's
// shell keeps (its connection open, idle) is opened once, not at every
// round.
TEST_F(SiteFollowTest, ALogSeenMovedWholeIsNotTriedAgain) {
  const std::string path = install_.File("Project0004.mdb");
  db::Connection shell;
  shell.Open(path);
  {
    db::Connection other_program;
    other_program.Open(path);
    other_program.Execute("UPDATE tblSettingsString SET StringValue = 'x' WHERE Name = 'Notes'");
    ASSERT_TRUE(other_program.Checkpoint());
  }
  ASSERT_GT(fs::file_size(path + "-wal"), 0u);
  AgeFiles();
  Installation started_later;
  ASSERT_TRUE(started_later.ProjectsDatabase.Open());
  ASSERT_TRUE(started_later.ProjectsDatabase.LoadProjects());
  SiteFollower follower(started_later);
  for (std::size_t tried : {1u, 0u, 0u}) {
    follower.Round();
    EXPECT_EQ(RetryOwedCheckpoints(), tried);
  }
}

}  // namespace
}  // namespace tf
