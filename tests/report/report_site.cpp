/*
 * Builds a temporary install folder with one registered site, and offers helpers that fill that
 * site's project database with statistics rows. The constructor stages the install, copies the two
 * database templates, registers Site A in Tallyfox.mdb, and then keeps a connection to
 * Project0001.mdb open for the object's lifetime. Each row writer runs one parameterized INSERT on
 * that connection, with date text turned into automation dates by DateValue. Count and
 * GeneralFigure are free helpers that read written report pages as plain text.
 */
#include "tests/report/report_site.h"

#include <filesystem>
#include <stdexcept>

#include "platform/db/jet_date.h"
#include "platform/db/recordset.h"

namespace tf::report::test {

namespace fs = std::filesystem;

com::Variant DateValue(const std::string& text) {
  std::optional<db::DateParts> parts = db::ParseJetDate(text);
  // Unparsable date text throws rather than inserting a missing date, so a mistyped test date
  // fails at the insert.
  if (!parts) throw std::invalid_argument("not a date: " + text);
  return com::Variant::Date(db::ToAutomationDate(*parts));
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Each search restarts one position past the previous match, so overlapping matches count: "aa"
  // occurs twice in "aaa". An empty part matches at every position, text.size() + 1 times.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::string GeneralFigure(const std::string& page, const std::string& label) {
  const std::string value_cell = "<td align=right>";
  const std::size_t row = page.find("<td>" + label);
  // The value cell is only looked for after the label's row. npos is carried through, so a missing
  // label and a label with no value cell after it both give "(no row)".
  const std::size_t cell = row == std::string::npos ? row : page.find(value_cell, row);
  if (cell == std::string::npos) return "(no row)";
  const std::size_t value = cell + value_cell.size();
  // If no closing </td> follows, npos minus value is huge and substr takes the rest of the page.
  return page.substr(value, page.find("</td>", value) - value);
}

// home_ ends in a slash so that file names can be appended directly. dir_ is declared before
// home_, so it is constructed first and can be used here.
ReportSite::ReportSite() : home_(dir_.File("install") + "/") {
  tf::test::StageInstall(home_, {"runtime", "components"});
  // With default options, copy_file throws if the target file already exists.
  fs::copy_file(home_ + "TallyfoxTemplate.mdb", home_ + "Tallyfox.mdb");
  fs::copy_file(home_ + "ProjectTemplate.mdb", home_ + "Project0001.mdb");
  {
    db::Connection projects;
    projects.Open(home_ + "Tallyfox.mdb");
    projects.Execute(
        "INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) VALUES (1, 'Site A', "
        "'Project0001.mdb')");
  }
  site_.Open(home_ + "Project0001.mdb");
}

int ReportSite::Item(int category, const std::string& name) {
  site_.Execute("INSERT INTO tblData (Category, Name) VALUES (?, ?)",
                {com::Variant(category), com::Variant(name)});
  // The new row's ID is read back as the largest ItemID. This relies on IDs growing with each
  // insert and on no other row being added between the two statements.
  db::Recordset rs = site_.OpenRecordset("SELECT Max(ItemID) AS id FROM tblData");
  rs.MoveFirst();
  return rs.Field("id").ToInt32();
}

void ReportSite::Day(const std::string& date, int category, int item, double hits, double bytes,
                     double sessions, double view_time, double entries, double exits) {
  // Parameters follow the column list, not the argument order: entries and exits are bound before
  // sessions and view_time.
  site_.Execute(
      "INSERT INTO tblDay (EntryDate, Category, ItemID, Hits, Bytes, EntryCount, ExitCount, "
      "SessionCount, ViewTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {DateValue(date), com::Variant(category), com::Variant(item), com::Variant(hits),
       com::Variant(bytes), com::Variant(entries), com::Variant(exits), com::Variant(sessions),
       com::Variant(view_time)});
}

void ReportSite::Hour(const std::string& date_time, int category, double hits) {
  // Hourly rows always get ItemID 0; only the category and hits vary.
  site_.Execute("INSERT INTO tblHour (EntryDate, Category, ItemID, Hits) VALUES (?, ?, 0, ?)",
                {DateValue(date_time), com::Variant(category), com::Variant(hits)});
}

void ReportSite::Visitor(const std::string& date, const std::string& address, double hits) {
  site_.Execute("INSERT INTO tblVisitors (EntryDate, IPaddress, Hits) VALUES (?, ?, ?)",
                {DateValue(date), com::Variant(address), com::Variant(hits)});
}

void ReportSite::Domain(const std::string& address, const std::string& name) {
  site_.Execute("INSERT INTO tblDomains (IPaddress, DomainName) VALUES (?, ?)",
                {com::Variant(address), com::Variant(name)});
}

void ReportSite::TargetHit(const std::string& date, int target_page, int phrase, double hits,
                           double sessions) {
  // Referring site and category are always 0. phrase fills KeywordPhrase and target_page fills
  // TargetPage, in the column order rather than the argument order.
  site_.Execute(
      "INSERT INTO tblTargetHits (EntryDate, ReferringSite, ReferringCategory, KeywordPhrase, "
      "TargetPage, TargetHits, TotalSessions) VALUES (?, 0, 0, ?, ?, ?, ?)",
      {DateValue(date), com::Variant(phrase), com::Variant(target_page), com::Variant(hits),
       com::Variant(sessions)});
}

void ReportSite::HitStatus(const std::string& date, int status, int item, double hits) {
  site_.Execute("INSERT INTO tblHitStatus (EntryDate, StatusCode, ItemID, Hits) VALUES (?, ?, ?, ?)",
                {DateValue(date), com::Variant(status), com::Variant(item), com::Variant(hits)});
}

void ReportSite::Path(const std::string& date, int item, int next_item, double hits) {
  site_.Execute("INSERT INTO tblPaths (EntryDate, ItemID, ItemID2, Hits) VALUES (?, ?, ?, ?)",
                {DateValue(date), com::Variant(item), com::Variant(next_item), com::Variant(hits)});
}

namespace {
void PutInteger(db::Connection& db, const std::string& name, std::int32_t value) {
  // Deleting before inserting keeps at most one row per name, so a second call replaces the value
  // instead of adding a duplicate.
  db.Execute("DELETE FROM tblSettingsInteger WHERE Name = ?", {com::Variant(name)});
  db.Execute("INSERT INTO tblSettingsInteger (Name, IntegerValue) VALUES (?, ?)",
             {com::Variant(name), com::Variant(value)});
}
}  // namespace

void ReportSite::SiteInteger(const std::string& name, std::int32_t value) {
  PutInteger(site_, name, value);
}

void ReportSite::ProjectsInteger(const std::string& name, std::int32_t value) {
  // Each call opens a connection to Tallyfox.mdb of its own, local to this call, separate from
  // site_.
  db::Connection projects;
  projects.Open(home_ + "Tallyfox.mdb");
  PutInteger(projects, name, value);
}

void ReportSite::SiteString(const std::string& name, const std::string& value) {
  site_.Execute("DELETE FROM tblSettingsString WHERE Name = ?", {com::Variant(name)});
  site_.Execute("INSERT INTO tblSettingsString (Name, StringValue) VALUES (?, ?)",
                {com::Variant(name), com::Variant(value)});
}

std::string ReportSite::CommandLine(const std::string& range, const std::string& name) const {
  // The name is quoted and the range is not. For example, the default name gives /p "Site A" /d
  // "<out folder>" /r "daily" /s followed by the range text.
  return "/p \"Site A\" /d \"" + out() + "\" /r \"" + name + "\" /s " + range;
}

}  // namespace tf::report::test
