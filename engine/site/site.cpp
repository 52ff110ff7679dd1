#include "engine/site/site.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "engine/common/files.h"
#include "engine/common/path.h"
#include "engine/common/registry_values.h"
#include "engine/common/shared_figure.h"
#include "engine/common/text.h"
#include "engine/site/installation.h"
#include "engine/site/site_name_work.h"
#include "engine/store/field_values.h"
#include "engine/store/site_indexes.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

constexpr std::size_t kNormalizedDomainSize = 100;
// How often a take finds the lock file gone while the site is still there
// before it gives up (see TakeLock).
constexpr int kLockFileTakes = 16;

}  // namespace

std::string DefaultDatabaseName(std::int32_t project_id) {
  char name[CSite::kDatabaseNameSize];
  std::snprintf(name, sizeof name, "Project%04d.mdb", static_cast<int>(project_id));
  return name;
}

CSite::CSite(Installation& installation) : installation_(installation) { SetDefaults(); }

const std::shared_ptr<SiteNameWork>& CSite::NameWork(MakeNameWork make) {
  std::call_once(name_work_once_, [&] {
    name_work_ = make(*this);
    name_work_made_.store(true, std::memory_order_release);
  });
  return name_work_;
}

SiteNameWork* CSite::MadeNameWork() const {
  return name_work_made_.load(std::memory_order_acquire) ? name_work_.get() : nullptr;
}

void CSite::SetDefaults() {
  const std::shared_ptr<const SystemSettings> system = installation_.settings();
  settings.HomePage = system->DefaultHomePage;
  settings.SessionTimelimit = system->DefaultSessionTimelimit;
  settings.DateFormat = system->DefDateFormat;
  settings.Timezone = LocalZoneOffsetSeconds();
}

CSite::~CSite() {
  WaitForAnalysisHolds();
  if (SiteNameWork* names = MadeNameWork()) names->Detach();
  target_hits.index.Clear();
  CloseEventLog();
  CloseDatabase(database_.holder());
}

// --- Analysis hold -----------------------------------------------------------

void CSite::HoldForAnalysis() {
  std::lock_guard<std::mutex> guard(hold_mutex_);
  ++analysis_holds_;
}

void CSite::ReleaseAnalysisHold() {
  // Notified under the mutex: once the waiting destructor can take it, this
  // thread no longer touches the site.
  std::lock_guard<std::mutex> guard(hold_mutex_);
  --analysis_holds_;
  hold_released_.notify_all();
}

bool CSite::HeldHere() {
  std::lock_guard<std::mutex> guard(hold_mutex_);
  return analysis_holds_ > 0;
}

void CSite::WaitForAnalysisHolds() {
  std::int32_t running = kSiteRunning;
  state.compare_exchange_strong(running, kSiteStopping);
  std::unique_lock<std::mutex> guard(hold_mutex_);
  hold_released_.wait(guard, [this] { return analysis_holds_ == 0; });
}

// --- Locks ---------------------------------------------------------------

void CSite::LockSite() { statistics_lock_.Enter(); }
void CSite::UnlockSite() { statistics_lock_.Leave(); }

// --- The site database -----------------------------------------------------

bool CSite::OpenSiteDatabase() {
  DatabaseLockGuard lock(database_);
  if (open_count_ < 1) {
    // Every use of the connection holds the site's database lock (see
    // SiteDatabase), so the library need not lock each call as well.
    if (!OpenDatabase(database_.holder(), DatabasePath(), this, db::Connection::Serialization::kByCaller)) {
      return false;
    }
    AddMissingSiteIndexes(*database_.connection());
    KeepTemporaryDataInMemory(*database_.connection());
  }
  ++open_count_;
  return true;
}

void CSite::CloseSiteDatabase() {
  DatabaseLockGuard lock(database_);
  if (open_count_ == 0) return;
  if (--open_count_ == 0) CloseDatabase(database_.holder());
}

void CSite::ForceCloseSiteDatabase() {
  DatabaseLockGuard lock(database_);
  open_count_ = 0;
  CloseDatabase(database_.holder());
}

std::string CSite::DatabasePath() const {
  if (!IsPlainFileName(DatabaseName)) return {};
  return DataFolderPath(DatabaseName);
}

