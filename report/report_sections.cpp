// The sections of a report in page order, and how the builder writes them
// and plans the queries it reads ahead of them.
#include "report/report_sections.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/query_prefetch.h"
#include "report/report_builder.h"

namespace tf::report {
namespace {

using R = SectionRoutine;

// Domains, errors and paths are not read by category.
constexpr CategoryRange kNotByCategory{};
// A range whose low and high are the same category.
constexpr CategoryRange Only(ItemCategory category) { return OnlyCategory(category); }

// Columns of the ranked tables.
constexpr int kVisits = kSessionsColumn | kAvgViewTimeColumn;
// Bit sums of RankedColumns: kVisits is 1|2 = 3, kFiles is 1|4 = 5 and kPages is 1|2|4 = 7.
constexpr int kFiles = kSessionsColumn | kBytesColumn;
constexpr int kPages = kSessionsColumn | kAvgViewTimeColumn | kBytesColumn;

// Both WriteSections and PlannedQueries walk this table in this order, so the order is the page's.
// Step 0 keeps the previous code: the total hits section runs under the visitors series' code,
// -1180. top_position indexes TopNSettings::entries; the highest used is 24, one below
// kTopNEntries. Series sections leave it at 0 because nothing reads it for them.
constexpr SectionDescription kSections[] = {
    // step, separator, help, title, title_end, key, header, routine, categories, column,
    // divisor, columns, chart, top_position
    {kStepSessionsSeries, "", 2, "Sessions Per ", "", "SessionsPerDay", "Sessions",
     R::kSeriesByUnit, Only(kCategorySessions), "hits", 1, kNoColumns, "SessionsChart.jpg", 0},
    {kStepVisitorsSeries, "", 3, "Visitors Per ", "", "VisitorsPerDay", "Visitors",
     R::kSeriesByUnit, Only(kCategoryVisitors), "hits", 1, kNoColumns, "VisitorsChart.jpg", 0},
    {0, "", 4, "Total Hits Per ", "", "HitsPerDay", "Hits", R::kSeriesByUnit, kSiteHitTotals,
     "hits", 1, kNoColumns, "DayChart.jpg", 0},
    {kStepHtmlHitsSeries, "", 4, "HTML Hits Per ", "", "HTMLHitsPerDay", "Hits", R::kSeriesByUnit,
     Only(kCategoryWebPageTotal), "hits", 1, kNoColumns, "HTMLDayChart.jpg", 0},
    {kStepFormHitsSeries, "", 4, "Form Hits Per ", "", "FormHitsPerDay", "Hits", R::kSeriesByUnit,
     Only(kCategoryFormTotal), "hits", 1, kNoColumns, "FormDayChart.jpg", 0},
    {kStepBandwidthSeries, " <p> ", 5, "Bandwidth Used Per ", " (kb)", "BandwidthPerDay",
     "Bandwidth (kb)", R::kSeriesDaysOnly, kFileItems, "bytes", 1024, kNoColumns,
     "BandwidthChart.jpg", 0},
    {kStepHourOfDay, "<p>", 6, "Usage By Hour of the Day (Hits)", "", "UsageByHour", "Hits",
     R::kHourOfDay, kSiteHitTotals, "hits", 1, kNoColumns, "hourofdaychart.jpg", 0},
    {kStepDayOfWeek, "", 7, "Most Popular Day of the Week", "", "MostPopularDayOfWeek", "Hits",
     R::kDayOfWeek, kSiteHitTotals, "hits", 1, kNoColumns, "dayofweekchart.jpg", 0},
    {kStepOperatingSystems, "", 8, "Operating Systems", "", "OperatingSystems", "Sessions",
     R::kRankedItems, Only(kCategoryPlatform), "hits", 1, kNoColumns, "OperatingSystems.jpg", 0},
    {kStepOperatingSystemVersions, "", 9, "Operating System Versions", "",
     "OperatingSystemsVersions", "Sessions", R::kRankedItems, Only(kCategoryPlatformVersion),
     "hits", 1, kNoColumns, "OperatingSystemVersions.jpg", 1},
    {kStepBrowsers, "<p>", 10, "Browsers", "", "Browsers", "Sessions", R::kRankedItems,
     Only(kCategoryBrowser), "hits", 1, kNoColumns, "Browser.jpg", 2},
    {kStepBrowserVersions, "<p>", 11, "Browser Name/Version", "", "BrowsersNameVersion",
     "Sessions", R::kRankedItems, Only(kCategoryBrowserVersion), "hits", 1, kNoColumns,
     "BrowserVersion.jpg", 3},
    {kStepBrowserAddOns, "<p>", 12, "Browser Add-Ons", "", "BrowsersAddOns", "Sessions",
     R::kRankedItems, Only(kCategoryBrowserAddon), "hits", 1, kNoColumns, "", 4},
    {kStepEntryPages, "<p>", 13, "Entry Pages", "", "EntryPages", "Hits", R::kRankedItems,
     kFileItems, "entrycount", 1, kNoColumns, "", 5},
    {kStepExitPages, "<p>", 14, "Exit Pages", "", "ExitPages", "Hits", R::kRankedItems,
     kFileItems, "exitcount", 1, kNoColumns, "", 6},
    {kStepReferringSites, "<p>", 15, "Referring Web Sites", "", "ReferringWebSites", "Hits",
     R::kRankedItems, Only(kCategoryReferringSite), "hits", 1, kVisits, "", 7},
    {kStepReferringPages, "<p>", 16, "Referring Web Pages", "", "ReferringWebPages", "Hits",
     R::kRankedItems, Only(kCategoryReferringPage), "hits", 1, kVisits, "", 8},
    {kStepRequestedImages, "<p>", 17, "Requested Images", "", "RequestedImages", "Hits",
     R::kRankedItems, Only(kCategoryImage), "hits", 1, kFiles, "", 10},
    {kStepRequestedHtml, "<p>", 18, "Requested HTML Pages", "", "RequestedHTML", "Hits",
     R::kRankedItems, Only(kCategoryWebPage), "hits", 1, kPages, "", 11},
    {kStepRequestedDocuments, "<p>", 19, "Requested Document Pages", "", "RequestedDocument",
     "Hits", R::kRankedItems, Only(kCategoryDocument), "hits", 1, kPages, "", 12},
    {kStepRequestedForms, "<p>", 20, "Requested Form Pages", "", "RequestedForm", "Hits",
     R::kRankedItems, Only(kCategoryForm), "hits", 1, kPages, "", 13},
    {kStepRequestedPrograms, "<p>", 21, "Requested Program Pages", "", "RequestedProgram",
     "Hits", R::kRankedItems, Only(kCategoryProgram), "hits", 1, kFiles, "", 14},
    {kStepRequestedOther, "<p>", 22, "Requested Other Pages", "", "RequestedOther", "Hits",
     R::kRankedItems, Only(kCategoryOtherFile), "hits", 1, kFiles, "", 15},
    {kStepSearchEngines, "<p>", 23, "Search Engines", "", "SearchEngines", "Hits",
     R::kRankedItems, Only(kCategorySearchEngine), "hits", 1, kVisits, "", 16},
    {kStepSearchPhrases, "<p>", 24, "Search Engine Phrases", "", "Phrases", "Hits",
     R::kRankedItems, Only(kCategorySearchPhrase), "sessioncount", 1, kVisits, "", 17},
    {kStepSearchKeywords, "<p>", 25, "Search Engine Keywords", "", "Keywords", "Hits",
     R::kRankedItems, Only(kCategoryKeyword), "sessioncount", 1, kAvgViewTimeColumn, "", 18},
    {kStepSpiders, "<p>", 26, "Spiders", "", "Spiders", "Hits", R::kRankedItems,
     Only(kCategorySpider), "hits", 1, kNoColumns, "", 19},
    {kStepLanguages, "<p>", 27, "Languages", "", "Languages", "Sessions", R::kRankedItems,
     Only(kCategoryLanguage), "hits", 1, kNoColumns, "Languages.jpg", 20},
    {kStepRegions, "<p>", 28, "Regions", "", "Regions", "Sessions", R::kRankedItems,
     Only(kCategoryRegion), "hits", 1, kNoColumns, "Regions.jpg", 21},
    {kStepVisitingDomains, "<p>", 29, "Visiting Domains", "", "Domains", "Hits", R::kDomains,
     kNotByCategory, "hits", 1, kNoColumns, "", 22},
    // The target pages block is written once.
    {kStepTargetPages, "<p>", 30, "Target Pages", "", "TargetPages", "Hits", R::kTargetPages,
     kFileItems, "hits", 1, kNoColumns, "", 9},
    {kStepServerErrors, "<p>", 31, "Server Errors", "", "ServerErrors", "Hits", R::kServerErrors,
     kNotByCategory, "hits", 1, kNoColumns, "", 23},
    {kStepPaths, "<p>", 32, "Paths", "", "TopPaths", "Hits", R::kPaths, kNotByCategory, "hits", 1,
     kNoColumns, "", 24},
};

// These are the four routines that have no Top-N count. The writer and the planner both skip
// TopCountOf for them.
bool IsSeries(SectionRoutine routine) {
  return routine == R::kSeriesByUnit || routine == R::kSeriesDaysOnly ||
         routine == R::kHourOfDay || routine == R::kDayOfWeek;
}

// For example, help 2 gives "javascript:helppageopen(2)".
std::string HelpLinkOf(int help) {
  return "javascript:helppageopen(" + std::to_string(help) + ")";
}

// The Top-N count of a section, as its text converts; raises on a count
// that does not.
std::int16_t TopCountOf(const TopNSettings& top_n, const SectionDescription& s) {
  return ToInt16(com::Variant(top_n.entries[s.top_position].count));
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const SectionDescription> ReportSections() { return kSections; }

// Zero or negative days also give "Hour". For example, 1 day gives Hour, 31 gives Day, 45 gives
// Week, 400 gives Month and 1096 gives Year.
const char* TimeUnitOf(std::int32_t days) {
  return days < 2      ? "Hour"
         : days <= 31  ? "Day"
         : days <= 62  ? "Week"
         : days <= 1095 ? "Month"
                        : "Year";
}

// Builds the SQL texts to read ahead, mirroring the cases in which WriteSection reads. A section
// is planned only if it would produce rows. Sections whose Top-N count is 0, or does not convert,
// are not planned.
std::vector<std::string> ReportBuilder::PlannedQueries(const DateRange& range) {
  std::vector<std::string> longest, rest;
  // sqldate records steps of its own.
  struct StepKept {
    std::int32_t& step;
    const std::int32_t value;
    // The destructor runs on a normal return and on an exception alike. Either way, the run's
    // progress code is left as it was before planning.
    ~StepKept() { step = value; }
  } kept{step_, step_};
  // A setting the sections will refuse leaves them to read their own rows.
  try {
    // A one-day range gives Query_Hourly or no section, so there are no day series to plan. If a
    // DaySeriesQuery raises, the series already queued are kept and the rest are dropped.
    if (range.days > 1) {
      for (const SectionDescription& s : kSections) {
        // Hour-of-day and day-of-week sections are not read ahead.
        if (s.routine != R::kSeriesByUnit && s.routine != R::kSeriesDaysOnly) continue;
        rest.push_back(
            DaySeriesQuery(range, TimeUnitOf(range.days), s.column, s.divisor, s.categories));
      }
    }
  } catch (const std::exception&) {
  }
  // If sqldate raises a std::exception, it leaves this function. StartPrefetch then catches it and
  // the report runs without reading ahead.
  const std::string from = sqldate(range.from);
  const std::string to = sqldate(range.to);
  for (const SectionDescription& s : kSections) {
    if (IsSeries(s.routine)) continue;
    std::int16_t top = 0;
    try {
      // A count that does not convert leaves top at 0 here. WriteSection raises on that same count
      // later.
      top = TopCountOf(top_n_, s);
    } catch (const ReportError&) {
    }
    if (top == 0) continue;
    switch (s.routine) {
      case R::kRankedItems:
        rest.push_back(RankedItemsSql(from, to, top, s.column, s.categories));
        break;
      // The visitors and the paths are the largest tables a report reads.
      case R::kDomains: longest.push_back(DomainsSql(from, to, top)); break;
      case R::kPaths: longest.push_back(PathsSql(from, to, top)); break;
      case R::kServerErrors: rest.push_back(ErrorsSql(from, to, top)); break;
      // Each page's phrases are queued once the pages are known.
      case R::kTargetPages: rest.push_back(TargetPagesSql(from, to)); break;
      default: break;
    }
  }
  // The longest reads come first, so they start first. The resulting order is domains, then paths,
  // then the day series in table order, then the ranked, target and error queries in table order.
  longest.insert(longest.end(), rest.begin(), rest.end());
  return longest;
}

// Ends any earlier read-ahead first, so only one QueryPrefetch exists at a time.
void ReportBuilder::StartPrefetch(const DateRange& range) {
  EndPrefetch();
  // The thread count is worked out once per builder and kept for later runs.
  if (!read_ahead_threads_) {
    // The cores this process may run on, which a container or taskset may
    // hold below the machine's.
    cpu_set_t allowed;
    const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? static_cast<unsigned>(CPU_COUNT(&allowed))
                               : std::thread::hardware_concurrency();
    // This is one fewer than the allowed cores, capped at 8. For example, 1 core gives 0, 4 cores
    // give 3 and 16 cores give 8.
    read_ahead_threads_ = std::min(cores > 1 ? cores - 1 : 0, 8u);
  }
  // With no threads, or a database name that IsPlainFileName rejects, nothing is read ahead and
  // prefetch_ stays empty.
  if (*read_ahead_threads_ == 0 || !IsPlainFileName(places_.site_database)) return;
  // Reading ahead only saves time: a report goes on without it.
  try {
    // Any std::exception from planning or from construction leaves the report to run its own
    // queries.
    prefetch_ = std::make_unique<QueryPrefetch>(
        JoinPath(places_.data_folder, places_.site_database), PlannedQueries(range),
        *read_ahead_threads_);
  } catch (const std::exception&) {
    prefetch_.reset();
  }
}

// Records how many planned queries were taken before destroying the prefetcher. When none is
// running this does nothing, so calling it twice is harmless.
void ReportBuilder::EndPrefetch() {
  if (!prefetch_) return;
  read_ahead_use_ = {prefetch_->taken(), prefetch_->queued()};
  prefetch_.reset();
}

// StepDone follows each section, including a section that wrote nothing.
void ReportBuilder::WriteSections(const DateRange& range) {
  for (const SectionDescription& s : kSections) {
    WriteSection(s, range);
    StepDone();
  }
}

void ReportBuilder::WriteSection(const SectionDescription& s, const DateRange& range) {
  // When the section's step is 0, step_ keeps the previous section's code. A failure inside it
  // then reports that earlier code.
  if (s.step != 0) step_ = s.step;
  // The separator is appended even when the routine writes no section, for example for a one-day
  // bandwidth series or a Top-N count of 0.
  page_ += s.separator;
  // An empty chart name gives an empty chart_file, meaning no picture. Otherwise the run's prefix
  // comes first, as in chart_prefix + "DayChart.jpg".
  const std::string chart_file = *s.chart ? files_.chart_prefix + s.chart : "";
  if (IsSeries(s.routine)) {
    const bool by_unit = s.routine == R::kSeriesByUnit || s.routine == R::kSeriesDaysOnly;
    SeriesSection series{
        .title = s.title,
        .key = s.key,
        .help_link = HelpLinkOf(s.help),
        .header = s.header,
        .sum_column = s.column,
        .divisor = s.divisor,
        .categories = s.categories,
        .time_unit = s.routine == R::kHourOfDay   ? "Hour"
                     : s.routine == R::kDayOfWeek ? "Week"
                                                  : TimeUnitOf(range.days),
        .chart_file = chart_file,
        .rotate_colours = s.routine == R::kDayOfWeek,
    };
    // Only per-unit series append the unit. For example, 400 days give "Bandwidth Used Per Month
    // (kb)".
    if (by_unit) series.title += series.time_unit + s.title_end;
    // A one-day range sends kSeriesByUnit to Query_Hourly and writes nothing for kSeriesDaysOnly.
    // Hour-of-day and day-of-week sections always go to Query_Hourly.
    if (by_unit && range.days > 1) {
      Query_Day(range, series);
    } else if (s.routine != R::kSeriesDaysOnly) {
      Query_Hourly(range, series);
    }
    // Returning here keeps series sections away from TopCountOf, whose top_position 0 would not
    // apply to them.
    return;
  }
  // Unlike in PlannedQueries, a count that does not convert raises here. The run then stops under
  // this section's step code.
  const RankedSection ranked{
      .title = s.title,
      .key = s.key,
      .help_link = HelpLinkOf(s.help),
      .header = s.header,
      .categories = s.categories,
      .top_column = s.column,
      .top = TopCountOf(top_n_, s),
      .columns = s.columns,
      .chart_file = chart_file,
  };
  // Each routine receives the prepared section along with the range; a top of 0 means no section.
  switch (s.routine) {
    case R::kRankedItems: Referring_Info(range, ranked); break;
    case R::kDomains: Report_Domains(range, ranked); break;
    case R::kTargetPages: Report_Target(range, ranked); break;
    case R::kServerErrors: Report_Errors(range, ranked); break;
    case R::kPaths: Paths_Info(range, ranked); break;
    default: break;
  }
}

}  // namespace tf::report
