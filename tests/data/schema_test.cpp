// The templates hold the tables and columns that the engine, the reports
// and the viewer read and write, and behave as the system expects of its
// databases: text compared without regard to case, one row per key, item
// ids never reused, and new databases free of settings rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "support/test_support.h"
#include "template_db.h"

namespace tf::test {
namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// Every settings table pairs a Name text with one value column, and tblSettingsMemo reuses the
// StringValue name. Only the two templates passed through WithSettings carry these tables, and
// KeysAllowOneRowPerKey makes Name their key.
const std::map<std::string, Columns> kSettingsTables = {
    {"tblSettingsInteger", {{"Name", "TEXT"}, {"IntegerValue", "INTEGER"}}},
    {"tblSettingsReal", {{"Name", "TEXT"}, {"RealValue", "REAL"}}},
    {"tblSettingsDate", {{"Name", "TEXT"}, {"DateValue", "DATETIME"}}},
    {"tblSettingsString", {{"Name", "TEXT"}, {"StringValue", "TEXT"}}},
    {"tblSettingsMemo", {{"Name", "TEXT"}, {"StringValue", "TEXT"}}},
};

// Shared by tblHour and tblDay, so both must list these columns in this order; Bytes is REAL here,
// while tblVisitors keeps it INTEGER.
const Columns kPeriodColumns = {
    {"EntryDate", "DATETIME"}, {"Category", "INTEGER"},   {"ItemID", "INTEGER"},
    {"Hits", "INTEGER"},       {"Bytes", "REAL"},         {"EntryCount", "INTEGER"},
    {"ExitCount", "INTEGER"},  {"SessionCount", "INTEGER"}, {"ViewTime", "INTEGER"}};

// Shared by the five pattern tables of the system template, each keyed on Pattern in kKeys.
const Columns kPatternColumns = {
    {"SearchOrder", "INTEGER"}, {"DisplayName", "TEXT"}, {"Pattern", "TEXT"}};

// The map is taken by value, so the literal handed in is extended and returned. insert leaves an
// existing entry alone, so a table that already has a settings table's name keeps its own columns.
std::map<std::string, Columns> WithSettings(std::map<std::string, Columns> tables) {
  tables.insert(kSettingsTables.begin(), kSettingsTables.end());
  return tables;
}

// Expected schema per template file. Because std::map orders names by bytes, the expected table
// list is sorted with capitals first: tblBrowserAddons comes before tblBrowsers, and tblhelpfiles
// comes after tblSpiders. Column vectors are compared whole, so their order must match the
// database's as well.
const std::map<std::string, std::map<std::string, Columns>> kTemplates = {
    {"TallyfoxTemplate.mdb",
     WithSettings({{"tblProjects",
                    {{"ProjectID", "INTEGER"},
                     {"ProjectName", "TEXT"},
                     {"UserName", "TEXT"},
                     {"UserPassword", "TEXT"},
                     {"DatabaseName", "TEXT"}}}})},
    {"ProjectTemplate.mdb",
     WithSettings({
         {"tblData",
          {{"ItemID", "INTEGER"}, {"Category", "INTEGER"}, {"Name", "TEXT"}, {"LastHit", "DATETIME"}}},
         {"tblHour", kPeriodColumns},
         {"tblDay", kPeriodColumns},
         {"tblVisitors",
          {{"EntryDate", "DATETIME"},
           {"IPaddress", "TEXT"},
           {"Hits", "INTEGER"},
           {"Bytes", "INTEGER"},
           {"SessionCount", "INTEGER"},
           {"ViewTime", "INTEGER"}}},
         {"tblDomains", {{"IPaddress", "TEXT"}, {"DomainName", "TEXT"}, {"LastHit", "DATETIME"}}},
         {"tblPaths",
          {{"EntryDate", "DATETIME"},
           {"ItemID", "INTEGER"},
           {"ItemID2", "INTEGER"},
           {"Hits", "INTEGER"},
           {"EntryCount", "INTEGER"},
           {"ExitCount", "INTEGER"}}},
         {"tblHitStatus",
          {{"EntryDate", "DATETIME"}, {"StatusCode", "INTEGER"}, {"ItemID", "INTEGER"}, {"Hits", "INTEGER"}}},
         {"tblTargetHits",
          {{"EntryDate", "DATETIME"},
           {"ReferringSite", "INTEGER"},
           {"ReferringCategory", "INTEGER"},
           {"KeywordPhrase", "INTEGER"},
           {"TargetPage", "INTEGER"},
           {"TargetHits", "INTEGER"},
           {"TotalSessions", "INTEGER"}}},
         {"tblTargetPages", {{"Name", "TEXT"}, {"DateAdded", "DATETIME"}}},
     })},
    {"SystemTemplate.mdb",
     {
         {"tblSearchEngines",
          {{"ServerAddress", "TEXT"}, {"ServerName", "TEXT"}, {"StartString", "TEXT"}, {"EndString", "TEXT"}}},
         {"tblBrowsers", kPatternColumns},
         {"tblBrowserAddons", kPatternColumns},
         {"tblPlatforms", kPatternColumns},
         {"tblSpiders", kPatternColumns},
         {"tblLanguages", kPatternColumns},
         {"tblhelpfiles", {{"id", "INTEGER"}, {"helpname", "TEXT"}, {"helptext", "TEXT"}}},
     }},
};

// The columns whose values the writers keep unique, per template and table.
const std::map<std::string, std::map<std::string, std::vector<std::string>>> kKeys = {
    {"TallyfoxTemplate.mdb", {{"tblProjects", {"ProjectID"}}}},
    {"ProjectTemplate.mdb",
     {{"tblData", {"Category", "Name"}},
      {"tblHour", {"Category", "ItemID", "EntryDate"}},
      {"tblDay", {"Category", "ItemID", "EntryDate"}},
      {"tblVisitors", {"IPaddress", "EntryDate"}},
      {"tblDomains", {"IPaddress"}},
      {"tblPaths", {"EntryDate", "ItemID", "ItemID2"}},
      {"tblHitStatus", {"StatusCode", "ItemID", "EntryDate"}},
      {"tblTargetHits", {"ReferringSite", "ReferringCategory", "KeywordPhrase", "TargetPage", "EntryDate"}}}},
    {"SystemTemplate.mdb",
     {{"tblSearchEngines", {"ServerAddress", "StartString"}},
      {"tblBrowsers", {"Pattern"}},
      {"tblBrowserAddons", {"Pattern"}},
      {"tblPlatforms", {"Pattern"}},
      {"tblSpiders", {"Pattern"}},
      {"tblLanguages", {"Pattern"}},
      {"tblhelpfiles", {"id"}}}},
};

// Yields the table names in the map's sorted order, and TemplatesHoldTheirTablesWithTheirColumns
// compares that order unchanged against the database's list.
std::vector<std::string> KeysOf(const std::map<std::string, Columns>& tables) {
  std::vector<std::string> names;
  for (const auto& [name, columns] : tables) names.push_back(name);
  return names;
}

// A copy of a template in a temporary folder, for tests that write.
class TemplateCopy {
 public:
  // dir_ is declared before path_, so the temporary folder is built before File is called here;
  // swapping the two fields would call it on an unbuilt member.
  explicit TemplateCopy(const std::string& name) : path_(dir_.File(name)) {
    std::filesystem::copy_file(TemplatePath(name), path_);
    db_ = std::make_unique<TemplateDb>(path_, true);
  }
  const TemplateDb& db() const { return *db_; }

