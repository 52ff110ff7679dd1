/*
 * Tests the database layer over SQLite: opening files, the Jet-style SQL it accepts, the variant
 * types values come back as, parameters, transactions, checkpoints, threads sharing connections,
 * the statement cache, and the batch binders. Fixture tests use db_, opened on path_ in dir_, and
 * read results through Scalar (one variant), Column (text of each row) and RawText (the text as
 * stored). Other tests open their own Connection objects or raw sqlite3 handles, to see the file
 * as SQLite itself stores it.
 */
#include "platform/db/connection.h"

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"

namespace tf::db {
namespace {

// Open must fail without creating anything for a missing file, an empty name, a folder or a file
// that is not a database. The Connection stays closed after each failure.
TEST(ConnectionOpenTest, MissingOrForeignFilesFail) {
  test::TempDir dir;
  std::string missing = dir.File("missing.mdb");
  Connection db;
  try {
    db.Open(missing);
    FAIL() << "opened a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
    // The description is SQLite's own message for SQLITE_CANTOPEN.
    EXPECT_EQ(e.description(), "unable to open database file");
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(missing)) << "opening must never create the file";
  EXPECT_THROW(db.Open(""), Error);
  EXPECT_THROW(db.Open(dir.path()), Error);

  // 4096 bytes of 'x' carry no SQLite header. Open must reject them at once instead of returning a
  // connection that fails on first use.
  test::WriteFile(dir.File("text.mdb"), std::string(4096, 'x'));
  EXPECT_THROW(db.Open(dir.File("text.mdb")), Error);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_THROW(CreateDatabase(dir.File("text.mdb")), Error) << "an existing file is never replaced";
}

// Names that SQLite would treat as a URI or as an in-memory database must become plain files in
// the current folder. If either opened in memory, table t would be gone after Close and the INSERT
// would throw.
TEST(ConnectionOpenTest, RelativeNamesAreAlwaysFiles) {
  test::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder is process-wide. The destructor restores it even when a failing assertion
  // leaves the test early.
  struct Restore {
    const std::filesystem::path& folder;
    ~Restore() { std::filesystem::current_path(folder); }
  } restore{before};
  std::filesystem::current_path(dir.path());
  for (const std::string name : {"file:a.mdb?mode=memory", ":memory:"}) {
    CreateDatabase(name);
    Connection db;
    db.Open(name);
    db.Execute("CREATE TABLE t (n LONG)");
    db.Close();
    db.Open(name);
    // Execute returns 1 affected row only if t survived the close and reopen.
    EXPECT_EQ(db.Execute("INSERT INTO t VALUES (1)"), 1) << name << " was not the file itself";
  }
}

// A template of the install folder: read as it is, nothing made beside it,
// nothing written into it (the super-user too, whom permissions do not stop).
TEST(ConnectionOpenTest, ReadOnlyLeavesTheFileAndItsFolderAsTheyAre) {
  // A template made with bare SQLite, so it has the library's default journal mode rather than
  // anything the layer would set.
  test::TempDir dir;
  const std::string path = dir.File("template.mdb");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (7);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const std::string before = test::ReadFile(path);

  Connection db;
  db.OpenReadOnly(path);
  Recordset rs = db.OpenRecordset("SELECT n FROM t");
  ASSERT_FALSE(rs.IsEof());
  EXPECT_EQ(rs.Field("n").ToInt32(), 7);
  EXPECT_THROW(db.Execute("INSERT INTO t VALUES (8)"), Error);
  rs.Close();
  db.Close();
  // A whole-byte comparison catches any header write, such as a switch of journal mode.
  EXPECT_EQ(test::ReadFile(path), before) << "the journal mode stays as the file has it";
  std::size_t files = 0;
  // !! turns exists() into 0 or 1. Any -journal, -wal or -shm file beside the template would raise
  // the count above 1.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += !!entry.exists();
  EXPECT_EQ(files, 1u) << "no journal or shared-memory file beside it";
}

// This Connection was never opened.
TEST(ConnectionOpenTest, ClosedConnectionRefusesWork) {
  Connection db;
  EXPECT_THROW(db.Execute("SELECT 1"), Error);
  EXPECT_THROW(db.BeginTrans(), Error);
  db.Close();  // closing twice is harmless
}

// Only an empty description is replaced, by SQLite's text for the code. A given description is
// kept unchanged.
TEST(ErrorTest, EmptyDescriptionTakesTheCodesText) {
  EXPECT_EQ(Error(SQLITE_BUSY, "").description(), "database is locked");
  EXPECT_EQ(Error(SQLITE_BUSY, "busy now").description(), "busy now");
}

using ConnectionTest = DbTest;

// Jet date literals between # signs must match the same stored value whether written month-first,
// zero-padded, with a 12-hour clock or in ISO form.
TEST_F(ConnectionTest, DateLiteralsFindRowsByExactDate) {
  db_.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits) VALUES (#1/7/2007 13:05:09#, 1, 1, 5)");
  db_.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits) VALUES (#1/8/2007#, 1, 1, 7)");
  const char* literals[] = {"#1/7/2007 13:05:09#", "#01/07/2007 13:05:09#", "#1/7/2007 1:05:09 PM#",
                            "#2007-01-07 13:05:09#"};
  for (const char* literal : literals) {
    EXPECT_EQ(Scalar(std::string("SELECT Hits FROM tblDay WHERE EntryDate=") + literal).ToInt32(), 5) << literal;
  }
  EXPECT_EQ(Scalar("SELECT Hits FROM tblDay WHERE EntryDate=#1/8/2007#").ToInt32(), 7);
  // A date-only literal means midnight. The half-open range from 1/7 to 1/8 therefore counts only
  // the 13:05:09 row, not the 1/8 row.
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay WHERE EntryDate >= #1/7/2007# AND EntryDate < #1/8/2007#").ToInt32(), 1);
}

// ISO text sorts in date order, so comparisons and GROUP BY work on plain text.
TEST_F(ConnectionTest, DatesAreStoredInOneSortableForm) {
  // A literal, a quoted text into a date column, a text or a date parameter:
  // the file holds the same text for each.
  db_.Execute("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, 'literal', #1/7/2007 13:05:09#)");
  db_.Execute("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, 'quoted', '1/7/2007 13:05:09')");
  db_.Execute("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, ?, ?)", {"text", "01/07/2007 13:05:09"});
  db_.Execute("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, ?, ?)",
              {"date", com::Variant::Date(com::MakeAutomationDate(2007, 1, 7, 13, 5, 9))});
  db_.Execute("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, 'updated', NULL)");
  db_.Execute("UPDATE tblData SET LastHit = '1/7/2007 13:05:09' WHERE Name = 'updated'");
  for (const char* name : {"literal", "quoted", "text", "date", "updated"}) {
    EXPECT_EQ(RawText(std::string("SELECT LastHit FROM tblData WHERE Name='") + name + "'"), "2007-01-07 13:05:09")
        << name;
  }
  // A text that is no date stays as it was written.
  db_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES ('x', '1/7/2007')");
  EXPECT_EQ(RawText("SELECT StringValue FROM tblSettingsString"), "1/7/2007");
}

// Stored ISO text comes back as VT_DATE and prints month/day/year with a 24-hour clock. Midnight
// prints as "0:00:00".
TEST_F(ConnectionTest, DateColumnsReadBackAsDates) {
  db_.Execute("INSERT INTO tblDay (EntryDate, Category, Hits) VALUES (#1/7/2007 13:05:09#, 1, 1)");
  db_.Execute("INSERT INTO tblDay (EntryDate, Category, Hits) VALUES (#12/31/2006#, 1, 2)");
  db_.Execute("INSERT INTO tblDay (EntryDate, Category, Hits) VALUES (#12/31/2006#, 1, 3)");
  com::Variant date = Scalar("SELECT EntryDate FROM tblDay WHERE Hits = 1");
  ASSERT_EQ(date.vt(), com::VT_DATE);
  EXPECT_DOUBLE_EQ(date.date(), com::MakeAutomationDate(2007, 1, 7, 13, 5, 9));
  EXPECT_EQ(date.ToString(), "1/7/2007 13:05:09");

  // Max and min under aliases must keep the date type of the column they aggregate.
  Recordset rs = db_.OpenRecordset("select max(entrydate) as max_entrydate, min(entrydate) as min_entrydate from tblday");
  EXPECT_EQ(rs.Field("max_entrydate").vt(), com::VT_DATE);
  EXPECT_EQ(rs.Field("max_entrydate").ToString(), "1/7/2007 13:05:09");
  EXPECT_EQ(rs.Field("min_entrydate").ToString(), "12/31/2006 0:00:00");

  // The groups come out in stored-text order. 2006-12-31 sorts before 2007-01-07, which
  // month-first text would not do.
  EXPECT_EQ(Column("SELECT EntryDate, Sum(Hits) FROM tblDay GROUP BY EntryDate"),
            (std::vector<std::string>{"12/31/2006 0:00:00", "1/7/2007 13:05:09"}));
  EXPECT_EQ(Scalar("SELECT EntryDate FROM tblDay GROUP BY EntryDate").vt(), com::VT_DATE);
}

TEST_F(ConnectionTest, ValuesComeBackWithTheirVariantTypes) {
  // 2000000000 fits in 32 bits. Two of them sum to 4e9, which does not.
  db_.Execute("INSERT INTO tblDay (Category, Hits, Bytes) VALUES (1, 2000000000, 1.5)");
  db_.Execute("INSERT INTO tblDay (Category, Hits, Bytes) VALUES (1, 2000000000, NULL)");
  com::Variant hits = Scalar("SELECT Hits FROM tblDay");
  EXPECT_EQ(hits.vt(), com::VT_I4);
  EXPECT_EQ(hits.i4(), 2000000000);
  com::Variant sum = Scalar("SELECT Sum(Hits) FROM tblDay");
  EXPECT_EQ(sum.vt(), com::VT_R8) << "a sum beyond 32 bits";
  EXPECT_DOUBLE_EQ(sum.r8(), 4e9);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay").vt(), com::VT_I4);
  // Past what a double holds exactly, a number stays whole.
  EXPECT_EQ(Scalar("SELECT 9007199254740992").vt(), com::VT_R8);
  // ToInt64 must return these integers exactly, which a double close to the 64-bit limits cannot
  // hold.
  EXPECT_EQ(Scalar("SELECT 9223372036854775806").ToInt64(), 9223372036854775806);
  EXPECT_EQ(Scalar("SELECT -9223372036854775807").ToInt64(), -9223372036854775807);
  EXPECT_EQ(Scalar("SELECT Bytes FROM tblDay").vt(), com::VT_R8);
  // A NULL comes back as VT_NULL.
  EXPECT_EQ(Scalar("SELECT Bytes FROM tblDay WHERE Bytes IS NULL").vt(), com::VT_NULL);
  // A quoted number stays text (VT_BSTR) and is not converted.
  com::Variant text = Scalar("SELECT '2007' AS x");
  EXPECT_EQ(text.vt(), com::VT_BSTR);
  EXPECT_EQ(text.bstr().str(), "2007");
}

// TOP n with ORDER BY keeps every row tied with the nth. With hits 10, 8, 8, 5, 4, TOP 2 yields a,
// b and c.
TEST_F(ConnectionTest, TopReturnsTheRowsTiedWithTheLast) {
  struct Row {
    const char* name;
    int hits, sessions;
  };
  const Row rows[] = {{"a", 10, 1}, {"b", 8, 2}, {"c", 8, 3}, {"d", 5, 4}, {"e", 4, 5}};
  for (const Row& r : rows) {
    db_.Execute("INSERT INTO tblData (Category, Name) VALUES (1, ?)", {r.name});
    // The INSERT ... SELECT takes the ItemID that tblData just assigned to the same name.
    db_.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, SessionCount) "
                "SELECT #1/7/2007#, 1, ItemID, ?, ? FROM tblData WHERE Name = ?",
                {r.hits, r.sessions, r.name});
  }
  struct Case {
    std::string sql;
    std::vector<std::string> names;
  };
  // Each item has one tblDay row, so sum(hits) equals that row's hits.
  const std::string join =
      " tblday.itemid, sum(tblday.hits) as sumhits, tbldata.name from tblday, tbldata"
      " where entrydate >= #1/7/2007# and tbldata.itemid = tblday.itemid group by tblday.itemid, tbldata.name ";
  // In the fourth case, b and c tie on 8; "name desc" puts c first, so TOP 2 gives a and c. In the
  // last case, the subquery orders by ascending hits, so TOP 1 is e with 4.
  const Case cases[] = {
      {"SELECT TOP 2 Name, Hits FROM tblData, tblDay WHERE tblData.ItemID = tblDay.ItemID ORDER BY Hits DESC",
       {"a", "b", "c"}},
      {"SELECT TOP 1 Name FROM tblData ORDER BY Name", {"a"}},
      {"select  top 2" + join + " order by sum(tblday.hits) desc", {"a", "b", "c"}},
      // By an alias, and with a second key that breaks the tie.
      {"select top 2" + join + " order by sumhits desc, name desc", {"a", "c"}},
      {"select top 3" + join + " order by sum(tblday.hits) desc, sum(tblday.hits) / sum(sessioncount) desc",
       {"a", "b", "c"}},
      // Without ORDER BY, exactly n rows.
      {"SELECT TOP 2 Name FROM tblData", {"a", "b"}},
      {"SELECT Name FROM tblData WHERE ItemID IN (SELECT TOP 1 ItemID FROM tblDay ORDER BY Hits)", {"e"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    Recordset rs;
    for (rs.Open(c.sql, db_); !rs.IsEof(); rs.MoveNext()) names.push_back(rs.Field("name").ToString());
    std::vector<std::string> sorted = names;
    // Tied rows may come in any order, so names are compared after sorting. The one case ordered
    // by name desc is compared as returned, and its expected list is already in that order.
    if (c.sql.find("name desc") == std::string::npos) std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, c.names) << c.sql;
  }
  Recordset rs;
  rs.Open("select top 2" + join + " order by sumhits desc", db_);
  // Only itemid, sumhits and name may be visible in the result.
  EXPECT_EQ(rs.FieldCount(), 3) << "the rank column stays hidden";
}

// Jet's * matches any run of characters and ? matches one, without regard to case. 'Top*' matches
// TopBrowsers and topspiders but not StatsTop; '*top*' matches all four; '?tats*' matches only
// StatsTop.
TEST_F(ConnectionTest, LikeTakesJetWildcards) {
  for (const char* name : {"TopBrowsers", "topspiders", "StatsTop", "GlobalTopSettings"}) {
    db_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES (?, '1')", {name});
  }
  EXPECT_EQ(Column("SELECT Name FROM tblSettingsString WHERE [Name] LIKE 'Top*' ORDER BY Name"),
            (std::vector<std::string>{"TopBrowsers", "topspiders"}));
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblSettingsString WHERE Name LIKE ?", {"*top*"}).ToInt32(), 4);
  // Lower-case names and bracketed identifiers are accepted, and Execute returns the number of
  // rows deleted.
  EXPECT_EQ(db_.Execute("delete from tblsettingsstring where [name] like 'Top*'"), 2);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblSettingsString WHERE Name LIKE '?tats*'").ToInt32(), 1);
}

TEST_F(ConnectionTest, TextComparesWithoutRegardToCase) {
  db_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES ('DomainName', 'example.com')");
  db_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES ('domainNAME', 'other')");
  // Equality ignores case for literals, for parameters and in GROUP BY, where both spellings fall
  // into one group.
  EXPECT_EQ(Scalar("select count(*) from tblsettingsstring where name = 'domainname'").ToInt32(), 2);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblSettingsString WHERE Name = ?", {"DOMAINNAME"}).ToInt32(), 2);
  EXPECT_EQ(Scalar("SELECT 'abc' = 'ABC'").ToInt32(), 1);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM (SELECT Name FROM tblSettingsString GROUP BY Name)").ToInt32(), 1);

  // The same for a table the layer did not create (no collation declared).
  sqlite3* raw = nullptr;
  // The raw handle makes and fills the table outside the layer. db_ must still compare its text
  // without regard to case.
  sqlite3_open(path_.c_str(), &raw);
  sqlite3_exec(raw, "CREATE TABLE plain (Name TEXT); INSERT INTO plain VALUES ('DomainName'), ('DOMAINNAME')",
               nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM plain WHERE Name = 'domainname'").ToInt32(), 2);
  EXPECT_EQ(Column("SELECT Name FROM plain GROUP BY Name").size(), 1u);
}

TEST_F(ConnectionTest, DivisionIsReal) {
  // Under SQLite's integer division, 2/3 would be 0. Here it is 0.666..., so the result is about
  // 66.67.
  com::Variant v = Scalar("SELECT 2/3*100");
  ASSERT_EQ(v.vt(), com::VT_R8);
  EXPECT_NEAR(v.r8(), 66.6666666, 1e-6);
  db_.Execute("INSERT INTO tblDay (Hits, SessionCount) VALUES (1, 4)");
  // 1 / 4 * 100 gives 25.0.
  EXPECT_DOUBLE_EQ(Scalar("SELECT Sum(Hits) / Sum(SessionCount) * 100 AS p FROM tblDay").r8(), 25.0);
  EXPECT_TRUE(Scalar("SELECT Sum(Hits) / 0 FROM tblDay").is_null()) << "no error for a division by zero";
}

// Jet's "DELETE * FROM" form is accepted, and it reports the 2 rows it removed.
TEST_F(ConnectionTest, DeleteStarRemovesRows) {
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (1)");
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (2)");
  EXPECT_EQ(db_.Execute("DELETE * from tblDay"), 2);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay").ToInt32(), 0);
}

TEST_F(ConnectionTest, ParametersKeepUntrustedTextVerbatim) {
  // Quotes, a semicolon, a comment marker, brackets, a date literal and wildcards in a bound value
  // must be stored and matched unchanged.
  const std::string nasty = "O'Brien'); DROP TABLE tblData; -- [x] #1/1/2007# *?";
  db_.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)", {402, nasty});
  EXPECT_EQ(Scalar("SELECT Name FROM tblData WHERE Category = ?", {402}).ToString(), nasty);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblData WHERE Name = ?", {nasty}).ToInt32(), 1);
  // One value for two placeholders must throw rather than bind NULL.
  EXPECT_THROW(db_.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)", {1}), Error);
}

TEST_F(ConnectionTest, LastInsertRowIdIsTheNewRowsKey) {
  db_.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)", {1, std::string("/a.htm")});
  db_.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)", {1, std::string("/b.htm")});
  // LastInsertRowId returns the key of the latest insert (/b.htm), not the one before it.
  EXPECT_EQ(db_.LastInsertRowId(),
            Scalar("SELECT ItemID FROM tblData WHERE Name = ?", {std::string("/b.htm")}).ToInt32());
  EXPECT_NE(db_.LastInsertRowId(),
            Scalar("SELECT ItemID FROM tblData WHERE Name = ?", {std::string("/a.htm")}).ToInt32());
}

