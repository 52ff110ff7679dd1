// The section routines on a small site database, with a chart object that
// logs its calls: bucket walks, ranked tables and the Top-N counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "report/report_builder.h"
#include "tests/report/fake_chart.h"
#include "tests/report/report_site.h"

namespace tf::report::test {
namespace {

// Fixture that builds a ReportBuilder over the staged site with a chart object that logs its
// calls. Tests write sections, then inspect the page text written since the last Written() call
// and the logged chart calls.
class SectionsTest : public testing::Test {
 protected:
  // The default is the generator page variant; ViewerSectionsTest passes the viewer variant. site_
  // is declared before builder_, so the install exists before this body runs.
  explicit SectionsTest(PageVariant variant = PageVariant::Generator()) : builder_(variant) {
    // chart_ keeps a raw pointer to the object handed to the builder, so the tests can read its
    // logged calls.
    chart_ = new FakeChart;
    builder_.SetChartObject(com::ComPtr<com::IDispatch>(chart_));
    builder_.SetPlaces(Places("Project0001.mdb"));
    // Pictures written by the generator variant are checked under out()/chart, so that folder must
    // exist before any section runs.
    std::filesystem::create_directories(site_.out() + "/chart");
    // Globals are declared and project info is loaded once per test, before any section routine is
    // called.
    builder_.DeclareGlobalVars();
    builder_.GetProjectInfo();
  }

  // The first two places are both the install folder. Only the database name varies, which lets
  // tests point the builder at a missing file.
  RunPlaces Places(const std::string& database) const {
    return {site_.home(), site_.home(), site_.out(), "Site A", database};
  }
  // The title follows the unit: "Day" gives "Hits Per Day". The categories default to the site hit
  // totals.
  static SeriesSection Series(const std::string& unit, CategoryRange categories = kSiteHitTotals) {
    SeriesSection series;
    series.title = "Hits Per " + unit;
    series.header = "Hits";
    series.categories = categories;
    series.time_unit = unit;
    series.chart_file = "t-series.jpg";
    return series;
  }
  // top is narrowed to int16_t, so only small counts are meant here.
  static RankedSection Ranked(CategoryRange categories, int top, const std::string& chart = "") {
    RankedSection ranked;
    ranked.title = "Browsers";
    ranked.key = "Browsers";
    ranked.header = "Hits";
    ranked.help_link = "javascript:helppageopen(10)";
    ranked.categories = categories;
    ranked.top = static_cast<std::int16_t>(top);
    ranked.chart_file = chart;
    return ranked;
  }

  // The part of the page written since the last call.
  std::string Written() {
    // written_ marks the page length at the previous call, so each call returns only new text, and
    // an unchanged page gives "".
    std::string part = builder_.page().substr(written_);
    written_ = builder_.page().size();
    return part;
  }
  // Calls of the chart object whose text begins with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : chart_->calls()) {
      // rfind from position 0 can only match at the start, which makes this a prefix test.
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }
  // The leading blank tells bucket rows apart. The ranked tests count "<tr bgcolor='" without it
  // and add one for the heading row.
  static int BucketRows(const std::string& page) { return Count(page, " <tr bgcolor='"); }

