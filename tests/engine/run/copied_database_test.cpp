// An administrator's copy of one database file alone (without its -wal and
// -shm), made while the service keeps the databases open all day, holds
// every unit of work that ended before it: the sites added, stored, run,
// handed over and taken, and those removed gone. A unit of work that ended
// while a reader held an older snapshot of the file reaches it once the
// reader ended, at the service's next round of following the sites.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/run/run_analysis.h"
#include "engine/site/projects_database.h"
#include "engine/site/site_follow.h"
#include "engine/store/system_data.h"
#include "install_folder.h"
#include "statistics_site.h"
#include "support/foreign_lock.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

using test::ForeignLock;

class CopiedDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    CSystemData& system = program().SystemData;
    ASSERT_TRUE(system.OpenSystemDatabase() && system.LoadReferenceTables());
    // The service keeps Tallyfox.mdb open all along, and another program
    // the site's database once it is made.
    ASSERT_TRUE(service_.ProjectsDatabase.Open());
    ASSERT_TRUE(program().ProjectsDatabase.Open());
    fs::create_directory(install_.File("logs"));
    auto made = std::make_unique<CSite>(program());
    made->ProjectName = "Shop";
    made->settings.AutoTimezone = 0;
    made->settings.Timezone = 0;
    made->settings.RptUseSchedule = 0;
    made->log_streams.push_back(std::make_unique<CLogStream>(install_.File("logs") + "/*.log"));
    made->SetUpNewSite();
    site_ = &program().SiteList.Add(std::move(made));
    ASSERT_EQ(program().ProjectsDatabase.AddProject(*site_), CProjectsDatabase::AddResult::kAdded);
    site_->CloseSiteDatabase();
    site_database_.Open(install_.File(site_->DatabaseName));
  }

  Installation& program() { return install_.installation(); }
  // A value read from a copy of the file alone, made now.
  std::string InCopy(const std::string& file, const std::string& query) {
    const std::string copy = "copy" + std::to_string(++copies_);
    fs::create_directory(install_.File(copy));
    fs::copy_file(install_.File(file), install_.File(copy + "/" + file));
    return install_.Value(copy + "/" + file, query);
  }
  std::string SiteSetting(const std::string& table, const std::string& name) {
    const char* column = table == "tblSettingsInteger" ? "IntegerValue" : "StringValue";
    return InCopy(site_->DatabaseName, std::string("SELECT ") + column + " FROM " + table +
                                           " WHERE Name = '" + name + "'");
  }
  std::string PendingRows() {
    return InCopy("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges WHERE ProjectID = 1");
  }

  // A reader of the file as it is now (another process's open transaction,
  // a member's shell), until it ends.
  class Reader {
   public:
    explicit Reader(const std::string& path) {
      EXPECT_EQ(sqlite3_open_v2(path.c_str(), &reader_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(reader_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                             nullptr),
                SQLITE_OK);
    }
    ~Reader() { End(); }
    void End() {
      if (reader_ == nullptr) return;
      sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(reader_);
      reader_ = nullptr;
    }

   private:
    sqlite3* reader_ = nullptr;
  };

  test::InstallFolder install_;
  Installation service_;
  db::Connection site_database_;
  CSite* site_ = nullptr;
  int copies_ = 0;
};

TEST_F(CopiedDatabaseTest, EachFileCopiedAloneHoldsEveryFinishedUnitOfWork) {
  EXPECT_EQ(InCopy("Tallyfox.mdb", "SELECT ProjectName FROM tblProjects WHERE ProjectID = 1"),
            "Shop");

  site_->settings.PersonName = "Ann";
  site_->settings_changed = true;
  ASSERT_TRUE(program().ProjectsDatabase.UpdateProjects());
  EXPECT_EQ(SiteSetting("tblSettingsString", "PersonName"), "Ann");

  test::WriteFile(install_.File("logs/a.log"),
                  test::NcsaLine("07/Jan/2007:10:05:00", "/", 1000) + "\n" +
                      test::NcsaLine("07/Jan/2007:11:10:00", "/download", 500) + "\n");
  site_->state = kSiteRunning;
  ASSERT_EQ(RunAnalysis(*site_), 1);
  site_->state = kSiteIdle;
  EXPECT_EQ(SiteSetting("tblSettingsInteger", "stTotalRecords"), "2");
  EXPECT_EQ(InCopy(site_->DatabaseName, "SELECT sum(Hits) FROM tblDay WHERE Category = 101"), "1");

  {
    ForeignLock other_run(install_.File("Project0001.ldb"));
    site_->settings.Notes = "handed over";
    site_->settings_changed = true;
    ASSERT_TRUE(program().ProjectsDatabase.UpdateProjects());
    EXPECT_EQ(PendingRows(), "1");
  }
  ASSERT_TRUE(site_->StoreHandedChangesIfFree());
  EXPECT_EQ(SiteSetting("tblSettingsString", "Notes"), "handed over");
  EXPECT_EQ(PendingRows(), "0");

  ASSERT_TRUE(program().ProjectsDatabase.DeleteProject(site_));
  EXPECT_EQ(InCopy("Tallyfox.mdb", "SELECT count(*) FROM tblProjects"), "0");
}