// Without the library's lock per call, a connection still serves threads
// that take their turns under the caller's lock, a recordset included.
TEST_F(ConnectionTest, AConnectionTheCallerLocksServesThreadsInTurn) {
  Connection shared;
  // kByCaller leaves locking to the caller, so every call below, including the recordset's read,
  // runs while holding turn.
  shared.Open(path_, Connection::Serialization::kByCaller);
  std::mutex turn;
  auto add_rows = [&](int first) {
    for (int i = first; i < first + 200; ++i) {
      std::lock_guard<std::mutex> lock(turn);
      shared.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)", {1, "/page" + std::to_string(i)});
      Recordset rows = shared.OpenRecordset("SELECT Count(*) FROM tblData WHERE Name = ?",
                                            {"/page" + std::to_string(i)});
      EXPECT_EQ(rows.Field(0).ToInt32(), 1);
    }
  };
  // Two threads add 200 rows each, so 400 rows are expected.
  std::thread other(add_rows, 1000);
  add_rows(0);
  other.join();
  EXPECT_EQ(RawText("SELECT Count(*) FROM tblData"), "400");
}

// Threads share one connection that the library locks, each at once:
// statements of more texts than the cache keeps (evicted while others are
// lent), one text lent twice at once, a schema change now and then, and
// each thread's own changes, new rows and errors read back as its own.
TEST_F(ConnectionTest, ALibraryLockedConnectionServesThreadsAtOnce) {
  Connection shared;
  // The default Open lets the library lock the connection, so the threads call without a lock of
  // their own.
  shared.Open(path_);
  constexpr int kThreads = 4, kRounds = 150, kTexts = 300;
  std::atomic<int> wrong{0};
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  auto fail = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(failures_mutex);
    // wrong counts every failure, but only the first five messages are kept for the report.
    if (wrong++ < 5) failures.push_back(what);
  };
  auto rounds = [&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      // n = (i * 7 + t * 71) % 300, so for t = 1 and i = 2, n = 85. The threads walk through
      // different texts, which forces evictions.
      const int n = (i * 7 + t * 71) % kTexts;
      Recordset sum = shared.OpenRecordset("SELECT ? + " + std::to_string(n), {t});
      if (sum.Field(0).ToInt32() != t + n) fail("sum");

      const std::string name = "/t" + std::to_string(t) + "/" + std::to_string(i);
      Recordset added;
      // ItemID = 0 is used only to open an empty updatable keyset for AddNew.
      added.Open("SELECT * FROM tblData WHERE ItemID = 0", shared, kOpenKeyset, kLockOptimistic);
      added.AddNew();
      added.SetField("Category", t);
      added.SetField("Name", name);
      added.Update();
      // After Update, the recordset must show this thread's new row, not one another thread added
      // at the same moment.
      if (added.Field("Name").ToString() != name) fail("new row read back: " + added.Field("Name").ToString());

      // Each round adds one row of category t, so round i must report i + 1 changed rows even
      // while other threads update their own rows.
      const int changed = shared.Execute("UPDATE tblData SET LastHit = ? WHERE Category = ?", {"1/7/2007", t});
      if (changed != i + 1) fail("changes " + std::to_string(changed) + " for " + std::to_string(i + 1));

      // The inner call runs while the outer statement of the same text is still stepping, so the
      // cache must hand out a second statement.
      int rows = 0;
      shared.SelectEachBound(
          "SELECT Name FROM tblData WHERE Category = ?", [&](RowBinder& values) { values.Int(t); },
          [&](const ResultRow&) {
            // The same text again while its statement is lent.
            if (rows++ == 0) shared.SelectEachBound("SELECT Name FROM tblData WHERE Category = ?",
                                                    [&](RowBinder& values) { values.Int(t); },
                                                    [](const ResultRow&) {});
          });
      // Only the outer call counts rows, so the count must be i + 1.
      if (rows != i + 1) fail("rows");

      // Each thread asks for its own missing column name. The error text proves that a thread
      // receives its own error, not another thread's.
      const std::string missing = "Missing" + std::to_string(t);
      try {
        shared.Execute("SELECT " + missing + " FROM tblData");
        fail("no error");
      } catch (const Error& e) {
        if (e.description() != "no such column: " + missing) fail("error text: " + e.description());
      }

      // Made, not dropped: SQLite refuses a drop while the connection reads.
      if (t == 0 && i % 25 == 0) shared.Execute("CREATE TABLE tblScratch" + std::to_string(i) + " (Hits LONG)");
    }
  };
  // Catching Error here turns a thread's exception into a counted failure. An uncaught exception
  // in a std::thread would end the process.
  auto work = [&](int t) {
    try {
      rounds(t);
    } catch (const Error& e) {
      fail(e.description());
    }
  };
  std::vector<std::thread> threads;
  // Threads 1 to 3 run beside this thread, which takes t = 0.
  for (int t = 1; t < kThreads; ++t) threads.emplace_back(work, t);
  work(0);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0) << testing::PrintToString(failures);
  // 4 threads × 150 rounds give 600 rows.
  EXPECT_EQ(RawText("SELECT Count(*) FROM tblData"), std::to_string(kThreads * kRounds));
}

