// CProjectsDatabase: the program's one connection to the projects database
// Tallyfox.mdb in the install folder, which lists the sites (tblProjects)
// and keeps the system settings. It loads the site list, writes changed
// sites back, and adds and deletes sites with their own database files.
// Its operations run on the caller's thread; the console calls them from
// its dialog thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/database.h"
#include "engine/store/site_file_lock.h"

namespace tf {

class CSite;
class Installation;

// What tblProjects holds of one site.
struct ProjectRow {
  std::int32_t ProjectID = 0;
  std::string ProjectName;
  std::string UserName;
  std::string UserPassword;
  std::string DatabaseName;
};

class CProjectsDatabase {
 public:
  // The projects database of the installation, whose site list it loads
  // and whose settings it stores.
  explicit CProjectsDatabase(Installation& installation) : installation_(installation) {}
  virtual ~CProjectsDatabase();
  CProjectsDatabase(const CProjectsDatabase&) = delete;
  CProjectsDatabase& operator=(const CProjectsDatabase&) = delete;

  // Opens Tallyfox.mdb, made from TallyfoxTemplate.mdb when missing (an
  // existing file is never replaced). Failures are shown to the user.
  bool Open();
  void Close();

  // One new site per row, each loaded with its settings, at the head of the
  // installation's site list. False on a database error; the sites loaded so far stay.
  bool LoadProjects();
  // For a program that works on one site: the stored site of that name
  // (letter case aside), loaded with its settings and listed as
  // LoadProjects lists it, or the listed one that has its ProjectID; no
  // other site is loaded. nullptr when no stored site has the name.
  CSite* LoadProject(std::string_view name);
  // Writes the identity row and the settings of every listed site marked as
  // changed. A site that another program runs meanwhile is waited for, or
  // with kWhenFree stays marked, to be stored later (FollowStoredSites).
  // False when tblProjects cannot be read.
  enum class StoreWait { kWait, kWhenFree };
  bool UpdateProjects(StoreWait wait = StoreWait::kWait);
  enum class AddResult { kAdded, kNameTaken, kFailed };
  // The site's row and its database, copied from ProjectTemplate.mdb, with
  // the site's settings stored; the site's database is then open. Every program adds and removes sites one
  // at a time (the lock file "Tallyfox.ldb"): the site is numbered 1 + the
  // highest number ever stored, so no site gets a removed one's number,
  // and a name that a stored site has (letter case aside) gives kNameTaken.
  // A failure is shown to the user and gives kFailed; an existing database
  // file is never replaced.
  AddResult AddProject(CSite& site);
  // The site's database and side files, its row, and the site itself
  // (removed from the site list). Refused while another program runs,
  // stores or resets the site: false, with the site's error text "The site
  // is in use by another program"; the site stays. A site that another
  // program removed already is only removed from the list.
  bool DeleteProject(CSite* site);
  // Whether a stored site has the name (letter case aside).
  bool NameStored(std::string_view name);
  // Whether the site still has its row (another program may remove it).
  bool ProjectStored(std::int32_t project_id);
  // Every row, in the table's order; false when the table cannot be read.
  bool ReadProjectRows(std::vector<ProjectRow>& rows);
  // Writes the site's name and logon into its row.
  bool StoreProjectRecord(CSite& site);
  // Reads the site's name and logon from its row again.
  bool LoadProjectRecord(CSite& site);
  // One statement; false with the database's description in error_text.
  bool ExecuteSql(std::string_view sql, const db::Params& params = {},
                  std::string* error_text = nullptr, std::size_t error_size = 0);

  // The installation's system settings: read into a new snapshot, missing
  // keys keeping their value; or the current snapshot stored.
  bool LoadSystemSettings();
  bool StoreSystemSettings();
  bool GetSettingInteger(std::string_view key, std::int32_t& value);
  bool GetSettingString(std::string_view key, std::string& value, std::size_t size);
  bool StoreSettingInteger(std::string_view key, std::int32_t value);
  bool StoreSettingString(std::string_view key, std::string_view value);

  db::Connection* connection() { return connection_.get(); }

 private:
  // The highest ProjectID ever stored, rows removed since included.
  std::int32_t HighestStoredProjectID();
  // The number and database name of a new site, under the list lock.
  void NumberNewSite(CSite& site);

  Installation& installation_;
  ConnectionHolder connection_;
  // Held while a site is added or removed: the programs change the list
  // one at a time.
  SiteFileLock list_lock_;
};

}  // namespace tf
