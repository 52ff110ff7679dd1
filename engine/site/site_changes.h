// What one program changed in a site since it last read or wrote it: the
// settings keys it changed, its identity, its log file patterns and its
// target pages. A store puts them over what other programs stored; a
// program that cannot store because another holds the site hands them over
// as bytes, for the next store of the site, by any program, to take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/logs/log_stream.h"
#include "engine/site/settings_keys.h"
#include "engine/site/site.h"
#include "engine/site/stored_site.h"

namespace tf {

// The site's setting that holds the number of the last change handed over
// (CProjectsDatabase::AddPendingChanges) that the stored site took.
inline constexpr std::string_view kPendingChangesTakenKey = "PendingChangesTaken";

class SiteChanges {
 public:
  // Which of the site's fields a change may carry: all of them, or what
  // its users set (its settings, identity, patterns and target pages); what
  // the runs found (their figures and dates) belongs to the runs alone.
  enum class Owner { kAny, kUsers };
  // What differs between the site and what it last read or wrote.
  static SiteChanges Between(CSite& site, StoredSite& stored, Owner owner = Owner::kAny);
  // The changes Encode gave: only what users set. Nothing when the bytes
  // are no record; what a well-formed record holds that is not well formed
  // (or names a key this build does not know, or one of the runs') is left
  // out.
  static std::optional<SiteChanges> Decode(std::string_view bytes);
  std::string Encode();

  bool any() const;
  bool patterns_changed() const { return patterns_.has_value(); }
  // The name the change gives the site, when it renames it.
  const std::optional<std::string>& name() const { return name_; }

  // The changes of a later hand-over over these.
  void Add(SiteChanges later);
  // The keys, identity and target pages into the site; the log file
  // patterns go where the caller keeps the stored streams.
  void ApplyTo(CSite& site);
  // The changed list of patterns into `streams`: streams of the same
  // patterns stay (with their places in the logs, and as objects that an
  // open sheet may point at), new ones start at the beginning of their files
  // (or at a place the site kept, see CSite::StoreLogFiles). The streams
  // that leave go to `dropped` when given.
  void ApplyPatternsTo(LogStreamList& streams, LogStreamList* dropped = nullptr) const;
  // The changes into the record of what is stored.
  void NoteIn(StoredSite& stored);

 private:
  // The changed values, held by settings key.
  SiteFields fields() { return {&settings_, &history_, &address_}; }

  SiteSettings settings_;
  RunHistory history_;
  std::uint32_t address_ = 0;
  std::vector<const SettingKey*> keys_;
  std::optional<std::string> name_, user_, password_;
  std::optional<std::vector<std::string>> patterns_;
  std::optional<std::vector<CTargetPage>> target_pages_;
};

// The file patterns of the streams, in list order.
std::vector<std::string> PatternsOf(const LogStreamList& streams);

// What the site holds of what is stored, as if it had just been read or
// written: the base against which a copy's changes are told apart.
StoredSite StoredSiteOf(CSite& site);

}  // namespace tf
