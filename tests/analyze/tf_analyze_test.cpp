// The headless driver as scripts and benchmarks use it: a staged install
// folder, log files given on the command line, one line of figures, and the
// site's report on request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analyze/analyze_process.h"
#include "analyze/run_progress.h"
#include "support/compressed_text.h"
#include "support/file_opens.h"
#include "support/test_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

using analyze::AnalyzeResult;

AnalyzeResult Analyze(const std::vector<std::string>& args) {
  return analyze::RunTfAnalyze(test::BuildPath("analyze/tf-analyze"), args);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TfAnalyzeTest, AnalysesIntoTheInstallFolderOnly) {
  test::TempDir home, logs;
  test::WriteFile(logs.File("access.log"),
                  "192.0.2.1 - - [07/Jan/2007:10:05:00 +0000] \"GET / HTTP/1.1\" 200 10 \"-\" \"A\"\n"
                  "192.0.2.2 - - [07/Jan/2007:11:05:00 +0000] \"GET /a.gif HTTP/1.1\" 200 20 \"-\" \"A\"\n");
  std::string registry_before = fs::exists(test::RegistryFile()) ? test::ReadFile(test::RegistryFile()) : "";

  AnalyzeResult first = Analyze({"--home", home.path(), logs.File("*.LOG")});
  ASSERT_EQ(first.status, 0) << first.output;
  std::string database = home.File("Project0001.mdb");
  EXPECT_NE(first.output.find("records=2 seconds="), std::string::npos) << first.output;
  EXPECT_NE(first.output.find(" peak_rss_kb="), std::string::npos) << first.output;
  EXPECT_EQ(first.output.substr(first.output.rfind(" database=")), " database=" + database + "\n");
  EXPECT_NE(test::ReadFile(home.File("registry")).find(home.path()), std::string::npos)
      << "Path names the install folder";

  AnalyzeResult second = Analyze({"--home", home.path(), logs.File("*.LOG")});
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.output.rfind("records=0 ", 0), 0u) << second.output;

  EXPECT_EQ(Entries(logs.path()), std::vector<std::string>{"access.log"});
  std::string registry_after = fs::exists(test::RegistryFile()) ? test::ReadFile(test::RegistryFile()) : "";
  EXPECT_EQ(registry_after, registry_before) << "the caller's registry is not touched";
}

// The records= figure of one run, or -1.
long RecordsOf(const AnalyzeResult& result) {
  std::size_t at = result.output.rfind("records=");
  return result.status == 0 && at != std::string::npos ? std::stol(result.output.substr(at + 8))
                                                        : -1;
}

// A file is counted once for a site, whichever pattern reaches it and
// whatever other files were analysed in between.
TEST(TfAnalyzeTest, NoFileIsCountedTwiceAcrossPatternsAndRuns) {
  test::TempDir home, logs;
  auto lines = [](int count, const char* path) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += "192.0.2." + std::to_string(i + 1) + " - - [07/Jan/2007:10:0" + std::to_string(i) +
              ":00 +0000] \"GET " + path + " HTTP/1.1\" 200 10\n";
    }
    return text;
  };
  test::WriteFile(logs.File("a.log"), lines(3, "/a"));
  test::WriteFile(logs.File("b.log"), lines(2, "/b"));
  auto run = [&](const std::string& spec) {
    return RecordsOf(Analyze({"--home", home.path(), spec}));
  };
  EXPECT_EQ(run(logs.File("a.log")), 3);
  EXPECT_EQ(run(logs.File("b.log")), 2);
  EXPECT_EQ(run(logs.File("a.log")), 0) << "file A after file B";
  test::WriteFile(logs.File("a.log"), lines(3, "/a") + lines(1, "/a-new"));
  EXPECT_EQ(run(logs.File("*.log")), 1) << "a wider pattern over files read already";
  EXPECT_EQ(run(logs.File("a.log")), 0);
}

TEST(TfAnalyzeTest, WrongUseIsRefusedAndHelpExplainsEveryOption) {
  test::TempDir home;
  AnalyzeResult help = analyze::RunTfAnalyze(test::BuildPath("analyze/tf-analyze"), {"--help"}, true);
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--home DIR ", "--site NAME ", "--domain NAME ", "--home-page NAME ",
                             "--timezone SECONDS ", "--translate ", "--reports OUTDIR ",
                             "--help ", "LOGPATTERN "}) {
    EXPECT_NE(help.output.find("\n  " + std::string(option)), std::string::npos) << option;
  }
  EXPECT_NE(help.output.find("-7200 counts a UTC log in UTC+2"), std::string::npos)
      << "the sign of the offset";

  EXPECT_EQ(Analyze({"--home", home.path()}).status, 2) << "no log file";
  test::WriteFile(home.File("file"), "");
  EXPECT_EQ(Analyze({"--home", home.File("file"), "x.log"}).status, 1);
}

