// The sections of a report as one table, in page order: what each shows,
// the routine that writes it and the step code recorded as it begins. The
// table drives the writing of the sections and the plan of the queries read
// ahead of them.
#pragma once

#include <cstdint>
#include <span>

#include "report/report_values.h"

namespace tf::report {

// How a section is written.
enum class SectionRoutine {
  kSeriesByUnit,    // Query_Day per time unit, or Query_Hourly for one day
  kSeriesDaysOnly,  // Query_Day per time unit; no section for one day
  kHourOfDay,       // Query_Hourly over the hours of the day
  kDayOfWeek,       // Query_Hourly over the days of the week
  kRankedItems,     // Referring_Info
  kDomains,         // Report_Domains
  kTargetPages,     // Report_Target
  kServerErrors,    // Report_Errors
  kPaths,           // Paths_Info
};

struct SectionDescription {
  std::int32_t step;  // 0: the step before goes on
  const char* separator;  // HTML before the section
  int help;               // its help page
  const char* title;      // a series per unit goes on with the unit and title_end
  const char* title_end;
  const char* key;     // its anchor
  const char* header;  // the value column's heading
  SectionRoutine routine;
  CategoryRange categories;
  const char* column;  // what a series sums or what ranks the items
  std::int32_t divisor;
  int columns;        // a ranked table's optional columns (RankedColumns)
  const char* chart;  // the picture's name after the run's prefix; "": none
  int top_position;   // a ranked section's entry of the Top-N counts
};

std::span<const SectionDescription> ReportSections();

// The time unit of a series over `days` days.
const char* TimeUnitOf(std::int32_t days);

}  // namespace tf::report