TEST_F(ConnectionTest, OneStatementPerCall) {
  db_.Execute("INSERT INTO tblData (Category, Name) VALUES (1, 'kept')");
  // Execute takes exactly one statement. Text after the first statement makes the call throw
  // instead of running.
  EXPECT_THROW(db_.Execute("SELECT 1; DELETE FROM tblData"), Error);
  std::string name = "x'; DELETE FROM tblData; SELECT '";
  // The name closes the quote and appends a DELETE. Because of the one-statement rule, the call
  // throws and the row survives.
  EXPECT_THROW(db_.Execute("SELECT * FROM tblData WHERE Name = '" + name + "'"), Error);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblData").ToInt32(), 1);
}

TEST_F(ConnectionTest, ErrorsCarryTheDatabasesDescription) {
  try {
    db_.Execute("SELECT * FROM tblNope");
    FAIL();
  } catch (const Error& e) {
    // The description is SQLite's message, including the missing table's name.
    EXPECT_EQ(e.code(), SQLITE_ERROR);
    EXPECT_EQ(e.description(), "no such table: tblNope");
  }
}

TEST_F(ConnectionTest, MemoTableDefinitionRunsAndIndexNamesStayPerTable) {
  // Index names are per table here, so idxName can exist on both tables.
  db_.Execute("CREATE UNIQUE INDEX idxName ON tblSettingsString (Name ASC)");
  db_.Execute("CREATE TABLE tblSettingsMemo (Name NVARCHAR(255) PRIMARY KEY NOT NULL, StringValue TEXT)");
  db_.Execute("CREATE UNIQUE INDEX idxName ON tblSettingsMemo (Name ASC)");
  // Creating an existing table must throw, not be ignored.
  EXPECT_THROW(db_.Execute("CREATE TABLE tblSettingsMemo (Name NVARCHAR(255), StringValue TEXT)"), Error);
  db_.Execute("INSERT INTO tblSettingsMemo (Name, StringValue) VALUES ('LogIncludeFilter', ?)", {"42"});
  // The primary key is unique without regard to case.
  EXPECT_THROW(db_.Execute("INSERT INTO tblSettingsMemo (Name, StringValue) VALUES ('logincludefilter', 'x')"), Error)
      << "names are unique without regard to case";
  com::Variant memo = Scalar("SELECT StringValue FROM tblSettingsMemo");
  EXPECT_EQ(memo.vt(), com::VT_BSTR) << "a memo of digits stays text";
  // Jet's "DROP INDEX name ON table" form is accepted.
  db_.Execute("DROP INDEX idxName ON tblSettingsMemo");
}

