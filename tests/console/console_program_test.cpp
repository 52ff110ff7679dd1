// The real console on a private display, against an install folder staged
// from this build that holds one site whose logs are the bundled samples:
// the splash window, the main window, a second start of the same and of
// another account, a start that cannot make its socket, the About box, a site added through its sheet and
// analysed, its reports generated, the system sheet, and the exit, also
// during a run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/registry_values.h"
#include "engine/site/item_category.h"
#include "engine/site/stat_bits.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "support/tallyfox_key.h"
#include "support/test_support.h"
#include "support/window_driver.h"

namespace tf::console {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tf::test::RunOnPrivateDisplay;

// Adds a site named `name` that reads the given logs.
void AddSite(const std::string& name, const std::vector<std::string>& logs) {
  // As another program of the installation would.
  Installation installation;
  EXPECT_TRUE(installation.ProjectsDatabase.Open());
  auto made = std::make_unique<CSite>(installation);
  made->ProjectName = name;
  made->SetUpNewSite();
  CSite* site = &installation.SiteList.Add(std::move(made));
  EXPECT_EQ(installation.ProjectsDatabase.AddProject(*site), CProjectsDatabase::AddResult::kAdded);
  for (const std::string& log : logs) {
    auto stream = std::make_unique<CLogStream>(log);
    stream->set_active(true);
    site->log_streams.push_back(std::move(stream));
  }
  site->settings.AutoTimezone = 0;
  // No name lookups of the visitors' addresses.
  site->settings.VisitorsDomains = 0;
  site->settings.DayStats &= ~CategoryStatBit(kCategoryRegion);
  site->settings.RptUseSchedule = 0;
  site->settings_changed = true;
  EXPECT_TRUE(site->StoreSettings());
  site->CloseSiteDatabase();
  installation.SiteList.Clear();
  installation.ProjectsDatabase.Close();
}

// Adds a site, "Sample site" unless named otherwise, reading the three
// sample logs.
void AddSampleSite(const std::string& install, const std::string& name) {
  std::vector<std::string> logs;
  for (const char* log : {"w3c-extended.log", "ncsa-combined.log", "iis-basic.log"}) {
    logs.push_back(install + "/samples/" + log);
  }
  AddSite(name, logs);
}

// Holds a database file locked for writing and reading until released.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  ~ExclusiveLock() { Release(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  void Release() {
    if (db_ == nullptr) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

int CountRows(const std::string& database, const std::string& table) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    std::string sql = "SELECT COUNT(*) FROM " + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// A setting as stored in a settings table ("Integer" or "String") of a
// database; empty when there is no such row.
std::string StoredSetting(const std::string& database, const std::string& table,
                          const std::string& name) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        "SELECT " + table + "Value FROM tblSettings" + table + " WHERE Name=?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text != nullptr) value = reinterpret_cast<const char*>(text);
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

std::size_t CountFiles(const std::string& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) ++count;
  }
  return count;
}

bool WaitForFile(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// An install folder staged from this build, as the install leaves it,
// holding the sample site.
void StageSampleInstall(const std::string& install, const std::string& site_name = "Sample site") {
  tf::test::StageInstall(install);
  AddSampleSite(install, site_name);
  ASSERT_TRUE(fs::exists(install + "/Project0001.mdb"));
}

TEST(ConsoleProgramTest, AddsAnalysesAndReportsASiteAndEndsWithItsExit) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  // The site added through "Add project" comes next.
  const std::string added_database = install + "/Project0002.mdb";
  const std::string reports = dir.File("reports");

  // Start-up waits for the system database under the splash window until
  // its picture is taken.
  const std::string system_database = install + "/TallyfoxSystem.mdb";
  fs::copy_file(install + "/SystemTemplate.mdb", system_database);
  ExclusiveLock lock(system_database);
  const std::string screens = fs::path(tf::test::ScreenPath("Tallyfox-main.png")).parent_path();
  const std::string errors = dir.File("stderr");
  const std::string splash_taken = dir.File("splash-taken");
  auto drive = std::async(std::launch::async, [&] {
    return RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_console.sh",
                                install + "/Tallyfox", errors, screens, install, splash_taken,
                                reports});
  });
  bool splash_shown = WaitForFile(splash_taken);
  lock.Release();
  int status = drive.get();

  EXPECT_TRUE(splash_shown);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tf::test::ReadFile(errors),
            "No log file specification: You must provide at least one log file specification.\n"
            "Success: The reports were generated\n")
      << "the two expected message boxes and no complaint";
  EXPECT_GT(CountRows(added_database, "tblDay"), 0) << "the added site's run wrote statistics";
  EXPECT_GT(CountRows(added_database, "tblHour"), 0);
  EXPECT_GT(CountFiles(reports), 0u) << "Generate reports now wrote the report";
  EXPECT_EQ(StoredSetting(install + "/Tallyfox.mdb", "Integer", "MaxAnalyses"), "3")
      << "the system sheet's change was stored";
  std::string widths;
  EXPECT_EQ(GetRegistryValue(registry::HKEY_CURRENT_USER, "ProjListCol", widths, 0), 1)
      << "the widths are the user's own";
  EXPECT_EQ(widths, "145 145 145 ");
}