  ReportSite site_;
  ReportBuilder builder_;
  FakeChart* chart_;
  // Page offset up to which Written() has already returned text.
  std::size_t written_ = 0;
};

// Thirty days with rows on two of them give thirty buckets. Labels fall on bars 5, 11, 17, 23 and
// 29, which is every sixth day from 1/6.
TEST_F(SectionsTest, DayWalkShowsEveryDayAndLabelsEverySixthBar) {
  site_.Day("1/3/2006", 101, 0, 30);
  site_.Day("1/10/2006", 101, 0, 10);
  builder_.Query_Day({"1/1/2006", "1/30/2006", 30}, Series("Day"));

  EXPECT_EQ(builder_.current_step(), kQueryDay.ended);
  const std::string page = Written();
  EXPECT_EQ(BucketRows(page), 30);
  EXPECT_EQ(Calls("Bar3dBegin").at(0), "Bar3dBegin(0,0,500,400,30,1,1,1)");
  EXPECT_EQ(Calls("Bar3dSetColumnLabel"),
            (std::vector<std::string>{"Bar3dSetColumnLabel(1/6/2006,5)",
                                      "Bar3dSetColumnLabel(1/12/2006,11)",
                                      "Bar3dSetColumnLabel(1/18/2006,17)",
                                      "Bar3dSetColumnLabel(1/24/2006,23)",
                                      "Bar3dSetColumnLabel(1/30/2006,29)"}));
  EXPECT_NE(page.find(" 1/3/2006 </td><td align=right><font class='text_normal'> 30 </td>"),
            std::string::npos);
  // 1/3 holds 30 of the 40 hits in the range, so its share is 75%.
  EXPECT_NE(page.find("<font class='text_normal'> 75%</font>"), std::string::npos);
  EXPECT_NE(page.find("<img src='chart/t-series.jpg'>"), std::string::npos);
  // Bar index 2 is 1/3, the third day of the walk, with its 30 hits.
  EXPECT_EQ(Calls("Bar3dSetBarValue").at(2), "Bar3dSetBarValue(30,2,0,0,0)");
  EXPECT_TRUE(std::filesystem::exists(site_.out() + "/chart/t-series.jpg"));
}

TEST_F(SectionsTest, HourOfDayAndWeekdayWalks) {
  site_.Hour("1/3/2006 15:00:00", 101, 12);
  builder_.Query_Hourly({"1/3/2006", "1/3/2006", 1}, Series("Hour"));
  const std::string hours = Written();
  // A single hourly row at 15:00 still gives all 24 hour buckets. 3 PM holds 100% of the hits.
  EXPECT_EQ(BucketRows(hours), 24);
  EXPECT_NE(hours.find("<td>  <font class='text_normal'> 3 PM  </td>"), std::string::npos);
  EXPECT_NE(hours.find("<font class='text_normal'>100%</font>"), std::string::npos);
  std::vector<std::string> labels = Calls("Bar3dSetColumnLabel");
  // Hour labels fall every fourth hour from 3 AM: indexes 3, 7, 11, 15, 19 and 23.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Bar3dSetColumnLabel(3 AM,3)", "Bar3dSetColumnLabel(7 AM,7)",
                        "Bar3dSetColumnLabel(11 AM,11)", "Bar3dSetColumnLabel(3 PM,15)",
                        "Bar3dSetColumnLabel(7 PM,19)", "Bar3dSetColumnLabel(11 PM,23)"}));

  // The weekday walk over a range without hourly rows: seven zero buckets,
  // each bar in its own colour of the rotation (entries 1 to 5, 0, 1).
  SeriesSection weekdays = Series("Week");
  weekdays.rotate_colours = true;
  builder_.Query_Hourly({"1/10/2006", "1/10/2006", 1}, weekdays);
  EXPECT_EQ(builder_.current_step(), kQueryHourly.ended);
  EXPECT_EQ(BucketRows(Written()), 7);
  EXPECT_EQ(Calls("Bar3dBegin").back(), "Bar3dBegin(0,0,500,400,7,1,1,1)");
  std::vector<std::string> colours = Calls("Bar3dSetBarColor");
  // The first 24 colour calls come from the hour walk; the seven after them come from the weekday
  // walk.
  ASSERT_EQ(colours.size(), 24u + 7u);
  const int expected[] = {1, 2, 3, 4, 5, 0, 1};
  // The fake chart's RGBcolor values of the six series colours.
  const int palette[] = {10 + 256 * 160 + 65536 * 10,  160 + 256 * 160 + 65536 * 10,
                         5 + 256 * 104 + 65536 * 167,  160 + 256 * 2 + 65536 * 212,
                         167 + 256 * 28 + 65536 * 5,   204 + 256 * 129};
  // Bar i expects palette entry expected[i]. A colour call gives the colour, the bar index and
  // then three zeros.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(colours[24 + i], "Bar3dSetBarColor(" + std::to_string(palette[expected[i]]) + "," +
                                   std::to_string(i) + ",0,0,0)");
  }
  // The seventh weekday bar, index 6, is labelled Sat.
  EXPECT_EQ(Calls("Bar3dSetColumnLabel").back(), "Bar3dSetColumnLabel(Sat,6)");
}