TEST(TfAnalyzeTest, WithoutHomeItNeedsAnInstalledSystem) {
  test::TempDir logs;
  test::WriteFile(logs.File("a.log"), "");
  AnalyzeResult none = analyze::RunTfAnalyze(test::BuildPath("analyze/tf-analyze"),
                                           {logs.File("a.log")}, true, logs.File("registry"));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.errors.find("no install folder is registered in " + logs.File("registry") +
                             ": install the tallyfox package, or give --home DIR"),
            std::string::npos)
      << none.errors;
}

// An install folder that tf-analyze sets up itself from the build tree, as
// the demo has it: the install's parts without programs (the component
// libraries, templates, style sheet and help icon), registered in the
// folder's own registry.
class TfAnalyzeHomeTest : public testing::Test {
 protected:
  AnalyzeResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home()};
    all.insert(all.end(), args.begin(), args.end());
    return analyze::RunTfAnalyze(test::BuildPath("analyze/tf-analyze"), all, true);
  }
  AnalyzeResult Report(const std::string& folder, const std::vector<std::string>& logs) {
    std::vector<std::string> args = {"--reports", folder};
    args.insert(args.end(), logs.begin(), logs.end());
    return Run(args);
  }
  // A run in which every operator new of `bytes` or more fails, as on a
  // machine whose memory runs out.
  AnalyzeResult RunWithBlocksFailingFrom(std::size_t bytes, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"LD_PRELOAD=" TF_LARGE_BLOCKS_FAIL,
                                    "TF_FAIL_NEW_FROM=" + std::to_string(bytes),
                                    test::BuildPath("analyze/tf-analyze"), "--home", home()};
    all.insert(all.end(), args.begin(), args.end());
    return analyze::RunTfAnalyze("/usr/bin/env", all, true);
  }
  std::string home() const { return home_.File("home"); }
  std::string HomeFile(const std::string& name) const { return home() + "/" + name; }
  std::string EventLog() const { return test::ReadFile(HomeFile("Project0001.txt")); }

  // One column of the database's answer (the first site's unless named),
  // row by row.
  std::vector<std::string> Column(const std::string& sql,
                                  const std::string& database = "Project0001.mdb") {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(HomeFile(database).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
      while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
  }

  // Statements on the site database, as another program would write it.
  void Sql(const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HomeFile("Project0001.mdb").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // An exclude filter of `count` patterns of 6 bytes and a line end each,
  // stored as another program stores it.
  void StoreExcludeFilter(int count) {
    Sql("CREATE TABLE IF NOT EXISTS tblSettingsMemo (Name TEXT, StringValue TEXT);"
        "DELETE FROM tblSettingsMemo WHERE Name = 'LogExcludeFilter';"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count) +
        ") INSERT INTO tblSettingsMemo SELECT 'LogExcludeFilter', "
        "group_concat(printf('q%05d', i) || char(10), '') FROM n");
  }

  test::TempDir home_, out_;
};

using TfAnalyzeReportTest = TfAnalyzeHomeTest;

constexpr const char kNcsaLines[] =
    "192.0.2.1 - - [07/Jan/2007:10:05:00 +0000] \"GET / HTTP/1.1\" 200 10 "
    "\"http://www.example.com/a.htm\" \"A\"\n"
    "192.0.2.2 - - [07/Jan/2007:11:05:00 +0000] \"GET /b.htm HTTP/1.1\" 200 20 "
    "\"http://other.example.org/\" \"A\"\n";
// Two lines of the given day of January 2007.
std::string DayLines(int day) {
  std::string text;
  for (const char* line : {"192.0.2.3 - - [%02d/Jan/2007:10:05:00 +0000] \"GET /c.htm HTTP/1.1\" 200 10\n",
                           "192.0.2.4 - - [%02d/Jan/2007:11:05:00 +0000] \"GET /d.htm HTTP/1.1\" 200 10\n"}) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, line, day);
    text += buffer;
  }
  return text;
}