TEST_F(ConnectionTest, TransactionsCommitRollBackAndNest) {
  // BeginTrans returns the new nesting depth.
  EXPECT_EQ(db_.BeginTrans(), 1);
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (1)");
  EXPECT_EQ(db_.BeginTrans(), 2);
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (2)");
  // The inner rollback undoes only the Hits = 2 insert. The outer commit keeps Hits = 1.
  db_.RollbackTrans();
  db_.CommitTrans();
  EXPECT_EQ(Column("SELECT Hits FROM tblDay"), (std::vector<std::string>{"1"}));

  db_.BeginTrans();
  db_.Execute("DELETE * FROM tblDay");
  db_.RollbackTrans();
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay").ToInt32(), 1);
  // CommitTrans without an open transaction throws.
  EXPECT_THROW(db_.CommitTrans(), Error);

  db_.BeginTrans();
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (3)");
  db_.Close();  // an open transaction does not survive its connection
  db_.Open(path_);
  // The uncommitted Hits = 3 is gone after the reopen, so the count stays 1.
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay").ToInt32(), 1);
}

TEST_F(ConnectionTest, SecondConnectionSeesCommittedRows) {
  Connection other;
  other.Open(path_);
  db_.BeginTrans();
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (1)");
  Recordset before;
  before.Open("SELECT Count(*) FROM tblDay", other);
  // While db_ holds an uncommitted insert, the other connection reads the last committed state (0)
  // without waiting.
  EXPECT_EQ(before.Field(0).ToInt32(), 0) << "a reader is not blocked by the writer";
  db_.CommitTrans();
  Recordset after;
  after.Open("SELECT Count(*) FROM tblDay", other);
  EXPECT_EQ(after.Field(0).ToInt32(), 1);
}

