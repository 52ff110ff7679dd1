/*
 * Builds a single test site, "Shop", in its own install folder, as the program's start-up would.
 * The constructor opens the system database and loads its reference lists, adds the site database,
 * makes the log folder, and points the site's one log stream at the .log files in it. A test
 * writes logs with WriteLog, where NcsaLine formats one record, and analyses them with Run. It
 * then reads the results through Rows, which commits the site's open batch and queries the
 * database file on a read-only connection of its own, and through EventLog, which reads the site's
 * text log.
 */
#include "statistics_site.h"

#include <sqlite3.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "engine/logs/log_stream.h"
#include "engine/run/run_analysis.h"
#include "engine/store/system_data.h"

namespace tf::test {

StatisticsSite::StatisticsSite() : site_(std::make_unique<CSite>(install_.installation())) {
  // As after the program's start-up: the runs classify user agents and
  // referrers by the shipped lists.
  CSystemData& system = install_.installation().SystemData;
  // The open is tried first, and the tables are loaded only if it succeeded; either failure
  // throws, so no fixture exists without the reference lists.
  if (!system.OpenSystemDatabase() || !system.LoadReferenceTables()) {
    throw std::runtime_error("the system template does not load");
  }
  install_.AddSiteDatabase("Project0001.mdb");
  std::filesystem::create_directory(LogFolder());
  CSite& site = *site_;
  site.ProjectID = 1;
  site.ProjectName = "Shop";
  site.DatabaseName = "Project0001.mdb";
  site.settings.AutoTimezone = 0;
  site.settings.Timezone = 0;
  site.settings.RptUseSchedule = 0;
  // The stream's pattern takes every file WriteLog puts in the folder, so each .log a test writes
  // is read by the next Run.
  site.log_streams.push_back(std::make_unique<CLogStream>(LogFolder() + "/*.log"));
}

// Resetting in the body releases the site before any member is destroyed, while the install folder
// it was made from still exists.
StatisticsSite::~StatisticsSite() { site_.reset(); }

void StatisticsSite::WriteLog(const std::string& name, const std::vector<std::string>& lines) const {
  std::string text;
  // Every line, the last included, gets a newline; an empty vector writes an empty file.
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(LogFolder() + "/" + name, text);
}

int StatisticsSite::Run() {
  // The site counts as running only for the length of the analysis, and its result is passed on
  // unchanged.
  site_->state = kSiteRunning;
  int result = RunAnalysis(*site_);
  site_->state = kSiteIdle;
  return result;
}

std::vector<std::string> StatisticsSite::Rows(const std::string& query) const {
  {
    // The rows the site wrote may wait in its open batch, as they do during
    // a run: committed first, as the run's end commits them.
    DatabaseLockGuard lock(site_->database());
    site_->database().batch().Commit();
  }
  sqlite3* db = nullptr;
  // A separate read-only connection sees only what was committed, which is why the batch is
  // committed just above.
  if (sqlite3_open_v2(install_.File("Project0001.mdb").c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before throwing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open the site database");
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(error);
  }
  std::vector<std::string> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    // Columns are joined with '|' and a NULL value is written "NULL", so a row of 77 and NULL
    // reads "77|NULL".
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> StatisticsSite::EventLog() const {
  std::string path = install_.File("Project0001.txt");
  std::vector<std::string> lines;
  // A site that has logged nothing yet has no file; that gives an empty list, not an error.
  if (!std::filesystem::exists(path)) return lines;
  std::istringstream log(ReadFile(path));
  // Each line loses its first eleven characters; a line shorter than that makes substr throw
  // std::out_of_range.
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(11));
  return lines;
}

// One combined-format record with a fixed client, status 200 and a fixed agent; " +0000" is added
// after `time`, so ("07/Jan/2007:10:00:00", "/a.htm", 512, "-") gives [07/Jan/2007:10:00:00
// +0000], then "GET /a.htm HTTP/1.1" 200 512 "-" and the agent.
std::string NcsaLine(const std::string& time, const std::string& path, int bytes,
                     const std::string& referrer) {
  return "192.0.2.1 - - [" + time + " +0000] \"GET " + path + " HTTP/1.1\" 200 " +
         std::to_string(bytes) + " \"" + referrer + "\" \"Mozilla/5.0\"";
}

}  // namespace tf::test