TEST_F(TfAnalyzeHomeTest, MissingHomeIsSetUpAndTheSiteTakesItsDomainAndHomePage) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  AnalyzeResult result = Run({"--domain", "www.example.com", "--home-page", "start.htm",
                              out_.File("a.log")});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "tf-analyze: made the new site Sample site: no site had that name\n")
      << "no progress where standard error is no terminal";
  for (const char* file : {"TallyfoxTemplate.mdb", "TFReportCOM.so", "TFsupport.so",
                           "Pictoloom.so", "style.css", "GUITemp/images/question1.gif"}) {
    EXPECT_TRUE(fs::exists(HomeFile(file))) << file;
  }
  EXPECT_EQ(Column("SELECT Name FROM tblData WHERE Category = 1 ORDER BY Name"),
            (std::vector<std::string>{"/b.htm", "/start.htm"}));
  EXPECT_EQ(Column("SELECT Name FROM tblData WHERE Category IN (302, 401)"),
            std::vector<std::string>{"other.example.org"})
      << "the site's own pages refer to no other site";
  EXPECT_EQ(Column("SELECT COUNT(*) FROM tblSettingsDate WHERE Name = 'LastScanDate' AND "
                   "DateValue > '2000'"),
            std::vector<std::string>{"1"})
      << "the console shows the run as its last analysis";
  EXPECT_EQ(Column("SELECT IntegerValue FROM tblSettingsInteger WHERE Name = 'stTotalRecords'"),
            std::vector<std::string>{"2"});
}

// Waiting for another program's hold of the site, or of the list of sites
// (while it adds or removes one), tf-analyze used to say nothing: it hung
// silently until killed. It says once what it waits for, and who holds it.
TEST_F(TfAnalyzeHomeTest, AWaitForAnotherProgramIsSaidOnceWithItsHolder) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  ASSERT_EQ(Run({out_.File("a.log")}).status, 0);
  struct Case {
    const char* lock_file;
    const char* site;
    const char* said;
    const char* then;  // said once the wait is over
  } cases[] = {
      {"Project0001.ldb", "Sample site", "another program is using the site Sample site", ""},
      {"Tallyfox.ldb", "New site", "another program is adding or removing a site",
       "tf-analyze: made the new site New site: no site had that name\n"},
  };
  const std::string holder = " (process " + std::to_string(getpid()) + " of root): ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock_file);
    const int held = open(HomeFile(c.lock_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string errors = out_.File("errors"), output = out_.File("output");
    const int err_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int child = analyze::StartTfAnalyze(test::BuildPath("analyze/tf-analyze"),
                                            {"--home", home(), "--site", c.site, out_.File("a.log")},
                                            out_fd, -1, err_fd);
    close(err_fd);
    close(out_fd);
    ASSERT_GT(child, 0);
    const std::string line = "tf-analyze: " + std::string(c.said) +
                             (geteuid() == 0 ? holder : std::string()) + "waiting until it is done\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (test::ReadFile(errors).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(held);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::ReadFile(output);
    if (geteuid() == 0) {
      EXPECT_EQ(test::ReadFile(errors), line + c.then);
    } else {
      EXPECT_NE(test::ReadFile(errors).find("tf-analyze: " + std::string(c.said)), std::string::npos)
          << test::ReadFile(errors);
    }
  }
}

