// Status-code statistics through whole runs: which codes the site's masks
// count, under what key, and how the day's rows grow.
#include "engine/recognise/hit_status.h"

#include <gtest/gtest.h>

#include "statistics_site.h"

namespace tf {
namespace {

using Rows = std::vector<std::string>;

// Builds a combined-format line for 7 Jan 2007 from one client, with 100 bytes, no referrer and
// the given time, path and status.
std::string Hit(const std::string& time, const std::string& path, int status) {
  return "192.0.2.7 - - [07/Jan/2007:" + time + " +0000] \"GET " + path + " HTTP/1.1\" " +
         std::to_string(status) + " 100 \"-\" \"Mozilla/5.0\"";
}

// Status rows with the page's name ("-" when the page is not kept).
const char kStatusRows[] =
    "SELECT s.EntryDate, s.StatusCode, IFNULL(d.Name, '-'), s.Hits FROM tblHitStatus s "
    "LEFT JOIN tblData d ON d.ItemID = s.ItemID ORDER BY s.StatusCode, 3";

// One hit for each of several codes: two 404s on one page, a 0 and a 601.
const std::vector<std::string> kMixedDay = {
    Hit("10:00:00", "/index.htm", 200), Hit("10:01:00", "/gone.htm", 404),
    Hit("10:02:00", "/gone.htm", 404),  Hit("10:03:00", "/admin.php", 403),
    Hit("10:04:00", "/big.pdf", 206),   Hit("10:05:00", "/cgi/x.pl", 500),
    Hit("10:06:00", "/old.htm", 301),   Hit("10:07:00", "/moved.htm", 302),
    Hit("10:08:00", "/index.htm", 304), Hit("10:09:00", "/index.htm", 0),
    Hit("10:10:00", "/odd.htm", 601),
};

TEST(HitStatus, DefaultMasksCountErrorsAndPartialContentWithTheirPages) {
  test::StatisticsSite shop;
  shop.WriteLog("a.log", kMixedDay);
  ASSERT_EQ(shop.Run(), 1);
  // The default masks keep 206, 403, 404 and 500, each with its page. The 200, the redirections,
  // the 304, the 0 and the 601 leave no row.
  EXPECT_EQ(shop.Rows(kStatusRows), (Rows{
                                        "2007-01-07 00:00:00|206|/big.pdf|1",
                                        "2007-01-07 00:00:00|403|/admin.php|1",
                                        "2007-01-07 00:00:00|404|/gone.htm|2",
                                        "2007-01-07 00:00:00|500|/cgi/x.pl|1",
                                    }));
  EXPECT_EQ(shop.site().ErrorText(), "");
}

TEST(HitStatus, RedirectionsShareOneEntryAndPagelessCodesOneRow) {
  test::StatisticsSite shop;
  // With these masks, 301 and 302 share the entry 300 and keep their page. The 304 and 404 hits
  // are counted without a page, so the two 404 pages share one row.
  shop.site().settings.StatusStoreCount = 0x3F;
  shop.site().settings.StatusStorePage = 0x2;  // the page only for redirections
  shop.WriteLog("a.log", {Hit("10:00:00", "/old.htm", 301), Hit("10:01:00", "/old.htm", 302),
                          Hit("10:02:00", "/a.htm", 404), Hit("10:03:00", "/b.htm", 404),
                          Hit("10:04:00", "/a.htm", 304)});
  ASSERT_EQ(shop.Run(), 1);
  EXPECT_EQ(shop.Rows(kStatusRows), (Rows{
                                        "2007-01-07 00:00:00|300|/old.htm|2",
                                        "2007-01-07 00:00:00|304|-|1",
                                        "2007-01-07 00:00:00|404|-|2",
                                    }));
}

// Quotes and backslashes a client sent, which the server wrote escaped in
// the request, the referrer and the agent, stay in their field: every
// line's status counts, and nothing after such a quote becomes a referrer.
TEST(HitStatus, EscapedQuotesInTheQuotedFieldsCountAsTheLogSays) {
  // Builds a line at 10:00:0N with the given request, status and quoted fields.
  auto at = [](int second, const std::string& rest) {
    return "192.0.2.7 - - [07/Jan/2007:10:00:0" + std::to_string(second) + " +0000] " + rest;
  };
  test::StatisticsSite shop;
  shop.WriteLog("a.log",
                {at(0, R"("GET /a\"b.htm HTTP/1.1" 404 100 "http://r.example/\"x\"" "Bot \"1\"")"),
                 at(1, R"("GET /a\"b.htm HTTP/1.1" 404 100 "http://r.example/\\" "Agent\\")"),
                 at(2, R"("GET /c\\.htm HTTP/1.1" 404 100 "-" "-")"),
                 at(3, R"("GET /c.htm HTTP/1.1" 404 100 "-" "-")")});
  // The first two lines request the same page and count together as 2. The '\\' in the third
  // request is one backslash, which a page name turns into '/'.
  ASSERT_EQ(shop.Run(), 1);
  EXPECT_EQ(shop.Rows(kStatusRows), (Rows{
                                        R"(2007-01-07 00:00:00|404|/a"b.htm|2)",
                                        R"(2007-01-07 00:00:00|404|/c.htm|1)",
                                        // A page's '\' is a '/'.
                                        R"(2007-01-07 00:00:00|404|/c/.htm|1)",
                                    }));
  // Both escaped referrers are named by their host r.example, and "-" gives "(unknown origin)".
  EXPECT_EQ(shop.Rows("SELECT Name FROM tblData WHERE Category = 302 ORDER BY Name"),
            (Rows{"(unknown origin)", "r.example"}));
  EXPECT_EQ(shop.site().history.stUnreadFields, 0);
}

TEST(HitStatus, EachDayHasItsRowsAndALaterRunAddsToThem) {
  test::StatisticsSite shop;
  shop.WriteLog("a.log", {Hit("10:00:00", "/gone.htm", 404),
                          "192.0.2.7 - - [08/Jan/2007:09:00:00 +0000] \"GET /gone.htm HTTP/1.1\" "
                          "404 0 \"-\" \"Mozilla/5.0\""});
  // Hits on different days give separate rows, each dated at that day's midnight.
  ASSERT_EQ(shop.Run(), 1);
  EXPECT_EQ(shop.Rows(kStatusRows), (Rows{"2007-01-07 00:00:00|404|/gone.htm|1",
                                          "2007-01-08 00:00:00|404|/gone.htm|1"}));

  shop.WriteLog("b.log", {"192.0.2.7 - - [08/Jan/2007:11:00:00 +0000] \"GET /gone.htm HTTP/1.1\" "
                          "404 0 \"-\" \"Mozilla/5.0\""});
  // The second run's hit on 8 Jan is added to the row already stored, so it counts 1 + 1 = 2.
  ASSERT_EQ(shop.Run(), 1);
  EXPECT_EQ(shop.Rows(kStatusRows), (Rows{"2007-01-07 00:00:00|404|/gone.htm|1",
                                          "2007-01-08 00:00:00|404|/gone.htm|2"}));
}

TEST(HitStatus, ADayWithoutCountedCodesWritesNothing) {
  test::StatisticsSite shop;
  // Neither 200 nor 304 is counted by the default masks, so the day leaves no row at all.
  shop.WriteLog("a.log", {Hit("10:00:00", "/index.htm", 200), Hit("10:01:00", "/a.htm", 304)});
  ASSERT_EQ(shop.Run(), 1);
  EXPECT_EQ(shop.Rows("SELECT count(*) FROM tblHitStatus"), Rows{"0"});
}

}  // namespace
}  // namespace tf
