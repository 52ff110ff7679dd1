#include "engine/site/projects_database.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "engine/common/busy.h"
#include "engine/common/files.h"
#include "engine/common/registry_values.h"
#include "engine/common/text.h"
#include "engine/common/message_box.h"
#include "engine/logs/file_access.h"
#include "engine/site/installation.h"
#include "engine/store/database_files.h"
#include "engine/store/field_values.h"
#include "engine/store/settings_table.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

constexpr std::size_t kAddErrorSize = 1000;
constexpr char kCannotInitialize[] = "Cannot initialize project database";
// The projects database's own record of the highest site number it gave.
constexpr char kHighestProjectKey[] = "HighestProjectID";
// The last site number there is (ProjectID is a 32-bit integer).
constexpr std::int64_t kLastProjectID = std::numeric_limits<std::int32_t>::max();
// How often the list's lock file is taken again when it went while this
// program waited for it. No program removes it: whoever deleted it only
// made a new one to take; one deleted each time fails, as a site's does.
constexpr int kListLockTakes = 16;

}  // namespace

CProjectsDatabase::ListChange::ListChange(CProjectsDatabase& projects)
    : projects_(projects), lock_(projects.list_lock_), path_(DataFolderPath("Tallyfox.ldb")) {
  SiteFileLock::Result result = lock_.Acquire(path_, false, &failure_);
  if (result == SiteFileLock::Result::kBusy) {
    if (projects.list_wait_notice_) projects.list_wait_notice_(path_);
    result = lock_.Acquire(path_, true, &failure_);
  }
  for (int take = 1; result == SiteFileLock::Result::kRemoved && take < kListLockTakes; ++take) {
    result = lock_.Acquire(path_, true, &failure_);
  }
  if (result == SiteFileLock::Result::kRemoved) failure_ = ELOOP;
  // Without it (a folder with files in its place, a file this account may
  // not open) two programs could number two sites alike: the change is
  // refused.
  held_ = result == SiteFileLock::Result::kAcquired;
}

CProjectsDatabase::ListChange::~ListChange() {
  projects_.Checkpoint();
  if (held_) lock_.Release();
}

std::string CProjectsDatabase::ListChange::Refusal() const {
  return "The site list's lock file " + path_ + " cannot be used: " + LockFileFailure(failure_);
}

CProjectsDatabase::~CProjectsDatabase() { Close(); }

bool CProjectsDatabase::Open() {
  return OpenInstalledDatabase(connection_, "Tallyfox.mdb", "TallyfoxTemplate.mdb",
                               "Error opening projects database", "Error opening Tallyfox.mdb");
}

void CProjectsDatabase::Close() {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    CloseDatabase(pending_);
  }
  CloseDatabase(connection_);
}

bool CProjectsDatabase::LoadProjects() {
  if (!connection_) return false;
  // One read of the registry for every site's path.
  DataFolderScope folder;
  try {
    db::Recordset rs;
    rs.Open("SELECT * FROM tblProjects", *connection_, db::kOpenDynamic, db::kLockPessimistic);
    for (; !rs.IsEof(); rs.MoveNext()) {
      auto site = std::make_unique<CSite>(installation_);
      site->LoadIdentity(rs);
      installation_.SiteList.Add(std::move(site));
      PumpMessages();
    }
    return true;
  } catch (const db::Error&) {
    return false;
  }
}

CSite* CProjectsDatabase::LoadProject(std::string_view name) {
  if (!connection_) return nullptr;
  auto site = std::make_unique<CSite>(installation_);
  try {
    db::Recordset rs = connection_->OpenRecordset("SELECT * FROM tblProjects WHERE ProjectName=?",
                                                  {com::Variant(name)});
    if (rs.IsEof()) return nullptr;
    // Listed as LoadProjects lists it, also when its database cannot be
    // opened: what is done with it then says why.
    site->LoadIdentity(rs);
  } catch (const db::Error&) {
    return nullptr;
  }
  CSiteList& sites = installation_.SiteList;
  std::lock_guard<std::recursive_mutex> lock(sites.mutex());
  if (CSite* listed = sites.Find(site->ProjectID)) return listed;
  return &sites.Add(std::move(site));
}