// What this program's run and another program's stores wrote while
// readers held older snapshots stays in the logs, though each writer
// checkpointed at its end (the run) or none did (the other program's
// statements, as one that ended meanwhile leaves them): nothing else
// opens or closes the files, which the service keeps open. At its rounds
// the service moves them in once the readers have ended.
TEST_F(CopiedDatabaseTest, WhatAReaderHeldBackReachesTheFileAtTheServicesNextRound) {
  SiteFollower service_rounds(service_);
  // As the service goes: a round, then what it found in the logs.
  auto round = [&] {
    service_rounds.Round();
    EXPECT_TRUE(service_rounds.MoveLoggedWork());
  };
  round();
  ASSERT_EQ(service_.SiteList.sites().size(), 1u);
  Reader site_reader(install_.File(site_->DatabaseName));
  Reader list_reader(install_.File("Tallyfox.mdb"));

  test::WriteFile(install_.File("logs/a.log"), test::NcsaLine("07/Jan/2007:10:05:00", "/", 1000) + "\n");
  site_->state = kSiteRunning;
  ASSERT_EQ(RunAnalysis(*site_), 1);
  site_->state = kSiteIdle;
  {
    db::Connection other_program;
    other_program.Open(install_.File("Tallyfox.mdb"));
    other_program.Execute("UPDATE tblProjects SET ProjectName = 'Shop 2' WHERE ProjectID = 1");
  }
  auto run_in_file = [&] { return SiteSetting("tblSettingsInteger", "stTotalRecords"); };
  auto name_in_file = [&] {
    return InCopy("Tallyfox.mdb", "SELECT ProjectName FROM tblProjects WHERE ProjectID = 1");
  };
  round();
  EXPECT_NE(run_in_file(), "1") << "held back by the reader";
  EXPECT_EQ(name_in_file(), "Shop");

  site_reader.End();
  list_reader.End();
  EXPECT_NE(run_in_file(), "1") << "no program has acted since";
  round();
  EXPECT_EQ(run_in_file(), "1");
  EXPECT_EQ(name_in_file(), "Shop 2");
}

// Another program's work that stayed in the logs (the program ended while
// a member's shell kept the files open, idle, as the test's connections
// keep them) reaches the files at the first round of a service started
// afterwards, which wrote none of it and loaded the site as the log left
// it: no program's own checkpoint is owed it.
TEST_F(CopiedDatabaseTest, AServiceStartedAfterTheWorkMovesItAtItsFirstRound) {
  {
    db::Connection other_program;
    other_program.Open(install_.File(site_->DatabaseName));
    other_program.Execute("UPDATE tblSettingsString SET StringValue = 'Ann' WHERE Name = 'PersonName'");
    other_program.Close();
    other_program.Open(install_.File("Tallyfox.mdb"));
    other_program.Execute("UPDATE tblProjects SET ProjectName = 'Shop 2' WHERE ProjectID = 1");
  }
  ASSERT_NE(SiteSetting("tblSettingsString", "PersonName"), "Ann");
  ASSERT_EQ(InCopy("Tallyfox.mdb", "SELECT ProjectName FROM tblProjects WHERE ProjectID = 1"),
            "Shop");
  // Some time ago: a file written this moment would be looked at anyway,
  // its stamp unable to tell a later write in the same tick of the clock.
  for (const char* file : {"Project0001.mdb", "Project0001.mdb-wal"}) {
    fs::last_write_time(install_.File(file), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }

  Installation started_later;
  ASSERT_TRUE(started_later.ProjectsDatabase.Open());
  ASSERT_TRUE(started_later.ProjectsDatabase.LoadProjects());
  SiteFollower rounds(started_later);
  rounds.Round();
  EXPECT_TRUE(rounds.MoveLoggedWork());
  EXPECT_EQ(SiteSetting("tblSettingsString", "PersonName"), "Ann");
  EXPECT_EQ(InCopy("Tallyfox.mdb", "SELECT ProjectName FROM tblProjects WHERE ProjectID = 1"),
            "Shop 2");
}

}  // namespace
}  // namespace tf