// What a copy of the database file alone (without its -wal) counts of tblDay.
int RowsInACopyOfTheFileAlone(const std::string& path, const std::string& copy) {
  // The copy is made without its -wal file, so only pages already checkpointed into the main file
  // are visible.
  std::filesystem::copy_file(path, copy);
  sqlite3* raw = nullptr;
  sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // -1 stands for a copy that cannot be opened or queried, such as one where tblDay does not exist
  // yet.
  int rows = -1;
  if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM tblDay", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    rows = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return rows;
}

// Another program keeps the file open all along, so no close moves the log
// into the file; a checkpoint does. A reader of an older state keeps newer
// commits in the log, and the checkpoint does not wait for it (the busy
// handler would wait for an hour): the next one copies them.
TEST_F(ConnectionTest, ACheckpointPutsWhatWasCommittedIntoTheFileWithoutWaiting) {
  Connection held;
  // held keeps the file open, so no close on db_ checkpoints the log into the file.
  held.Open(path_);
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (1)");
  // Even tblDay's creation is still only in the log, so the copy has no table and the count is -1.
  ASSERT_EQ(RowsInACopyOfTheFileAlone(path_, dir_.File("before.mdb")), -1)
      << "the table still waits in the log";
  // Checkpoint returns true only when the whole log has been copied into the file.
  EXPECT_TRUE(db_.Checkpoint());
  EXPECT_EQ(RowsInACopyOfTheFileAlone(path_, dir_.File("checkpointed.mdb")), 1);

  db_.BeginTrans();
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (2)");
  EXPECT_FALSE(db_.Checkpoint()) << "inside a transaction nothing is finished";
  db_.CommitTrans();

  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // BEGIN and a read give the reader a snapshot from before row 3 is inserted.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tblDay;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  db_.Execute("INSERT INTO tblDay (Hits) VALUES (3)");
  // The checkpoint must return false at once rather than wait on the busy handler for the reader.
  EXPECT_FALSE(db_.Checkpoint()) << "the reader's older state keeps the newer row in the log";
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  // Once the reader is gone, held's checkpoint copies db_'s commits as well, so the file alone
  // holds all 3 rows.
  EXPECT_TRUE(held.Checkpoint()) << "any connection of the file copies every one's commits";
  EXPECT_EQ(RowsInACopyOfTheFileAlone(path_, dir_.File("after.mdb")), 3);
}

