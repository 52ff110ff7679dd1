// The progress codes of a report run. A run records the code of the step it
// is in; a run that fails gives the code recorded last as its result, so the
// codes are part of what a caller sees and never change.
#pragma once

#include <cstdint>

namespace tf::report {

// The steps of a run, in the order a run takes them, then the sections of
// the page, each recorded as the section begins. The paths reuse the search
// engines' code.
enum RunStep : std::int32_t {
  kStepSupportObject = -1010,
  kStepHomeFolder = -1020,
  kStepCommandLine = -1030,
  kStepChartObject = -1040,
  kStepProjectInfo = -1050,
  kStepLogDateRange = -1060,
  kStepFileNames = -1070,
  kStepChartColours = -1080,
  kStepStyleSheet = -1090,
  kStepDateRange = -1100,
  kStepHelpFiles = -1110,
  kStepTopCounts = -1120,
  kStepTotalHits = -1130,
  kStepPageHead = -1140,
  kStepTotals = -1150,
  kStepGeneralStatistics = -1160,
  kStepSessionsSeries = -1170,  // the first section
  kStepVisitorsSeries = -1180,
  kStepHtmlHitsSeries = -1200,
  kStepFormHitsSeries = -1210,
  kStepBandwidthSeries = -1220,
  kStepHourOfDay = -1230,
  kStepDayOfWeek = -1240,
  kStepOperatingSystems = -1250,
  kStepOperatingSystemVersions = -1260,
  kStepBrowsers = -1270,
  kStepBrowserVersions = -1280,
  kStepBrowserAddOns = -1290,
  kStepEntryPages = -1300,
  kStepExitPages = -1310,
  kStepReferringSites = -1320,
  kStepReferringPages = -1330,
  kStepRequestedImages = -1340,
  kStepRequestedHtml = -1350,
  kStepRequestedDocuments = -1360,
  kStepRequestedForms = -1370,
  kStepRequestedPrograms = -1380,
  kStepRequestedOther = -1390,
  kStepSearchEngines = -1400,
  kStepSearchPhrases = -1410,
  kStepSearchKeywords = -1420,
  kStepSpiders = -1430,
  kStepLanguages = -1440,
  kStepRegions = -1450,
  kStepVisitingDomains = -1460,
  kStepTargetPages = -1470,
  kStepServerErrors = -1490,
  kStepPaths = kStepSearchEngines,
  kStepWritePage = -1700,
  kStepWritten = -1750,
};

// A procedure's two codes: the one it records as it begins, and the one it
// records when it returns normally. A failure leaves the first (or a code
// of a procedure it called).
struct Procedure {
  std::int32_t begun, ended;
};

inline constexpr Procedure kFriendlyTime{-2010, -2015};
inline constexpr Procedure kFriendlyDate{-2020, -2025};
inline constexpr Procedure kQuerySum{-2030, -2035};
inline constexpr Procedure kProcessDateRange{-2040, -2045};
inline constexpr Procedure kIncludeStyleSheet{-2050, -2055};
inline constexpr Procedure kDeclareGlobalVars{-2060, -2065};
inline constexpr Procedure kGetBaseFileName{-2070, -2075};
inline constexpr Procedure kGetProjectInfo{-2080, -2085};
inline constexpr Procedure kProcessCommandLine{-2090, -2095};
inline constexpr Procedure kFileExists{-2110, -2115};
inline constexpr Procedure kQueryHourly{-2120, -2125};
inline constexpr Procedure kChartInitiate{-2130, -2135};
inline constexpr Procedure kQueryDay{-2140, -2145};
inline constexpr Procedure kReferringInfo{-2150, -2155};
inline constexpr Procedure kReportDomains{-2160, -2165};
inline constexpr Procedure kReportTarget{-2170, -2175};
inline constexpr Procedure kReportTargetSub{-2180, -2185};
inline constexpr Procedure kReportErrors{-2190, -2195};
inline constexpr Procedure kPathsInfo{-2200, -2205};
inline constexpr Procedure kHtmlQuickStats{-2203, -2204};
inline constexpr Procedure kGetParam{-2210, -2215};
inline constexpr Procedure kSqlDate{-2220, -2225};
inline constexpr Procedure kGetProjectInfoBrief{-2230, -2235};
inline constexpr Procedure kWriteHelpFiles{-2240, -2245};
inline constexpr Procedure kWriteHelpPage{-2250, -2255};
inline constexpr Procedure kGetLogDateRange{-2260, -2265};
inline constexpr Procedure kWriteHtmlFile{-2500, -2505};
inline constexpr Procedure kBeginningHtml{-2510, -2515};

}  // namespace tf::report
