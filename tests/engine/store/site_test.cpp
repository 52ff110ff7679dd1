#include "engine/site/site.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include "engine/site/projects_database.h"
#include "engine/site/site_list.h"
#include "engine/site/site_status_hook.h"
#include "install_folder.h"
#include "support/foreign_lock.h"
#include "support/message_box_recorder.h"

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

using test::ForeignLock;

// What stands at a path, without following a link.
struct stat NamedAt(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// Whether the condition holds within a generous time.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How many takes of a lock wait for the file `held`, as the kernel lists
// them in /proc/locks ("-> FLOCK ... MAJOR:MINOR:INODE ...").
int WaitsFor(const struct stat& held) {
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(held.st_dev), minor(held.st_dev),
                static_cast<unsigned long>(held.st_ino));
  std::ifstream locks("/proc/locks");
  int waits = 0;
  for (std::string line; std::getline(locks, line);) {
    waits += line.find("-> FLOCK") != std::string::npos && line.find(id) != std::string::npos;
  }
  return waits;
}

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
  EXPECT_TRUE(Eventually([&] { return WaitsFor(NamedAt(install_.File("Project0001.ldb"))) == 1; }));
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

// Somebody swaps the site's lock file with a link again and again while a
// program takes the site: each take holds a lock file of the site's own or
// says that the lock file cannot be used. The site, still there, is never
// taken for one that another program removed.
TEST_F(SiteTest, ALockFileSwappedWithALinkIsTakenAgainNotTakenForRemoved) {
  install_.AddSiteDatabase("Project0001.mdb");
  CSite site(installation());
  site.DatabaseName = "Project0001.mdb";
  const std::string lock = install_.File("Project0001.ldb");
  const std::string link = install_.File("swap.ldb");
  test::TempDir elsewhere;
  const std::string target = elsewhere.File("target");
  std::atomic<bool> taking{true};
  std::thread swapper([&] {
    while (taking) {
      symlink(target.c_str(), link.c_str());
      rename(link.c_str(), lock.c_str());
    }
  });
  std::set<std::string> refusals;
  for (int take = 0; take < 3000 && !site.removed(); ++take) {
    if (site.LockForRun()) {
      site.UnlockForRun();
    } else {
      refusals.insert(site.ErrorText());
    }
  }
  taking = false;
  swapper.join();
  EXPECT_FALSE(site.removed());
  for (const std::string& refusal : refusals) {
    EXPECT_EQ(refusal, "The site's lock file " + lock +
                           " cannot be used: something else is put in its place each time it is made");
  }
  EXPECT_FALSE(std::filesystem::exists(target)) << "never followed";
  ASSERT_TRUE(site.LockForRun());
  EXPECT_TRUE(S_ISREG(NamedAt(lock).st_mode));
  EXPECT_TRUE(LockedElsewhere(lock));
  site.UnlockForRun();
}

// What a member may leave in the place of a site's lock file: what no
// program can hold as a lock, and a hard link that shares another name's
// file, give way to a lock file of the site's own, so that the run holds
// the site and nothing else; a folder with files in it is somebody's and
// stays, and the run says why it cannot take the site.
TEST_F(SiteTest, WhatStandsInPlaceOfALockFileGivesWayOrIsNamed) {
  install_.AddSiteDatabase("Project0001.mdb");
  const std::string lock = install_.File("Project0001.ldb");
  const std::string other = install_.File("Project0002.ldb");  // another site's
  struct Case {
    const char* what;
    std::function<void()> make;
    bool taken;
  };
  const Case cases[] = {
      {"an empty folder", [&] { ASSERT_EQ(mkdir(lock.c_str(), 0777), 0); }, true},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }, true},
      {"another site's lock file, hard-linked",
       [&] {
         test::WriteFile(other, "");
         ASSERT_EQ(link(other.c_str(), lock.c_str()), 0);
       },
       true},
      {"a folder with a file in it",
       [&] {
         ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
         test::WriteFile(lock + "/notes.txt", "hers");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(lock);
    std::filesystem::remove(other);
    c.make();
    CSite site(installation());
    site.DatabaseName = "Project0001.mdb";
    if (!c.taken) {
      EXPECT_FALSE(site.LockForRun());
      EXPECT_EQ(site.ErrorText(), "The site's lock file " + lock +
                                      " cannot be used: a folder with files in it stands in its place");
      EXPECT_FALSE(site.removed());
      EXPECT_EQ(test::ReadFile(lock + "/notes.txt"), "hers");
      continue;
    }
    ASSERT_TRUE(site.LockForRun()) << site.ErrorText();
    const struct stat named = NamedAt(lock);
    EXPECT_TRUE(S_ISREG(named.st_mode));
    EXPECT_EQ(named.st_nlink, 1u);
    EXPECT_TRUE(LockedElsewhere(lock));
    if (std::filesystem::exists(other)) {
      EXPECT_FALSE(LockedElsewhere(other)) << "the other site is free";
    }
    site.UnlockForRun();
  }
}

