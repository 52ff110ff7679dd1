// CSite: one site (a "project" to the user) and everything the engine keeps
// for it: the identity row from tblProjects, its settings, what its runs
// found, its analysis state, its own database (SiteDatabase: the connection,
// the database lock and the run's write batch) and the statistics lock; the
// two locks serialise work on it.
//
// Lock order for one site: the site list lock, then the statistics lock
// (LockSite), then the database lock (DatabaseLockGuard over database()).
// Both are re-entrant for the thread that holds them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <forward_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/common/avl_tree.h"
#include "engine/common/files.h"
#include "engine/common/time_value.h"
#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"
#include "engine/site/log_filters.h"
#include "engine/site/run_state.h"
#include "engine/site/site_settings.h"
#include "engine/site/stored_site.h"
#include "engine/common/reentrant_lock.h"
#include "engine/store/database.h"
#include "engine/store/database_files.h"
#include "engine/store/site_database.h"
#include "engine/store/site_file_lock.h"

namespace tf {

namespace db {
class Recordset;
}
class Installation;
class SiteChanges;
class SiteNameWork;

enum SiteState : std::int32_t {
  kSiteIdle = 0,
  kSitePending = 1,
  kSiteRunning = 2,
  kSiteStopping = 3,  // a stop was requested; the run ends at its next test
};

// A target page of the site (from tblTargetPages) or a target phrase.
struct TargetEntry {
  // The stored name's room, its terminator included.
  static constexpr std::size_t kNameSize = 200;
  std::string Name;         // at most 199 bytes, no leading '/'
  std::int32_t ItemID = 0;  // the page's text item once the run knows it
  TimeValue DateAdded = 0;
  std::int32_t Reserved = 0;
};
struct CTargetPage : TargetEntry {};
struct CTargetPhrase : TargetEntry {};

// Sessions of one target-hit group that reached one target page.
struct TargetCounter {
  std::int32_t ItemID = 0;
  std::int32_t sessions = 0;
};

// The target-page statistics of one search phrase, over all referrers
// (referring_site 0) or for one referrer.
struct TargetHitGroup {
  std::forward_list<TargetCounter> targets;
  std::int32_t referring_site = 0;
  std::int32_t referring_category = 0;
  std::int32_t keyword_phrase = 0;
  std::int32_t phrase_category = 0;
  std::int32_t sessions = 0;
  std::int32_t hits = 0;
  std::int32_t view_time = 0;
};

// Keyword phrase, phrase category, referring site, referring category, in
// this order, compared as signed numbers: -1, 0 or 1.
int CompareTargetHitGroups(const TargetHitGroup& a, const TargetHitGroup& b);
void FreeTargetHitPages(TargetHitGroup& group);

struct TargetHitGroupOrder {
  int operator()(const TargetHitGroup& a, const TargetHitGroup& b) const {
    return CompareTargetHitGroups(a, b);
  }
};

// The target-hit groups of a run: all groups, newest first, and their index.
struct TargetHitTable {
  std::forward_list<TargetHitGroup> groups;
  CAvlTree<TargetHitGroup, TargetHitGroupOrder> index;
};

// What the console shows of a running analysis.
struct RunProgress {
  TimeValue start_time = 0;
  std::int32_t record_count = 0;
  double log_size = 0;
};

class CSite : public LogSite {
 public:
  static constexpr std::size_t kProjectNameSize = 200;
  static constexpr std::size_t kUserNameSize = 60;
  static constexpr std::size_t kUserPasswordSize = 100;
  static constexpr std::size_t kDatabaseNameSize = 50;
  static constexpr std::size_t kStatusSize = 200;  // status and error texts

  // Every setting at its default; the defaults of new sites come from the
  // installation's system settings. The site belongs to that installation
  // for its life.
  explicit CSite(Installation& installation);
  // Asks a running analysis to stop and waits until it lets go of the site;
  // so a running site is never destroyed under the site list's lock, which
  // its run may need to end.
  ~CSite() override;
  CSite(const CSite&) = delete;
  CSite& operator=(const CSite&) = delete;

  Installation& installation() const { return installation_; }

  // Identity (tblProjects).
  std::int32_t ProjectID = 0;
  std::string ProjectName;
  std::string UserName;
  std::string UserPassword;
  std::string DatabaseName;