// A second member's console used to end without a word and with status 0,
// and asked the first member's window, on that member's display, to come
// forward. Each start now ends with status 1 and says who holds the folder:
// the other account's in a box, and only the same account's start brings
// the first window back (Tallyfox-held-by-other.png).
TEST(ConsoleProgramTest, ASecondStartSaysWhoHoldsTheFolderAndRaisesOnlyItsOwnAccountsWindow) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the consoles as other accounts";
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  // The install folder belongs to the group of both accounts, as the
  // installed system's data folder does; they read the registry.
  constexpr uid_t kFirstUid = 65534, kOtherUid = 61002;
  constexpr gid_t kGroup = 65534;
  ASSERT_EQ(chown(install.c_str(), kFirstUid, kGroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(install)) {
    ASSERT_EQ(lchown(entry.path().c_str(), kFirstUid, kGroup), 0) << entry.path();
  }
  const std::string registry = tf::test::RegistryFile();
  for (const std::string& folder : {dir.path(), fs::path(registry).parent_path().string()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod(registry.c_str(), 0644), 0);
  const std::string homes = dir.File("homes");
  fs::create_directory(homes);
  ASSERT_EQ(chmod(homes.c_str(), 0755), 0);

  const std::string errors = dir.File("stderr");
  const std::string results = dir.File("results");
  const std::string screens =
      fs::path(tf::test::ScreenPath("Tallyfox-held-by-other.png")).parent_path();
  const auto account = [](uid_t uid, gid_t gid) {
    return std::to_string(uid) + ":" + std::to_string(gid);
  };
  int status = RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_second.sh",
                                    install + "/Tallyfox", errors, screens, results, homes,
                                    account(kFirstUid, kGroup), account(kOtherUid, kGroup)});
  const std::string ran = tf::test::ReadFile(results);
  EXPECT_EQ(status, 0) << ran << tf::test::ReadFile(errors);
  // Its first line names the first console's process.
  ASSERT_EQ(ran.rfind("first=", 0), 0u) << ran;
  const std::string first_pid = ran.substr(6, ran.find('\n') - 6);
  EXPECT_EQ(ran, "first=" + first_pid +
                     "\nother_box=1\nother=1\nother_raised=0\nsame=1\nsame_raised=1\n");
  const std::string line =
      "Tallyfox: Tallyfox is already running for this installation in the console of nobody "
      "(process " + first_pid + ").\n";
  EXPECT_EQ(tf::test::ReadFile(errors), line + line)
      << "the other account's box and the same account's start say the same";
}

// A console whose socket's name held what it could not take over started
// without a word, and every second start then found no one. It says so in
// a box (Tallyfox-no-socket.png) and runs on.
TEST(ConsoleProgramTest, AConsoleThatCannotMakeItsSocketSaysSoAndRunsOn) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  const std::string socket = install + "/Tallyfox.socket";
  ASSERT_TRUE(fs::create_directory(socket));
  const std::string errors = dir.File("stderr");
  const std::string screens =
      fs::path(tf::test::ScreenPath("Tallyfox-no-socket.png")).parent_path();
  int status =
      RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_no_socket.sh",
                           install + "/Tallyfox", errors, screens});
  EXPECT_EQ(status, 0) << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors),
            "Tallyfox: Tallyfox cannot make its socket " + socket +
                ": Is a directory. A console started again for this installation will not name "
                "this one or bring it to the front.\n");
}

// Cancel used to keep what the sheet's pages had written as they were left:
// the threads reached the running translation and were stored, the note
// was stored by the next run.
TEST(ConsoleProgramTest, CancelLeavesTheSystemSettingsAndTheSiteAsTheyWere) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  const std::string errors = dir.File("stderr");
  const std::string screens =
      fs::path(tf::test::ScreenPath("Tallyfox-cancel-system.png")).parent_path();
  int status = RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_cancel.sh",
                                    install + "/Tallyfox", errors, screens,
                                    install + "/Project0001.txt"});
  EXPECT_EQ(status, 0) << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors), "") << "no box and no complaint";
  EXPECT_EQ(StoredSetting(install + "/Tallyfox.mdb", "Integer", "MaxDomainThreads"), "50");
  EXPECT_EQ(StoredSetting(install + "/Project0001.mdb", "String", "Notes"), "");
  EXPECT_NE(StoredSetting(install + "/Project0001.mdb", "Integer", "stTotalRecords"), "")
      << "the run stored the site";
}