// A mistake on the command line is told (what is wrong, then the usage
// where the line itself is wrong) and leaves the store as it was: no site
// is made and no pattern added for a pattern that names no file, as a
// relative one from another folder. A name not in the store makes a site,
// and says so.
TEST_F(TfAnalyzeHomeTest, MistakesAreToldAndLeaveTheStoreAsItWas) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  test::WriteFile(out_.File("b.log"), DayLines(8));
  fs::create_directories(out_.File("logs/elsewhere"));
  ASSERT_EQ(RecordsOf(Run({"--site", "Shop", out_.File("a.log")})), 2);
  const std::string usage = "usage: tf-analyze [--home DIR]";
  const std::string log = out_.File("a.log");
  const std::string missing = out_.File("missing.log");
  const std::string nothing = "tf-analyze: nothing was read or stored for the site ";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;  // standard error, up to the usage where one follows
    bool usage;
    std::vector<std::string> sites;
    std::string cwd = "";  // a folder to run in
  } cases[] = {
      {{"--timezone", "inf", log}, 2,
       "tf-analyze: --timezone inf: not a finite number of seconds from -86400 to 86400\n", true,
       {"Shop"}},
      {{"--timezone", "nan", log}, 2,
       "tf-analyze: --timezone nan: not a finite number of seconds from -86400 to 86400\n", true,
       {"Shop"}},
      {{"--timezone", "1e300", log}, 2,
       "tf-analyze: --timezone 1e300: not a finite number of seconds from -86400 to 86400\n",
       true, {"Shop"}},
      {{"--timezone", "9223372036854775808", log}, 2,
       "tf-analyze: --timezone 9223372036854775808: not a finite number of seconds from -86400 "
       "to 86400\n",
       true, {"Shop"}},
      {{"--timezone", "abc", log}, 2, "tf-analyze: --timezone abc: not a number of seconds\n", true,
       {"Shop"}},
      {{"--bogus"}, 2, "tf-analyze: unknown option --bogus\n", true, {"Shop"}},
      {{"--domain"}, 2, "tf-analyze: --domain needs NAME\n", true, {"Shop"}},
      {{"--reports", out_.File("a\"b"), log}, 2,
       "tf-analyze: --reports " + out_.File("a\"b") +
           ": a report folder's name cannot hold a double quote\n",
       true, {"Shop"}},
      {{missing}, 1, "tf-analyze: no log file matches " + missing + "\n" + nothing + "Shop\n",
       false, {"Shop"}},
      {{out_.File("logs")}, 1,
       "tf-analyze: no log file matches " + out_.File("logs") + ": it is a folder, not a log file\n" +
           nothing + "Shop\n",
       false, {"Shop"}},
      {{"a.log"}, 1,
       "tf-analyze: no log file matches " + fs::canonical(out_.File("logs/elsewhere")).string() +
           "/a.log\n" + nothing + "Shop\n",
       false, {"Shop"}, out_.File("logs/elsewhere")},
      {{"--site", "New", missing}, 1,
       "tf-analyze: no log file matches " + missing + "\n" + nothing + "New\n", false, {"Shop"}},
      {{"--site", "Shpo", out_.File("b.log")}, 0,
       "tf-analyze: made the new site Shpo: no site had that name\n", false, {"Shop", "Shpo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {"/usr/bin/env", "-C", c.cwd.empty() ? out_.path() : c.cwd,
                                     test::BuildPath("analyze/tf-analyze"), "--home", home(),
                                     "--site", "Shop"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    AnalyzeResult result =
        analyze::RunTfAnalyze(args[0], std::vector<std::string>(args.begin() + 1, args.end()), true);
    EXPECT_EQ(result.status, c.status) << result.output;
    if (c.usage) {
      EXPECT_EQ(result.errors.rfind(c.said + usage, 0), 0u) << result.errors;
    } else {
      EXPECT_EQ(result.errors, c.said);
    }
    EXPECT_EQ(Column("SELECT ProjectName FROM tblProjects ORDER BY ProjectName", "Tallyfox.mdb"),
              c.sites);
    EXPECT_EQ(Column("SELECT substr(StringValue, 1, instr(StringValue, ' {F:') - 1) FROM "
                     "tblSettingsString WHERE Name LIKE 'LogStream%'"),
              std::vector<std::string>{log})
        << "Shop's patterns";
  }
}

// A run from cron costs the same whatever the number of sites: it opens the
// site it runs and no other, an existing one or one it makes.
TEST_F(TfAnalyzeHomeTest, ARunOpensOnlyTheDatabaseOfItsOwnSite) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  for (const char* site : {"one", "two", "three"}) {
    ASSERT_EQ(Run({"--site", site, out_.File("a.log")}).status, 0) << site;
  }
  test::FileOpens opens(home());
  ASSERT_EQ(Run({"--site", "two", out_.File("a.log")}).status, 0);
  EXPECT_EQ(test::SiteDatabases(opens.Take()), std::set<std::string>{"Project0002.mdb"});
  // A name is taken without the blanks around it: the same site.
  ASSERT_EQ(Run({"--site", " two\t", out_.File("a.log")}).status, 0);
  EXPECT_EQ(test::SiteDatabases(opens.Take()), std::set<std::string>{"Project0002.mdb"});
  ASSERT_EQ(Run({"--site", "four", out_.File("a.log")}).status, 0);
  EXPECT_EQ(test::SiteDatabases(opens.Take()), std::set<std::string>{"Project0004.mdb"});
}