  // The settings key ChangeCount as last read or written.
  std::int32_t ChangeCount = 0;
  SiteSettings settings;
  // Own cache lines: a run's log reader polls the settings and the state on
  // its thread while the analysis thread writes the history.
  alignas(64) RunHistory history;
  // DomainName without scheme, leading blanks, "www." and path.
  std::string normalized_domain;
  std::uint32_t site_address = 0;  // the key IPaddress
  // The stored values among the fields above, by settings key.
  SiteFields fields() { return {&settings, &history, &site_address}; }
  LogStreamList log_streams;
  std::vector<CTargetPage> target_pages;
  std::vector<CTargetPhrase> target_phrases;
  bool target_pages_changed = false;
  // Set when the site must be written back to the databases.
  bool settings_changed = false;
  // The site database as it was when this program last read the site or
  // looked for another program's store (see SiteFollower); taken before the
  // read, so that a store meanwhile shows as a change.
  DatabaseStamp followed_files;

  alignas(64) std::atomic<std::int32_t> state{kSiteIdle};
  alignas(64) RunProgress progress;
  TargetHitTable target_hits;
  // The hour and day being counted and the run's text items.
  SiteRunState run;
  // Its domain-name translation, made by `make` on first use (once, whichever
  // thread asks first); shared with the translation threads, which may
  // outlive the site.
  using MakeNameWork = std::shared_ptr<SiteNameWork> (*)(CSite& site);
  const std::shared_ptr<SiteNameWork>& NameWork(MakeNameWork make);
  // The translation if one was made, else nullptr.
  SiteNameWork* MadeNameWork() const;

  // --- Locks -------------------------------------------------------------
  // The statistics lock (see statistics_lock_).
  void LockSite();
  void UnlockSite();

  // --- The site database ---------------------------------------------------
  // Counted: nested users share one connection, closed by the last close.
  bool OpenSiteDatabase();
  void CloseSiteDatabase();
  // Closes the connection whatever the count (the site is being deleted).
  void ForceCloseSiteDatabase();
  // The open connection, or nullptr.
  db::Connection* connection() { return database_.connection(); }
  // The connection with its lock, trace and the run's write batch: all that
  // the statistics writers take of the site.
  SiteDatabase& database() { return database_; }
  int open_count() const { return open_count_; }

  // Install folder + DatabaseName; empty when DatabaseName is not a plain
  // file name, so that no site file can lie outside the install folder.
  std::string DatabasePath() const;
  // The same with the extension replaced: "ses" (saved sessions).
  std::string DatabasePathWithExtension() const;
  // The site's side files: "txt" event log, "ldb" lock file, "ses".
  std::string SideFilePath(std::string_view extension) const;

  // Other programs (every member's console, the service, tf-analyze) run,
  // store, reset and remove the same sites. Each of those holds the site's
  // lock file "ldb" meanwhile: a run, a reset and a removal take it only
  // when it is free, else the error text is "The site is in use by another
  // program"; a store waits for it (wait). A site that another program
  // removed is never locked and none of its files is made again: the error
  // text is then "The site was removed by another program" and removed()
  // is true from then on. Nested holds in this process share one lock.
  // Where the lock file cannot be used (a folder with files in its place,
  // a file this program's account may not open, a folder nobody may
  // write), nothing is run, stored, reset or removed: the error text names
  // the file and says why. A site is taken for removed only when its
  // database and its row are gone: a lock file deleted or replaced while
  // the site is there is only a new one to take.
  bool LockForRun(bool wait = false);
  // The same without an error text; kNoLockFile where the lock file cannot
  // be used, or no lock file can be named (a site without a database name).
  enum class LockResult { kLocked, kBusy, kRemoved, kNoLockFile };
  LockResult TakeLock(bool wait);
  // The error text of the last TakeLock's kNoLockFile; false.
  bool NoteNoLockFile();
  void UnlockForRun();
  // Whether the last LockForRun found the site held by another program.
  bool found_held() const { return found_held_.load(); }
  // The last hold of a site that is being removed: its lock file goes, so
  // that whoever waited for it finds the site removed.
  void UnlockRemoved();
  bool removed() const { return removed_.load(); }

  // --- Identity and reload -------------------------------------------------
  // Reads the identity from the current row of a tblProjects recordset,
  // then the settings from the site's own database.
  bool LoadIdentity(db::Recordset& projects);
  // Every setting from the site's database; false when it cannot be opened.
  bool LoadSiteSettings();
  // Writes the identity (not ProjectID) into the current row; the caller
  // saves it.
  bool StoreIdentity(db::Recordset& projects);
  // When another program stored the site since this one last read or wrote
  // it (its ChangeCount moved on), the site takes everything stored: the
  // identity, every setting, the log streams with their places in the logs,
  // the run dates and figures, and forgets the hour and day a run of this
  // program ended in (the next run takes them, with the saved sessions,
  // from the files the last run of any program left). What this program
  // changed since and has not stored stays as it was changed. True when the
  // site was reloaded.
  bool ReloadIfChanged();
  // An analysis that could not begin (another program holds the site, or
  // removed it): the time of the last analysis is the stored one again.
  void ForgetRunStart();
  // Clears what the console shows of a run and the translation counters.
  // Part of a state change, whose caller notifies.
  void ResetRunFields();

