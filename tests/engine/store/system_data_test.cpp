/*
 * Tests how CSystemData opens the system database, creating it from its template, and loads the
 * reference lists and the search engine list from it. It also tests how SystemSettings maps
 * RunPriority to a thread priority. The fixture's Load opens the database, runs any given SQL on
 * it, and only then loads the tables, so a test can damage a table between the two steps. Messages
 * are captured by swapping the message box handler and restoring the previous one afterwards.
 */
#include "engine/store/system_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/common/message_box.h"
#include "engine/common/registry_values.h"
#include "engine/site/system_settings.h"
#include "install_folder.h"
#include "support/test_support.h"

namespace tf {
namespace {

class SystemDataTest : public testing::Test {
 protected:
  // Opens the system database, made from the template; `statements` change
  // it before the lists are loaded.
  bool Load(const std::string& statements = "") {
    if (!system_.OpenSystemDatabase()) return false;
    // The statements run on the file the open just made from the template, before anything is read
    // from it.
    if (!statements.empty()) install_.Sql("TallyfoxSystem.mdb", statements);
    return system_.LoadReferenceTables();
  }
  int Delimiters(const SearchEngineEntry& engine) {
    int n = 0;
    // Counts a search engine's delimiters by walking the list from its atomic head through each
    // `next`.
    for (auto* d = engine.delimiters.load(); d != nullptr; d = d->next) ++n;
    return n;
  }