// A lock file that a program holds and somebody hard-linked elsewhere stays
// that program's: another program finds the site in use, and two that wait
// for it are served one after the other. The name gets a file of its own
// only from a program that holds the old one, and whoever waited for the old
// file then waits for the new holder, never holding the old file beside it.
TEST_F(SiteTest, AHeldLockFileLinkedElsewhereIsNeverSplitInTwo) {
  install_.AddSiteDatabase("Project0001.mdb");
  const std::string lock = install_.File("Project0001.ldb");
  CSite holder(installation()), glance(installation()), second(installation()), third(installation());
  for (CSite* site : {&holder, &glance, &second, &third}) site->DatabaseName = "Project0001.mdb";
  ASSERT_TRUE(holder.LockForRun());
  test::TempDir elsewhere;
  const std::string copy = elsewhere.File("copy");
  ASSERT_EQ(link(lock.c_str(), copy.c_str()), 0);
  const struct stat held = NamedAt(lock);
  EXPECT_FALSE(glance.LockForRun());
  EXPECT_EQ(glance.ErrorText(), "The site is in use by another program");
  EXPECT_EQ(NamedAt(lock).st_ino, held.st_ino) << "not replaced under its holder";

  std::atomic<int> holding{0}, most{0};
  std::counting_semaphore<2> let_go(0);
  auto wait_and_hold = [&](CSite& site) {
    if (!site.LockForRun(true)) return;
    const int now = ++holding;
    for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
    }
    let_go.acquire();
    --holding;
    site.UnlockForRun();
  };
  std::thread waiters[] = {std::thread(wait_and_hold, std::ref(second)),
                           std::thread(wait_and_hold, std::ref(third))};
  EXPECT_TRUE(Eventually([&] { return WaitsFor(held) == 2; }));
  holder.UnlockForRun();
  EXPECT_TRUE(Eventually([&] { return holding == 1; }));
  const struct stat own = NamedAt(lock);
  EXPECT_NE(own.st_ino, held.st_ino);
  EXPECT_EQ(own.st_nlink, 1u);
  EXPECT_TRUE(Eventually([&] { return WaitsFor(own) == 1; })) << "the other waits for the new holder";
  let_go.release(2);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(most, 1) << "one holder at a time";
  EXPECT_FALSE(LockedElsewhere(copy));
  EXPECT_FALSE(second.removed() || third.removed());
}