bool CProjectsDatabase::UpdateProjects() {
  if (!connection_) return false;
  std::vector<ProjectRow> rows;
  if (!ReadProjectRows(rows)) return false;
  CSiteList& sites = installation_.SiteList;
  std::lock_guard<std::recursive_mutex> lock(sites.mutex());
  for (const ProjectRow& row : rows) {
    CSite* site = sites.Find(row.ProjectID);
    // The identity row goes with the settings, once what another program
    // stored meanwhile has been taken (see CSite::StoreSettings).
    if (site != nullptr && site->settings_changed) site->StoreSettingsIfFree();
    PumpMessages();
  }
  return true;
}

std::int64_t CProjectsDatabase::HighestStoredProjectID() {
  std::int64_t highest = 0;
  // The number kept of the highest ever given counts only when a next
  // number can follow it: a value out of that range, or no number at all
  // (a damaged or hand-made row), tells nothing, and the rows tell.
  if (auto stored = ReadSetting(connection_.get(), SettingsTable::kInteger, kHighestProjectKey)) {
    const std::string text = stored->ToString();
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && value >= 0 &&
        value < kLastProjectID) {
      highest = value;
    }
  }
  try {
    db::Recordset rs;
    rs.Open("SELECT Max(ProjectID) AS Highest FROM tblProjects", *connection_);
    if (!rs.IsEof()) highest = std::max(highest, rs.Field("Highest").ToInt64());
  } catch (const db::Error&) {
  }
  return highest;
}

bool CProjectsDatabase::NameStored(std::string_view name, std::int32_t except_project_id) {
  if (!connection_) return false;
  try {
    db::Recordset rs = connection_->OpenRecordset(
        "SELECT ProjectID FROM tblProjects WHERE ProjectName=? AND ProjectID<>?",
        {com::Variant(name), com::Variant(except_project_id)});
    return !rs.IsEof();
  } catch (const db::Error&) {
    return false;
  }
}

bool CProjectsDatabase::NameTaken(std::string_view name, const CSite* except) {
  {
    CSiteList& sites = installation_.SiteList;
    std::lock_guard<std::recursive_mutex> lock(sites.mutex());
    if (sites.NameInUse(name, except)) return true;
  }
  return NameStored(name, except != nullptr ? except->ProjectID : 0);
}

bool CProjectsDatabase::NumberNewSite(CSite& site) {
  site.SetIdentityDefaults();
  const bool default_name = site.DatabaseName == DefaultDatabaseName(site.ProjectID);
  std::int64_t highest = connection_ ? HighestStoredProjectID() : 0;
  {
    CSiteList& sites = installation_.SiteList;
    std::lock_guard<std::recursive_mutex> lock(sites.mutex());
    highest = std::max<std::int64_t>(highest, sites.HighestProjectID(&site));
  }
  // Numbers are never given twice, so none is left past the last.
  if (highest >= kLastProjectID) return false;
  site.ProjectID = static_cast<std::int32_t>(highest + 1);
  if (!default_name) return true;
  site.DatabaseName = DefaultDatabaseName(site.ProjectID);
  // A file left by a site removed long ago keeps its number for itself.
  while (PathExists(site.DatabasePath())) {
    if (site.ProjectID == kLastProjectID) return false;
    ++site.ProjectID;
    site.DatabaseName = DefaultDatabaseName(site.ProjectID);
  }
  return true;
}