// Writers on their own connections wait for each other instead of failing
// with "database is locked", also when a transaction reads before it writes.
TEST_F(ConnectionTest, ConcurrentWritersWaitForEachOther) {
  // Four writers each commit 50 transactions of 5 rows, 1000 rows in all.
  const int kThreads = 4, kTransactions = 50, kRows = 5;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      try {
        Connection db;
        db.Open(path_);
        for (int n = 0; n < kTransactions; ++n) {
          db.BeginTrans();
          Recordset rs;
          // Each transaction reads before it inserts, which is the case the comment above names.
          rs.Open("SELECT Count(*) FROM tblDay", db);
          for (int r = 0; r < kRows; ++r) db.Execute("INSERT INTO tblDay (Category, Hits) VALUES (?, ?)", {t, r});
          db.CommitTrans();
        }
      } catch (const Error&) {
        ++failures;
      }
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay").ToInt32(), kThreads * kTransactions * kRows);
}

// The size of a day's flush: tens of thousands of rows in one transaction,
// through one cached statement.
TEST_F(ConnectionTest, FlushSizedBatchInOneTransaction) {
  // 40000 inserts run in one transaction through the same statement text.
  const int kRows = 40000;
  db_.BeginTrans();
  for (int i = 0; i < kRows; ++i) {
    db_.Execute("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, Bytes) VALUES (#1/7/2007#, ?, ?, ?, ?)",
                {i % 30, i, i % 97, static_cast<double>(i) * 1.5});
  }
  db_.CommitTrans();
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblDay WHERE EntryDate = #1/7/2007#").ToInt32(), kRows);
  // ItemID runs from 0 to 39999, so the sum is 40000 × 39999 / 2 = 799980000.
  EXPECT_EQ(Scalar("SELECT Sum(ItemID) FROM tblDay").ToDouble(), kRows * (kRows - 1.0) / 2);
}