std::string CSite::DatabasePathWithExtension() const { return SideFilePath("ses"); }

std::string CSite::SideFilePath(std::string_view extension) const {
  std::string path = DatabasePath();
  return path.empty() ? path : ChangeExtension(path, extension);
}

bool CSite::RemovedElsewhere(const std::string& database) {
  return !database.empty() && !PathExists(database) &&
         !installation_.ProjectsDatabase.ProjectStored(ProjectID);
}

bool CSite::NoteRemoved() {
  removed_ = true;
  SetError("The site was removed by another program");
  return false;
}

CSite::LockResult CSite::TakeLock(bool wait) {
  // Held in this process already: no other program can have removed it.
  if (file_lock_.Reenter()) return LockResult::kLocked;
  lock_failure_ = 0;
  const std::string database = DatabasePath();
  if (database.empty()) return LockResult::kNoLockFile;
  const std::string path = ChangeExtension(database, "ldb");
  // A lock file that went while this program waited for it is a removal
  // only when the site went too: else whoever deleted it only made a new
  // one to take. Bounded: a file deleted each time it is made fails the
  // lock, as one replaced each time does.
  for (int take = 0; take < kLockFileTakes; ++take) {
    // A removed site's lock file is not made again.
    if (RemovedElsewhere(database)) return LockResult::kRemoved;
    int failure = 0;
    switch (file_lock_.Acquire(path, wait, &failure)) {
      case SiteFileLock::Result::kAcquired:
        // Removed while this program waited: the file it holds is a new one.
        if (RemovedElsewhere(database)) {
          file_lock_.ReleaseAndRemove(path);
          return LockResult::kRemoved;
        }
        return LockResult::kLocked;
      case SiteFileLock::Result::kRemoved: break;
      case SiteFileLock::Result::kBusy: return LockResult::kBusy;
      case SiteFileLock::Result::kFailed: lock_failure_ = failure; return LockResult::kNoLockFile;
    }
  }
  lock_failure_ = ELOOP;
  return LockResult::kNoLockFile;
}

bool CSite::NoteNoLockFile() {
  const std::string path = SideFilePath("ldb");
  // Without a database name there is no database to run or store either.
  SetError(path.empty() ? "Unable to open database for site"
                        : "The site's lock file " + path +
                              " cannot be used: " + LockFileFailure(lock_failure_));
  return false;
}

bool CSite::LockForRun(bool wait) {
  const LockResult lock = TakeLock(wait);
  found_held_ = lock == LockResult::kBusy;
  switch (lock) {
    case LockResult::kLocked: return true;
    case LockResult::kRemoved: return NoteRemoved();
    case LockResult::kNoLockFile: return NoteNoLockFile();
    case LockResult::kBusy: break;
  }
  SetError("The site is in use by another program");
  return false;
}

void CSite::UnlockForRun() {
  file_lock_.Release();
  if (file_lock_.Held()) return;
  std::lock_guard<std::mutex> guard(text_mutex_);
  lines_for_next_log_.clear();
}

void CSite::UnlockRemoved() { file_lock_.ReleaseAndRemove(SideFilePath("ldb")); }

// --- Identity and reload -----------------------------------------------------

bool CSite::LoadIdentity(db::Recordset& projects) {
  ProjectName.clear();
  // A null ProjectID, ProjectName or DatabaseName ends the reading of the
  // row; a null logon name or password is read as empty.
  auto required = [&](std::string_view column) -> const com::Variant& {
    const com::Variant& value = projects.Field(column);
    if (value.is_null()) throw db::Error(0, "Invalid use of Null");
    return value;
  };
  try {
    ProjectID = required("ProjectID").ToInt32();
    ProjectName = TextFieldValue(required("ProjectName"), kProjectNameSize);
    UserName = TextFieldValue(projects.Field("UserName"), kUserNameSize);
    UserPassword = TextFieldValue(projects.Field("UserPassword"), kUserPasswordSize);
    DatabaseName = TextFieldValue(required("DatabaseName"), kDatabaseNameSize);
  } catch (const db::Error&) {
  }
  return LoadSiteSettings();
}