CProjectsDatabase::AddResult CProjectsDatabase::AddProject(CSite& site) {
  ListChange change(*this);
  if (!change.held()) {
    ShowMessageBox(change.Refusal(), kCannotInitialize, kMbIconError);
    return AddResult::kFailed;
  }
  if (NameStored(site.ProjectName)) return AddResult::kNameTaken;
  if (!NumberNewSite(site)) {
    ShowMessageBox("Tallyfox is unable to number this project: project numbers end at " +
                       std::to_string(kLastProjectID) + ", which is given already.",
                   kCannotInitialize, kMbIconError);
    return AddResult::kFailed;
  }

  // The database first: a row is only written for a site whose database is
  // its own, and an existing file is never taken over.
  std::string path = site.DatabasePath();
  if (path.empty() || !CopyTemplate("ProjectTemplate.mdb", path)) {
    ShowMessageBox(
        "Tallyfox is unable to copy the ProjectTemplate.mdb database to initialize a database for "
        "this project.",
        kCannotInitialize, kMbIconError);
    return AddResult::kFailed;
  }
  std::string error;
  if (!ExecuteSql("INSERT INTO tblProjects (ProjectID, ProjectName, UserName, UserPassword, "
                  "DatabaseName) VALUES (?, ?, ?, ?, ?)",
                  {com::Variant(site.ProjectID), com::Variant(site.ProjectName),
                   com::Variant(site.UserName), com::Variant(site.UserPassword),
                   com::Variant(site.DatabaseName)},
                  &error, kAddErrorSize)) {
    RemoveFile(path);
    ShowMessageBox("Tallyfox is unable to add this project to Tallyfox.mdb: " + error,
                   kCannotInitialize, kMbIconError);
    return AddResult::kFailed;
  }
  StoreSettingInteger(kHighestProjectKey, site.ProjectID);
  if (!site.OpenSiteDatabase()) return AddResult::kFailed;
  // Its settings too, before another program can find the new site.
  site.settings_changed = true;
  site.StoreSettings();
  return AddResult::kAdded;
}

bool CProjectsDatabase::DeleteProject(CSite* site) {
  if (site == nullptr) return false;
  ListChange change(*this);
  if (!change.held()) {
    site->SetError(change.Refusal());
    return false;
  }
  if (site->state == kSiteRunning || site->state == kSiteStopping) {
    site->SetError("The site is in use by another program");
    return false;
  }
  const CSite::LockResult lock = site->TakeLock(false);
  if (lock == CSite::LockResult::kBusy) {
    site->SetError("The site is in use by another program");
    return false;
  }
  // Nor removed without its lock; a row that names no database file has
  // none to take and goes.
  if (lock == CSite::LockResult::kNoLockFile && !site->DatabasePath().empty()) {
    return site->NoteNoLockFile();
  }
  // The row first: from now on no program finds the site.
  ExecuteSql("DELETE FROM tblProjects WHERE ProjectID=?", {com::Variant(site->ProjectID)});
  DropPendingChanges(site->ProjectID, std::numeric_limits<std::int64_t>::max());
  // Another program removed the files already.
  if (lock != CSite::LockResult::kRemoved) {
    site->ForceCloseSiteDatabase();
    std::string path = site->DatabasePath();
    RemoveFile(path);
    if (!path.empty()) {
      RemoveFile(WriteAheadLogPath(path));
      RemoveFile(path + "-shm");
    }
    for (const char* extension : {"ses", "txt"}) RemoveFile(site->SideFilePath(extension));
    // Whoever waited for the site's lock finds it removed.
    if (lock == CSite::LockResult::kLocked) site->UnlockRemoved();
  }
  installation_.SiteList.Remove(site);
  return true;
}

bool CProjectsDatabase::ProjectStored(std::int32_t project_id) {
  if (!connection_) return true;
  try {
    db::Recordset rs = connection_->OpenRecordset("SELECT ProjectID FROM tblProjects WHERE ProjectID=?",
                                                  {com::Variant(project_id)});
    return !rs.IsEof();
  } catch (const db::Error&) {
    return true;  // unknown: the site stays
  }
}

bool CProjectsDatabase::ReadProjectRows(std::vector<ProjectRow>& rows) {
  rows.clear();
  if (!connection_) return false;
  try {
    db::Recordset rs = connection_->OpenRecordset("SELECT * FROM tblProjects");
    for (; !rs.IsEof(); rs.MoveNext()) {
      const com::Variant& id = rs.Field("ProjectID");
      if (id.is_null()) continue;
      ProjectRow row;
      row.ProjectID = id.ToInt32();
      row.ProjectName = TextFieldValue(rs.Field("ProjectName"), CSite::kProjectNameSize);
      row.UserName = TextFieldValue(rs.Field("UserName"), CSite::kUserNameSize);
      row.UserPassword = TextFieldValue(rs.Field("UserPassword"), CSite::kUserPasswordSize);
      row.DatabaseName = TextFieldValue(rs.Field("DatabaseName"), CSite::kDatabaseNameSize);
      rows.push_back(std::move(row));
    }
    return true;
  } catch (const db::Error&) {
    rows.clear();
    return false;
  }
}