  // --- Analysis hold ---------------------------------------------------------
  // An analysis thread holds its site from before it starts until its last
  // touch of it. The thread belongs to whoever started it; the hold lets a
  // site be deleted while it runs: the destructor waits for the release.
  void HoldForAnalysis();
  void ReleaseAnalysisHold();
  // Whether a hold is on it: a run, or other work on the site outside the
  // site list's lock (reports, a store), which following leaves it to.
  bool HeldHere();
  int CountPendingTranslations();

  // --- A new site ------------------------------------------------------------
  // Numbers the site after the listed ones (under the list's lock) and
  // names its database, where it has neither yet.
  bool SetIdentityDefaults();
  // The identity defaults, then the log and archive folders. Hold the list's
  // lock from here until the list takes the site, so that no other new site
  // gets its number.
  bool SetUpNewSite();

  // --- Settings --------------------------------------------------------------
  // One key each; every statement runs under the database lock.
  bool GetIntegerParameter(std::string_view key, std::int32_t& value);
  bool GetRealParameter(std::string_view key, double& value);
  bool GetDateParameter(std::string_view key, TimeValue& value);
  bool GetStringParameter(std::string_view key, std::string& value, std::size_t size);
  bool GetMemoParameter(std::string_view key, std::string& value);
  bool StoreIntegerParameter(std::string_view key, std::int32_t value);
  bool StoreRealParameter(std::string_view key, double value);
  bool StoreDateParameter(std::string_view key, TimeValue value);
  bool StoreStringParameter(std::string_view key, std::string_view value);
  bool StoreMemoParameter(std::string_view key, std::string_view value);
  // Integer keys of 64 bits (numbers the projects database gives).
  bool GetInteger64Parameter(std::string_view key, std::int64_t& value);
  bool StoreInteger64Parameter(std::string_view key, std::int64_t value);

  // All keys, or the settings without what the runs found.
  enum LoadScope { kLoadAll, kLoadSettingsOnly };
  bool LoadSettings(LoadScope scope = kLoadAll);
  // Waits while another program runs, stores, resets or removes the site.
  // Where the lock file cannot be used, the change is handed over as
  // StoreSettingsIfFree does for a busy site, with LockForRun's error text.
  bool StoreSettings();
  // The store, without waiting: while another program holds the site, what
  // this program changed is handed over instead, kept in the projects
  // database until a store of the site by any program (the holder's run at
  // its next save, say) takes it. False when neither could be done: the
  // site then stays marked changed.
  bool StoreSettingsIfFree();
  // What other programs handed over and no store took yet, stored now when
  // no other program holds the site (else it waits for a later look, or
  // for the holder's own store). True when it was stored.
  bool StoreHandedChangesIfFree();
  bool LoadLogFiles();
  // Writes the list, and keeps for each pattern that leaves the site the
  // place its reading had reached (the further of its row and of the
  // stream dropped from the list), the newest 1000, unless a listed
  // pattern that names the same files has read as far. Unless a run reads
  // the logs now, each stream first goes on from the furthest place known
  // of its files (see TakeKeptPlaces), and one that has read nothing yet
  // also from its pattern's row (a pattern removed and added back).
  bool StoreLogFiles();
  // Before a run lists its files: each stream goes on from the furthest
  // place known of its files, that of a pattern that left or of another
  // listed one, however their texts spell those files (another letter
  // case, a linked folder), so that a pattern named again is read as if it
  // had never left and no file is read twice by two spellings of it.
  void TakeKeptPlaces();
  // Part of a reset: every stream starts from the beginning of its logs,
  // and no place kept of a pattern that left is left.
  void ForgetLogPlaces();
  bool SetupTargetPages();
  bool StoreTargetPages();

