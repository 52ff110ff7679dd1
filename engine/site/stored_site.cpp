// How a site follows what other programs stored (see CSite::ReloadIfChanged).
#include "engine/site/stored_site.h"

#include <algorithm>
#include <optional>

#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_changes.h"
#include "engine/site/site_name_work.h"

namespace tf {

namespace {

const CLogStream* FindPattern(const LogStreamList& streams, const std::string& pattern) {
  for (const auto& stream : streams) {
    if (stream && stream->file_pattern() == pattern) return stream.get();
  }
  return nullptr;
}

void TakeProgress(CLogStream& stream, const CLogStream& stored) { stream.SetProgress(stored.progress()); }

void CopyStored(CSite& site, StoredSite& into, bool with_runs) {
  into.ProjectName = site.ProjectName;
  into.UserName = site.UserName;
  into.UserPassword = site.UserPassword;
  for (const SettingKey& key : SettingKeys()) {
    if (with_runs || !key.run_group) key.Copy(site.fields(), into.fields());
  }
  into.patterns = PatternsOf(site.log_streams);
}

}  // namespace

StoredSite StoredSiteOf(CSite& site) {
  StoredSite stored;
  CopyStored(site, stored, true);
  return stored;
}

void CSite::NoteStored(LoadScope scope) { CopyStored(*this, stored_, scope == kLoadAll); }

void CSite::TakeStored() {
  SiteChanges own = SiteChanges::Between(*this, stored_);
  const bool store_pending = settings_changed;
  installation_.ProjectsDatabase.LoadProjectRecord(*this);
  const bool reading = reading_logs_;
  SiteChanges handed;
  std::vector<std::string> stored_patterns;
  {
    // One read of the site's database for its count, streams and every
    // key: what one store left, whatever another begins meanwhile, at one
    // take of the database's read lock instead of one per key.
    SiteDatabaseRead snapshot(database_);
    GetIntegerParameter("ChangeCount", ChangeCount);
    // What other programs handed over counts as stored; while a run reads
    // the logs, its streams are its own and the hand-over waits for the
    // run's store after the reading.
    handed = reading ? SiteChanges() : HandedChanges();
    stored_patterns = reading ? PatternsOf(log_streams) : TakeStoredStreams(own, handed);
    LoadKeys(kLoadAll);
  }
  handed.ApplyTo(*this);
  NoteStored(kLoadAll);
  stored_.patterns = std::move(stored_patterns);
  FinishLoad();
  // Another program ran or reset the site: the hour and day this program's
  // last run ended in are no longer where the site stands.
  if (!reading) run.ForgetCarryOver();
  own.ApplyTo(*this);
  FollowSettings();
  settings_changed = store_pending || own.any();
}

std::vector<std::string> CSite::TakeStoredStreams(const SiteChanges& own,
                                                  const SiteChanges& handed) {
  LogStreamList stored_streams;
  ReadStoredStreams(stored_streams);
  handed.ApplyPatternsTo(stored_streams);
  std::vector<std::string> stored_patterns = PatternsOf(stored_streams);
  if (own.patterns_changed()) {
    // This program's list stays; the runs' places in the logs are taken.
    for (auto& stream : log_streams) {
      if (!stream) continue;
      if (const CLogStream* stored = FindPattern(stored_streams, stream->file_pattern())) {
        TakeProgress(*stream, *stored);
      }
    }
    return stored_patterns;
  }
  // The stored list; streams this program holds are kept as objects, so
  // that whoever points at one (an open sheet) still finds it.
  LogStreamList streams;
  for (auto& stored : stored_streams) {
    std::unique_ptr<CLogStream> mine = TakeLogStream(
        log_streams, [&](const CLogStream& held) { return held.file_pattern() == stored->file_pattern(); });
    if (mine) {
      TakeProgress(*mine, *stored);
      streams.push_back(std::move(mine));
    } else {
      streams.push_back(std::move(stored));
    }
  }
  log_streams = std::move(streams);
  return stored_patterns;
}

std::int64_t CSite::StoredHandedTaken() {
  std::int64_t taken = 0;
  GetInteger64Parameter(kPendingChangesTakenKey, taken);
  return taken;
}

SiteChanges CSite::HandedChanges() {
  SiteChanges handed;
  unreadable_handed_.clear();
  // From the stored mark: a number read before the projects database was
  // put back from a backup is nothing to go on.
  handed_taken_ = StoredHandedTaken();
  installation_.ProjectsDatabase.ReadPendingChanges(
      ProjectID, handed_taken_, [&](CProjectsDatabase::PendingChange change) {
        std::optional<SiteChanges> decoded;
        if (change.readable) decoded = SiteChanges::Decode(change.bytes);
        // One that cannot be read is taken as nothing, so that it goes with
        // the others rather than being looked at again and again.
        if (decoded) {
          handed.Add(std::move(*decoded));
        } else {
          unreadable_handed_.push_back(change.number);
        }
        handed_taken_ = change.number;
      });
  return handed;
}

void CSite::TakeHandedChanges(LoadScope scope) {
  SiteChanges handed = HandedChanges();
  if (!handed.any()) return;
  handed.ApplyTo(*this);
  // A run owns the stream list.
  if (state != kSiteRunning && state != kSiteStopping) {
    handed.ApplyPatternsTo(log_streams, &dropped_streams_);
  }
  NoteStored(scope);
  FollowSettings();
}

void CSite::TakeHanded() {
  SiteChanges own = SiteChanges::Between(*this, stored_);
  SiteChanges handed = HandedChanges();
  handed.ApplyTo(*this);
  // A run's streams may have read past their rows: what a dropped one read
  // is kept by the store.
  if (!own.patterns_changed()) handed.ApplyPatternsTo(log_streams, &dropped_streams_);
  own.ApplyTo(*this);
  FollowSettings();
}

void CSite::FollowSettings() {
  NormalizeDomainName(*this, settings.DomainName);
  if (SiteNameWork* names = MadeNameWork()) names->SetCacheLimit(settings.DomainCacheSize);
}

}  // namespace tf
