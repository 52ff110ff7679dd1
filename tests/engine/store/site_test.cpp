#include "engine/site/site.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/site/projects_database.h"
#include "engine/site/site_list.h"
#include "engine/site/site_status_hook.h"
#include "install_folder.h"

namespace tf {
namespace {

class SiteTest : public testing::Test {
 protected:
  Installation& installation() { return install_.installation(); }
  CSite* ListedSite(std::int32_t project_id, const char* database_name = "") {
    auto site = std::make_unique<CSite>(installation());
    site->ProjectID = project_id;
    site->DatabaseName = database_name;
    return &installation().SiteList.Add(std::move(site));
  }

  test::InstallFolder install_;
};

TEST_F(SiteTest, NewSitesTakeTheNextIdAndItsDatabaseName) {
  CSite first(installation());
  first.SetIdentityDefaults();
  EXPECT_EQ(first.ProjectID, 1);
  EXPECT_EQ(first.DatabaseName, "Project0001.mdb");
  EXPECT_GT(first.history.CreationDate, 0);

  for (int id : {1, 2, 5}) ListedSite(id);
  CSite next(installation());
  next.SetIdentityDefaults();
  EXPECT_EQ(next.ProjectID, 6);
  EXPECT_EQ(next.DatabaseName, "Project0006.mdb");

  CSite named(installation());
  named.DatabaseName = "Shop.mdb";
  named.SetIdentityDefaults();
  EXPECT_EQ(named.ProjectID, 6);
  EXPECT_EQ(named.DatabaseName, "Shop.mdb") << "a name already set is kept";
}

TEST_F(SiteTest, SiteListKeepsTheNewestFirstAndRemovesOnlyListedSites) {
  ListedSite(1);
  CSite* second = ListedSite(2);
  ListedSite(3);
  CSiteList& sites = installation().SiteList;
  sites.Remove(second);
  CSite stranger(installation());
  sites.Remove(&stranger);  // not listed: nothing happens
  std::vector<int> ids;
  for (const auto& site : sites.sites()) ids.push_back(site->ProjectID);
  EXPECT_EQ(ids, (std::vector<int>{3, 1}));
}

TEST_F(SiteTest, DatabaseOpensAreCounted) {
  install_.AddSiteDatabase("Project0001.mdb");
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  ASSERT_TRUE(site.OpenSiteDatabase());
  ASSERT_TRUE(site.OpenSiteDatabase());
  site.CloseSiteDatabase();
  EXPECT_NE(site.connection(), nullptr) << "one user still holds it";
  site.CloseSiteDatabase();
  EXPECT_EQ(site.connection(), nullptr);
  site.CloseSiteDatabase();
  EXPECT_EQ(site.open_count(), 0);
}

TEST_F(SiteTest, OpeningADatabaseFromAnOlderTemplateAddsTheVisitorsAddressIndex) {
  const char* kIndexCount =
      "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
      "name = 'ix_tblVisitors_AddressHits'";
  auto open_and_close = [this] {
    CSite site(installation());
    site.DatabaseName = "Project0001.mdb";
    ASSERT_TRUE(site.OpenSiteDatabase());
    site.CloseSiteDatabase();
  };
  install_.AddSiteDatabase("Project0001.mdb");
  open_and_close();
  EXPECT_EQ(install_.Value("Project0001.mdb", kIndexCount), "0")
      << "new sites' visitors are kept in the order of their address";
  // Older templates kept the visitors with row ids beside a key index.
  install_.Sql("Project0001.mdb",
               "DROP TABLE tblVisitors; CREATE TABLE tblVisitors (EntryDate DATETIME, IPaddress TEXT "
               "COLLATE NOCASE, Hits INTEGER, Bytes INTEGER, SessionCount INTEGER, ViewTime INTEGER)");
  for (int open = 0; open < 2; ++open) {
    open_and_close();
    EXPECT_EQ(install_.Value("Project0001.mdb", kIndexCount), "1") << "open " << open;
  }
}

TEST_F(SiteTest, DatabaseThatCannotOpenLeavesTheCountAndSaysWhy) {
  CSite site(installation());
  site.DatabaseName = "Missing.mdb";
  EXPECT_FALSE(site.OpenSiteDatabase());
  EXPECT_EQ(site.open_count(), 0);
  EXPECT_EQ(site.ErrorText().rfind("Connection failure: ", 0), 0u) << site.ErrorText();
}

TEST_F(SiteTest, DatabaseNameCannotLeadOutOfTheInstallFolder) {
  for (const char* name : {"../Project0001.mdb", "sub/x.mdb", "..", ""}) {
    CSite site(installation());
    site.DatabaseName = name;
    EXPECT_EQ(site.DatabasePath(), "") << name;
    EXPECT_EQ(site.SideFilePath("txt"), "") << name;
    EXPECT_FALSE(site.OpenSiteDatabase()) << name;
  }
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  EXPECT_EQ(site.DatabasePathWithExtension(), install_.File("Project0001.ses"));
}

TEST(DomainNameTest, KeepsTheHostAfterSchemeAndWww) {
  Installation installation;
  const std::pair<const char*, const char*> cases[] = {
      {"  HTTP://WwW.Example.com/shop/index.htm", "Example.com"},
      {"example.org", "example.org"},
      {"www.", ""},
      {"ftp://files.example.net", "files.example.net"},
  };
  for (const auto& [domain, normalized] : cases) {
    CSite site(installation);
    NormalizeDomainName(site, domain);
    EXPECT_EQ(site.normalized_domain, normalized) << domain;
  }
}

TEST(ScheduleTest, NextScheduledRun) {
  Installation installation;
  // Wednesday 2007-01-10 14:20:00 on the system's day count.
  const TimeValue now = ComposeTime(2007, 1, 10, 14, 20, 0);
  const TimeValue hour = ComposeTime(2007, 1, 10, 14, 0, 0);
  CSite site(installation);
  site.settings.EnableSchedule = 1;
  EXPECT_EQ(NextScheduledRun(site, now), 0) << "no hour set";

  site.settings.RunSchedule[3] = 1 << 14;  // only the current hour of today
  EXPECT_EQ(NextScheduledRun(site, now), hour + 7 * kSecondsPerDay);

  site.settings.RunSchedule[4] = 1 << 2;  // Thursday 2:00
  EXPECT_EQ(NextScheduledRun(site, now), ComposeTime(2007, 1, 11, 2, 0, 0));

  site.settings.EnableSchedule = 0;
  EXPECT_EQ(NextScheduledRun(site, now), 0);
}

TEST(TargetHitGroupTest, OrderedByPhraseThenReferrer) {
  auto group = [](int phrase, int category, int site, int site_category) {
    TargetHitGroup g;
    g.keyword_phrase = phrase;
    g.phrase_category = category;
    g.referring_site = site;
    g.referring_category = site_category;
    return g;
  };
  EXPECT_EQ(CompareTargetHitGroups(group(5, 402, 0, 0), group(5, 402, 0, 0)), 0);
  EXPECT_EQ(CompareTargetHitGroups(group(4, 402, 9, 9), group(5, 402, 0, 0)), -1);
  EXPECT_EQ(CompareTargetHitGroups(group(5, 402, 7, 302), group(5, 402, 7, 301)), 1);
  EXPECT_EQ(CompareTargetHitGroups(group(-1, 402, 0, 0), group(1, 402, 0, 0)), -1) << "signed";
}

TEST(SiteLifetimeTest, DestroyingASiteStopsItsRunAndWaitsForTheRelease) {
  Installation installation;
  std::atomic<bool> released{false};
  std::thread analysis;
  {
    CSite site(installation);
    site.state = kSiteRunning;
    site.HoldForAnalysis();
    analysis = std::thread([&] {
      while (site.state == kSiteRunning) std::this_thread::yield();
      released = true;  // the run ends its own way
      site.ReleaseAnalysisHold();
    });
  }
  EXPECT_TRUE(released);
  analysis.join();
}

TEST(SiteStatusHookTest, EveryChangeOfTheTextsNotifiesOnce) {
  Installation installation;
  CSite site(installation);
  std::vector<std::string> seen;
  SiteStatusHandler previous = SetSiteStatusHandler([&](CSite& changed) {
    // Reads the texts: the handler runs outside the site's locks.
    seen.push_back(changed.StatusText() + "|" + changed.ErrorText());
  });
  site.SetStatus("Finding log files to be analyzed");
  site.SetStatus("Finding log files to be analyzed");
  site.SetError("Unable to create event log file");
  site.ClearError();
  site.ClearError();
  SetSiteStatusHandler(previous);
  site.SetStatus("unseen");
  EXPECT_EQ(seen, (std::vector<std::string>{"Finding log files to be analyzed|",
                                            "Finding log files to be analyzed|Unable to create event log file",
                                            "Finding log files to be analyzed|"}));
}

// Holds the exclusive lock of a file as another process would.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0666)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~ForeignLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(SiteTest, RunGivesUpWhileAnotherProgramHoldsTheSite) {
  install_.AddSiteDatabase("Project0001.mdb");
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  {
    ForeignLock other(install_.File("Project0001.ldb"));
    EXPECT_FALSE(site.LockForRun());
    EXPECT_EQ(site.ErrorText(), "The site is in use by another program");
  }
  ASSERT_TRUE(site.LockForRun());
  EXPECT_TRUE(site.LockForRun()) << "nested holds in one process share the lock";
  site.UnlockForRun();
  site.UnlockForRun();
  ForeignLock other(install_.File("Project0001.ldb"));  // released for good
}

TEST_F(SiteTest, StoreWaitsWhileAnotherProgramHoldsTheSite) {
  install_.AddSiteDatabase("Project0001.mdb");
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  ForeignLock other(install_.File("Project0001.ldb"));
  std::atomic<bool> released{false};
  bool stored_after_release = false;
  std::thread store([&] {
    site.StoreSettings();
    stored_after_release = released;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the store reach the lock
  released = true;
  other.Release();
  store.join();
  EXPECT_TRUE(stored_after_release);
  EXPECT_EQ(site.ChangeCount, 1);
}

// Whether another open of the file finds it locked.
bool LockedElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

// A member of the group may put a link where a lock file of the data
// folder is: the next program then made the link's target wherever its own
// account may write. The link is replaced by the lock file, which locks as
// before: the site's and the site list's alike.
TEST_F(SiteTest, ALinkInPlaceOfALockFileIsReplacedNotFollowed) {
  install_.AddSiteDatabase("Project0001.mdb");
  test::TempDir elsewhere;
  const char* const kLockFiles[] = {"Project0001.ldb", "Tallyfox.ldb"};
  for (const char* name : kLockFiles) {
    ASSERT_EQ(symlink(elsewhere.File(name).c_str(), install_.File(name).c_str()), 0);
  }
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  ASSERT_TRUE(site.LockForRun());
  {
    CProjectsDatabase::ListChange change(installation().ProjectsDatabase);
    for (const char* name : kLockFiles) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(std::filesystem::exists(elsewhere.File(name)));
      EXPECT_TRUE(
          std::filesystem::is_regular_file(std::filesystem::symlink_status(install_.File(name))));
      EXPECT_TRUE(LockedElsewhere(install_.File(name)));
    }
  }
  site.UnlockForRun();
}

}  // namespace
}  // namespace tf
