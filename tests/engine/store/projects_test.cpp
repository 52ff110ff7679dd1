/*
 * Tests the projects database of an install folder: making it from its template, adding, loading,
 * writing back and deleting sites with numbered database files, numbering and reading changes
 * handed over, and storing system settings. The fixture swaps in a message box handler that
 * records each message as caption and text and answers OK, then opens the projects database;
 * TearDown puts the previous handler back. Rows and files set up outside the store go through the
 * install folder's own connections.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/common/message_box.h"
#include "engine/site/installation.h"
#include "engine/site/projects_database.h"
#include "engine/site/site.h"
#include "install_folder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

class ProjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ =
        SetMessageBoxHandler([this](std::string_view text, std::string_view caption, unsigned) {
          messages_.push_back(std::string(caption) + ": " + std::string(text));
          return kIdOk;
        });
    ASSERT_TRUE(ProjectsDatabase.Open());
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }

  // A new site as the console adds it: linked first, then its row and
  // database.
  CSite* AddSite(const std::string& name) {
    // The site joins the list before AddProject numbers it; on any result but kAdded nullptr is
    // returned and the site stays listed.
    auto made = std::make_unique<CSite>(install_.installation());
    made->ProjectName = name;
    made->UserName = "web";
    made->SetUpNewSite();
    CSite& site = SiteList.Add(std::move(made));
    if (ProjectsDatabase.AddProject(site) != CProjectsDatabase::AddResult::kAdded) return nullptr;
    // Closed so the test's own connections find the file free.
    site.CloseSiteDatabase();
    return &site;
  }
  std::string Projects(const std::string& query) { return install_.Value("Tallyfox.mdb", query); }
  std::shared_ptr<const SystemSettings> Settings() { return install_.installation().settings(); }

  test::InstallFolder install_;
  // The installation's parts, by the names a program gives them.
  CProjectsDatabase& ProjectsDatabase = install_.installation().ProjectsDatabase;
  // Bound after install_ is built, since install_ is declared first.
  CSiteList& SiteList = install_.installation().SiteList;
  MessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

TEST_F(ProjectsTest, ProjectsDatabaseIsMadeFromItsTemplateOnlyOnce) {
  EXPECT_TRUE(fs::exists(install_.File("Tallyfox.mdb")));
  // A row added before closing survives reopening, so Open uses the existing file instead of
  // copying the template again.
  ProjectsDatabase.ExecuteSql(
      "INSERT INTO tblProjects (ProjectID, ProjectName) VALUES (9, 'kept')");
  ProjectsDatabase.Close();
  ASSERT_TRUE(ProjectsDatabase.Open());
  EXPECT_EQ(Projects("SELECT ProjectName FROM tblProjects WHERE ProjectID=9"), "kept");
}

TEST_F(ProjectsTest, MissingTemplateIsReported) {
  ProjectsDatabase.Close();
  fs::remove(install_.File("Tallyfox.mdb"));
  // With neither file present Open fails with one message naming both.
  fs::remove(install_.File("TallyfoxTemplate.mdb"));
  EXPECT_FALSE(ProjectsDatabase.Open());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error opening projects database: The Tallyfox.mdb database does not exist, and "
            "Tallyfox is unable to initialize it from TallyfoxTemplate.mdb");
}

TEST_F(ProjectsTest, AddedSitesLoadBackWithTheirNames) {
  // Apostrophes in the name must survive storing and loading.
  CSite* first = AddSite("O'Brien's shop");
  ASSERT_NE(first, nullptr);
  // The first site gets number 1 and a database name padded to four digits.
  EXPECT_EQ(first->ProjectID, 1);
  EXPECT_EQ(first->DatabaseName, "Project0001.mdb");
  EXPECT_TRUE(fs::exists(install_.File("Project0001.mdb")));
  // A name holding SQL text is stored and loaded back as plain text.
  ASSERT_NE(AddSite("Robert'); DROP TABLE tblProjects; --"), nullptr);
  first->settings.PersonName = "Ann";
  first->settings_changed = true;
  EXPECT_TRUE(ProjectsDatabase.UpdateProjects());
  EXPECT_FALSE(first->settings_changed);

  SiteList.Clear();
  ASSERT_TRUE(ProjectsDatabase.LoadProjects());
  std::vector<std::string> names;
  for (const auto& site : SiteList.sites()) names.push_back(site->ProjectName);
  // Loading lists the later-added site first.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Robert'); DROP TABLE tblProjects; --", "O'Brien's shop"}));
  EXPECT_EQ(SiteList.Find(1)->settings.PersonName, "Ann");
  EXPECT_EQ(SiteList.Find(1)->UserName, "web");
}

TEST_F(ProjectsTest, NewIdIsAboveEveryRowAnotherProgramAdded) {
  // Row 7 comes through a separate connection; the new site must number past it, to 8.
  install_.Sql("Tallyfox.mdb",
               "INSERT INTO tblProjects VALUES (7, 'other', '', '', 'Project0007.mdb')");
  CSite* site = AddSite("mine");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->ProjectID, 8);
  EXPECT_EQ(site->DatabaseName, "Project0008.mdb");
  EXPECT_TRUE(fs::exists(install_.File("Project0008.mdb")));
}

// The kept highest number counts only when a next number can follow it;
// anything else stored is taken as the highest number listed. Past the last
// number there is, a new site is refused, not numbered below the others.
TEST_F(ProjectsTest, NewIdFollowsTheHighestNumberWithoutOverflow) {
  struct Case {
    const char* stored;  // the HighestProjectID row's value, as SQL
    std::int32_t listed;
    std::int32_t next;  // 0: refused
    bool file_in_the_way = false;  // the next number's database file exists
  };
  // Stored 12 above listed 7 gives 13; stored 2147483646 gives the last number; a stored
  // 2147483647, an out-of-range, negative, text or fractional value falls back to listed 7 plus
  // one; listed 2147483647 leaves nothing, as does stored 2147483646 with the 2147483647 file
  // present.
  const Case cases[] = {
      {"12", 7, 13},
      {"2147483646", 7, 2147483647},
      {"2147483647", 7, 8},
      {"99999999999", 7, 8},
      {"-5", 7, 8},
      {"'many'", 7, 8},
      {"1.5", 7, 8},
      {"12", 2147483647, 0},
      {"2147483646", 7, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + ", listed " + std::to_string(c.listed));
    // Each case starts from one listed row and one stored value of its own.
    install_.Sql("Tallyfox.mdb",
                 "DELETE FROM tblProjects; DELETE FROM tblSettingsInteger WHERE Name = "
                 "'HighestProjectID'; INSERT INTO tblProjects VALUES (" +
                     std::to_string(c.listed) + ", 'other', '', '', 'Other.mdb'); "
                     "INSERT INTO tblSettingsInteger VALUES ('HighestProjectID', " + c.stored + ")");
    messages_.clear();
    if (c.file_in_the_way) test::WriteFile(install_.File("Project2147483647.mdb"), "another's");
    // Listed in this program too: its number is no base for one more either.
    install_.installation().SiteList.Clear();
    ProjectsDatabase.LoadProjects();
    CSite site(install_.installation());
    site.ProjectName = "mine";
    const auto added = ProjectsDatabase.AddProject(site);
    site.CloseSiteDatabase();
    if (c.next == 0) {
      EXPECT_EQ(added, CProjectsDatabase::AddResult::kFailed);
      EXPECT_EQ(messages_, std::vector<std::string>{
                               "Cannot initialize project database: Tallyfox is unable to number "
                               "this project: project numbers end at 2147483647, which is given "
                               "already."});
      // A refused site leaves only the listed row.
      EXPECT_EQ(Projects("SELECT count(*) FROM tblProjects"), "1");
      continue;
    }
    EXPECT_EQ(added, CProjectsDatabase::AddResult::kAdded);
    EXPECT_EQ(site.ProjectID, c.next);
    // The stored highest number follows the new site.
    EXPECT_EQ(Projects("SELECT IntegerValue FROM tblSettingsInteger WHERE Name = 'HighestProjectID'"),
              std::to_string(c.next));
    // Removed so the file does not block a later case's number.
    fs::remove(install_.File(site.DatabaseName));
  }
}

// A change handed over is numbered above the site's mark of what it took and
// above every number the table holds or gave, whatever became of the table
// (put back from a backup, numbered again once its numbers ran out); with no
// number left it is refused, as is one larger than any store takes.
TEST_F(ProjectsTest, AChangeHandedOverIsNumberedAboveTheMarkAndAllTheTableGave) {
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  // Empty table and mark 0 give 1; mark 7 gives 8; another site's 20 gives 21; 30 added then
  // deleted still gives 31, since sqlite_sequence keeps it; mark 40 above that gives 41; mark one
  // below the largest 64-bit value gives that value; a mark at it, or a table holding it, is
  // refused.
  struct Case {
    const char* table;    // what the table and its sequence hold, as SQL
    std::int64_t taken;   // the site's mark
    std::int64_t number;  // 0: refused
  } cases[] = {
      {"", 0, 1},
      {"", 7, 8},  // put back from a backup made before the site's takes
      {"INSERT INTO tblPendingChanges VALUES (20, 2, 'AA')", 7, 21},  // another site's
      {"INSERT INTO tblPendingChanges VALUES (30, 1, 'AA'); DELETE FROM tblPendingChanges", 7, 31},
      {"INSERT INTO tblPendingChanges VALUES (30, 1, 'AA'); DELETE FROM tblPendingChanges", 40, 41},
      {"", kLast - 1, kLast},
      {"", kLast, 0},
      {"INSERT INTO tblPendingChanges VALUES (9223372036854775807, 2, 'AA')", 5, 0},
  };
  ProjectsDatabase.SitesWithPendingChanges();  // makes the table
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + ", taken " + std::to_string(c.taken));
    // Clearing sqlite_sequence too leaves each case only the numbers its own SQL gives.
    install_.Sql("Tallyfox.mdb", std::string("DELETE FROM tblPendingChanges; DELETE FROM sqlite_sequence; ") +
                                     c.table);
    EXPECT_EQ(ProjectsDatabase.AddPendingChanges(1, "change", c.taken), c.number != 0);
    // group_concat over no rows is NULL, which Value reports as "(null)".
    EXPECT_EQ(Projects("SELECT group_concat(ChangeID) FROM tblPendingChanges WHERE ProjectID = 1"),
              c.number != 0 ? std::to_string(c.number) : "(null)");
  }
  install_.Sql("Tallyfox.mdb", "DELETE FROM tblPendingChanges; DELETE FROM sqlite_sequence");
  // Exactly kMaxHandedChangeBytes is taken and one byte more is refused, leaving one row.
  EXPECT_TRUE(ProjectsDatabase.AddPendingChanges(1, std::string(kMaxHandedChangeBytes, 'x'), 0));
  EXPECT_FALSE(ProjectsDatabase.AddPendingChanges(1, std::string(kMaxHandedChangeBytes + 1, 'x'), 0));
  EXPECT_EQ(Projects("SELECT count(*) FROM tblPendingChanges"), "1");
}

// The changes are read one at a time, in their order; one longer than the
// largest change is passed over unread, like one that is not hex.
TEST_F(ProjectsTest, ChangesHandedOverAreReadInTurnUpToTheLargest) {
  ProjectsDatabase.SitesWithPendingChanges();  // makes the table
  // Rows for two sites; 5 and 6 hold hex of zero bytes either side of the largest readable size,
  // and 8 an odd count of hex digits.
  install_.Sql("Tallyfox.mdb",
               "INSERT INTO tblPendingChanges VALUES (2, 1, '4142');"
               "INSERT INTO tblPendingChanges VALUES (3, 1, '4142');"
               "INSERT INTO tblPendingChanges VALUES (4, 2, '4142');"
               "INSERT INTO tblPendingChanges VALUES (5, 1, hex(zeroblob(999980)));"
               "INSERT INTO tblPendingChanges VALUES (6, 1, hex(zeroblob(999981)));"
               "INSERT INTO tblPendingChanges VALUES (7, 1, 'not hex');"
               "INSERT INTO tblPendingChanges VALUES (8, 1, '414');");
  std::vector<std::string> read;
  // Asked for project 1 after change 2: change 2 and project 2's change 4 are not passed.
  ProjectsDatabase.ReadPendingChanges(1, 2, [&](CProjectsDatabase::PendingChange change) {
    read.push_back(std::to_string(change.number) + ": " +
                   (change.readable ? std::to_string(change.bytes.size()) + " bytes" : "unreadable"));
    if (change.number == 3) {
      EXPECT_EQ(change.bytes, "AB");
    }
  });
  // 999980 bytes are read whole, 999981 are not, and non-hex or odd-length text is unreadable.
  EXPECT_EQ(read, (std::vector<std::string>{"3: 2 bytes", "5: 999980 bytes", "6: unreadable",
                                            "7: unreadable", "8: unreadable"}));
}

TEST_F(ProjectsTest, ExistingDatabaseFileIsNeverOverwrittenNorInTheWay) {
  // A stray file under the first number's name, with no row in the table.
  test::WriteFile(install_.File("Project0001.mdb"), "someone else's data");
  CSite* site = AddSite("mine");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(test::ReadFile(install_.File("Project0001.mdb")), "someone else's data");
  EXPECT_EQ(site->DatabaseName, "Project0002.mdb") << "the file keeps its number for itself";
  EXPECT_EQ(Projects("SELECT DatabaseName FROM tblProjects"), "Project0002.mdb");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ProjectsTest, FailedInsertIsReportedAndLeavesNoDatabase) {
  // The trigger fails every insert into tblProjects with its own text.
  install_.Sql("Tallyfox.mdb",
               "CREATE TRIGGER refuse BEFORE INSERT ON tblProjects "
               "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  EXPECT_EQ(AddSite("mine"), nullptr);
  EXPECT_FALSE(fs::exists(install_.File("Project0001.mdb")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Cannot initialize project database: Tallyfox is unable to add this "
            "project to Tallyfox.mdb: disk says no");
}

TEST_F(ProjectsTest, DeleteRemovesRowFilesAndSiteEvenWhenFilesAreGone) {
  CSite* site = AddSite("gone");
  ASSERT_NE(site, nullptr);
  // Side files of the same number, which DeleteProject must remove with the database.
  for (const char* side : {"Project0001.ses", "Project0001.txt", "Project0001.ldb"}) {
    test::WriteFile(install_.File(side), "x");
  }
  ProjectsDatabase.DeleteProject(site);
  for (const char* file :
       {"Project0001.mdb", "Project0001.ses", "Project0001.txt", "Project0001.ldb"}) {
    EXPECT_FALSE(fs::exists(install_.File(file))) << file;
  }
  EXPECT_EQ(Projects("SELECT count(*) FROM tblProjects"), "0");
  EXPECT_TRUE(SiteList.sites().empty());

  CSite* bare = AddSite("bare");
  ASSERT_NE(bare, nullptr);
  // With the database file already gone, deletion must still drop the row and the site.
  fs::remove(install_.File("Project0001.mdb"));
  ProjectsDatabase.DeleteProject(bare);
  EXPECT_EQ(Projects("SELECT count(*) FROM tblProjects"), "0");
  EXPECT_TRUE(SiteList.sites().empty());
}

TEST_F(ProjectsTest, WriteBackSkipsSitesWithoutARowAndRecordReadKeepsWhatItHas) {
  CSite* site = AddSite("listed");
  ASSERT_NE(site, nullptr);
  // The row goes while the site stays listed.
  install_.Sql("Tallyfox.mdb", "DELETE FROM tblProjects");
  site->ProjectName = "renamed";
  site->settings_changed = true;
  // Writing back succeeds but leaves the flag set, as no row was there to update.
  EXPECT_TRUE(ProjectsDatabase.UpdateProjects());
  EXPECT_TRUE(site->settings_changed) << "a site without a row is not written";
  // Reading the missing record succeeds and keeps the in-memory name.
  EXPECT_TRUE(ProjectsDatabase.LoadProjectRecord(*site));
  EXPECT_EQ(site->ProjectName, "renamed");
}

TEST_F(ProjectsTest, SystemSettingsDefaultsAndScrambledCredentials) {
  ASSERT_TRUE(ProjectsDatabase.LoadSystemSettings());
  std::shared_ptr<const SystemSettings> loaded = Settings();
  EXPECT_EQ(loaded->RunPriority, 2);
  EXPECT_EQ(loaded->MaxAnalyses, 2);
  EXPECT_EQ(loaded->MaxDomainThreads, 50);
  EXPECT_EQ(loaded->DefaultSessionTimelimit, 30);
  EXPECT_EQ(loaded->DefaultHomePage, "index.htm");
  EXPECT_EQ(loaded->RemoteLogonName, "");

  // ChangeSettings puts a new snapshot in place; snapshots taken earlier keep their values.
  install_.installation().ChangeSettings([](SystemSettings& system) {
    system.RemoteLogonName = "abc";
    system.RemotePassword = std::string(99, '\xE9');
    system.MaxAnalyses = 0;
    system.DefaultHomePage = "it's.htm";
  });
  EXPECT_EQ(loaded->RemoteLogonName, "") << "a snapshot taken before a change stays as it was";
  ProjectsDatabase.StoreSystemSettings();
  EXPECT_EQ(Projects("SELECT count(*) FROM tblSettingsInteger"), "7");
  EXPECT_EQ(Projects("SELECT count(*) FROM tblSettingsString"), "3");
  // Stored scrambled as hex, two characters a byte: three bytes give six characters, 99 give 198.
  EXPECT_EQ(Projects("SELECT StringValue FROM tblSettingsString WHERE Name='RemoteLogonName'"),
            "70FAD4");
  EXPECT_EQ(
      Projects("SELECT length(StringValue) FROM tblSettingsString WHERE Name='RemotePassword'"),
      "198");

  // These changes are dropped by the next load, which puts back every stored value.
  install_.installation().ChangeSettings([](SystemSettings& system) {
    system.RemoteLogonName = "changed";
    system.RemotePassword.clear();
    system.MaxAnalyses = 2;
  });
  ASSERT_TRUE(ProjectsDatabase.LoadSystemSettings());
  EXPECT_EQ(Settings()->RemoteLogonName, "abc");
  EXPECT_EQ(Settings()->RemotePassword, std::string(99, '\xE9'));
  EXPECT_EQ(Settings()->MaxAnalyses, 0) << "loaded as stored";
  EXPECT_EQ(Settings()->DefaultHomePage, "it's.htm");

  install_.installation().ChangeSettings(
      [](SystemSettings& system) { system.RemoteLogonName.clear(); });
  ProjectsDatabase.StoreSystemSettings();
  EXPECT_EQ(Projects("SELECT StringValue FROM tblSettingsString WHERE Name='RemoteLogonName'"), "");
  ProjectsDatabase.LoadSystemSettings();
  EXPECT_EQ(Settings()->RemoteLogonName, "");
}

}  // namespace
}  // namespace tf