// Enter pressed right after the close used to open the selected site's sheet
// while the exit tore the main window and the sites down: a crash.
TEST(ConsoleProgramTest, EnterRightAfterTheExitOpensNothingAndTheConsoleEndsCleanly) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  const std::string errors = dir.File("stderr");
  int status = RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_exit.sh",
                                    install + "/Tallyfox", errors, TF_CLOSE_THEN_KEYS, "5"});
  EXPECT_EQ(status, 0) << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors), "") << "no box and no complaint";
}

// What the console keeps for its user alone (its column widths, in
// ~/.config/tallyfox) has the rights her umask gives: the group's rights
// went into every folder and file it made, and where users share their
// primary group each could write into another's ~/.config.
TEST(ConsoleProgramTest, TheUsersOwnSettingsKeepHerUmask) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  const struct {
    mode_t mask, folder;
  } cases[] = {{022, 0755}, {077, 0700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string home = dir.File("home" + std::to_string(c.mask));
    fs::create_directory(home);
    const std::string errors = dir.File("stderr");
    tf::test::ScopedUmask mask(c.mask);
    // Its settings where a user without XDG_CONFIG_HOME has them.
    EXPECT_EQ(RunOnPrivateDisplay({"env", "-u", "XDG_CONFIG_HOME", "HOME=" + home,
                                   std::string(TF_SOURCE_DIR) + "/tests/console/drive_exit.sh",
                                   install + "/Tallyfox", errors, TF_CLOSE_THEN_KEYS, "1"}),
              0)
        << tf::test::ReadFile(errors);
    ASSERT_TRUE(fs::exists(home + "/.config/tallyfox/registry")) << "the widths were stored";
    for (const std::string& folder : {home + "/.config", home + "/.config/tallyfox"}) {
      struct stat info {};
      ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
      EXPECT_EQ(info.st_mode & 07777, c.folder) << folder;
    }
  }
}

// A log of one day whose records are each of a visitor and a page of their
// own: three hours of kSteadyLines each, then kBurstLines within ten
// minutes, so that the run ends with that many sessions open. Reading it
// takes seconds, and so does storing what it counts.
constexpr int kSteadyLines = 50'000;
constexpr int kBurstLines = 150'000;
constexpr int kBusyLogLines = 3 * kSteadyLines + kBurstLines;
void WriteBusyLog(const std::string& path) {
  std::ofstream log(path);
  char line[160];
  for (int hour = 0; hour <= 3; ++hour) {
    const int lines = hour < 3 ? kSteadyLines : kBurstLines;
    const int span = hour < 3 ? 3600 : 600;
    for (int i = 0; i < lines; ++i) {
      const int second = static_cast<int>(static_cast<long>(i) * span / lines);
      std::snprintf(line, sizeof line,
                    "10.%d.%d.%d - - [01/Mar/2024:%02d:%02d:%02d +0000] "
                    "\"GET /%d/%d.html HTTP/1.1\" 200 512\n",
                    hour * 4 + (i >> 16), (i >> 8) & 255, i & 255, hour, second / 60, second % 60,
                    hour, i);
      log << line;
    }
  }
}

// OK on "Confirm stop" during the console's own run used to leave the
// console open for good: the exit ends with Destroy(), which deletes the
// window, and so ends the program, at the toolkit's next idle time, and
// the exit's own yields had taken every event that would have brought one.
// Alt+X comes at several moments of a run, told by its event log: as it
// starts reading; as it has closed the log (its sessions come next); as it
// has saved its sessions (its statistics come next); and as it starts
// reading again, with the OK only once the run has ended under the
// question. The OK follows as soon as the question is drawn
// (Tallyfox-exit-*.png show the window as it was then), and from then on
// nothing is sent to the console, which must end by itself.
TEST(ConsoleProgramTest, OkOnConfirmStopEndsTheConsoleAtEveryMomentOfARun) {
  struct Moment {
    const char* name;
    const char* alt_x_after;  // a line of the run's event log
    const char* ok_after;     // a line too, or none: at once
  } moments[] = {{"reading", "Processing a .* log file", nullptr},
                 {"sessions", "Closing log file", nullptr},
                 {"statistics", "Saved [0-9]+ active sessions", nullptr},
                 {"ended", "Processing a .* log file", "Total log records processed"}};
  tf::test::TempDir dir;
  const std::string log = dir.File("busy.log");
  WriteBusyLog(log);
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    // An install of its own, gone after the round.
    tf::test::TempDir round;
    const std::string install = round.File("install");
    tf::test::StageInstall(install);
    AddSite("Busy site", {log});
    const std::string errors = round.File("stderr");
    std::vector<std::string> command = {
        std::string(TF_SOURCE_DIR) + "/tests/console/drive_stop_exit.sh",
        install + "/Tallyfox",
        errors,
        tf::test::ScreenPath(std::string("Tallyfox-exit-") + moment.name + ".png"),
        install + "/Project0001.txt",
        moment.alt_x_after};
    if (moment.ok_after != nullptr) command.push_back(moment.ok_after);
    EXPECT_EQ(RunOnPrivateDisplay(command), 0) << tf::test::ReadFile(errors);
    EXPECT_EQ(tf::test::ReadFile(errors),
              "Confirm stop: An analysis is running.\nAre you sure you want to stop Tallyfox?\n")
        << "the question and no complaint";
    const std::string stored =
        StoredSetting(install + "/Project0001.mdb", "Integer", "stTotalRecords");
    const int counted = stored.empty() ? 0 : std::stoi(stored);
    EXPECT_GT(counted, 0) << "the run stored what it counted";
    EXPECT_LE(counted, kBusyLogLines);
  }
}

