/*
 * Moves the Reports page's fields between a SiteReportsFields and a site's settings, through a
 * table of pointers to the SiteSettings members that hold each report's flag and name.
 * FillSiteReports reads those members, and ReportFieldsProblem checks the typed values in the form
 * they will be stored. StoreSiteReports writes them back without checking, so callers must check
 * first. RecordReportResult keeps the outcome of a generation and builds its message.
 */
#include "console/site_reports_page.h"

#include "engine/common/files.h"
#include "engine/common/registry_values.h"
#include "engine/reports/report_launcher.h"
#include "engine/site/site.h"

namespace tf::console {

const std::array<ReportRow, kReportCount>& ReportRows() {
  // The table is built once. Its order is the page's, with the custom report at kCustomReport.
  static const std::array<ReportRow, kReportCount> rows{{
      {"Yesterday", &SiteSettings::RptYesterday, &SiteSettings::RptNameYesterday},
      {"Current week", &SiteSettings::RptCurWeek, &SiteSettings::RptNameCurWeek},
      {"Current month", &SiteSettings::RptCurMonth, &SiteSettings::RptNameCurMonth},
      {"Current year", &SiteSettings::RptCurYear, &SiteSettings::RptNameCurYear},
      {"Last 7 days", &SiteSettings::Rpt7days, &SiteSettings::RptName7days},
      {"Last 30 days", &SiteSettings::Rpt30days, &SiteSettings::RptName30days},
      {"Last 90 days", &SiteSettings::Rpt90days, &SiteSettings::RptName90days},
      {"Last 365 days", &SiteSettings::Rpt365days, &SiteSettings::RptName365days},
      {"Last", &SiteSettings::RptCustomdays, &SiteSettings::RptNameCustomdays},
  }};
  return rows;
}

SiteReportsFields FillSiteReports(const CSite& site) {
  const SiteSettings& s = site.settings;
  SiteReportsFields f;
  for (std::size_t i = 0; i < kReportCount; ++i) {
    f.enabled[i] = s.*(ReportRows()[i].enabled) != 0;
    f.names[i] = s.*(ReportRows()[i].name);
  }
  f.custom_days = std::to_string(s.RptCustomdaysValue);
  f.folder = s.RepDirectory;
  f.use_schedule = s.RptUseSchedule != 0;
  return f;
}

std::string ReportNameOf(std::string_view typed) {
  // The name is cut at the dot before trimming, so " daily.html" becomes "daily" and "  .html"
  // becomes empty.
  std::string name = CutField(typed, kReportNameSize);
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return TrimmedField(name, kReportNameSize);
}

std::string ReportFolderOf(std::string_view typed) {
  std::string folder = CutField(typed, kReportNameSize);
  // A lone "/" is kept: "/data/reports/ " becomes "/data/reports", "//" becomes "/", and a folder
  // of blanks alone becomes empty.
  while (!folder.empty() && (static_cast<unsigned char>(folder.back()) <= ' ' ||
                             (folder.back() == '/' && folder.size() > 1))) {
    folder.pop_back();
  }
  return folder;
}

std::string ReportFieldsProblem(const SiteReportsFields& fields) {
  if (ReportFolderOf(fields.folder).find('"') != std::string::npos) {
    return "The report folder cannot contain a double quote (\").";
  }
  // A name with '/' or '"' is refused even when its report is off, and an empty name only when its
  // report is on. The first problem found is returned.
  for (std::size_t i = 0; i < kReportCount; ++i) {
    std::string name = ReportNameOf(fields.names[i]);
    if (name.find_first_of("/\"") != std::string::npos) {
      return "The report name \"" + name +
             "\" must be a plain file name, without '/' or double quotes.";
    }
    if (fields.enabled[i] && name.empty()) {
      return "The report \"" + std::string(ReportRows()[i].label) + "\" needs a name.";
    }
  }
  return {};
}

void StoreSiteReports(const SiteReportsFields& f, CSite& site) {
  SiteSettings& s = site.settings;
  for (std::size_t i = 0; i < kReportCount; ++i) {
    s.*(ReportRows()[i].enabled) = f.enabled[i] ? 1 : 0;
    s.*(ReportRows()[i].name) = ReportNameOf(f.names[i]);
  }
  s.RepDirectory = ReportFolderOf(f.folder);
  // The group's of the data folder, as the reports written there are.
  if (!s.RepDirectory.empty()) CreateGroupFolderChain(s.RepDirectory, GetDataFolder());
  // A typed "30" gives 30, and text without leading digits gives 0.
  s.RptCustomdaysValue = ReadDecimal(f.custom_days);
  s.RptUseSchedule = f.use_schedule ? 1 : 0;
}

std::string ReportDateText(double report_date) {
  std::string when = report_date == 0 ? "(never)" : FormatTime("%L", report_date);
  return "Date-time when reports were generated:  " + when;
}

std::string ReportStatusText(std::string_view status) {
  return "Status:  " + std::string(status);
}

PageMessage RecordReportResult(CSite& site, bool ok, std::string_view error, TimeValue now) {
  KeepReportOutcome(site, ok, error, now);
  if (ok) return {"The reports were generated", "Success", MessageIcon::kNone, MessageButtons::kOk};
  return {std::string(error), "Error generating reports", MessageIcon::kError,
          MessageButtons::kOk};
}

}  // namespace tf::console