TEST_F(TfAnalyzeHomeTest, LogsThatCannotBeReadWhollyFailTheRun) {
  // A pattern of the site whose files are gone for now.
  test::WriteFile(out_.File("gone-1.log"), DayLines(7));
  ASSERT_EQ(RecordsOf(Run({out_.File("gone-*.log")})), 2);
  fs::remove(out_.File("gone-1.log"));
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  AnalyzeResult no_match = Run({out_.File("a.log"), out_.File("gone-*.log")});
  EXPECT_EQ(no_match.status, 1);
  EXPECT_NE(no_match.errors.find("tf-analyze: no log file matches " + out_.File("gone-*.log")),
            std::string::npos)
      << no_match.errors;
  EXPECT_EQ(analyze::LastLine(no_match.output).rfind("records=2 ", 0), 0u)
      << "the files that match are read all the same";
  EXPECT_NE(EventLog().find("Log file name pattern: " + out_.File("gone-*.log")),
            std::string::npos);

  // A W3C log without the date column: the run records the error.
  test::WriteFile(out_.File("w3c.log"),
                  "#Fields: time c-ip cs-uri-stem\n10:00:00 192.0.2.1 /a.htm\n");
  AnalyzeResult error = Run({out_.File("w3c.log")});
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.errors.find("tf-analyze: the run recorded an error: "
                              "Log file is missing the Date field"),
            std::string::npos)
      << error.errors;
  EXPECT_NE(EventLog().find("Log file is missing the Date field"), std::string::npos);

  // A compressed log beside the text one is read; a binary among them is
  // passed over and named, and a compressed log that breaks off counts
  // what it holds before the break: both fail the run.
  test::WriteFile(out_.File("b.log"), DayLines(9));
  test::WriteFile(out_.File("b.log.1.xz"), test::Compressed(Compression::kXz, DayLines(8)));
  AnalyzeResult compressed = Run({out_.File("b.log*")});
  EXPECT_EQ(compressed.status, 0) << compressed.errors;
  EXPECT_EQ(analyze::LastLine(compressed.output).rfind("records=4 ", 0), 0u) << compressed.output;

  test::WriteFile(out_.File("c.log"), DayLines(11));
  test::WriteFile(out_.File("c.log.swp"), test::StrayBinary());
  const std::string older = DayLines(10);
  // A whole member of the first line, then one broken off in its header.
  test::WriteFile(out_.File("c.log.2.gz"),
                  test::Compressed(Compression::kGzip, older.substr(0, older.find('\n') + 1)) +
                      test::Compressed(Compression::kGzip, older).substr(0, 12));
  AnalyzeResult passed_over = Run({out_.File("c.log*")});
  EXPECT_EQ(passed_over.status, 1);
  EXPECT_NE(passed_over.errors.find("tf-analyze: not a log file: " + out_.File("c.log.swp")),
            std::string::npos)
      << passed_over.errors;
  EXPECT_NE(passed_over.errors.find("tf-analyze: damaged compressed file, read up to the damage: " +
                                    out_.File("c.log.2.gz")),
            std::string::npos)
      << passed_over.errors;
  EXPECT_EQ(analyze::LastLine(passed_over.output).rfind("records=3 ", 0), 0u) << passed_over.output;
  EXPECT_NE(EventLog().find("Not a log file: " + out_.File("c.log.swp")), std::string::npos);
}

// A compressed file that a limit ends, or that finds the decoder memory
// held by another pattern's file, fails the run and is named with the
// reason; the one left for later is read by the next run.
TEST_F(TfAnalyzeHomeTest, CompressedFilesCutOrLeftForLaterFailTheRun) {
  const std::uint32_t large = 192u << 20;  // two such decoders do not fit at once
  test::WriteFile(out_.File("a.log.xz"), test::XzAskingForDictionary(DayLines(8), large));
  test::WriteFile(out_.File("b.log.xz"), test::XzAskingForDictionary(DayLines(9), large));
  test::WriteFile(out_.File("c.log.xz"), test::XzAskingForDictionary(DayLines(10), 1u << 30));
  const std::vector<std::string> patterns = {out_.File("a.log.xz"), out_.File("b.log.xz"),
                                             out_.File("c.log.xz")};
  const std::string left =
      "decoder memory in use, file left for a later run: " + out_.File("b.log.xz");
  AnalyzeResult first = Run(patterns);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.errors.find("tf-analyze: " + left), std::string::npos) << first.errors;
  EXPECT_NE(first.errors.find("tf-analyze: compressed file over the memory limit, read up to it: " +
                              out_.File("c.log.xz")),
            std::string::npos)
      << first.errors;
  EXPECT_EQ(analyze::LastLine(first.output).rfind("records=2 ", 0), 0u) << first.output;
  EXPECT_NE(EventLog().find("Decoder memory in use, file left for a later run: "),
            std::string::npos)
      << "the path as far as the line has room";

  AnalyzeResult second = Run(patterns);
  EXPECT_EQ(second.errors.find("decoder memory in use"), std::string::npos)
      << "a.log.xz, read to its end, is not left either: " << second.errors;
  EXPECT_EQ(analyze::LastLine(second.output).rfind("records=2 ", 0), 0u) << second.output;
}

// However many patterns a site has, each goes on from where it stopped:
// a second and a third run over the same files read no record.
TEST_F(TfAnalyzeHomeTest, EveryPatternOfASiteIsReadOnce) {
  for (int count : {19, 20, 30}) {
    SCOPED_TRACE(std::to_string(count) + " patterns");
    std::vector<std::string> args = {"--site", "site of " + std::to_string(count)};
    for (int n = 0; n < count; ++n) {
      const std::string file = out_.File(std::to_string(count) + "-" + std::to_string(n) + ".log");
      test::WriteFile(file, DayLines(n + 1));
      args.push_back(file);
    }
    std::vector<long> records;
    for (int run = 0; run < 3; ++run) records.push_back(RecordsOf(Run(args)));
    EXPECT_EQ(records, (std::vector<long>{2 * count, 0, 0}));
  }
}

