// CProjectsDatabase: the program's one connection to the projects database
// Tallyfox.mdb in the install folder, which lists the sites (tblProjects)
// and keeps the system settings. It loads the site list, writes changed
// sites back, and adds and deletes sites with their own database files.
// Its operations run on the caller's thread, on several threads at once
// (the console's dialog thread, the service's command threads, the
// scheduler, the runs): the connection serialises itself, and none of them
// holds a transaction on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/store/database.h"
#include "engine/store/site_file_lock.h"

namespace tf {

class CSite;
class Installation;

// The most bytes one change handed over holds. A change is what a user
// edited of one site, and a site is bounded to fit one message of the
// service's protocol: a frame of at most 1,000,000 bytes, less its 20-byte
// header. A row longer than that (it holds the bytes as hex, twice as many
// characters) is no program's change and is passed over unread.
inline constexpr std::size_t kMaxHandedChangeBytes = 1000000 - 20;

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
  // changed. A site that another program holds meanwhile is not waited for:
  // its changes are handed over (CSite::StoreSettingsIfFree). False when
  // tblProjects cannot be read.
  bool UpdateProjects();
  enum class AddResult { kAdded, kNameTaken, kFailed };
  // The site's row and its database, copied from ProjectTemplate.mdb, with
  // the site's settings stored; the site's database is then open. Every program adds and removes sites one
  // at a time (the lock file "Tallyfox.ldb"): the site is numbered 1 + the
  // highest number ever stored, so no site gets a removed one's number,
  // and a name that a stored site has (letter case aside) gives kNameTaken.
  // A failure (the lock file "Tallyfox.ldb" that cannot be used among them)
  // is shown to the user and gives kFailed; an existing database file is
  // never replaced.
  AddResult AddProject(CSite& site);
  // The site's database and side files, its row, and the site itself
  // (removed from the site list). Refused while another program runs,
  // stores or resets the site: false, with the site's error text "The site
  // is in use by another program"; the site stays. So is a removal while
  // either lock file cannot be used, the error text naming it. A site that
  // another program removed already is only removed from the list.
  bool DeleteProject(CSite* site);
  // The programs add and remove sites one at a time: AddProject and
  // DeleteProject hold the lock file "Tallyfox.ldb" meanwhile, waiting while
  // another program holds it, and refuse the change where the file cannot
  // be used (see Refusal). A caller that holds the site list's lock
  // around them takes this first, so that while another program holds the
  // file only that caller waits, not every user of the list. Its end puts
  // the change into Tallyfox.mdb itself (see Checkpoint).
  class ListChange {
   public:
    explicit ListChange(CProjectsDatabase& projects);
    ~ListChange();
    ListChange(const ListChange&) = delete;
    ListChange& operator=(const ListChange&) = delete;

    bool held() const { return held_; }
    // Why the list cannot be changed when the lock file is not held: the
    // file and what is wrong with it.
    std::string Refusal() const;

   private:
    CProjectsDatabase& projects_;
    SiteFileLock& lock_;
    std::string path_;
    bool held_ = false;
    int failure_ = 0;
  };
  // Called once before a change of the list waits for another program,
  // with the lock file's path (tf-analyze says what it waits for).
  void SetListWaitNotice(std::function<void(const std::string& lock_file)> notice) {
    list_wait_notice_ = std::move(notice);
  }

  // Whether a stored site other than the one numbered `except_project_id`
  // has the name (letter case aside).
  bool NameStored(std::string_view name, std::int32_t except_project_id = 0);
  // Whether a site other than `except` has the name (letter case aside):
  // one listed here, or one another program stored and this one has not
  // listed yet. Adding a site and renaming one are refused on it.
  bool NameTaken(std::string_view name, const CSite* except);
  // Whether the site still has its row (another program may remove it).
  bool ProjectStored(std::int32_t project_id);
  // Every row, in the table's order; false when the table cannot be read.
  bool ReadProjectRows(std::vector<ProjectRow>& rows);
  // Writes the site's name and logon into its row.
  bool StoreProjectRecord(CSite& site);
  // Reads the site's name and logon from its row again.
  bool LoadProjectRecord(CSite& site);
  // Changes of a site that a program could not store because another held
  // the site, kept here (numbered in the order they came) until a store of
  // the site takes them. `taken` is the number of the last change the
  // site took, as its own database holds it now: the change is numbered
  // above it and above every number the table gave, 64 bits wide. False
  // when it could not be kept: no number is left, or it is larger than
  // kMaxHandedChangeBytes, which no store would take.
  bool AddPendingChanges(std::int32_t project_id, std::string_view changes, std::int64_t taken);
  struct PendingChange {
    std::int64_t number;
    std::string bytes;  // what the stored hex text holds
    bool readable;      // hex from end to end, and no longer than the largest change
  };
  // The site's changes numbered above `after`, each handed to `each` in
  // their order as it is read: one is held at a time, and one longer than
  // the largest change is not read at all.
  void ReadPendingChanges(std::int32_t project_id, std::int64_t after,
                          const std::function<void(PendingChange)>& each);
  // The highest number of the site's changes; 0 when none are kept.
  std::int64_t LastPendingChange(std::int32_t project_id);
  // The sites that have changes kept, taken or not.
  std::vector<std::int32_t> SitesWithPendingChanges();
  // The site's changes up to that number are stored: they go, and so do
  // those of sites that are gone.
  void DropPendingChanges(std::int32_t project_id, std::int64_t up_to);

  // What this program and the others committed to the projects database
  // goes into Tallyfox.mdb itself, not only into its log, which lasts as
  // long as any program keeps the file open (the service does all day): at
  // the end of every unit of work that wrote it. See CheckpointDatabase.
  void Checkpoint();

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
  std::int64_t HighestStoredProjectID();
  // The number and database name of a new site, under the list lock; false
  // when no number is left above the highest given.
  bool NumberNewSite(CSite& site);

  Installation& installation_;
  ConnectionHolder connection_;
  // Held while a site is added or removed: the programs change the list
  // one at a time.
  SiteFileLock list_lock_;
  std::function<void(const std::string&)> list_wait_notice_;
  // The pending changes have a connection of their own: a run's thread
  // stores its site without the site list's lock, under which the
  // program's other threads use connection_.
  db::Connection* PendingConnection();
  std::mutex pending_mutex_;
  ConnectionHolder pending_;
};

}  // namespace tf
