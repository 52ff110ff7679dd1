// An administrator's copy of one database file alone (without its -wal and
// -shm), made while the service keeps the databases open all day, holds
// every unit of work that ended before it: the sites added, stored, run,
// handed over and taken, and those removed gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/run/run_analysis.h"
#include "engine/site/projects_database.h"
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

}  // namespace
}  // namespace tf
