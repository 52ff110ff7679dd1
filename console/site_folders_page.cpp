/*
 * Turns the Log files page's inputs into site changes without any window. It checks and completes
 * a typed log file pattern and builds the messages the page shows. It adds, edits and removes the
 * site's log streams, and moves the old-log settings and the log filters between the site and the
 * page's fields. The window calls CheckLogSpec when OK is pressed in the pattern dialog, then
 * LogSpecMessage, then CompleteWithLogPattern after OK to a missing file name. An Add goes through
 * MayAddLogStream before the dialog and through AddLogStream after it. Texts are cut to their
 * field widths before they are stored.
 */
#include "console/site_folders_page.h"

#include <algorithm>
#include <utility>

#include "engine/common/files.h"
#include "engine/logs/log_site.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"

namespace tf::console {

namespace {
// The width that StoreSiteFolders trims and cuts the rename mask and the archive folder to.
constexpr std::size_t kFolderFieldSize = 300;

// The last '/' that separates a folder from a file part.
std::size_t LastSeparator(std::string_view text) { return text.rfind('/'); }
}  // namespace

// Example: "logs/web/ex*.log" gives "/ex*.log", and "ex*.log" gives "" because it has no '/'. The
// result keeps its leading '/', which BrowsedPattern relies on.
std::string DefaultPatternOf(std::string_view pattern) {
  std::size_t slash = LastSeparator(pattern);
  if (slash == std::string_view::npos) return {};
  // A last '/' right after a colon, as in "C:/ex*.log", gives no default pattern.
  if (slash > 0 && pattern[slash - 1] == ':') return {};
  return std::string(pattern.substr(slash));
}

// The caller's text is replaced by its cut and trimmed form. The checks run in order: empty, then
// no '/', then no '.' from the last '/' on. So "web.log" needs a directory, and "a.b/logs" needs a
// file name, because a '.' in the folder part does not count.
LogSpecCheck CheckLogSpec(std::string& text) {
  text = TrimRight(CutField(text, kLogSpecSize));
  if (text.empty()) return LogSpecCheck::kEmpty;
  std::size_t slash = LastSeparator(text);
  if (slash == std::string::npos) return LogSpecCheck::kNeedDirectory;
  if (text.find('.', slash) == std::string::npos) return LogSpecCheck::kNeedFileName;
  return LogSpecCheck::kAccept;
}

// kAccept and kEmpty need no message, so they get a default PageMessage.
PageMessage LogSpecMessage(LogSpecCheck check) {
  if (check == LogSpecCheck::kNeedDirectory) {
    return {"You must specify a directory.", "Invalid file specification", MessageIcon::kError,
            MessageButtons::kOkCancel};
  }
  if (check == LogSpecCheck::kNeedFileName) {
    return {"You must specify a file name (usually with wildcard: * or %).", "No file name",
            MessageIcon::kError, MessageButtons::kOkCancel};
  }
  return {};
}

std::string CompleteWithLogPattern(std::string_view text) {
  std::string done(text);
  if (done.empty() || done.back() != '/') done += '/';
  return CutField(done + "*.log", kLogSpecSize);
}

std::string BrowsedPattern(std::string_view folder, std::string_view default_pattern) {
  std::string picked = TrimmedField(folder, kLogSpecSize);
  if (picked.empty()) return {};
  if (default_pattern.empty()) {
    if (picked.back() == '/') picked.pop_back();
    return CutField(picked + "/*.log", kLogSpecSize);
  }
  if (picked.back() == '/' && default_pattern.front() == '/') picked.pop_back();
  return CutField(picked + std::string(default_pattern), kLogSpecSize);
}

PageMessage TooManyLogSpecsMessage() {
  return {TooManyLogFilePatternsText(), "Too many log file specifications",
          MessageIcon::kExclamation, MessageButtons::kOk};
}

// Uses the same limit as AddLogStream, so the user is not asked for a pattern that would then be
// refused.
bool MayAddLogStream(const CSite& site) {
  if (site.log_streams.size() < kMaxLogFilePatterns) return true;
  ShowPageMessage(TooManyLogSpecsMessage());
  return false;
}

CLogStream* AddLogStream(CSite& site, std::string_view pattern) {
  auto& streams = site.log_streams;
  if (streams.size() >= kMaxLogFilePatterns) return nullptr;
  std::string spec = CutField(pattern, kLogSpecSize);
  // The new stream goes to the head, so the next Add takes its default pattern from this one.
  streams.insert(streams.begin(), std::make_unique<CLogStream>(spec));
  site.settings_changed = true;
  std::size_t slash = LastSeparator(spec);
  // Creates the folder part, for example "logs/web" for "logs/web/ex*.log". It is skipped when the
  // only '/' is the first character.
  if (slash != std::string::npos && slash > 0) CreateDirectoryChain(spec.substr(0, slash));
  return streams.front().get();
}

void EditLogStream(CLogStream& stream, std::string_view pattern) {
  if (pattern.empty()) return;
  stream.set_file_pattern(CutField(pattern, kLogSpecSize));
}

std::unique_ptr<CLogStream> RemoveLogStream(CSite& site, const CLogStream& stream) {
  // Matches by address and not by pattern, so two streams with the same pattern stay distinct.
  return TakeLogStream(site.log_streams, [&](const CLogStream& held) { return &held == &stream; });
}

PageMessage ConfirmRemoveMessage(const CLogStream& stream) {
  return {"Delete " + stream.file_pattern() + " ?", "Confirm deletion", MessageIcon::kQuestion,
          MessageButtons::kOkCancel};
}

PageMessage NoLogSpecMessage() {
  return {"You must provide at least one log file specification.", "No log file specification",
          MessageIcon::kExclamation, MessageButtons::kOk};
}

// Only a new site is held back; an existing site may be left with no streams.
bool NeedsLogStream(const CSite& site, bool new_site) {
  return new_site && site.log_streams.empty();
}

SiteFoldersFields FillSiteFolders(const CSite& site) {
  const SiteSettings& s = site.settings;
  return {s.OldLogAction, s.OldNameMask, s.LogFileArchiveDirectory, s.DateFormat};
}

void StoreSiteFolders(const SiteFoldersFields& f, CSite& site) {
  SiteSettings& s = site.settings;
  // Any other value, such as the -1 the page sends when no choice is made, keeps the stored
  // action.
  if (f.old_log_action >= 0 && f.old_log_action <= 3) s.OldLogAction = f.old_log_action;
  s.OldNameMask = TrimmedField(f.old_name_mask, kFolderFieldSize);
  s.LogFileArchiveDirectory = TrimmedField(f.archive_folder, kFolderFieldSize);
  // Tests the stored action after the update, so a kept 3 still creates the folder.
  if (s.OldLogAction == 3 && !s.LogFileArchiveDirectory.empty()) {
    CreateDirectoryChain(s.LogFileArchiveDirectory);
  }
  s.DateFormat = f.date_format;
}

// Example: "a\r\nb\r\n\r\n  " gives "a\r\nb\r\n".
std::string NormalizeFilter(std::string_view text) {
  std::string kept = TrimRight(text);
  if (!kept.empty()) kept += "\r\n";
  return kept;
}

bool StoreLogFilters(std::string_view include, std::string_view exclude, CSite& site) {
  std::string kept_include = NormalizeFilter(include);
  std::string kept_exclude = NormalizeFilter(exclude);
  // The lengths are measured after normalizing, the added "\r\n" included. Both are checked before
  // either is stored, so one long filter leaves both unchanged.
  if (std::max(kept_include.size(), kept_exclude.size()) > kMaxLogFilterLength) {
    ShowPageMessage({LogFilterTooLongText(), "Log filter too long", MessageIcon::kExclamation,
                     MessageButtons::kOk});
    return false;
  }
  SiteSettings& s = site.settings;
  s.LogIncludeFilter = std::move(kept_include);
  s.LogExcludeFilter = std::move(kept_exclude);
  return true;
}

}  // namespace tf::console