// A name as long as its field: the status caption is cut to its box and the
// deletion question wraps within the screen, where they ran off its edges.
TEST(ConsoleProgramTest, ANameAsLongAsItsFieldFitsTheStatusCaptionAndTheDeletionQuestion) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  std::string name = "Shop";
  while (name.size() < CSite::kProjectNameSize - 1) name += "abcdefghij";
  name.resize(CSite::kProjectNameSize - 1);
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install, name));
  const std::string errors = dir.File("stderr");
  const std::string results = dir.File("results");
  const std::string screens = fs::path(tf::test::ScreenPath("Tallyfox-long-name.png")).parent_path();
  int status =
      RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_long_name.sh",
                           install + "/Tallyfox", errors, screens, results});
  EXPECT_EQ(status, 0) << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors), "Confirm deletion: Delete " + name + "\nAre you sure?\n");
  const std::string widths = tf::test::ReadFile(results);
  auto width = [&widths](const std::string& what) {
    std::size_t at = widths.find(what + "=");
    return at == std::string::npos ? -1 : std::stoi(widths.substr(at + what.size() + 1));
  };
  // The display is 1024 pixels wide.
  EXPECT_GT(width("question_width"), 0) << widths;
  EXPECT_LE(width("question_width"), 700) << widths;
  EXPECT_LE(width("main_width"), 1024) << widths;
}

// Another program removes the site whose sheet is open and adds one: OK on
// the sheet stores nothing, makes none of the removed site's files again
// and says so (Tallyfox-removed-elsewhere.png); the added site is listed at
// the console's next look at the stored sites (Tallyfox-followed.png).
TEST(ConsoleProgramTest, ASiteAnotherProgramRemovedOrAddedIsFollowed) {
  tf::test::TempDir dir;
  const std::string install = dir.File("install");
  ASSERT_NO_FATAL_FAILURE(StageSampleInstall(install));
  const std::string errors = dir.File("stderr");
  const std::string started = dir.File("started");
  const std::string changed = dir.File("changed");
  const std::string screens = fs::path(tf::test::ScreenPath("Tallyfox-followed.png")).parent_path();
  auto drive = std::async(std::launch::async, [&] {
    return RunOnPrivateDisplay({std::string(TF_SOURCE_DIR) + "/tests/console/drive_follow.sh",
                                install + "/Tallyfox", errors, screens, started, changed});
  });
  if (WaitForFile(started)) {
    Installation other;
    EXPECT_TRUE(other.ProjectsDatabase.Open());
    EXPECT_TRUE(other.ProjectsDatabase.LoadProjects());
    {
      std::lock_guard<std::recursive_mutex> lock(other.SiteList.mutex());
      EXPECT_TRUE(other.ProjectsDatabase.DeleteProject(other.SiteList.sites().front().get()));
    }
    other.SiteList.Clear();
    other.ProjectsDatabase.Close();
    AddSampleSite(install, "Made elsewhere");
    tf::test::WriteFile(changed, "");
  }
  EXPECT_EQ(drive.get(), 0) << tf::test::ReadFile(errors);
  EXPECT_EQ(tf::test::ReadFile(errors),
            "Tallyfox: The project 'Sample site' was removed by another program.\n");
  for (const char* file : {"Project0001.mdb", "Project0001.ldb", "Project0001.txt"}) {
    EXPECT_FALSE(fs::exists(install + "/" + file)) << file << " made again";
  }
}

}  // namespace
}  // namespace tf::console