  // --- Status, error and event log ---------------------------------------
  void SetStatus(std::string_view text) override;
  void SetError(std::string_view text) override;
  void ClearError() override;
  void Trace(std::string_view text) override;
  // The same where no run has the event log open: the line goes to the end
  // of the last run's log, for what a store between runs finds, and into
  // the next run's log too when that run begins within the same hold of
  // the site (tf-analyze stores before its run), whose start truncates it.
  void TraceAnyTime(std::string_view text);
  // What a load left out of what was stored past a bound: the error text,
  // and a line in the event log of the run that reads the site (the open
  // one, else the next run's, however much later it begins).
  void NoteLeftOut(std::string_view text);
  // The lines NoteLeftOut keeps for the next run's event log.
  std::vector<std::string> LeftOutLines() const;
  std::string StatusText() const;
  std::string ErrorText() const;
  bool error_reported() const;
  bool OpenEventLog();
  void CloseEventLog();

  // --- Run support -----------------------------------------------------------
  // While a run reads the logs (LogReading), its streams move only as it
  // reads: what other programs handed over meanwhile is taken by the run's
  // first store after the reading.
  void BeginLogReading() { reading_logs_ = true; }
  void EndLogReading() { reading_logs_ = false; }
  bool reading_logs() const { return reading_logs_; }
  // Whether the schedule has the hour of `time` (0: now) set.
  bool IsRunDue(TimeValue time);

  // --- What log reading asks of the site -------------------------------------
  // A run's log filters are prepared from the filter texts before its first
  // line and kept until it ends: a change meanwhile applies from the next
  // run, and the run's reader never reads texts that another thread may be
  // changing. Outside a run, PassesLogFilters prepares them when the texts
  // changed since it last did. One thread at a time tests lines.
  void PrepareRunLogFilters();
  void ReleaseRunLogFilters();
  bool PassesLogFilters(std::string_view line) override;
  int DateFormat() const override { return settings.DateFormat; }
  int AutoTimezone() const override { return settings.AutoTimezone; }
  int OldLogAction() const override { return settings.OldLogAction; }
  std::string_view OldNameMask() const override { return settings.OldNameMask; }
  std::string_view LogFileArchiveDirectory() const override {
    return settings.LogFileArchiveDirectory;
  }
  void CountOldRecord() override { ++history.stOldRecords; }
  void CountUnreadLine(std::string_view file, std::string_view place) override;
  void CountUnreadFields(int count) override { history.stUnreadFields += count; }
  void RaiseLastFileDate(TimeValue date) override;
  LogStreamList& LogStreams() override { return log_streams; }

 private:
  void SetDefaults();
  // The store once the lock is taken or given up.
  bool StoreHeld(LockResult lock);
  // See StoreSettingsIfFree; the site's name and logon go to its row at once.
  bool HandOverChanges();
  // What other programs handed over and no store has taken yet (numbered
  // above the site's setting PendingChangesTaken), in their order; notes
  // the last number in handed_taken_, and those that cannot be read in
  // unreadable_handed_.
  SiteChanges HandedChanges();
  // The stored PendingChangesTaken.
  std::int64_t StoredHandedTaken();
  // The load's end: the changes handed over count as stored.
  void TakeHandedChanges(LoadScope scope);
  // A store's take of the changes handed over, when no other program
  // stored the site since this one: they go over what this program has,
  // its own changes not yet stored over them; nothing the runs own moves.
  void TakeHanded();
  // The stored streams with their places in the logs (see TakeStored);
  // gives back the stored patterns.
  std::vector<std::string> TakeStoredStreams(const SiteChanges& own, const SiteChanges& handed);
  // What follows from the settings: the normalized domain, the domain cache.
  void FollowSettings();
  // The load without the open and close of the database: the keys of the
  // scope, then what follows from them.
  void LoadKeys(LoadScope scope);
  void FinishLoad();
  // The streams stored under LogStream1 to LogStreamN (or the older form),
  // one per pattern, at the head of `streams`.
  void ReadStoredStreams(LogStreamList& streams);
  // Takes everything stored, keeping what this program changed since (see
  // ReloadIfChanged); the database is open.
  void TakeStored();
  // What the database holds now, as this program last read or wrote it.
  void NoteStored(LoadScope scope);
  // The ChangeCount row; `otherwise` when there is none.
  std::int32_t StoredChangeCount(std::int32_t otherwise);
  // A filter stored longer than a site may have it is read up to the bound.
  void KeepFilterWithinBound(std::string_view which, std::string& filter);
  // The database file is gone and so is the site's row: another program
  // removed the site.
  bool RemovedElsewhere(const std::string& database);
  // Sets the error text and removed(); false.
  bool NoteRemoved();
  // Asks a running analysis to stop, then waits until no hold is left.
  void WaitForAnalysisHolds();

  Installation& installation_;

  // Makes name_work_ once, whichever thread asks first.
  std::once_flag name_work_once_;
  std::shared_ptr<SiteNameWork> name_work_;
  std::atomic<bool> name_work_made_{false};

