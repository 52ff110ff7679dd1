// How a site follows what other programs stored (see CSite::ReloadIfChanged).
#include "engine/site/stored_site.h"

#include <algorithm>
#include <optional>

#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_name_work.h"

namespace tf {

namespace {

std::vector<std::string> PatternsOf(const LogStreamList& streams) {
  std::vector<std::string> patterns;
  for (const auto& stream : streams) {
    if (stream) patterns.push_back(stream->file_pattern());
  }
  return patterns;
}

const CLogStream* FindPattern(const LogStreamList& streams, const std::string& pattern) {
  for (const auto& stream : streams) {
    if (stream && stream->file_pattern() == pattern) return stream.get();
  }
  return nullptr;
}

void TakeProgress(CLogStream& stream, const CLogStream& stored) {
  stream.SetProgress(stored.last_file_date(), stored.last_record_date(), stored.last_position());
}

// What this program changed in the site since it last read or wrote it.
class OwnChanges {
 public:
  OwnChanges(CSite& site, StoredSite& stored) {
    SiteFields now = site.fields();
    for (const SettingKey& key : SettingKeys()) {
      if (key.Same(now, stored.fields())) continue;
      key.Copy(now, fields());
      keys_.push_back(&key);
    }
    Note(site.ProjectName, stored.ProjectName, name_);
    Note(site.UserName, stored.UserName, user_);
    Note(site.UserPassword, stored.UserPassword, password_);
    patterns_changed_ = PatternsOf(site.log_streams) != stored.patterns;
    if (site.target_pages_changed) target_pages_ = site.target_pages;
    target_pages_changed_ = site.target_pages_changed;
  }

  bool any() const {
    return !keys_.empty() || name_ || user_ || password_ || patterns_changed_ ||
           target_pages_changed_;
  }
  bool patterns_changed() const { return patterns_changed_; }

  void ApplyTo(CSite& site) {
    for (const SettingKey* key : keys_) key->Copy(fields(), site.fields());
    if (name_) site.ProjectName = *name_;
    if (user_) site.UserName = *user_;
    if (password_) site.UserPassword = *password_;
    if (target_pages_changed_) {
      site.target_pages = target_pages_;
      site.target_pages_changed = true;
    }
  }

 private:
  // The changed values, held by settings key.
  SiteFields fields() { return {&settings_, &history_, &address_}; }
  static void Note(const std::string& now, const std::string& stored,
                   std::optional<std::string>& changed) {
    if (now != stored) changed = now;
  }

  SiteSettings settings_;
  RunHistory history_;
  std::uint32_t address_ = 0;
  std::vector<const SettingKey*> keys_;
  std::optional<std::string> name_, user_, password_;
  bool patterns_changed_ = false;
  bool target_pages_changed_ = false;
  std::vector<CTargetPage> target_pages_;
};

}  // namespace

void CSite::NoteStored(LoadScope scope) {
  stored_.ProjectName = ProjectName;
  stored_.UserName = UserName;
  stored_.UserPassword = UserPassword;
  for (const SettingKey& key : SettingKeys()) {
    if (scope == kLoadAll || !key.run_group) key.Copy(fields(), stored_.fields());
  }
  stored_.patterns = PatternsOf(log_streams);
}

void CSite::TakeStored() {
  OwnChanges own(*this, stored_);
  const bool store_pending = settings_changed;
  installation_.ProjectsDatabase.LoadProjectRecord(*this);
  GetIntegerParameter("ChangeCount", ChangeCount);

  LogStreamList stored_streams;
  ReadStoredStreams(stored_streams);
  std::vector<std::string> stored_patterns = PatternsOf(stored_streams);
  if (own.patterns_changed()) {
    // This program's list stays; the runs' places in the logs are taken.
    for (auto& stream : log_streams) {
      if (!stream) continue;
      if (const CLogStream* stored = FindPattern(stored_streams, stream->file_pattern())) {
        TakeProgress(*stream, *stored);
      }
    }
  } else {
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
  }

  LoadKeys(kLoadAll);
  NoteStored(kLoadAll);
  stored_.patterns = std::move(stored_patterns);
  FinishLoad();
  // Another program ran or reset the site: the hour and day this program's
  // last run ended in are no longer where the site stands.
  run.ForgetCarryOver();
  own.ApplyTo(*this);
  NormalizeDomainName(*this, settings.DomainName);
  if (SiteNameWork* names = MadeNameWork()) names->SetCacheLimit(settings.DomainCacheSize);
  settings_changed = store_pending || own.any();
}

}  // namespace tf
