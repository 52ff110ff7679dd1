// What a run leaves on disk: nothing outside the site's data folder (no
// statement journal or sort spills into the system's temporary folder),
// and the same rows whether the site's tables have today's layout or that
// of an older template (row ids beside a separate unique key index).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/loggen/log_generator.h"
#include "support/test_support.h"

namespace tf {
namespace {

// The statistics tables as templates made them before they were kept in
// their key's order.
constexpr const char kOlderLayout[] = R"(
DROP TABLE tblHour;
CREATE TABLE tblHour (EntryDate DATETIME, Category INTEGER, ItemID INTEGER, Hits INTEGER,
  Bytes REAL, EntryCount INTEGER, ExitCount INTEGER, SessionCount INTEGER, ViewTime INTEGER);
CREATE UNIQUE INDEX ix_tblHour_key ON tblHour (EntryDate, Category, ItemID);
DROP TABLE tblDay;
CREATE TABLE tblDay (EntryDate DATETIME, Category INTEGER, ItemID INTEGER, Hits INTEGER,
  Bytes REAL, EntryCount INTEGER, ExitCount INTEGER, SessionCount INTEGER, ViewTime INTEGER);
CREATE UNIQUE INDEX ix_tblDay_key ON tblDay (EntryDate, Category, ItemID);
DROP TABLE tblVisitors;
CREATE TABLE tblVisitors (EntryDate DATETIME, IPaddress TEXT COLLATE NOCASE, Hits INTEGER,
  Bytes INTEGER, SessionCount INTEGER, ViewTime INTEGER);
CREATE UNIQUE INDEX ix_tblVisitors_key ON tblVisitors (IPaddress, EntryDate);
CREATE INDEX ix_tblVisitors_EntryDate ON tblVisitors (EntryDate);
DROP TABLE tblPaths;
CREATE TABLE tblPaths (EntryDate DATETIME, ItemID INTEGER, ItemID2 INTEGER, Hits INTEGER,
  EntryCount INTEGER, ExitCount INTEGER);
CREATE UNIQUE INDEX ix_tblPaths_key ON tblPaths (EntryDate, ItemID, ItemID2);
DROP TABLE tblHitStatus;
CREATE TABLE tblHitStatus (EntryDate DATETIME, StatusCode INTEGER, ItemID INTEGER, Hits INTEGER);
CREATE UNIQUE INDEX ix_tblHitStatus_key ON tblHitStatus (EntryDate, StatusCode, ItemID);
)";

constexpr const char* kTables[] = {"tblData", "tblHour",      "tblDay",        "tblVisitors",
                                   "tblPaths", "tblHitStatus", "tblTargetHits", "tblDomains"};

// Runs the SQL; the text of each row of its answer, cells split by '|'.
std::vector<std::string> Query(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return {"cannot open " + database};
  sqlite3_stmt* statement = nullptr;
  const char* rest = sql.c_str();
  while (*rest != '\0' && sqlite3_prepare_v2(db, rest, -1, &statement, &rest) == SQLITE_OK) {
    if (statement == nullptr) break;  // only blanks were left
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
  }
  if (sqlite3_errcode(db) != SQLITE_OK && sqlite3_errcode(db) != SQLITE_DONE) {
    rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  }
  sqlite3_close(db);
  return rows;
}

// The names of the files made in `folder` while `action` runs. SQLite
// removes its temporary files as soon as it has opened them, so they are
// seen as they are made.
template <typename Action>
std::vector<std::string> FilesMadeIn(const std::string& folder, Action action) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  inotify_add_watch(watch, folder.c_str(), IN_CREATE);
  action();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      names.emplace_back(event->len ? event->name : "");
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  return names;
}

// The temporary folders SQLite and the C library choose from, for the
// children started meanwhile.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& path) {
    for (const char* name : {"SQLITE_TMPDIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      setenv(name, path.c_str(), 1);
    }
  }
  ~TemporaryFolder() {
    const char* names[] = {"SQLITE_TMPDIR", "TMPDIR"};
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

class RunStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    // Thousands of new items a run: a group of their rows lands all over
    // the key index of tblData.
    bench::LogGeneratorOptions options;
    options.mix = bench::VisitorMix::kHeavy;
    options.lines = 30000;
    options.days = 2;
    options.seed = 5;
    ASSERT_TRUE(bench::WriteLog(options, logs_.File("access.log"), false));
    test::WriteFile(logs_.File("empty.log"), "");
  }

  analyze::AnalyzeResult Analyze(const std::string& home, const std::string& log) {
    return analyze::RunTfAnalyze(test::BuildPath("analyze/tf-analyze"), {"--home", home, log}, true);
  }

  // A home whose site exists, with its tables as `layout` leaves them.
  std::string SiteHome(const std::string& name, const char* layout) {
    std::string home = homes_.File(name);
    EXPECT_EQ(Analyze(home, logs_.File("empty.log")).status, 0);
    EXPECT_EQ(Query(home + "/Project0001.mdb", layout), std::vector<std::string>{});
    return home;
  }

  test::TempDir logs_, homes_, temporary_;
};

TEST_F(RunStorageTest, ARunMakesNoTemporaryFileAndOlderLayoutsGetTheSameRows) {
  std::string today = SiteHome("today", "");
  std::string older = SiteHome("older", kOlderLayout);
  TemporaryFolder temporary(temporary_.path());
  for (const std::string& home : {today, older}) {
    std::vector<std::string> made = FilesMadeIn(temporary_.path(), [&] {
      analyze::AnalyzeResult run = Analyze(home, logs_.File("access.log"));
      ASSERT_EQ(run.status, 0) << run.output << run.errors;
      EXPECT_EQ(analyze::LastLine(run.output).rfind("records=30000 ", 0), 0u) << run.output;
    });
    EXPECT_EQ(made, std::vector<std::string>{}) << home;
  }
  for (const char* table : kTables) {
    std::string all = std::string("SELECT * FROM ") + table + " ORDER BY 1, 2, 3, 4";
    std::vector<std::string> rows = Query(today + "/Project0001.mdb", all);
    EXPECT_EQ(Query(older + "/Project0001.mdb", all), rows) << table;
    if (std::string(table) != "tblTargetHits" && std::string(table) != "tblDomains") {
      EXPECT_GT(rows.size(), 10u) << table;
    }
  }
  EXPECT_EQ(Query(older + "/Project0001.mdb",
                  "SELECT count(*) FROM sqlite_master WHERE name = 'ix_tblVisitors_AddressHits'"),
            std::vector<std::string>{"1"})
      << "an older site gets the visitors' address index";
}

}  // namespace
}  // namespace tf