  // Guards analysis_holds_; hold_released_ tells the destructor.
  std::mutex hold_mutex_;
  std::condition_variable hold_released_;
  int analysis_holds_ = 0;

  // The statistics lock (LockSite): guards the run's tables (text items,
  // visitors, sessions, paths, target hits) and the hour-, day- and
  // region-changed lists, which the analysis thread and the translation
  // threads both change.
  alignas(64) ReentrantLock statistics_lock_;

  // Holds the database lock (DatabaseLockGuard), which guards the
  // connection, its statements and the run's write batch.
  SiteDatabase database_{*this};
  // Changed under the database lock.
  int open_count_ = 0;

  // Between programs: a store or a run of the site holds the lock file
  // "ldb" (see LockForRun).
  SiteFileLock file_lock_;
  std::atomic<bool> removed_{false};
  std::atomic<bool> found_held_{false};
  // errno of the last take that could not use the lock file.
  std::atomic<int> lock_failure_{0};
  // What this program last read or wrote of the site (see ReloadIfChanged).
  StoredSite stored_;
  // The number of the last change handed over that this site took, and
  // those of them that could not be read (dropped with a line in the
  // event log when stored as taken).
  std::int64_t handed_taken_ = 0;
  std::vector<std::int64_t> unreadable_handed_;
  std::atomic<bool> reading_logs_{false};
  // Streams dropped from log_streams since the last store (a change of the
  // pattern list taken by a run's store after its reading): their places
  // are kept by that store.
  LogStreamList dropped_streams_;
  // LoadLogFiles found only the older two-key form; the load stores the
  // site once all keys are read.
  bool log_migration_pending_ = false;
  // The stored list of target pages is longer than a site may have: its
  // next store writes the kept ones.
  bool target_pages_past_bound_ = false;
  // The log filters as last prepared (see PrepareRunLogFilters).
  std::unique_ptr<LogFilters> log_filters_;
  bool log_filters_for_run_ = false;

  // Guards the status and error texts, written by the analysis thread and
  // read by the console and the service, and the event log file.
  mutable std::mutex text_mutex_;
  std::string status_text_;
  std::string error_text_;
  bool error_reported_ = false;
  std::FILE* event_log_ = nullptr;
  // See TraceAnyTime; forgotten when the hold ends.
  std::vector<std::string> lines_for_next_log_;
  // See NoteLeftOut; kept until a run's event log takes them.
  std::vector<std::string> left_out_lines_;
};

// An analysis hold for a scope: work on the site outside the site list's
// lock (reports written on request) keeps the site alive, should another
// program's removal drop it from the list meanwhile.
class SiteHold {
 public:
  explicit SiteHold(CSite& site) : site_(site) { site_.HoldForAnalysis(); }
  ~SiteHold() { site_.ReleaseAnalysisHold(); }
  SiteHold(const SiteHold&) = delete;
  SiteHold& operator=(const SiteHold&) = delete;

 private:
  CSite& site_;
};

// A run's reading of the site's logs, for a scope (see BeginLogReading).
class LogReading {
 public:
  explicit LogReading(CSite& site) : site_(site) { site_.BeginLogReading(); }
  ~LogReading() { site_.EndLogReading(); }
  LogReading(const LogReading&) = delete;
  LogReading& operator=(const LogReading&) = delete;

 private:
  CSite& site_;
};

// The statistics lock, held for a scope.
class SiteLockGuard {
 public:
  explicit SiteLockGuard(CSite& site) : site_(site) {
    site_.LockSite();
  }
  ~SiteLockGuard() { site_.UnlockSite(); }
  SiteLockGuard(const SiteLockGuard&) = delete;
  SiteLockGuard& operator=(const SiteLockGuard&) = delete;

 private:
  CSite& site_;
};

// Keeps at most 99 bytes of the host: leading blanks, a scheme up to "://",
// a leading "www." (any case) and everything from the next '/' removed.
void NormalizeDomainName(CSite& site, std::string_view domain);

// The database name a new site gets: "Project0007.mdb" for project 7.
std::string DefaultDatabaseName(std::int32_t project_id);

// The start of the next scheduled hour within a week; 0 when none.
TimeValue NextScheduledRun(const CSite& site);
TimeValue NextScheduledRun(const CSite& site, TimeValue now);

// Whether the weekly schedule has the hour of t set (t + 0.4 s, so a time
// just before the full hour counts as the new hour).
bool ScheduleHasHour(const SiteSettings& settings, TimeValue t);

}  // namespace tf