// Statements are kept prepared between uses: a full cache drops the least
// recently used one, and a schema change drops them all, so the same text
// always runs against the tables as they are now.
TEST_F(ConnectionTest, CachedStatementsFollowEvictionAndSchemaChanges) {
  const std::string insert = "INSERT INTO tblCache (Name, Hits) VALUES (?, ?)";
  db_.Execute("CREATE TABLE tblCache (Name NVARCHAR(50), Hits INTEGER)");
  db_.Execute(insert, {"a", 1});
  int rows = 1;
  // 300 distinct SELECT texts push the insert statement out of the cache between uses. i % 7 == 0
  // holds for i = 0, 7, ..., 294, so there are 43 extra inserts.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(Scalar("SELECT Count(*) + " + std::to_string(i) + " FROM tblCache").ToInt32(), rows + i);
    if (i % 7 == 0) {
      db_.Execute(insert, {"b", i});
      ++rows;
    }
  }
  db_.Execute("DROP TABLE tblCache");
  // The same columns come back in a new order. A statement prepared against the old table could
  // write by the old column positions.
  db_.Execute("CREATE TABLE tblCache (Extra INTEGER, Hits INTEGER, Name NVARCHAR(50))");
  db_.Execute(insert, {"c", 5});
  // Finding "c" under Hits = 5 shows the insert was prepared again against the new layout.
  EXPECT_EQ(Scalar("SELECT Name FROM tblCache WHERE Hits = 5").ToString(), "c");
  EXPECT_EQ(Scalar("SELECT Count(*) FROM tblCache").ToInt32(), 1);
}

TEST_F(ConnectionTest, ExecuteEachRunsEveryRowAndTellsTheOnesThatFail) {
  // The unique index makes the second name, "taken", collide.
  db_.Execute("CREATE UNIQUE INDEX ix_name ON tblSettingsString (Name)");
  db_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES ('taken', 'old')");
  const std::vector<std::string> names = {"a", "taken", "b", "c"};
  std::vector<std::size_t> failed;
  db_.ExecuteEach(
      "INSERT INTO tblSettingsString (Name, StringValue) VALUES (?, ?)", names.size(),
      [&](std::size_t i, Params& params) {
        // The params come emptied: a row that left values behind would bind
        // too many.
        EXPECT_TRUE(params.empty());
        params.push_back(names[i]);
        // Row 2 ("b") binds only one value, so it fails as well.
        if (i != 2) params.push_back("new");
      },
      [&](std::size_t i, const Error&) { failed.push_back(i); });
  // Rows 1 and 2 fail, yet rows after them still run: c is inserted and taken keeps "old".
  EXPECT_EQ(failed, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(Column("SELECT Name || '=' || StringValue FROM tblSettingsString ORDER BY Name"),
            (std::vector<std::string>{"a=new", "c=new", "taken=old"}));

  failed.clear();
  db_.ExecuteEach("INSERT INTO tblNothing VALUES (?)", 2, [](std::size_t, Params& p) { p.push_back(1); },
                  [&](std::size_t i, const Error&) { failed.push_back(i); });
  // A table that does not exist fails at prepare time, and each of the 2 rows is reported.
  EXPECT_EQ(failed, (std::vector<std::size_t>{0, 1})) << "a statement that cannot be made fails every row";
}

TEST_F(ConnectionTest, ExecuteEachBoundBindsByTypeAndTellsTheRowsThatFail) {
  struct Row {
    std::int32_t item;
    double bytes;
    bool complete;
  };
  // Row 1 binds three values to four placeholders and must fail with the Jet-style message below.
  const std::vector<Row> rows = {{1, 5e9, true}, {2, 0, false} /* one value too few */, {3, 1.5, true}};
  std::vector<std::pair<std::size_t, std::string>> failed;
  db_.ExecuteEachBound(
      "INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, Bytes) VALUES (?, 1, ?, ?, ?)", rows.size(),
      [&](std::size_t i, RowBinder& values) {
        const Row& row = rows[i];
        // The binder must copy the text, because the temporary string dies at the end of this
        // statement.
        values.Text(std::string("2007-01-0") + std::to_string(row.item) + " 13:05:09");  // a temporary: copied
        values.Int(row.item);
        values.Int(row.item * 10);
        if (row.complete) values.Double(row.bytes);
      },
      [&](std::size_t i, const Error& e) { failed.emplace_back(i, e.description()); });
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].first, 1u);
  EXPECT_EQ(failed[0].second, "No value given for one or more required parameters.");
  // 5e9 is bound as a double and prints as 5000000000.0 in SQLite's text of a real.
  EXPECT_EQ(Column("SELECT EntryDate || '|' || ItemID || '|' || Hits || '|' || Bytes FROM tblDay ORDER BY ItemID"),
            (std::vector<std::string>{"2007-01-01 13:05:09|1|10|5000000000.0", "2007-01-03 13:05:09|3|30|1.5"}));
  EXPECT_DOUBLE_EQ(Scalar("SELECT EntryDate FROM tblDay WHERE ItemID = 3").date(),
                   com::MakeAutomationDate(2007, 1, 3, 13, 5, 9))
      << "a stored-form text reads back as a date";
}

