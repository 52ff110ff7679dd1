#include "console/site_sheet_edit.h"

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

void SiteSheetEdit::ResetStatistics() {
  tf::ResetStatistics(site_);
  for (const auto& stream : removed_) stream->ResetProgress();
}

bool SiteSheetEdit::Restore() {
  CSite& site = site_;
  site.ProjectName = project_name_;
  site.UserName = user_name_;
  site.UserPassword = user_password_;
  site.normalized_domain = normalized_domain_;
  site.site_address = site_address_;
  // A download or the page's "Reset" moved the date at once.
  const TimeValue ftp_last_date = site.settings.FtpLastDate;
  site.settings = settings_;
  site.settings.FtpLastDate = ftp_last_date;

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
  removed_.clear();

  site.target_pages = target_pages_;
  site.target_pages_changed = target_pages_changed_;
  site.history.stDomainCacheTries = cache_tries_;
  site.history.stDomainCacheHits = cache_hits_;
  if (SiteNameWork* names = site.MadeNameWork()) names->SetCacheLimit(site.settings.DomainCacheSize);
  site.settings_changed = settings_changed_ || ftp_last_date != settings_.FtpLastDate;
  return site.ChangeCount != change_count_;
}

}  // namespace tf::console