bool CProjectsDatabase::StoreProjectRecord(CSite& site) {
  return ExecuteSql(
      "UPDATE tblProjects SET ProjectName=?, UserName=?, UserPassword=? WHERE ProjectID=?",
      {com::Variant(site.ProjectName), com::Variant(site.UserName),
       com::Variant(site.UserPassword), com::Variant(site.ProjectID)});
}

bool CProjectsDatabase::LoadProjectRecord(CSite& site) {
  if (!connection_) return false;
  db::Recordset rs;
  try {
    rs.Open("SELECT * FROM tblProjects WHERE ProjectID=?", *connection_,
            {com::Variant(site.ProjectID)}, db::kOpenDynamic, db::kLockPessimistic);
  } catch (const db::Error&) {
    return false;
  }
  if (rs.IsEof()) return true;  // no row: the site keeps what it has
  const std::pair<const char*, std::string*> fields[] = {{"ProjectName", &site.ProjectName},
                                                         {"UserName", &site.UserName},
                                                         {"UserPassword", &site.UserPassword}};
  const std::size_t sizes[] = {CSite::kProjectNameSize, CSite::kUserNameSize,
                               CSite::kUserPasswordSize};
  for (int i = 0; i < 3; ++i) {
    const com::Variant& value = rs.Field(fields[i].first);
    if (value.is_null()) break;  // reading stops, what was read stays
    *fields[i].second = TextFieldValue(value, sizes[i]);
  }
  return true;
}

db::Connection* CProjectsDatabase::PendingConnection() {
  if (pending_ && pending_->IsOpen()) return pending_.get();
  if (!connection_) return nullptr;
  auto connection = std::make_unique<db::Connection>();
  try {
    connection->Open(connection_->path());
    // The rows are read one at a time, and the pages a drop walks through
    // are looked at once: a cache of the connection's usual size would
    // only fill with them.
    connection->Execute("PRAGMA cache_size=-1024");
    // Made by the first program that needs it: older projects databases lack it.
    connection->Execute("CREATE TABLE IF NOT EXISTS tblPendingChanges (ChangeID INTEGER PRIMARY "
                        "KEY AUTOINCREMENT, ProjectID INTEGER NOT NULL, Changes TEXT)");
  } catch (const db::Error&) {
    return nullptr;
  }
  pending_ = std::move(connection);
  return pending_.get();
}

bool CProjectsDatabase::AddPendingChanges(std::int32_t project_id, std::string_view changes,
                                          std::int64_t taken) {
  if (changes.size() > kMaxHandedChangeBytes) return false;
  std::lock_guard<std::mutex> lock(pending_mutex_);
  db::Connection* connection = PendingConnection();
  if (connection == nullptr) return false;
  // The number is above the site's mark, so that a table put back from a
  // backup (or numbered from 1 again) gives no number the site counts as
  // taken already; and above every number the table holds or ever gave
  // (its sequence, which explicit numbers raise too), so that a take
  // running meanwhile cannot count this change as taken without applying
  // it. A take marks the numbers up to the last row it read: if it read
  // before this insert, that row was in the table then, so its number is
  // at most the sequence, below this one; if it read after, it started
  // from a mark below this number (given by an earlier take, committed
  // before `taken` was read or itself reading before this insert), so it
  // read this row and applies it. One statement finds the number and
  // inserts the row under the database's write lock: no other writer
  // comes between. With no number left (the mark at the last there is)
  // the change is not kept, and its program stores it once the site is free.
  try {
    return connection->Execute(
               "INSERT INTO tblPendingChanges (ChangeID, ProjectID, Changes) "
               "SELECT Above + 1, ?, ? FROM (SELECT max(?, "
               "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'tblPendingChanges'), 0), "
               "coalesce((SELECT max(ChangeID) FROM tblPendingChanges), 0)) AS Above) "
               "WHERE Above < 9223372036854775807",
               {com::Variant(project_id), com::Variant(BytesToHex(changes)),
                com::Variant::I8(taken)}) == 1;
  } catch (const db::Error&) {
    return false;
  }
}

