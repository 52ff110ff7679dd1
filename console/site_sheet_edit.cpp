#include "console/site_sheet_edit.h"

#include <algorithm>
#include <utility>

#include "console/site_folders_page.h"
#include "engine/run/reset_statistics.h"
#include "engine/site/site_name_work.h"

namespace tf::console {

namespace {

// The stream out of the list: the one that is `stream`, else one with its
// pattern (the list was loaded again meanwhile); nullptr when neither.
std::unique_ptr<CLogStream> TakeStream(LogStreamList& list, const CLogStream* stream,
                                       const std::string& pattern) {
  std::unique_ptr<CLogStream> taken =
      TakeLogStream(list, [&](const CLogStream& held) { return &held == stream; });
  if (taken) return taken;
  return TakeLogStream(list, [&](const CLogStream& held) { return held.file_pattern() == pattern; });
}

// The pages as a user sees them: names and the dates they were added (a run
// finds the pages' items meanwhile).
bool SameTargetPages(const std::vector<CTargetPage>& a, const std::vector<CTargetPage>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.Name == y.Name && x.DateAdded == y.DateAdded;
  });
}

}  // namespace

SiteSheetEdit::SiteSheetEdit(CSite& site)
    : site_(site),
      project_name_(site.ProjectName),
      user_name_(site.UserName),
      user_password_(site.UserPassword),
      normalized_domain_(site.normalized_domain),
      site_address_(site.site_address),
      settings_(site.settings),
      target_pages_(site.target_pages),
      target_pages_changed_(site.target_pages_changed),
      settings_changed_(site.settings_changed),
      change_count_(site.ChangeCount),
      cache_tries_(site.history.stDomainCacheTries),
      cache_hits_(site.history.stDomainCacheHits) {
  for (const auto& stream : site.log_streams) {
    if (stream) streams_.push_back({stream.get(), stream->file_pattern(), stream->active()});
  }
}

void SiteSheetEdit::RemoveStream(const CLogStream& stream) {
  if (std::unique_ptr<CLogStream> removed = RemoveLogStream(site_, stream)) {
    removed_.push_back(std::move(removed));
  }
}

bool SiteSheetEdit::ResetStatistics() {
  if (!tf::ResetStatistics(site_)) return false;
  for (const auto& stream : removed_) stream->ResetProgress();
  return true;
}

bool SiteSheetEdit::Restore() {
  // Only what differs is written back: the sheet may be open over a running
  // site, whose run reads its settings and streams meanwhile.
  CSite& site = site_;
  bool put_back = false;
  auto put = [&put_back](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    put_back = true;
  };
  put(site.ProjectName, project_name_);
  put(site.UserName, user_name_);
  put(site.UserPassword, user_password_);
  put(site.normalized_domain, normalized_domain_);
  put(site.site_address, site_address_);

  // The Visitors page restarts the cache figures with a new fixed size.
  const bool cache_resized = (site.settings.DomainCacheOptions & 0x1) == 0 &&
                             site.settings.DomainCacheSize != settings_.DomainCacheSize;
  SiteSettings settings = settings_;
  // A download or the download page's "Reset" moved the date at once; a
  // run sizes an automatic cache as it goes.
  settings.FtpLastDate = site.settings.FtpLastDate;
  if (!cache_resized) settings.DomainCacheSize = site.settings.DomainCacheSize;
  put(site.settings, settings);
  if (cache_resized) {
    site.history.stDomainCacheTries = cache_tries_;
    site.history.stDomainCacheHits = cache_hits_;
    if (SiteNameWork* names = site.MadeNameWork()) names->SetCacheLimit(settings.DomainCacheSize);
  }

  if (StreamsChanged()) {
    LogStreamList streams;
    for (const Stream& kept : streams_) {
      std::unique_ptr<CLogStream> stream = TakeStream(site.log_streams, kept.stream, kept.pattern);
      if (!stream) stream = TakeStream(removed_, kept.stream, kept.pattern);
      if (!stream) stream = std::make_unique<CLogStream>(kept.pattern);
      stream->set_file_pattern(kept.pattern);
      stream->set_active(kept.active);
      streams.push_back(std::move(stream));
    }
    site.log_streams = std::move(streams);
    put_back = true;
  }
  removed_.clear();

  if (!SameTargetPages(site.target_pages, target_pages_)) {
    site.target_pages = target_pages_;
    site.target_pages_changed = target_pages_changed_;
    put_back = true;
  }
  if (!put_back) return false;
  site.settings_changed = settings_changed_ || settings.FtpLastDate != settings_.FtpLastDate;
  return site.ChangeCount != change_count_;
}

bool SiteSheetEdit::StreamsChanged() const {
  const LogStreamList& streams = site_.log_streams;
  if (!removed_.empty() || streams.size() != streams_.size()) return true;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const Stream& kept = streams_[i];
    if (streams[i].get() != kept.stream || streams[i]->file_pattern() != kept.pattern ||
        streams[i]->active() != kept.active) {
      return true;
    }
  }
  return false;
}

}  // namespace tf::console