  test::InstallFolder install_;
  CSystemData system_;
};

TEST_F(SystemDataTest, ReferenceListsLoadFromTheTemplate) {
  ASSERT_TRUE(Load());
  EXPECT_TRUE(std::filesystem::exists(install_.File("TallyfoxSystem.mdb")));
  for (auto* list : {&system_.browsers, &system_.browser_addons, &system_.platforms,
                     &system_.spiders, &system_.languages}) {
    EXPECT_FALSE(list->empty());
  }
  // Browsers are kept in SearchOrder, so the first one matches the row with the lowest
  // SearchOrder.
  EXPECT_EQ(system_.browsers.front().DisplayName,
            install_.Value("TallyfoxSystem.mdb",
                           "SELECT DisplayName FROM tblBrowsers ORDER BY SearchOrder LIMIT 1"));
  SearchEngineEntry* google = system_.FindSearchEngine("google.com");
  ASSERT_NE(google, nullptr);
  bool has_q = false;
  for (auto* d = google->delimiters.load(); d != nullptr; d = d->next)
    has_q |= d->StartString == "q";
  EXPECT_TRUE(has_q);
}

TEST_F(SystemDataTest, EmptyTableFailsTheLoadAndStopsIt) {
  // One empty table fails the whole load and ends it: add-ons, read before the spiders, are
  // filled, while platforms and languages, read after, stay empty.
  ASSERT_FALSE(Load("DELETE FROM tblSpiders"));
  EXPECT_FALSE(system_.browser_addons.empty()) << "loaded before the spiders";
  EXPECT_TRUE(system_.platforms.empty()) << "not read after the failure";
  EXPECT_TRUE(system_.languages.empty());
}

TEST_F(SystemDataTest, NullPatternFailsTheLoad) {
  // The table is rebuilt without its constraints so that a NULL Pattern can be inserted; that
  // single row fails the load.
  EXPECT_FALSE(
      Load("CREATE TABLE t AS SELECT * FROM tblLanguages; DROP TABLE tblLanguages;"
           "CREATE TABLE tblLanguages (SearchOrder INTEGER, DisplayName TEXT, Pattern TEXT);"
           "INSERT INTO tblLanguages VALUES (1, 'English', NULL)"));
}

TEST_F(SystemDataTest, SearchEngineRowsMergeByNormalisedAddress) {
  // The first two rows merge into one engine with two delimiters, the later row's first. "nodot"
  // and "half.example", whose second delimiter field is empty, give no engine. The surviving
  // engines list in the reverse of their row order.
  ASSERT_TRUE(
      Load("DELETE FROM tblSearchEngines;"
           "INSERT INTO tblSearchEngines VALUES ('WWW.Finder.example', 'Finder', 'q', '&');"
           "INSERT INTO tblSearchEngines VALUES ('finder.example', 'Other name', 'query', '&');"
           "INSERT INTO tblSearchEngines VALUES ('nodot', 'Nodot', 'q', '&');"
           "INSERT INTO tblSearchEngines VALUES ('half.example', 'Half', 'q', '');"
           "INSERT INTO tblSearchEngines VALUES ('seek.example', 'Seek', 'p', '&')"));
  SearchEngineEntry* finder = system_.FindSearchEngine("finder.example");
  ASSERT_NE(finder, nullptr);
  EXPECT_EQ(finder->ServerName, "finder");
  ASSERT_EQ(Delimiters(*finder), 2);
  EXPECT_EQ(finder->delimiters.load()->StartString, "query") << "the second row's comes first";
  EXPECT_EQ(system_.FindSearchEngine("nodot"), nullptr);
  EXPECT_EQ(system_.FindSearchEngine("half.example"), nullptr);

  std::vector<std::string> order;
  for (auto* e = system_.search_engines(); e != nullptr; e = e->next)
    order.push_back(e->ServerAddress);
  EXPECT_EQ(order, (std::vector<std::string>{"seek.example", "finder.example"}));
}

TEST_F(SystemDataTest, MissingTemplateIsReported) {
  std::vector<std::string> messages;
  auto previous =
      SetMessageBoxHandler([&](std::string_view text, std::string_view caption, unsigned) {
        messages.push_back(std::string(caption) + ": " + std::string(text));
        return kIdOk;
      });
  // Without the template, the missing database cannot be made, and that is reported once.
  std::filesystem::remove(install_.File("SystemTemplate.mdb"));
  EXPECT_FALSE(system_.OpenSystemDatabase());
  SetMessageBoxHandler(previous);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Error opening TallyfoxSystem.mdb database: The TallyfoxSystem.mdb "
            "database does not exist, and Tallyfox is unable to initialize it from "
            "SystemTemplate.mdb");
}

// A database that is there but shut to the account is told as such, and
// not made anew from its template.
TEST_F(SystemDataTest, ADatabaseShutToTheAccountIsToldAsSuch) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as another account";
  ASSERT_TRUE(Load());
  system_.CloseSystemDatabase();
  const std::string database = install_.File("TallyfoxSystem.mdb");
  // The file stays readable only by its owner, root, while the folder can be entered, so the other
  // account finds the database but cannot open it.
  ASSERT_EQ(chmod(database.c_str(), 0600), 0);
  ASSERT_EQ(chmod(install_.path().c_str(), 0755), 0);
  // The member reads no registry of root's: the folder is taken here.
  const DataFolderScope folder;
  std::string told;
  // The lambda runs as another account and reports by its return value: 0 for the expected
  // message, 1 for another message, 2 if the database opened.
  const int opened = test::RunAsMember(64201, 64200, 022, [&] {
    SetMessageBoxHandler([&](std::string_view text, std::string_view caption, unsigned) {
      told = std::string(caption) + ": " + std::string(text);
      return kIdOk;
    });
    if (system_.OpenSystemDatabase()) return 2;
    return told == "Error opening TallyfoxSystem.mdb database: The TallyfoxSystem.mdb database cannot be "
                   "opened: The file could not be accessed."
               ? 0
               : 1;
  });
  EXPECT_EQ(opened, 0) << "2: opened; 1: told otherwise";
  struct stat info {};
  ASSERT_EQ(stat(database.c_str(), &info), 0);
  // The file is still owned by root, so the failed open did not replace it from the template.
  EXPECT_EQ(info.st_uid, 0u) << "not made anew";
}

TEST(ThreadPriorityTest, OnlyOneAndThreeLeaveBelowNormal) {
  // RunPriority 1 maps to lowest and 3 to normal; 0, 2 and 4 all map to below normal.
  const std::pair<int, ThreadPriority> cases[] = {{1, THREAD_PRIORITY_LOWEST},
                                                  {3, THREAD_PRIORITY_NORMAL},
                                                  {0, THREAD_PRIORITY_BELOW_NORMAL},
                                                  {2, THREAD_PRIORITY_BELOW_NORMAL},
                                                  {4, THREAD_PRIORITY_BELOW_NORMAL}};
  for (auto [priority, expected] : cases) {
    SystemSettings system;
    system.RunPriority = priority;
    EXPECT_EQ(system.GetThreadPriority(), expected) << priority;
  }
}

}  // namespace
}  // namespace tf