// A farm's servers write one log each under one pattern, some lines late
// through their buffers: each run goes on from every log's own end,
// whatever the times of the other logs' lines, so every line counts once.
TEST_F(TfAnalyzeHomeTest, EveryLogOfAFarmGoesOnFromItsOwnEnd) {
  constexpr int kServers = 64;
  auto each_server_writes = [&](std::vector<std::string> times) {
    for (int server = 1; server <= kServers; ++server) {
      const std::string path = out_.File("web" + std::to_string(server) + ".log");
      std::string text = fs::exists(path) ? test::ReadFile(path) : "";
      for (const std::string& time : times) {
        const std::string minute = std::to_string(std::stoi(time.substr(3, 2)) + 1);
        const std::string client = "198.18." + std::to_string(server) + "." + minute;
        text += client + " - - [07/Jan/2007:" + time + " +0000] \"GET /a.htm HTTP/1.1\" 200 10\n";
      }
      test::WriteFile(path, text);
    }
  };
  const std::vector<std::vector<std::string>> runs = {{"10:00:00", "10:05:00"}, {"10:03:00"}, {"10:07:00"}, {}};
  std::vector<long> records;
  for (const auto& times : runs) {
    each_server_writes(times);
    records.push_back(RecordsOf(Run({out_.File("web*.log")})));
  }
  EXPECT_EQ(records, (std::vector<long>{2 * kServers, kServers, kServers, 0}));
}

// A run whose new patterns would give the site more than a site may have
// changes nothing and says why, whether the site exists or would be made;
// a site stored with more is read up to the bound, says so, and its
// patterns still go on from where they stopped.
TEST_F(TfAnalyzeHomeTest, PatternsPastTheBoundAreRefusedAndTheSiteIsLeftAsItWas) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  ASSERT_EQ(RecordsOf(Run({out_.File("a.log")})), 2);
  auto add_rows = [&](int first, int last) {
    Sql("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
        " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(last) +
        ") INSERT INTO tblSettingsString SELECT 'LogStream' || i, '" + out_.File("none/") +
        "' || i || '.log' FROM n");
  };
  add_rows(2, 1000);
  const std::string kSite = "SELECT group_concat(Name || '=' || StringValue, ' ') FROM "
                            "(SELECT * FROM tblSettingsString ORDER BY Name)";
  const std::vector<std::string> before = Column(kSite);
  test::WriteFile(out_.File("b.log"), DayLines(8));
  AnalyzeResult refused = Run({out_.File("a.log"), out_.File("b.log")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors,
            "tf-analyze: the site Sample site would have 1001 log file patterns. A site can have "
            "at most 1000 log file specifications.\n");
  std::vector<std::string> many = {"--site", "Too many"};
  for (int n = 0; n <= 1000; ++n) many.push_back(out_.File("many/" + std::to_string(n) + ".log"));
  EXPECT_EQ(Run(many).status, 1);
  EXPECT_FALSE(fs::exists(HomeFile("Project0002.mdb"))) << "no site is made";
  EXPECT_EQ(Column(kSite), before);

  add_rows(1001, 1003);
  test::WriteFile(out_.File("a.log"), std::string(kNcsaLines) + DayLines(9));
  AnalyzeResult cut = Run({out_.File("a.log")});
  EXPECT_EQ(RecordsOf(cut), 2) << cut.errors;
  EXPECT_EQ(cut.errors,
            "tf-analyze: the site Sample site: Only 1000 of the 1003 log file patterns are "
            "kept: a site has at most 1000\n");
  EXPECT_EQ(Column("SELECT count(*) FROM tblSettingsString WHERE Name LIKE 'LogStream%'"),
            std::vector<std::string>{"1000"});
  AnalyzeResult again = Run({out_.File("a.log")});
  EXPECT_EQ(RecordsOf(again), 0);
  EXPECT_EQ(again.errors, "");
}

