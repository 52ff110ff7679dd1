#include "engine/site/settings_keys.h"

#include <cmath>
#include <optional>

#include "engine/common/address.h"
#include "engine/common/shared_figure.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "engine/site/site_changes.h"
#include "engine/site/site_name_work.h"
#include "engine/store/transaction.h"

namespace tf {

namespace {

// The key's name is the field's name.
// clang-format off
#define TF_FIELD(group, field) [](SiteFields s) { return &s.group->field; }
#define TF_INT_KEY(group, run, field) \
  {#field, SettingType::kInteger, run, 0, TF_FIELD(group, field), nullptr, nullptr}
#define TF_REAL_KEY(group, run, field) \
  {#field, SettingType::kReal, run, 0, nullptr, TF_FIELD(group, field), nullptr}
#define TF_DATE_KEY(group, run, field) \
  {#field, SettingType::kDate, run, 0, nullptr, TF_FIELD(group, field), nullptr}
#define TF_TEXT_KEY(group, run, field, size) \
  {#field, SettingType::kString, run, size, nullptr, nullptr, TF_FIELD(group, field)}
#define TF_MEMO_KEY(field) \
  {#field, SettingType::kMemo, false, 0, nullptr, nullptr, TF_FIELD(settings, field)}
#define TF_SCHEDULE_KEY(day) \
  {"RunSchedule" #day, SettingType::kInteger, false, 0, TF_FIELD(settings, RunSchedule[day]), \
   nullptr, nullptr}
// clang-format on

#define S_INT(field) TF_INT_KEY(settings, false, field)
#define S_REAL(field) TF_REAL_KEY(settings, false, field)
#define S_DATE(field) TF_DATE_KEY(settings, false, field)
#define S_TEXT(field, size) TF_TEXT_KEY(settings, false, field, size)
#define R_INT(field) TF_INT_KEY(history, true, field)
#define R_REAL(field) TF_REAL_KEY(history, true, field)
#define R_DATE(field) TF_DATE_KEY(history, true, field)
#define R_TEXT(field, size) TF_TEXT_KEY(history, true, field, size)

const SettingKey kSettingKeys[] = {
    S_TEXT(PersonName, 100),
    S_TEXT(EmailAddress, 100),
    S_TEXT(Notes, 250),
    S_TEXT(DomainName, 100),
    S_TEXT(HomePage, 200),
    S_TEXT(RemoveString, 200),
    S_TEXT(OldNameMask, 300),
    S_INT(OldLogAction),
    S_INT(DateFormat),
    S_TEXT(LogFileArchiveDirectory, 300),
    S_REAL(Timezone),
    S_INT(SessionTimelimit),
    S_INT(AutoTimezone),
    S_INT(HourStats),
    S_INT(DayStats),
    {"IPaddress", SettingType::kAddress, false, 200, nullptr, nullptr, nullptr},
    S_INT(VisitorsStore),
    S_INT(VisitorsTop),
    S_INT(VisitorsDomains),
    S_INT(DomainCacheSize),
    S_INT(DomainCacheOptions),
    S_INT(PathsStore),
    S_INT(PathsTop),
    S_INT(EnableSchedule),
    S_INT(TargetPageOptions),
    S_INT(TargetPhraseOptions),
    S_INT(StatusStoreCount),
    S_INT(StatusStorePage),
    TF_SCHEDULE_KEY(0),
    TF_SCHEDULE_KEY(1),
    TF_SCHEDULE_KEY(2),
    TF_SCHEDULE_KEY(3),
    TF_SCHEDULE_KEY(4),
    TF_SCHEDULE_KEY(5),
    TF_SCHEDULE_KEY(6),
    S_INT(RptUseSchedule),
    S_TEXT(RepDirectory, 300),
    S_INT(RptYesterday),
    S_INT(RptCurWeek),
    S_INT(RptCurMonth),
    S_INT(RptCurYear),
    S_INT(Rpt7days),
    S_INT(Rpt30days),
    S_INT(Rpt90days),
    S_INT(Rpt365days),
    S_INT(RptCustomdays),
    S_INT(RptCustomdaysValue),
    S_INT(FtpEnable),
    S_INT(FtpPassive),
    S_INT(FtpLogDetails),
    S_INT(FtpDelete),
    S_INT(FtpOnlyGetNew),
    S_TEXT(RptNameYesterday, 300),
    S_TEXT(RptNameCurWeek, 300),
    S_TEXT(RptNameCurMonth, 300),
    S_TEXT(RptNameCurYear, 300),
    S_TEXT(RptName7days, 300),
    S_TEXT(RptName30days, 300),
    S_TEXT(RptName90days, 300),
    S_TEXT(RptName365days, 300),
    S_TEXT(RptNameCustomdays, 300),
    S_TEXT(FtpAddress, 100),
    S_TEXT(FtpName, 100),
    S_TEXT(FtpPassword, 100),
    S_TEXT(FtpRemoteFolder, 300),
    S_TEXT(FtpFileName, 300),
    S_TEXT(FtpLocalFolder, 300),
    S_TEXT(FtpCommand, 200),
    TF_MEMO_KEY(LogIncludeFilter),
    TF_MEMO_KEY(LogExcludeFilter),
    S_DATE(FtpLastDate),

    R_DATE(CreationDate),
    R_DATE(LastScanDate),
    R_DATE(LastRecordDate),
    R_DATE(LastFileDate),
    R_REAL(stDataTransfer),
    R_REAL(stStartTime),
    R_REAL(stEndTime),
    R_REAL(stStartRecord),
    R_REAL(stEndRecord),
    R_INT(stVisitors),
    R_INT(stSessions),
    R_INT(stPageHits),
    R_INT(stImageHits),
    R_INT(stProgramHits),
    R_INT(stDocumentHits),
    R_INT(stFormHits),
    R_INT(stOtherHits),
    R_INT(stTotalRecords),
    R_INT(stOldRecords),
    R_INT(stUnreadLines),
    R_INT(stUnreadFields),
    R_INT(stRejectInclude),
    R_INT(stRejectExclude),
    R_INT(stRestoredSessions),
    R_INT(stSavedSessions),
    R_INT(stDomainCacheTries),
    R_INT(stDomainCacheHits),
    R_TEXT(RptStatus, 100),
    R_REAL(RptDate),
    // Loaded with the settings too: another program that stores the site
    // after a run must not write back the check it read before that run.
    TF_REAL_KEY(history, false, SavedSessionsCheck),
};

// A value read as no number (a text such as "nan" written into a database
// by hand) is the same as itself: else it would count as this program's
// change for ever, laid over every value stored after it.
bool SameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

std::int32_t* SettingKey::integer(CSite& site) const { return integer_at(site.fields()); }
double* SettingKey::real(CSite& site) const { return real_at(site.fields()); }
std::string* SettingKey::text(CSite& site) const { return text_at(site.fields()); }

bool SettingKey::Same(SiteFields a, SiteFields b) const {
  switch (type) {
    case SettingType::kInteger: return *integer_at(a) == *integer_at(b);
    case SettingType::kReal:
    case SettingType::kDate: return SameReal(*real_at(a), *real_at(b));
    case SettingType::kString:
    case SettingType::kMemo: return *text_at(a) == *text_at(b);
    case SettingType::kAddress: return *a.address == *b.address;
  }
  return true;
}

void SettingKey::Copy(SiteFields from, SiteFields to) const {
  switch (type) {
    case SettingType::kInteger: *integer_at(to) = *integer_at(from); return;
    case SettingType::kReal:
    case SettingType::kDate: *real_at(to) = *real_at(from); return;
    case SettingType::kString:
    case SettingType::kMemo: *text_at(to) = *text_at(from); return;
    case SettingType::kAddress: *to.address = *from.address; return;
  }
}

namespace {

// Numbers and dates are written whole: the service reads a site's run
// dates and figures for its status while a reload writes them.
template <typename T, typename Get>
bool LoadFigure(T& field, Get get) {
  T value = field;
  if (!get(value)) return false;
  WriteFigure(field, value);
  return true;
}

// A missing row leaves the field as it is.
bool LoadKey(CSite& site, const SettingKey& key) {
  const std::string_view name = key.name;
  switch (key.type) {
    case SettingType::kInteger:
      return LoadFigure(*key.integer(site),
                        [&](std::int32_t& value) { return site.GetIntegerParameter(name, value); });
    case SettingType::kReal:
      return LoadFigure(*key.real(site),
                        [&](double& value) { return site.GetRealParameter(name, value); });
    case SettingType::kDate:
      return LoadFigure(*key.real(site),
                        [&](double& value) { return site.GetDateParameter(name, value); });
    case SettingType::kString: return site.GetStringParameter(key.name, *key.text(site), key.size);
    case SettingType::kMemo: return site.GetMemoParameter(key.name, *key.text(site));
    case SettingType::kAddress: {
      std::string text;
      if (!site.GetStringParameter(key.name, text, key.size)) return false;
      site.site_address = ParseDottedAddress(text);
      return true;
    }
  }
  return false;
}

bool StoreKey(CSite& site, const SettingKey& key) {
  switch (key.type) {
    // A run may be writing its figures meanwhile: each is read whole.
    case SettingType::kInteger:
      return site.StoreIntegerParameter(key.name, ReadFigure(*key.integer(site)));
    case SettingType::kReal:
      return site.StoreRealParameter(key.name, ReadFigure(*key.real(site)));
    case SettingType::kDate:
      return site.StoreDateParameter(key.name, ReadFigure(*key.real(site)));
    case SettingType::kString: return site.StoreStringParameter(key.name, *key.text(site));
    case SettingType::kMemo: return site.StoreMemoParameter(key.name, *key.text(site));
    case SettingType::kAddress:
      return site.StoreStringParameter(key.name, AddressToText(site.site_address));
  }
  return false;
}

}  // namespace

std::span<const SettingKey> SettingKeys() { return kSettingKeys; }

bool CSite::LoadSettings(LoadScope scope) {
  bool opened = OpenSiteDatabase();
  GetIntegerParameter("ChangeCount", ChangeCount);
  LoadLogFiles();
  LoadKeys(scope);
  NoteStored(scope);
  FinishLoad();
  TakeHandedChanges(scope);
  if (opened) CloseSiteDatabase();
  return true;
}

void CSite::LoadKeys(LoadScope scope) {
  for (const SettingKey& key : kSettingKeys) {
    if (key.run_group && scope != kLoadAll) continue;
    bool found = LoadKey(*this, key);
    if (key.name == "DateFormat" && !found) {
      settings.DateFormat = installation_.settings()->DefDateFormat;
    }
    if (key.name == "DayStats") settings.DayStats |= kSessionStatsBit | kVisitorStatsBit;
  }
  KeepFilterWithinBound("include", settings.LogIncludeFilter);
  KeepFilterWithinBound("exclude", settings.LogExcludeFilter);
}

void CSite::KeepFilterWithinBound(std::string_view which, std::string& filter) {
  const std::size_t stored = filter.size();
  filter.resize(FilterWithinBound(filter).size());
  // The store that follows writes the filter as kept.
  if (filter.size() < stored) NoteLeftOut(FilterLeftOutText(which, stored, filter.size()));
}

void CSite::FinishLoad() {
  if (history.CreationDate == 0) history.CreationDate = NowLocalSeconds();
  SetupTargetPages();
  FollowSettings();
  settings_changed = false;
  // The migrated log stream is stored once every other key has been read,
  // so that the store writes the site's settings, not the defaults.
  if (log_migration_pending_) {
    log_migration_pending_ = false;
    settings_changed = true;
    StoreSettings();
  }
}

bool CSite::StoreSettings() { return StoreHeld(TakeLock(true)); }

bool CSite::StoreSettingsIfFree() {
  LockResult lock = TakeLock(false);
  if (lock == LockResult::kBusy) return HandOverChanges();
  return StoreHeld(lock);
}

bool CSite::StoreHandedChangesIfFree() {
  const LockResult lock = TakeLock(false);
  if (lock != LockResult::kLocked) return false;
  const bool opened = OpenSiteDatabase();
  const std::int64_t taken = StoredHandedTaken();
  bool stored = false;
  if (installation_.ProjectsDatabase.LastPendingChange(ProjectID) > taken) {
    stored = StoreHeld(lock);
  } else {
    // Taken already, by a store that did not get to let them go.
    installation_.ProjectsDatabase.DropPendingChanges(ProjectID, taken);
    installation_.ProjectsDatabase.Checkpoint();
    UnlockForRun();
  }
  if (opened) CloseSiteDatabase();
  return stored;
}

bool CSite::HandOverChanges() {
  // What the runs found is theirs: only what users set is handed over.
  SiteChanges own = SiteChanges::Between(*this, stored_, SiteChanges::Owner::kUsers);
  CProjectsDatabase& projects = installation_.ProjectsDatabase;
  if (own.any()) {
    // The site's mark as the holder last committed it. Without it the
    // change could be numbered as one taken already: it stays here then.
    if (!OpenSiteDatabase()) return false;
    const std::int64_t taken = StoredHandedTaken();
    CloseSiteDatabase();
    if (!projects.AddPendingChanges(ProjectID, own.Encode(), taken)) return false;
  }
  if (ProjectName != stored_.ProjectName || UserName != stored_.UserName ||
      UserPassword != stored_.UserPassword) {
    projects.StoreProjectRecord(*this);
  }
  own.NoteIn(stored_);
  settings_changed = false;
  target_pages_changed = false;
  projects.Checkpoint();
  return true;
}

bool CSite::StoreHeld(LockResult file_lock) {
  // No other program runs, stores, resets or removes the site meanwhile; a
  // site removed by another is not written (nor made again). Nor is one
  // whose lock file cannot be used: what its users changed is handed over
  // as for a busy site, for the first store that holds the lock.
  if (file_lock == LockResult::kRemoved) return NoteRemoved();
  if (file_lock == LockResult::kNoLockFile) {
    NoteNoLockFile();
    return HandOverChanges();
  }
  const bool locked = file_lock == LockResult::kLocked;
  bool opened = OpenSiteDatabase();
  // One transaction: another program reads either all of this store or
  // none of it.
  std::optional<Transaction> transaction;
  {
    DatabaseLockGuard lock(database_);
    transaction.emplace(connection());
  }
  // Another program stored the site meanwhile: what it stored stays, with
  // this program's own changes over it. What other programs handed over
  // goes over what this program has, unless a run reads the logs now.
  const std::int64_t taken = StoredHandedTaken();
  if (StoredChangeCount(ChangeCount) != ChangeCount) {
    TakeStored();
  } else if (!reading_logs_ && installation_.ProjectsDatabase.LastPendingChange(ProjectID) > taken) {
    TakeHanded();
  }
  settings_changed = false;
  StoreLogFiles();
  {
    // One hold for all the keys: a run's writer would otherwise be waited
    // for once per key.
    DatabaseLockGuard lock(database_);
    for (const SettingKey& key : kSettingKeys) StoreKey(*this, key);
  }
  StoreTargetPages();
  if (ProjectName != stored_.ProjectName || UserName != stored_.UserName ||
      UserPassword != stored_.UserPassword) {
    installation_.ProjectsDatabase.StoreProjectRecord(*this);
  }
  if (handed_taken_ > taken) {
    StoreInteger64Parameter(kPendingChangesTakenKey, handed_taken_);
    for (std::int64_t number : unreadable_handed_) {
      TraceAnyTime("Handed-over change " + std::to_string(number) + " cannot be read: dropped");
    }
    unreadable_handed_.clear();
  }
  const std::int32_t stored_count = StoredChangeCount(ChangeCount);
  StoreIntegerParameter("ChangeCount", stored_count + 1);
  bool committed = false;
  bool outside_run = false;
  bool within_run = false;
  {
    DatabaseLockGuard lock(database_);
    committed = transaction->Commit();
    transaction.reset();
    outside_run = connection() != nullptr && connection()->TransactionLevel() == 0;
    within_run = connection() != nullptr && !outside_run;
    // The store is in the site's file itself, not only in its log; within
    // a run's transaction it goes with the run's commit.
    if (committed && outside_run) CheckpointDatabase(connection());
  }
  if (committed) {
    ChangeCount = stored_count + 1;
    NoteStored(kLoadAll);
    // Within a run's transaction the changes are stored only with the run.
    if (handed_taken_ > 0 && outside_run) {
      installation_.ProjectsDatabase.DropPendingChanges(ProjectID, handed_taken_);
    }
  } else {
    settings_changed = true;  // nothing was written: a later store tries again
  }
  // Its name and logon, and the handed-over changes it took and let go.
  if (!within_run) installation_.ProjectsDatabase.Checkpoint();

  if (opened) CloseSiteDatabase();
  if (locked) UnlockForRun();
  return true;
}

}  // namespace tf