bool CSite::LoadSiteSettings() {
  const DatabaseStamp before = StampDatabase(DatabasePath());
  if (!OpenSiteDatabase()) return false;
  LoadSettings(kLoadAll);
  CloseSiteDatabase();
  followed_files = before;
  return true;
}

bool CSite::StoreIdentity(db::Recordset& projects) {
  projects.SetField("ProjectName", com::Variant(ProjectName));
  projects.SetField("UserName", com::Variant(UserName));
  projects.SetField("UserPassword", com::Variant(UserPassword));
  projects.SetField("DatabaseName", com::Variant(DatabaseName));
  return true;
}

std::int32_t CSite::StoredChangeCount(std::int32_t otherwise) {
  std::int32_t stored = otherwise;
  GetIntegerParameter("ChangeCount", stored);
  return stored;
}

bool CSite::ReloadIfChanged() {
  bool opened = OpenSiteDatabase();
  bool changed = false;
  // A store of another program that ends while this one reads is read again.
  constexpr int kReads = 3;
  for (int read = 0; read < kReads && StoredChangeCount(ChangeCount) != ChangeCount; ++read) {
    TakeStored();
    changed = true;
  }
  if (opened) CloseSiteDatabase();
  return changed;
}

void CSite::ForgetRunStart() { WriteFigure(history.LastScanDate, stored_.history.LastScanDate); }

void CSite::ResetRunFields() {
  WriteFigure(progress.start_time, 0);
  WriteFigure(progress.record_count, 0);
  WriteFigure(progress.log_size, 0);
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    status_text_.clear();
  }
  if (SiteNameWork* names = MadeNameWork()) names->ResetRunCounters();
}

int CSite::CountPendingTranslations() {
  SiteNameWork* names = MadeNameWork();
  return names ? names->CountPending() : 0;
}

void CSite::CountUnreadLine(std::string_view file, std::string_view place) {
  // The first few say where to look; the count in the run summary says how
  // many there are.
  constexpr std::int32_t kTracedUnreadLines = 5;
  if (++history.stUnreadLines <= kTracedUnreadLines) {
    Trace("Log line not read: " + std::string(file) + " " + std::string(place));
  }
}

void CSite::RaiseLastFileDate(TimeValue date) {
  if (date > history.LastFileDate) WriteFigure(history.LastFileDate, date);
}

// --- Domain, schedule, target hits ------------------------------------------

void NormalizeDomainName(CSite& site, std::string_view domain) {
  while (!domain.empty() && domain.front() == ' ') domain.remove_prefix(1);
  std::size_t scheme = domain.find("://");
  if (scheme != std::string_view::npos) domain.remove_prefix(scheme + 3);
  if (FindCaseless(domain.substr(0, 4), "www.") == 0) domain.remove_prefix(4);
  domain = domain.substr(0, domain.find('/'));
  SafeCopy(site.normalized_domain, domain, kNormalizedDomainSize);
}

bool ScheduleHasHour(const SiteSettings& settings, TimeValue t) {
  double x = t + 0.4;
  int hour = static_cast<int>(std::fmod(x / 3600, 24));
  int weekday = static_cast<int>(std::fmod(x / kSecondsPerDay, 7));
  if (hour < 0 || hour > 23 || weekday < 0 || weekday > 6) return false;
  return (settings.RunSchedule[weekday] >> hour & 1) != 0;
}

TimeValue NextScheduledRun(const CSite& site, TimeValue now) {
  if (site.settings.EnableSchedule == 0) return 0;
  TimeValue hour_start = now - std::fmod(now, 3600);
  for (int k = 1; k <= 168; ++k) {
    TimeValue t = hour_start + 3600.0 * k;
    if (ScheduleHasHour(site.settings, t)) return t;
  }
  return 0;
}

TimeValue NextScheduledRun(const CSite& site) { return NextScheduledRun(site, NowLocalSeconds()); }

int CompareTargetHitGroups(const TargetHitGroup& a, const TargetHitGroup& b) {
  const std::int32_t left[] = {a.keyword_phrase, a.phrase_category, a.referring_site,
                               a.referring_category};
  const std::int32_t right[] = {b.keyword_phrase, b.phrase_category, b.referring_site,
                                b.referring_category};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

void FreeTargetHitPages(TargetHitGroup& group) { group.targets.clear(); }

}  // namespace tf