// A site stored past several bounds (by an earlier version): every part
// that its load leaves out is told, not only the last, and each is a line of
// the event log of the run.
TEST_F(TfAnalyzeHomeTest, EveryPartLeftOutPastABoundIsToldAndInTheRunsEventLog) {
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  ASSERT_EQ(RecordsOf(Run({out_.File("a.log")})), 2);
  Sql("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1003) "
      "INSERT INTO tblSettingsString SELECT 'LogStream' || i, '" + out_.File("none/") +
      "' || i || '.log' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
      "INSERT INTO tblTargetPages SELECT 'page' || i || '.html', '2007-01-07 10:00:00' FROM n;");
  StoreExcludeFilter(40000);
  test::WriteFile(out_.File("a.log"), std::string(kNcsaLines) + DayLines(9));
  AnalyzeResult result = Run({out_.File("a.log")});
  EXPECT_EQ(RecordsOf(result), 2) << result.errors;
  const std::string left_out[] = {
      "Only 1000 of the 1003 log file patterns are kept: a site has at most 1000",
      "Only 249998 of 280000 bytes of the exclude filter are kept: at most 250000",
      "Only 400 of the 450 target pages are kept: a site has at most 400"};
  std::string told;
  for (const std::string& line : left_out) told += "tf-analyze: the site Sample site: " + line + "\n";
  EXPECT_EQ(result.errors, told);
  const std::string log = EventLog();
  for (const std::string& line : left_out) EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(TfAnalyzeHomeTest, FileOrFolderThatCannotBeReadFailsTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is readable to root";
  test::WriteFile(out_.File("a.log"), kNcsaLines);
  fs::permissions(out_.File("a.log"), fs::perms::none);
  AnalyzeResult unreadable = Run({out_.File("a.log")});
  fs::permissions(out_.File("a.log"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.errors.find("tf-analyze: cannot open " + out_.File("a.log")),
            std::string::npos)
      << unreadable.errors;
  EXPECT_NE(EventLog().find("Cannot open log file: " + out_.File("a.log")), std::string::npos);

  // A folder that cannot be listed is told as such, with the cause; the
  // other patterns are read all the same.
  fs::create_directory(out_.File("closed"));
  test::WriteFile(out_.File("closed/b.log"), DayLines(8));
  fs::permissions(out_.File("closed"), fs::perms::none);
  AnalyzeResult closed = Run({out_.File("closed/*.log"), out_.File("a.log")});
  fs::permissions(out_.File("closed"), fs::perms::owner_all);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.errors, "tf-analyze: cannot read the folder " + out_.File("closed") + " for " +
                               out_.File("closed/*.log") + ": The file could not be accessed.\n");
  EXPECT_EQ(analyze::LastLine(closed.output).rfind("records=2 ", 0), 0u) << closed.output;

  // One that can be listed but not searched: its logs are named, and why
  // they cannot be opened is told.
  fs::permissions(out_.File("closed"), fs::perms::owner_read);
  AnalyzeResult listed = Run({out_.File("closed/*.log"), out_.File("a.log")});
  fs::permissions(out_.File("closed"), fs::perms::owner_all);
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.errors, "tf-analyze: cannot open " + out_.File("closed/b.log") +
                               ": The file could not be accessed.\n");
}

// Where memory runs out, the run ends saying what failed, and the next run
// reads the lines it left: at start-up, as the registry is written (it used
// to abort), and while a long filter is prepared.
TEST_F(TfAnalyzeHomeTest, ARunWithoutMemoryEndsSayingSoAndLosesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a preloaded operator new would come before the sanitizer's";
#endif
  std::string log = kNcsaLines;
  test::WriteFile(out_.File("a.log"), log);
  ASSERT_EQ(RecordsOf(Run({out_.File("a.log")})), 2);
  struct Case {
    std::size_t fail_from;  // the smallest block that fails
    int filter_lines;       // of an exclude filter stored before the run
    const char* said;
  } cases[] = {
      {4096, 0, "tf-analyze: stopped: not enough memory\n"},
      // 245,000 bytes: preparing them takes blocks of 1 MiB, which nothing
      // before in the run needs.
      {1048576, 35000,
       "tf-analyze: the analysis stopped: Unable to prepare the log filters: not enough memory\n"},
  };
  int day = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.filter_lines > 0) StoreExcludeFilter(c.filter_lines);
    log += DayLines(day++);
    test::WriteFile(out_.File("a.log"), log);
    AnalyzeResult failed = RunWithBlocksFailingFrom(c.fail_from, {out_.File("a.log")});
    EXPECT_EQ(failed.status, 1) << "-1: it did not end by itself";
    EXPECT_EQ(failed.errors, c.said);
    EXPECT_EQ(failed.output.find("records="), std::string::npos) << failed.output;
    EXPECT_EQ(RecordsOf(Run({out_.File("a.log")})), 2) << "the lines the failed run left";
  }
}

// Every text of the page that stands between `before` and `after`.
std::set<std::string> Between(const std::string& text, const std::string& before,
                              const std::string& after) {
  std::set<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
    at += before.size();
    std::size_t end = text.find(after, at);
    if (end == std::string::npos) break;
    found.insert(text.substr(at, end - at));
  }
  return found;
}