// While a site's lock file cannot be used, no program writes the site
// without it: a store hands what its user changed over, as for a busy site,
// the removal is refused, and each says why, naming the file. The first
// store that holds the lock once the file is mended stores the change.
TEST_F(SiteTest, NothingIsWrittenWithoutALockFileAndNoChangeIsLost) {
  CProjectsDatabase& projects = installation().ProjectsDatabase;
  ASSERT_TRUE(projects.Open());
  auto made = std::make_unique<CSite>(installation());
  made->ProjectName = "shop";
  made->SetUpNewSite();
  CSite& site = installation().SiteList.Add(std::move(made));
  ASSERT_EQ(projects.AddProject(site), CProjectsDatabase::AddResult::kAdded);
  site.CloseSiteDatabase();
  const std::string lock = install_.File("Project0001.ldb");
  std::filesystem::remove(lock);  // the add's store left it
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  test::WriteFile(lock + "/notes.txt", "hers");
  const std::string unusable =
      "The site's lock file " + lock + " cannot be used: a folder with files in it stands in its place";
  auto stored = [&](const std::string& table, const std::string& key) {
    const std::string column = table == "Integer" ? "IntegerValue" : "StringValue";
    return install_.Value("Project0001.mdb",
                          "SELECT " + column + " FROM tblSettings" + table + " WHERE Name='" + key + "'");
  };
  const std::string change_count = stored("Integer", "ChangeCount");

  site.settings.PersonName = "edited";
  site.settings_changed = true;
  site.StoreSettings();
  site.settings.SessionTimelimit = 45;
  site.settings_changed = true;
  site.StoreSettingsIfFree();
  EXPECT_EQ(site.ErrorText(), unusable);
  EXPECT_EQ(stored("Integer", "ChangeCount"), change_count) << "nothing written";
  EXPECT_NE(stored("String", "PersonName"), "edited");
  EXPECT_EQ(install_.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "2");
  site.ClearError();
  EXPECT_FALSE(projects.DeleteProject(&site));
  EXPECT_EQ(site.ErrorText(), unusable);
  EXPECT_TRUE(std::filesystem::exists(install_.File("Project0001.mdb")));
  EXPECT_EQ(install_.Value("Tallyfox.mdb", "SELECT count(*) FROM tblProjects"), "1");
  EXPECT_FALSE(site.removed());

  std::filesystem::remove_all(lock);
  EXPECT_TRUE(site.StoreHandedChangesIfFree());
  EXPECT_EQ(stored("String", "PersonName"), "edited");
  EXPECT_EQ(stored("Integer", "SessionTimelimit"), "45");
  EXPECT_EQ(install_.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
}

// The site list's lock file alike: while a folder with files in it stands
// in its place, no site is added or removed, each saying which file and why
// (the add in its message, the removal in the site's error text), and the
// folder stays; once it is mended, the list changes again.
TEST_F(SiteTest, NoSiteIsAddedOrRemovedWithoutTheListsLockFile) {
  test::MessageBoxRecorder told;
  CProjectsDatabase& projects = installation().ProjectsDatabase;
  ASSERT_TRUE(projects.Open());
  auto add = [&](const char* name) -> CSite* {
    auto made = std::make_unique<CSite>(installation());
    made->ProjectName = name;
    made->SetUpNewSite();
    CSite& site = installation().SiteList.Add(std::move(made));
    if (projects.AddProject(site) != CProjectsDatabase::AddResult::kAdded) return nullptr;
    site.CloseSiteDatabase();
    return &site;
  };
  CSite* kept = add("kept");
  ASSERT_NE(kept, nullptr);
  const std::string lock = install_.File("Tallyfox.ldb");
  std::filesystem::remove(lock);
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  test::WriteFile(lock + "/notes.txt", "hers");
  const std::string unusable = "The site list's lock file " + lock +
                               " cannot be used: a folder with files in it stands in its place";

  EXPECT_EQ(add("new"), nullptr);
  EXPECT_EQ(told.boxes(), (std::vector<test::ShownBox>{
                             {unusable, "Cannot initialize project database", kMbIconError}}));
  EXPECT_FALSE(projects.DeleteProject(kept));
  EXPECT_EQ(kept->ErrorText(), unusable);
  EXPECT_EQ(install_.Value("Tallyfox.mdb", "SELECT group_concat(ProjectName) FROM tblProjects"), "kept");
  EXPECT_TRUE(std::filesystem::exists(install_.File("Project0001.mdb")));
  EXPECT_FALSE(std::filesystem::exists(install_.File("Project0002.mdb")));
  EXPECT_EQ(test::ReadFile(lock + "/notes.txt"), "hers");

  std::filesystem::remove_all(lock);
  EXPECT_NE(add("new"), nullptr);
  EXPECT_TRUE(projects.DeleteProject(kept));
}

// The site list's lock file deleted while a program waits for another's
// hold of it is made anew and taken, as a site's is: the change of the list
// goes on holding it.
TEST_F(SiteTest, AListLockFileDeletedWhileWaitedForIsTakenAnew) {
  const std::string lock = install_.File("Tallyfox.ldb");
  ForeignLock other(lock);
  const struct stat held = NamedAt(lock);
  std::atomic<bool> holds{false};
  std::thread changer([&] {
    CProjectsDatabase::ListChange change(installation().ProjectsDatabase);
    holds = change.held() && LockedElsewhere(lock);
  });
  EXPECT_TRUE(Eventually([&] { return WaitsFor(held) == 1; }));
  EXPECT_EQ(unlink(lock.c_str()), 0);
  other.Release();
  changer.join();
  EXPECT_TRUE(holds);
}

}  // namespace
}  // namespace tf