TEST_F(SectionsTest, PictureReferenceNamesItsFileWhateverTheReportName) {
  // Report names may hold blanks, quotes and '#': the reference still names
  // the file and cannot end its attribute.
  SeriesSection series = Series("Hour");
  series.chart_file = "Joe's #1 <x>-series.jpg";
  builder_.Query_Hourly({"1/3/2006", "1/3/2006", 1}, series);
  // The apostrophe, blanks, '#' and angle brackets are percent-encoded in the src attribute, while
  // the file on disk keeps the raw name.
  EXPECT_NE(Written().find("<img src='chart/Joe%27s%20%231%20%3Cx%3E-series.jpg'>"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(site_.out() + "/chart/Joe's #1 <x>-series.jpg"));
}

TEST_F(SectionsTest, LongWalksWithoutRowsShowZeroBuckets) {
  struct Case {
    const char* unit;
    const char* to;
    int days;
    int buckets;
    const char* first_label;
  };
  // Day counts are the inclusive lengths of the ranges: 31 + 14 = 45, 31 + 28 + 31 = 90, and 365 +
  // 365 + 366 + 5 = 1101. January to March gives 3 month buckets, and 2006 to 2009 gives 4 year
  // buckets.
  const Case cases[] = {
      {"Week", "2/14/2006", 45, 7, " 1/1/2006"},     // Sundays 1/8 ... 2/12, plus one
      {"Month", "3/31/2006", 90, 3, " Jan 2006"},
      {"Year", "1/5/2009", 1101, 4, " 1/1/2006"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // A throw in any case stops the whole test there, and SCOPED_TRACE names the unit that failed.
    ASSERT_NO_THROW(builder_.Query_Day({"1/1/2006", c.to, c.days}, Series(c.unit)));
    const std::string page = Written();
    EXPECT_EQ(BucketRows(page), c.buckets);
    EXPECT_NE(page.find(std::string("<font class='text_normal'>") + c.first_label),
              std::string::npos);
    EXPECT_EQ(Calls("Bar3dBegin").back(),
              "Bar3dBegin(0,0,500,400," + std::to_string(c.buckets) + ",1,1,1)");
  }
}

TEST_F(SectionsTest, WeekWalkStartsAtTheFirstWeekWithRowsAndCrossesNewYear) {
  site_.Day("1/18/2006", 101, 0, 4);  // week 3, which starts on Sunday 1/15
  site_.Day("2/1/2006", 101, 0, 6);   // week 5
  builder_.Query_Day({"1/1/2006", "2/14/2006", 45}, Series("Week"));
  const std::string page = Written();
  EXPECT_EQ(BucketRows(page), 7);
  std::size_t first = page.find(" 1/15/2006 </td>");
  std::size_t second = page.find(" 1/29/2006 </td>");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Each value is searched only after its week's label, which ties 4 to the week from 1/15 and 6
  // to the week from 1/29 (holding 2/1).
  EXPECT_NE(page.find("> 4 </td>", first), std::string::npos);
  EXPECT_NE(page.find("> 6 </td>", second), std::string::npos);

  // Weeks across New Year stay in order; the week from Sunday 12/31/2006
  // holds the days on both sides.
  site_.Day("12/12/2006", 101, 0, 3);
  site_.Day("12/31/2006", 101, 0, 1);
  site_.Day("1/2/2007", 101, 0, 2);
  site_.Day("1/16/2007", 101, 0, 7);
  builder_.Query_Day({"12/1/2006", "1/20/2007", 51}, Series("Week"));
  const std::string crossing = Written();
  EXPECT_EQ(BucketRows(crossing), 8);
  for (const char* week : {" 12/10/2006 </td>", " 12/31/2006 </td>", " 1/14/2007 </td>"}) {
    EXPECT_NE(crossing.find(week), std::string::npos) << week;
  }
  // The week from 12/10 holds 12/12's 3 hits. The week from 12/31 adds 12/31 and 1/2, 1 + 2 = 3.
  // The week from 1/14 holds 1/16's 7.
  EXPECT_NE(crossing.find("> 3 </td>", crossing.find(" 12/10/2006 </td>")), std::string::npos);
  EXPECT_NE(crossing.find("> 3 </td>", crossing.find(" 12/31/2006 </td>")), std::string::npos);
  EXPECT_NE(crossing.find("> 7 </td>", crossing.find(" 1/14/2007 </td>")), std::string::npos);
}

TEST_F(SectionsTest, RankedTableTiesNamesAndPie) {
  const DateRange week{"1/1/2006", "1/7/2006", 7};
  // 85 characters, longer than the 80 at which the page cuts names and appends "...".
  const std::string long_name(85, 'n');
  const std::string utf8_name = std::string(79, 'u') + "\xC3\xA9\xC3\xA9";  // 81 characters
  const std::pair<std::string, int> items[] = {
      {"Alpha", 9}, {"<b>Beta</b>", 8}, {long_name, 6}, {std::string(79, 'w'), 5},
      {utf8_name, 5}, {"Zeta", 5}, {"Eta", 1}};
  // Each name becomes its own item in category 405, with one day row on 1/2/2006 carrying its
  // hits.
  for (const auto& [name, hits] : items) site_.Day("1/2/2006", 405, site_.Item(405, name), hits);

  builder_.Referring_Info(week, Ranked(OnlyCategory(kCategoryBrowser), 4, "t-Browser.jpg"));
  const std::string page = Written();
  // Positions 0 to 4 are shown: the fourth place is a tie of three.
  EXPECT_EQ(Count(page, "<tr bgcolor='"), 1 + 5);
  EXPECT_NE(page.find("Top 4&nbsp;Browsers"), std::string::npos);
  // Names are HTML-escaped, so markup in a name never reaches the page as tags.
  EXPECT_NE(page.find("&lt;b&gt;Beta&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>Beta"), std::string::npos);
  EXPECT_NE(page.find(std::string(80, 'n') + "...</font>"), std::string::npos);
  // Shares are of all the rows the statement returned (38 hits).
  EXPECT_NE(page.find("<font class='text_normal'>24%</font>"), std::string::npos);
  // The first row has the second row colour.
  EXPECT_NE(page.find("<tr bgcolor='" + builder_.display().background2 +
                      "'><td><font class='text_normal'>Alpha"),
            std::string::npos);
  // The anchor and chart picture are written before the table itself.
  EXPECT_LT(page.find("<a name='Browsers'><tr><td colspan=10><center><img "
                      "src='chart/t-Browser.jpg'>"),
            page.find("<table class='box'"));
  EXPECT_EQ(Calls("Pie3dSetSliceValue").size(), 5u);
  // The legend gets the long name whole, as item index 3.
  EXPECT_EQ(Calls("LegendSetItemText(" + long_name + ",3,1)").size(), 1u);
  EXPECT_EQ(builder_.current_step(), kReferringInfo.ended);
  EXPECT_TRUE(std::filesystem::exists(site_.out() + "/chart/t-Browser.jpg"));

  // Names shorter than the limit show whole; a UTF-8 name is cut on a
  // character boundary.
  builder_.Referring_Info(week, Ranked(OnlyCategory(kCategoryBrowser), 20));
  const std::string whole = Written();
  EXPECT_EQ(Count(whole, "<tr bgcolor='"), 1 + 7);
  EXPECT_NE(whole.find(std::string(79, 'w') + "</font>"), std::string::npos);
  // 81 characters are cut after 80. Here that ends after the first two-byte é, not inside it.
  EXPECT_NE(whole.find(std::string(79, 'u') + "\xC3\xA9...</font>"), std::string::npos);

  // A count of 0 hides the section without touching the database.
  builder_.SetPlaces(Places("missing.mdb"));
  builder_.Referring_Info(week, Ranked(OnlyCategory(kCategoryBrowser), 0));
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(builder_.current_step(), kReferringInfo.begun);
}

TEST_F(SectionsTest, SumsTakeEveryRowOfTheRangeWhateverItsTimeOfDay) {
  site_.Day("12/31/2005", 1, 0, 1);
  site_.Day("1/1/2006", 1, 0, 10);
  site_.Day("1/3/2006 13:00:00", 1, 0, 100);
  site_.Day("1/7/2006", 1, 0, 1000);
  site_.Day("1/7/2006 00:00:01", 1, 0, 5000);  // after the start of the last day
  site_.Day("1/8/2006", 1, 0, 20000);
  site_.Day("1/3/2006", 2, 0, 300000);
  struct Case {
    const char* from;
    const char* to;
    CategoryRange categories;
    const char* sum;
  };
  constexpr CategoryRange kPages = OnlyCategory(kCategoryWebPage);
  constexpr CategoryRange kPagesAndImages{kCategoryWebPage, kCategoryImage};
  // The expected sums are traced from the rows. 1110 is 10 + 100 + 1000, without the 5000 at 1/7
  // 00:00:01. Adding category 2 gives 301110. 12/31 to 1/8 takes all six category-1 rows (26111).
  // A range with no rows gives the text "0".
  const Case cases[] = {
      {"1/1/2006", "1/7/2006", kPages, "1110"},          {"1/2/2006", "1/6/2006", kPages, "100"},
      {"1/1/2006", "1/7/2006", kPagesAndImages, "301110"},
      {"12/31/2005", "1/8/2006", kPages, "26111"},       {"1/7/2006", "1/7/2006", kPages, "1000"},
      {"2/1/2006", "2/7/2006", kPagesAndImages, "0"},
      {"1/4/2006", "1/6/2006", kPagesAndImages, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(builder_.Query_Sum({c.from, c.to, 7}, "hits", c.categories), c.sum)
        << c.from << " - " << c.to << " " << c.categories.high;
    EXPECT_EQ(builder_.current_step(), kQuerySum.ended);
  }
}

TEST_F(SectionsTest, VisitingDomains) {
  const DateRange week{"1/1/2006", "1/7/2006", 7};
  site_.Visitor("1/2/2006", "10.0.0.1", 1000);
  site_.Visitor("1/3/2006", "10.0.0.2", 234);
  site_.Visitor("1/3/2006", "10.0.0.3", 3766);
  site_.Visitor("1/3/2006", "10.0.0.4", 50);  // not translated yet: left out
  site_.Visitor("1/8/2006", "10.0.0.2", 7000);  // after the range
  site_.Domain("10.0.0.1", "host.example.com");
  site_.Domain("10.0.0.2", "host.example.com");
  site_.Domain("10.0.0.3", "10.0.0.3");
  RankedSection domains = Ranked(kFileItems, 20);
  domains.title = "Visiting Domains";
  builder_.Report_Domains(week, domains);
  const std::string page = Written();
  // host.example.com sums two addresses, 1000 + 234 = 1,234.00. That is 25% of the 5000 translated
  // hits in the range (1000 + 234 + 3766).
  EXPECT_NE(page.find("host.example.com</font></td><td align=right><font "
                      "class='text_normal'>1,234.00</font>"),
            std::string::npos);
  EXPECT_NE(page.find(">25%</font>"), std::string::npos);
  // An address whose domain entry is itself is shown as that address.
  EXPECT_NE(page.find(">10.0.0.3</font>"), std::string::npos);

  // Hits that add up to 0 give shares of 0 instead of a division by zero.
  site_.site().Execute("UPDATE tblVisitors SET Hits = 0");
  ASSERT_NO_THROW(builder_.Report_Domains(week, domains));
  // The two domain rows each show 0%.
  EXPECT_EQ(Count(Written(), ">0%</font>"), 2);
}

TEST_F(SectionsTest, TargetsErrorsAndPaths) {
  const DateRange week{"1/1/2006", "1/7/2006", 7};
  const std::string long_page = "/" + std::string(99, 'p');
  int buy = site_.Item(1, "/buy.html");
  int none = site_.Item(1, "(none)");
  int page = site_.Item(1, long_page);
  int phrase = site_.Item(402, "cheap <widgets>");
  site_.TargetHit("1/2/2006", buy, phrase, 2, 3);
  site_.TargetHit("1/2/2006", none, phrase, 9, 9);
  site_.HitStatus("1/3/2006", 404, page, 5);
  site_.HitStatus("1/3/2006", 500, page, 2);
  for (int status : {301, 302, 303}) site_.HitStatus("1/3/2006", status, buy, 1);
  site_.Path("1/2/2006", page, buy, 7);
  site_.Path("1/2/2006", buy, 9999, 3);  // next page without a name
  site_.Path("1/2/2006", buy, page, 1);

  RankedSection section = Ranked(kFileItems, 3);
  section.help_link = "javascript:helppageopen(30)";
  builder_.Report_Target(week, section);
  const std::string targets = Written();
  // Only /buy.html gets a target heading; the "(none)" target gets none.
  EXPECT_EQ(Count(targets, "Target Page - "), 1);
  EXPECT_NE(targets.find("Target Page - /buy.html"), std::string::npos);
  EXPECT_NE(targets.find("cheap &lt;widgets&gt;"), std::string::npos);
  // 2 target hits out of 3 sessions gives 67%.
  EXPECT_NE(targets.find("&nbsp;&nbsp;&nbsp;&nbsp;67%</font>"), std::string::npos);

  section.title = "Server Errors";
  builder_.Report_Errors(week, section);
  const std::string errors = Written();
  EXPECT_EQ(Count(errors, "<tr bgcolor="), 1 + 4);  // three tied 1-hit rows after two
  // 404, with 5 hits, is ranked before 500, with 2.
  EXPECT_LT(errors.find(">404<"), errors.find(">500<"));
  // The 100-character page name is shown as its first 80 characters, followed directly by the end
  // of the cell.
  EXPECT_NE(errors.find(long_page.substr(0, 80) + "</font>"), std::string::npos);

  section.top = 10;
  section.title = "Paths";
  builder_.Paths_Info(week, section);
  const std::string paths = Written();
  // Three paths, each written as two rows, after the heading row.
  EXPECT_EQ(Count(paths, "<tr bgcolor="), 1 + 2 * 3);
  EXPECT_NE(paths.find(long_page + "</font>"), std::string::npos);
  // Next page 9999 has no item, so its name cell holds only blanks.
  EXPECT_NE(paths.find("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</font>"), std::string::npos);

  // A count of 0 leaves the errors and paths out; the target pages keep
  // their headings, with the phrases the top-0 statement gives.
  section.top = 0;
  builder_.Report_Errors(week, section);
  builder_.Paths_Info(week, section);
  EXPECT_EQ(Written(), "");
  builder_.Report_Target(week, section);
  const std::string headings = Written();
  EXPECT_EQ(Count(headings, "Target Page - /buy.html"), 1);
  EXPECT_EQ(Count(headings, "</table><p>"), 1);
}

TEST_F(SectionsTest, TopNCounts) {
  // count(i) reads the count text of Top-N entry i.
  auto count = [this](int position) { return builder_.top_n().entries[position].count; };
  builder_.GetProjectInfoBrief();
  // These are the defaults before any setting: 20 for entry 0 and 10 for entry 24.
  EXPECT_EQ(count(0), "20");
  EXPECT_EQ(count(24), "10");

  site_.SiteInteger("TopPaths", 5);
  site_.SiteInteger("TopBrowsers", 0);
  site_.SiteInteger("topvisitingdomains", 3);  // another letter case: no setting
  site_.SiteInteger("TopSomethingElse", 7);
  builder_.GetProjectInfoBrief();
  EXPECT_EQ(builder_.current_step(), kGetProjectInfoBrief.ended);
  // TopPaths sets entry 24 and TopBrowsers sets entry 2 to 0. Entry 22 keeps 20 although a
  // lower-case name was stored.
  EXPECT_EQ(count(24), "5");
  EXPECT_EQ(count(2), "0");
  EXPECT_EQ(count(22), "20");

  // With the projects database's flag set, only its rows count, and every
  // load starts again from the defaults.
  site_.ProjectsInteger("GlobalTopSettings", 1);
  site_.ProjectsInteger("TopServerErrors", 4);
  builder_.GetProjectInfoBrief();
  EXPECT_EQ(builder_.top_n().global_flag, 1);
  // Only the projects database's TopServerErrors applies, on entry 23. The site's 5 and 0 fall
  // back to the defaults 10 and 20.
  EXPECT_EQ(count(23), "4");
  EXPECT_EQ(count(24), "10");
  EXPECT_EQ(count(2), "20");
}

// The whole page, written once with the sections' queries read ahead and
// once without: the same page, and every query read ahead is one a section
// asked for (a plan that drifted from the sections would be read for
// nothing, and the sections would read their rows again).
TEST_F(SectionsTest, PageReadAheadIsThePageReadInTurn) {
  const int page = site_.Item(1, "/a.html");
  const int buy = site_.Item(1, "/buy.html");
  const int phrase = site_.Item(402, "widgets");
  const int browser = site_.Item(405, "Browser 1");
  // Each of the three days repeats the same rows, so the 40 daily site hits give a total of 120.
  for (const char* day : {"1/2/2006", "1/3/2006", "1/5/2006"}) {
    site_.Day(day, 101, 0, 40, 4000, 0, 0);
    site_.Day(day, 201, 0, 6, 0, 0, 600);
    site_.Day(day, 202, 0, 4);
    site_.Day(day, 1, page, 30, 3000, 5, 500, 4, 2);
    site_.Day(day, 1, buy, 10, 1000, 2, 100, 1, 3);
    site_.Day(day, 402, phrase, 3, 0, 3);
    site_.Day(day, 405, browser, 6, 0, 6);
    site_.Hour(std::string(day) + " 10:00:00", 101, 40);
    site_.Visitor(day, "10.0.0.1", 25);
    site_.Visitor(day, "10.0.0.2", 15);
    site_.TargetHit(day, buy, phrase, 2, 3);
    site_.HitStatus(day, 404, page, 5);
    site_.Path(day, page, buy, 7);
  }
  site_.Domain("10.0.0.1", "one.example.com");
  site_.Domain("10.0.0.2", "two.example.com");

  // Each call builds a fresh builder with its own chart object. Zero threads is expected to queue
  // no read-ahead at all.
  auto write_page = [this](unsigned threads) {
    ReportBuilder builder;
    builder.SetChartObject(com::ComPtr<com::IDispatch>(new FakeChart));
    builder.SetPlaces(Places("Project0001.mdb"));
    builder.GetBaseFileName("t");
    builder.DeclareGlobalVars();
    builder.GetProjectInfo();
    builder.GetProjectInfoBrief();
    builder.SetReadAheadThreads(threads);
    const RangeTotals totals = builder.WriteReportBody({"1/1/2006", "1/7/2006", 7}, false);
    EXPECT_EQ(totals.hits, 120);
    return std::make_pair(builder.page(), builder.read_ahead_use());
  };
  const auto [in_turn, none] = write_page(0);
  const auto [ahead, use] = write_page(2);
  EXPECT_EQ(ahead, in_turn);
  EXPECT_EQ(none.queued, 0u);
  EXPECT_GT(use.queued, 20u);
  // Every queued query was taken by some section.
  EXPECT_EQ(use.taken, use.queued);
  EXPECT_NE(in_turn.find("one.example.com"), std::string::npos);
  EXPECT_NE(in_turn.find("Target Page - /buy.html"), std::string::npos);
}

// Same fixture with the viewer page variant and its picture folder name.
class ViewerSectionsTest : public SectionsTest {
 protected:
  ViewerSectionsTest() : SectionsTest(PageVariant::Viewer("GUITemp")) {}
};

TEST_F(ViewerSectionsTest, PicturesBesideThePageAndAnchors) {
  // The viewer variant writes pictures into out()/GUITemp and references them by bare file name.
  std::filesystem::create_directories(site_.out() + "/GUITemp");
  site_.Day("1/2/2006", 101, 0, 5);
  SeriesSection series = Series("Day");
  series.key = "HitsPerDay";
  builder_.Query_Day({"1/1/2006", "1/7/2006", 7}, series);
  const std::string page = Written();
  EXPECT_NE(page.find("<center><a name='HitsPerDay'><img src='t-series.jpg'>"), std::string::npos);
  EXPECT_NE(page.find("alt='Click here"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(site_.out() + "/GUITemp/t-series.jpg"));
}

TEST_F(ViewerSectionsTest, ErrorsAndPathsHeadingsCarryOneAnchorInTheirFirstCell) {
  const DateRange week{"1/1/2006", "1/7/2006", 7};
  const int page = site_.Item(1, "/a.html");
  site_.HitStatus("1/3/2006", 404, page, 5);
  site_.Path("1/2/2006", page, page, 7);
  RankedSection section = Ranked(kFileItems, 5);
  section.help_link = "javascript:helppageopen(31)";
  section.key = "ServerErrors";
  section.title = "Server Errors";
  builder_.Report_Errors(week, section);
  const std::string errors = Written();
  const std::string help =
      "> <img src='images/question1.gif' border='0' alt='Click here for more information'></a>";
  // rfind from 0 checks that the section starts with this heading, with the anchor inside the
  // first cell after a blank.
  EXPECT_EQ(errors.rfind("<table class='box' width=100% cellspacing=0><tr bgcolor='#" +
                             builder_.display().header_background +
                             "'><td> <a name='ServerErrors'><font class='stats_header'>"
                             "Top 5&nbsp;Server Errors</font></td>",
                         0),
            0u);
  EXPECT_NE(errors.find(help), std::string::npos);
  EXPECT_EQ(Count(errors, "<a name="), 1);

  section.help_link = "javascript:helppageopen(32)";
  section.key = "TopPaths";
  section.title = "Paths";
  builder_.Paths_Info(week, section);
  const std::string paths = Written();
  EXPECT_EQ(paths.rfind(
                "<table class='box' width=100% cellspacing=0><tr bgcolor='#" +
                    builder_.display().header_background +
                    "'><td><a name='TopPaths'><font class='stats_header'>Top 5&nbsp;Paths</font>"
                    "</td><td align='right'><font class='stats_header'>Hits</font><a "
                    "href=\"javascript:helppageopen(32)\"" + help + "</td></tr>",
                0),
            0u);
  EXPECT_EQ(Count(paths, "<a name="), 1);

  section.key = "TargetPages";
  builder_.Report_Target(week, section);
  // The target pages section writes no anchor in the viewer variant.
  EXPECT_EQ(Count(Written(), "<a name="), 0);
}

TEST_F(ViewerSectionsTest, NumberedFileNamesAndTheDomainOfTheBrief) {
  const FileNames& numbered = builder_.GetBaseFileName("", {4711, MakeDaySerial(2006, 12, 7)});
  // Project 4711 on 12/7/2006 gives the day as ddmmyyyy, 07122006, followed by the number 1. A
  // named base with serial 0 gives that name.
  EXPECT_EQ(numbered.chart_prefix, "4711-07122006-1-");
  EXPECT_EQ(numbered.page, "4711-07122006-1.html");
  EXPECT_EQ(builder_.GetBaseFileName("week", {4711, 0}).page, "week.html");

  builder_.GetProjectInfoBrief();
  // With no DomainName setting, the brief leaves the domain empty.
  EXPECT_EQ(builder_.display().domain_name, "");
  site_.SiteString("DomainName", "www.example.com");
  builder_.GetProjectInfoBrief();
  EXPECT_EQ(builder_.display().domain_name, "www.example.com");
}

TEST_F(ViewerSectionsTest, AFailingDailyStepIsPassedOverAndTheSectionWritten) {
  std::filesystem::create_directories(site_.out() + "/GUITemp");
  const DateRange week{"1/1/2006", "1/7/2006", 7};
  // With a missing database and no chart object, the viewer still writes seven empty day buckets
  // and closes its tables, while a generator builder throws.
  builder_.SetPlaces(Places("Missing.mdb"));
  builder_.SetChartObject({});
  ASSERT_NO_THROW(builder_.Query_Day(week, Series("Day")));
  const std::string page = Written();
  EXPECT_EQ(BucketRows(page), 7);
  EXPECT_NE(page.find("</td></tr></table></td></tr></table>"), std::string::npos);

  ReportBuilder generator;
  generator.SetPlaces(Places("Missing.mdb"));
  EXPECT_THROW(generator.Query_Day(week, Series("Day")), std::exception);
}

}  // namespace
}  // namespace tf::report::test