// SharedText binds day without copying it. That works because day outlives the whole
// ExecuteEachBound call.
TEST_F(ConnectionTest, ASharedTextIsBoundUncopiedIntoEveryRow) {
  const std::string day = "2007-01-07 00:00:00";
  db_.ExecuteEachBound(
      "INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, Bytes) VALUES (?, 1, ?, 1, 0)", 3,
      [&](std::size_t i, RowBinder& values) {
        values.SharedText(day);
        values.Int(static_cast<std::int32_t>(i));
      },
      [](std::size_t, const Error& e) { FAIL() << e.description(); });
  EXPECT_EQ(Column("SELECT EntryDate || '|' || ItemID FROM tblDay ORDER BY ItemID"),
            (std::vector<std::string>{day + "|0", day + "|1", day + "|2"}));
}

// Category 2 matches the row with a NULL name, and "/B.HTM" matches /b.htm without regard to case.
TEST_F(ConnectionTest, SelectEachBoundHandsOverEveryRowOfTheBoundQuery) {
  for (const char* name : {"/a.htm", "/b.htm", "/c.htm"}) {
    db_.Execute("INSERT INTO tblData (Category, Name) VALUES (1, ?)", {std::string(name)});
  }
  db_.Execute("INSERT INTO tblData (Category) VALUES (2)");
  std::vector<std::string> names;
  db_.SelectEachBound(
      "SELECT Name FROM tblData WHERE Category = ? OR Name = ? ORDER BY ItemID",
      [](RowBinder& values) {
        values.Int(2);
        values.Text("/B.HTM");  // compared without regard to case
      },
      [&](const ResultRow& row) { names.emplace_back(row.Text(0)); });
  // ORDER BY ItemID puts /b.htm before the later NULL row, which Text(0) reads as "".
  EXPECT_EQ(names, (std::vector<std::string>{"/b.htm", ""})) << "a null reads as empty";
  // A binder that binds nothing, for a query with one placeholder, makes the call throw.
  EXPECT_THROW(db_.SelectEachBound("SELECT Name FROM tblData WHERE Category = ?", [](RowBinder&) {},
                                   [](const ResultRow&) {}),
               Error)
      << "a value too few";
}

// ValueSize returns the stored byte length of a text or blob. It returns nullopt for a NULL value
// or for a row that does not exist.
TEST_F(ConnectionTest, ValueSizeIsTheStoredBytesOfATextOrBlob) {
  db_.Execute("CREATE TABLE tblValues (ID INTEGER PRIMARY KEY, Value TEXT)");
  const std::string large(3000000, 'a');  // past a page: the rest lies in overflow pages
  // "caf" plus a two-byte UTF-8 é makes 5 bytes for 4 characters.
  db_.Execute("INSERT INTO tblValues (ID, Value) VALUES (1, ?)", {std::string("caf\xC3\xA9")});
  db_.Execute("INSERT INTO tblValues (ID, Value) VALUES (2, ?)", {large});
  db_.Execute("INSERT INTO tblValues (ID, Value) VALUES (3, '')");
  db_.Execute("INSERT INTO tblValues (ID, Value) VALUES (4, NULL)");
  // Row 5 is never inserted. Row 6 holds a 3-byte blob.
  db_.Execute("INSERT INTO tblValues (ID, Value) VALUES (6, x'00FF00')");
  struct Case {
    std::int64_t row;
    std::optional<std::int64_t> size;
  } cases[] = {{1, 5},  // bytes, not characters
               {2, 3000000}, {3, 0}, {4, std::nullopt}, {6, 3},
               {7, std::nullopt}};  // no such row
  for (const Case& c : cases) {
    EXPECT_EQ(db_.ValueSize("tblValues", "Value", c.row), c.size) << "row " << c.row;
  }
  // An unknown column, an unknown table or a closed connection throws rather than returning
  // nullopt.
  EXPECT_THROW(db_.ValueSize("tblValues", "Missing", 1), Error);
  EXPECT_THROW(db_.ValueSize("tblMissing", "Value", 1), Error);
  db_.Close();
  EXPECT_THROW(db_.ValueSize("tblValues", "Value", 1), Error);
}

}  // namespace
}  // namespace tf::db

