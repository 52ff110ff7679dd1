// The values a report run passes between its steps: where it reads and
// writes, what it read from the site, the range it covers and the totals of
// that range, and how each section is to be written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/common/files.h"
#include "engine/site/item_category.h"
#include "platform/com/variant.h"

namespace tf::report {

// Where a run reads and writes, and the site it reports on.
struct RunPlaces {
  std::string home_folder;  // the install folder, ending in "/"
  std::string data_folder;  // where the databases are, ending in "/"
  std::string output_folder;
  std::string site_name;      // the project's name, the page's title without a domain
  std::string site_database;  // a file name in data_folder
  // Whose what the run writes in output_folder is: a report folder's is the
  // group's as well, the viewer's work folder its user's alone.
  MadeFor made_for = MadeFor::kGroup;
};

// The site's display settings (colours are always six hex digits) and the
// domain that titles its pages. A setting that is missing keeps the value
// it had: these are a new site database's.
struct SiteDisplay {
  std::string background1 = "F3F5FA", background2 = "E1E7F2", foreground = "222833";
  std::string header_background = "304273", header_foreground = "FFFFFF";
  std::string link = "1F55A8", link_hover = "A63C0E", page_background = "FFFFFF";
  std::int16_t header_text_size = 0, text_size = 0;
  std::string domain_name;
};

// One Top-N entry: the settings row that carries the count, and the count
// as text (converted to a 16-bit integer when its section is written).
struct TopNEntry {
  std::string name;
  std::string count;
};
inline constexpr int kTopNEntries = 25;

// How many rows each ranked section shows, and where the counts come from.
struct TopNSettings {
  TopNSettings();
  std::array<TopNEntry, kTopNEntries> entries;
  // 1: the projects database's counts, for all projects; else the site's.
  std::int16_t global_flag = 0;
};

// The first and last day a site has statistics for, as automation dates.
struct DataDays {
  double first = 0, last = 0;
};

// What makes a run's file names its own: the viewer numbers each run.
struct RunStamp {
  std::int32_t number = 0;
  long day = 0;  // a day serial
};

// The names of a run's files in the output folder.
struct FileNames {
  std::string chart_prefix;  // every chart picture's name begins with it
  std::string page;
};

// The colour values of the chart object that a run draws with.
struct ChartPalette {
  com::Variant black, white;
  std::array<com::Variant, 6> series;
};

// The days a report covers: the first and the last as date texts
// (M/d/yyyy, or as they were asked for) and how many days that makes.
struct DateRange {
  std::string from, to;
  std::int32_t days = 0;
};

// The figures of the general statistics of a range. The view times stay
// texts of seconds, as the sums gave them.
struct RangeTotals {
  double hits = 0, bytes = 0, visitors = 0, sessions = 0;
  std::string view_time = "0", view_time_per_visitor = "0", view_time_per_session = "0";
  double hits_per_visitor = 0, sessions_per_visitor = 0;
  double visitors_per_day = 0, bytes_per_day = 0;
};

// The item categories from `low` to `high`, both included.
struct CategoryRange {
  ItemCategory low, high;
};
constexpr CategoryRange OnlyCategory(ItemCategory category) { return {category, category}; }
// The site's hits of every kind, and the items of every kind of file.
inline constexpr CategoryRange kSiteHitTotals{kCategoryWebPageTotal, kCategoryOtherFileTotal};
inline constexpr CategoryRange kFileItems{kCategoryWebPage, kCategoryOtherFile};

// A time-series section: one figure per time bucket.
struct SeriesSection {
  std::string title, key, help_link;
  std::string header;  // the value column's heading and the value axis's title
  std::string sum_column = "hits";
  std::int32_t divisor = 1;
  CategoryRange categories = kSiteHitTotals;
  // "Hour", "Day", "Week", "Month" or "Year"; by the hour of the day or the
  // day of the week, "Hour" or "Week".
  std::string time_unit = "Day";
  std::string chart_file;
  bool rotate_colours = false;  // each bar in the next colour, else all in the first
};

// The optional columns of a ranked table.
enum RankedColumns {
  kNoColumns = 0,
  kSessionsColumn = 1,
  kAvgViewTimeColumn = 2,
  kBytesColumn = 4,
};

// A ranked section: the top items of the range.
struct RankedSection {
  std::string title, key, help_link, header;
  CategoryRange categories = kFileItems;
  std::string top_column = "hits";  // what ranks the items
  std::int16_t top = 0;             // 0: no section
  int columns = kNoColumns;
  std::string chart_file;  // the pie's; "": none
};

}  // namespace tf::report
