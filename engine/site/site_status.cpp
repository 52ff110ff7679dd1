// A site's one-line status and error texts and its event log: the text
// file, recreated by every run, in which the run writes its errors, trace
// lines and summary, each line stamped with the time.
#include <algorithm>
#include <cstdio>

#include "engine/common/files.h"
#include "engine/common/text.h"
#include "engine/site/site.h"
#include "engine/site/site_status_hook.h"

namespace tf {

namespace {

// OneLine keeps at most kFormatSize - 1 = 498 bytes of any text, cut by CutUtf8 before line breaks
// and tabs are blanked.
constexpr std::size_t kFormatSize = 499;
// Each event log line, time stamp included, is cut to 90 bytes, and the newline is added after the
// cut.
constexpr std::size_t kEventLogLineLength = 90;

// The text on one line: line breaks and tabs become blanks.
std::string OneLine(std::string_view text) {
  // Each replacement swaps one byte for one byte, so the cut length is also the final length.
  std::string line(CutUtf8(text, kFormatSize - 1));
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return line;
}

}  // namespace

// Identical status text returns before NotifySiteStatus, so repeated progress messages fire no
// notification. The notification runs after the guard is released, so a hook that reads
// StatusText, which takes the same mutex, does not wait on it.
void CSite::SetStatus(std::string_view text) {
  std::string line = OneLine(text);
  std::string_view status = CutUtf8(line, kStatusSize - 1);
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    if (status_text_ == status) return;
    status_text_.assign(status);
  }
  NotifySiteStatus(*this);
}

// Unlike SetStatus, an error repeating the current one is still stored, traced and reported.
// error_reported_ stays true until something outside this file resets it; ClearError leaves it
// alone. Trace, NotifySiteStatus and SiteError run after the guard is released because Trace locks
// text_mutex_ itself, and a std::mutex locked twice by one thread deadlocks.
void CSite::SetError(std::string_view text) {
  std::string line = OneLine(text);
  std::string error(CutUtf8(line, kStatusSize - 1));
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    error_text_ = error;
    error_reported_ = true;
  }
  Trace(error);
  NotifySiteStatus(*this);
  SiteError(*this, error);
}

// Only an error that is present is cleared and notified; an empty one returns quietly.
void CSite::ClearError() {
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    if (error_text_.empty()) return;
    error_text_.clear();
  }
  NotifySiteStatus(*this);
}

std::string CSite::StatusText() const {
  std::lock_guard<std::mutex> guard(text_mutex_);
  return status_text_;
}

std::string CSite::ErrorText() const {
  std::lock_guard<std::mutex> guard(text_mutex_);
  return error_text_;
}

bool CSite::error_reported() const {
  std::lock_guard<std::mutex> guard(text_mutex_);
  return error_reported_;
}

namespace {

// Every caller holds text_mutex_. The flush after each line keeps the file current even if the
// program stops mid-run.
void WriteEventLine(std::FILE* file, std::string_view text) {
  std::string line = FormatTime("%X  ", NowLocalSeconds()) + " " + OneLine(text);
  line.assign(CutUtf8(line, kEventLogLineLength));
  line.push_back('\n');
  std::fputs(line.c_str(), file);
  std::fflush(file);
}

}  // namespace

void CSite::Trace(std::string_view text) {
  std::lock_guard<std::mutex> guard(text_mutex_);
  if (event_log_ != nullptr) WriteEventLine(event_log_, text);
}

// With no open log, the line is appended to the same file that OpenEventLog recreates with "w".
// While file_lock_ is held, the line is also queued, so the next OpenEventLog, which empties the
// file, writes it again.
void CSite::TraceAnyTime(std::string_view text) {
  std::lock_guard<std::mutex> guard(text_mutex_);
  if (event_log_ != nullptr) return WriteEventLine(event_log_, text);
  const std::string path = SideFilePath("txt");
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  if (file != nullptr) {
    ShareWithGroup(fileno(file));
    WriteEventLine(file, text);
    std::fclose(file);
  }
  if (file_lock_.Held()) lines_for_next_log_.emplace_back(text);
}

void CSite::NoteLeftOut(std::string_view text) {
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    // A load between runs (at the program's start, say) has no log to
    // write to; loaded again before the run, the site says it once.
    if (event_log_ == nullptr &&
        std::find(left_out_lines_.begin(), left_out_lines_.end(), text) == left_out_lines_.end()) {
      left_out_lines_.emplace_back(text);
    }
  }
  // SetError traces the text into an open log, so a line is not queued while the log is open.
  SetError(text);
}

std::vector<std::string> CSite::LeftOutLines() const {
  std::lock_guard<std::mutex> guard(text_mutex_);
  return left_out_lines_;
}

// Trace writes the header before this guard is taken, because Trace locks the same mutex. Lines
// queued by TraceAnyTime follow the header, then the left-out lines, and both lists are emptied.
// On failure both lists stay for a later open.
bool CSite::OpenEventLog() {
  CloseEventLog();
  std::string path = SideFilePath("txt");
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    SetError("Unable to create event log file");
    return false;
  }
  ShareWithGroup(fileno(file));
  {
    std::lock_guard<std::mutex> guard(text_mutex_);
    event_log_ = file;
  }
  Trace(" -----  Event log for " + ProjectName + "  -----");
  std::lock_guard<std::mutex> guard(text_mutex_);
  for (const std::string& line : lines_for_next_log_) WriteEventLine(event_log_, line);
  lines_for_next_log_.clear();
  for (const std::string& line : left_out_lines_) WriteEventLine(event_log_, line);
  left_out_lines_.clear();
  return true;
}

// A second close, or a close with no log open, does nothing.
void CSite::CloseEventLog() {
  std::lock_guard<std::mutex> guard(text_mutex_);
  if (event_log_ == nullptr) return;
  std::fclose(event_log_);
  event_log_ = nullptr;
}

}  // namespace tf