TEST_F(TfAnalyzeReportTest, WritesTheWholeReportOfTheSampleLogs) {
  const std::string samples = std::string(TF_SOURCE_DIR) + "/data/samples/";
  const std::string folder = out_.File("site report");
  AnalyzeResult result = Report(folder, {samples + "w3c-extended.log",
                                         samples + "ncsa-combined.log", samples + "iis-basic.log"});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  const std::string page = folder + "/report.html";
  EXPECT_NE(result.output.find("report=" + page + "\nrecords=9000 "), std::string::npos)
      << result.output;

  const std::string html = test::ReadFile(page);
  // The whole range of the samples, first to last day.
  EXPECT_NE(html.find("Mon, May 5th, 2025-Thu, May 22nd, 2025<br>18 Days"), std::string::npos);
  EXPECT_NE(html.find(">9,000<"), std::string::npos) << "the total hits";

  std::set<std::string> help_links = Between(html, "javascript:helppageopen(", ")");
  EXPECT_GE(help_links.size(), 30u);
  for (int id = 1; id <= 32; ++id) {
    EXPECT_TRUE(fs::exists(folder + "/help/" + std::to_string(id) + ".html")) << id;
  }
  for (const std::string& id : help_links) {
    EXPECT_TRUE(fs::exists(folder + "/help/" + id + ".html")) << id;
  }
  EXPECT_EQ(Between(html, "<img src='images/", "'"), std::set<std::string>{"question1.gif"});
  EXPECT_GT(fs::file_size(folder + "/images/question1.gif"), 0u);

  // Every picture the page shows is there, a JPEG, and nothing else was drawn.
  std::set<std::string> charts = Between(html, "<img src='chart/", "'");
  EXPECT_TRUE(charts.count("report-DayChart.jpg") && charts.count("report-Browser.jpg"));
  std::vector<std::string> drawn = Entries(folder + "/chart");
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()), charts);
  for (const std::string& chart : charts) {
    EXPECT_EQ(test::ReadFile(folder + "/chart/" + chart).substr(0, 3), "\xFF\xD8\xFF") << chart;
  }

  // The components were registered from the install folder, into its own
  // registry.
  std::string registry = test::ReadFile(HomeFile("registry"));
  for (const char* library : {"TFReportCOM.so", "TFsupport.so", "Pictoloom.so"}) {
    EXPECT_NE(registry.find(HomeFile(library)), std::string::npos) << library;
  }
}

TEST_F(TfAnalyzeReportTest, AFailedReportIsTheEnginesTextAndAFailure) {
  test::WriteFile(out_.File("empty.log"), "");
  AnalyzeResult no_data = Report(out_.File("reports"), {out_.File("empty.log")});
  EXPECT_EQ(no_data.status, 1);
  EXPECT_NE(no_data.errors.find("tf-analyze: the report was not written: no hits in the range "),
            std::string::npos)
      << no_data.errors;
  EXPECT_NE(no_data.errors.find(": There is no information in the log files"), std::string::npos)
      << no_data.errors;
  EXPECT_EQ(analyze::LastLine(no_data.output).rfind("records=0 ", 0), 0u) << "the run itself ran";

  AnalyzeResult bad_folder =
      Report(out_.File("missing/reports"),
             {std::string(TF_SOURCE_DIR) + "/data/samples/ncsa-combined.log"});
  EXPECT_EQ(bad_folder.status, 1);
  EXPECT_NE(bad_folder.errors.find("tf-analyze: the report was not written: the report of "
                                   "5/5/2025\u20135/22/2025: The report folder's parent folder "
                                   "does not exist: " +
                                   out_.File("missing/reports") + "\n"),
            std::string::npos)
      << bad_folder.errors;
  EXPECT_EQ(bad_folder.output.find("report="), std::string::npos);
}

TEST(TfAnalyzeProgressTest, LineGivesTheShareOfTheLogBytesAndTheRecordRate) {
  const struct {
    double read, size;
    long records;
    double seconds;
    const char* line;
  } cases[] = {
      {250e6, 1e9, 1234567, 2, "   25% of 1000.0 MB of logs, 1,234,567 records, 617,283 records/s"},
      {0, 0, 0, 0, "    0% of 0.0 MB of logs, 0 records, 0 records/s"},
      {2e6, 1e6, 999, 1, "  100% of 1.0 MB of logs, 999 records, 999 records/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analyze::ProgressLine(c.read, c.size, c.records, c.seconds), c.line) << c.line;
  }
}

}  // namespace
}  // namespace tf