void CProjectsDatabase::ReadPendingChanges(std::int32_t project_id, std::int64_t after,
                                           const std::function<void(PendingChange)>& each) {
  std::vector<std::int64_t> numbers;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    db::Connection* connection = PendingConnection();
    if (connection == nullptr) return;
    try {
      db::Recordset rs = connection->OpenRecordset(
          "SELECT ChangeID FROM tblPendingChanges WHERE ProjectID=? AND ChangeID>? ORDER BY ChangeID",
          {com::Variant(project_id), com::Variant::I8(after)});
      for (; !rs.IsEof(); rs.MoveNext()) numbers.push_back(rs.Field(0).ToInt64());
    } catch (const db::Error&) {
      return;
    }
  }
  constexpr std::int64_t kLongestHex = 2 * static_cast<std::int64_t>(kMaxHandedChangeBytes);
  for (std::int64_t number : numbers) {
    PendingChange change{number, {}, false};
    {
      std::lock_guard<std::mutex> lock(pending_mutex_);
      db::Connection* connection = PendingConnection();
      if (connection == nullptr) return;
      try {
        // Its size first: a longer one is nobody's change, and is not read.
        std::optional<std::int64_t> size = connection->ValueSize("tblPendingChanges", "Changes", number);
        if (!size || *size <= kLongestHex) {
          db::Recordset rs = connection->OpenRecordset(
              "SELECT Changes FROM tblPendingChanges WHERE ChangeID=?", {com::Variant::I8(number)});
          if (rs.IsEof()) continue;  // gone meanwhile: its site was removed
          const std::string hex = rs.Field(0).ToString();
          change.readable = hex.size() <= static_cast<std::size_t>(kLongestHex) &&
                            hex.size() % 2 == 0 &&
                            HexToBytes(hex, change.bytes, hex.size() / 2 + 1) == hex.size() / 2;
        }
      } catch (const db::Error&) {
        // The later ones wait for the next take: none is counted as taken
        // past one that was not looked at.
        return;
      }
    }
    each(std::move(change));
  }
}

std::int64_t CProjectsDatabase::LastPendingChange(std::int32_t project_id) {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  db::Connection* connection = PendingConnection();
  if (connection == nullptr) return 0;
  try {
    db::Recordset rs = connection->OpenRecordset(
        "SELECT Max(ChangeID) AS Last FROM tblPendingChanges WHERE ProjectID=?",
        {com::Variant(project_id)});
    return rs.IsEof() || rs.Field("Last").is_null() ? 0 : rs.Field("Last").ToInt64();
  } catch (const db::Error&) {
    return 0;
  }
}

std::vector<std::int32_t> CProjectsDatabase::SitesWithPendingChanges() {
  std::vector<std::int32_t> sites;
  std::lock_guard<std::mutex> lock(pending_mutex_);
  db::Connection* connection = PendingConnection();
  if (connection == nullptr) return sites;
  try {
    db::Recordset rs =
        connection->OpenRecordset("SELECT DISTINCT ProjectID FROM tblPendingChanges");
    for (; !rs.IsEof(); rs.MoveNext()) sites.push_back(rs.Field(0).ToInt32());
  } catch (const db::Error&) {
  }
  return sites;
}

void CProjectsDatabase::DropPendingChanges(std::int32_t project_id, std::int64_t up_to) {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  db::Connection* connection = PendingConnection();
  if (connection == nullptr) return;
  try {
    connection->Execute(
        "DELETE FROM tblPendingChanges WHERE (ProjectID=? AND ChangeID<=?) OR ProjectID NOT IN "
        "(SELECT ProjectID FROM tblProjects)",
        {com::Variant(project_id), com::Variant::I8(up_to)});
  } catch (const db::Error&) {
  }
}

void CProjectsDatabase::Checkpoint() { CheckpointDatabase(connection_.get()); }

bool CProjectsDatabase::ExecuteSql(std::string_view sql, const db::Params& params,
                                   std::string* error_text, std::size_t error_size) {
  return tf::ExecuteSql(connection_.get(), sql, params, error_text, error_size) != 0;
}

}  // namespace tf