 private:
  // Fields are destroyed in reverse order, so db_ is released first, then path_, then dir_.
  TempDir dir_;
  std::string path_;
  std::unique_ptr<TemplateDb> db_;
};

// A value for one column: text in mixed case, so that a test can look it up
// in another case; `variant` changes it while keeping it valid.
std::string Literal(const std::string& type, int variant, bool upper_case) {
  if (type == "TEXT") return upper_case ? "'MIXED" + std::to_string(variant) + "'"
                                        : "'MiXeD" + std::to_string(variant) + "'";
  // Gives day 01 for variant 0 and day 02 for variant 1; the date stays well-formed only while
  // variant + 1 is a single digit.
  if (type == "DATETIME") return "'2007-01-0" + std::to_string(variant + 1) + " 13:00:00'";
  // Variant 0 gives 0.5 and variant 1 gives 1.5.
  if (type == "REAL") return std::to_string(variant) + ".5";
  return std::to_string(1000 + variant);  // clear of the ids the templates ship
}

// INSERT of one row whose key columns take `key_variant` and whose other
// columns take `other_variant`; an autonumber column is left to the database.
std::string InsertRow(const TemplateDb& db, const std::string& table,
                      const std::vector<std::string>& key, int key_variant, int other_variant,
                      bool upper_case) {
  std::string names, values;
  // SQLite's table_info rows give the name, the declared type and pk. pk is 0 for a column outside
  // the primary key and otherwise the column's place within it.
  std::vector<Row> columns = db.Query("SELECT name, type, pk FROM pragma_table_info('" + table + "')");
  // An integer primary key of its own numbers the rows by itself.
  long key_columns = std::count_if(columns.begin(), columns.end(), [](const Row& c) { return c[2] != "0"; });
  for (const Row& column : columns) {
    bool in_key = std::find(key.begin(), key.end(), column[0]) != key.end();
    // A column counts as the row number when it alone is the primary key and is declared INTEGER.
    // It is then left for SQLite to assign, unless the caller lists it among the key columns and
    // so must control its value.
    bool row_number = key_columns == 1 && column[2] == "1" && column[1] == "INTEGER";
    if (row_number && !in_key) continue;
    // Every name and value after the first is preceded by a comma, keeping the two lists in step.
    names += (names.empty() ? "" : ", ") + column[0];
    values += (values.empty() ? "" : ", ") +
              Literal(column[1], in_key ? key_variant : other_variant, upper_case);
  }
  // Table and column names go in unquoted, which works for the plain identifiers of kTemplates.
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
}

// Tables and columns are compared as whole ordered lists, so an extra, missing or reordered one
// fails, and SCOPED_TRACE shows the file and table.
TEST(TemplateSchema, TemplatesHoldTheirTablesWithTheirColumns) {
  for (const auto& [file, tables] : kTemplates) {
    SCOPED_TRACE(file);
    TemplateDb db(TemplatePath(file));
    std::vector<std::string> expected = KeysOf(tables);
    EXPECT_EQ(db.Tables(), expected);
    for (const auto& [table, columns] : tables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(db.Columns(table), columns);
    }
  }
}

// Each template is copied once, and each table gets one row whose texts are 'MiXeD0'. Looking that
// row up as 'mixed0' finds it only if the column compares without case, since SQLite's = is
// case-sensitive on text by default.
TEST(TemplateSchema, TextColumnsCompareWithoutRegardToCase) {
  for (const auto& [file, tables] : kTemplates) {
    TemplateCopy copy(file);
    for (const auto& [table, columns] : tables) {
      SCOPED_TRACE(file + " " + table);
      // With an empty key every column takes variant 0, so every text column of the row holds the
      // same value.
      ASSERT_EQ(copy.db().Exec(InsertRow(copy.db(), table, {}, 0, 0, false)), SQLITE_DONE);
      for (const auto& [column, type] : columns) {
        if (type != "TEXT") continue;
        SCOPED_TRACE(column);
        auto found = copy.db().Query("SELECT count(*) FROM " + table + " WHERE " + column +
                                     " = 'mixed0'");
        EXPECT_EQ(found[0][0], "1");
      }
    }
  }
}

// Trace for tblDomains: the first row has IPaddress 'MiXeD0'. The second has 'MIXED0', with every
// other column on variant 1, and must be refused. The third has 'MiXeD1', with the other columns
// back on the first row's values, and must be taken, which shows that only the key columns are
// unique.
TEST(TemplateSchema, KeysAllowOneRowPerKey) {
  for (const auto& [file, tables] : kTemplates) {
    TemplateCopy copy(file);
    for (const auto& [table, columns] : tables) {
      SCOPED_TRACE(file + " " + table);
      auto keys = kKeys.find(file);
      std::vector<std::string> key;
      if (keys != kKeys.end() && keys->second.count(table)) key = keys->second.at(table);
      // Every settings table is keyed on Name, replacing whatever kKeys gave.
      if (kSettingsTables.count(table)) key = {"Name"};

      // The first row must be accepted before its duplicate is tried, or the constraint check
      // below would prove nothing.
      ASSERT_EQ(copy.db().Exec(InsertRow(copy.db(), table, key, 0, 0, false)), SQLITE_DONE);
      // The same key again, its texts in another case, the other columns changed.
      int again = copy.db().Exec(InsertRow(copy.db(), table, key, 0, 1, true));
      if (key.empty()) {
        EXPECT_EQ(again, SQLITE_DONE) << "a table without a key takes any row";
      } else {
        EXPECT_EQ(again, SQLITE_CONSTRAINT) << "second row for one key";
        EXPECT_EQ(copy.db().Exec(InsertRow(copy.db(), table, key, 1, 0, false)), SQLITE_DONE)
            << "a row with another key";
      }
    }
  }
}

// Rows 1 and 2 are added and then deleted. A plain SQLite rowid would number the next row 1 in the
// empty table, so getting 3 shows the table remembers the highest ItemID ever given. Adding
// '/a.htm' again also shows that deleting a row frees its key.
TEST(ProjectTemplate, ItemIdsAreNeverReused) {
  TemplateCopy copy("ProjectTemplate.mdb");
  const TemplateDb& db = copy.db();
  ASSERT_EQ(db.Exec("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, '/a.htm', '2007-01-07 13:00:00')"),
            SQLITE_DONE);
  ASSERT_EQ(db.Exec("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, '/b.htm', '2007-01-07 13:00:00')"),
            SQLITE_DONE);
  ASSERT_EQ(db.Exec("DELETE FROM tblData"), SQLITE_DONE);
  ASSERT_EQ(db.Exec("INSERT INTO tblData (Category, Name, LastHit) VALUES (1, '/a.htm', '2007-01-07 14:00:00')"),
            SQLITE_DONE);
  EXPECT_EQ(db.Query("SELECT ItemID FROM tblData")[0][0], "3");
}

// 2147483647, the largest signed 32-bit value, is added to itself and must give 4294967294 without
// wrapping. stod reads the result whether SQLite prints it as an integer or as a real.
TEST(ProjectTemplate, BytesSumBeyondThirtyTwoBits) {
  TemplateCopy copy("ProjectTemplate.mdb");
  const TemplateDb& db = copy.db();
  ASSERT_EQ(db.Exec("INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, Bytes) "
                    "VALUES ('2007-01-07 00:00:00', 1, 5, 1, 2147483647)"),
            SQLITE_DONE);
  ASSERT_EQ(db.Exec("UPDATE tblDay SET Bytes = Bytes + 2147483647"), SQLITE_DONE);
  EXPECT_EQ(std::stod(db.Query("SELECT Bytes FROM tblDay")[0][0]), 4294967294.0);
}

// Every table is checked by count(*). SQLite's LIKE ignores ASCII case, so names starting 'stats'
// in any case also count as report rows.
TEST(TemplateContent, NewDatabasesStartWithoutSitesOrEngineSettings) {
  TemplateDb projects(TemplatePath("TallyfoxTemplate.mdb"));
  TemplateDb site(TemplatePath("ProjectTemplate.mdb"));
  EXPECT_EQ(projects.Query("SELECT count(*) FROM tblProjects")[0][0], "0");
  for (const auto& [table, columns] : kSettingsTables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(projects.Query("SELECT count(*) FROM " + table)[0][0], "0");
    // The report display rows are the only rows a new site database has.
    EXPECT_EQ(site.Query("SELECT count(*) FROM " + table + " WHERE Name NOT LIKE 'Stats%'")[0][0], "0");
  }
  for (const char* table : {"tblData", "tblHour", "tblDay", "tblVisitors", "tblDomains", "tblPaths",
                            "tblHitStatus", "tblTargetHits", "tblTargetPages"}) {
    EXPECT_EQ(site.Query(std::string("SELECT count(*) FROM ") + table)[0][0], "0") << table;
  }
}

// Relative luminance and contrast ratio of two RRGGBB colours.
double Luminance(const std::string& rrggbb) {
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    // Reads the six digits as three two-digit hex channels with no leading '#' and scales each to
    // 0..1; the regex check in the test guards this format.
    double c = std::stoi(rrggbb.substr(2 * i, 2), nullptr, 16) / 255.0;
    // Linearises each channel: small values scale straight and the rest follow the 2.4 power
    // curve, so 1.0 stays 1.0 and 0 stays 0.
    channels[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  // Green weighs most; white gives 1 and black gives 0.
  return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

double Contrast(const std::string& a, const std::string& b) {
  double la = Luminance(a), lb = Luminance(b);
  // The order of the arguments does not matter: the lighter value goes over the darker, each plus
  // 0.05, so white on black gives 1.05 / 0.05 = 21 and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ProjectTemplate, ReportColoursAndSizesMakeAReadablePage) {
  TemplateDb site(TemplatePath("ProjectTemplate.mdb"));
  std::map<std::string, std::string> colours;
  for (const Row& row : site.Query("SELECT Name, StringValue FROM tblSettingsString")) {
    colours[row[0]] = row[1];
  }
  const std::set<std::string> names = {
      "StatsBackgroundColor1",      "StatsBackgroundColor2", "StatsForegroundColor",
      "StatsHeaderBackgroundColor", "StatsHeaderForegroundColor", "StatsLinkColor",
      "StatsLinkColorHover",        "StatsPageBackgroundColor"};
  // With as many rows as expected names, and each row's name found in the set, every expected name
  // is present exactly once, so colours[...] below never inserts an empty entry.
  ASSERT_EQ(colours.size(), names.size());
  for (const auto& [name, value] : colours) {
    EXPECT_TRUE(names.count(name)) << name;
    // Exactly six upper-case hex digits, the form Luminance reads.
    EXPECT_TRUE(std::regex_match(value, std::regex("[0-9A-F]{6}"))) << name << " = " << value;
  }

  const double kText = 4.5;  // the usual minimum for body text
  EXPECT_GE(Contrast(colours["StatsHeaderForegroundColor"], colours["StatsHeaderBackgroundColor"]), kText);
  // Every ink must reach 4.5 on every ground, nine pairs in all.
  for (const char* ground : {"StatsBackgroundColor1", "StatsBackgroundColor2", "StatsPageBackgroundColor"}) {
    for (const char* ink : {"StatsForegroundColor", "StatsLinkColor", "StatsLinkColorHover"}) {
      EXPECT_GE(Contrast(colours[ink], colours[ground]), kText) << ink << " on " << ground;
    }
  }
  EXPECT_NE(colours["StatsBackgroundColor1"], colours["StatsBackgroundColor2"])
      << "alternating rows must be told apart";

  std::map<std::string, int> sizes;
  for (const Row& row : site.Query("SELECT Name, IntegerValue FROM tblSettingsInteger")) {
    sizes[row[0]] = std::stoi(row[1]);
  }
  // Exactly two integer settings. A missing name would read as 0 through operator[] and fail the
  // lower bound.
  ASSERT_EQ(sizes.size(), 2u);
  // Body text must be 11 to 16; the header must be no smaller than the body text and at most 24.
  EXPECT_GE(sizes["StatsTextSize"], 11);
  EXPECT_LE(sizes["StatsTextSize"], 16);
  EXPECT_GE(sizes["StatsHeaderTextSize"], sizes["StatsTextSize"]);
  EXPECT_LE(sizes["StatsHeaderTextSize"], 24);
}

}  // namespace
}  // namespace tf::test
