/*
 * Writes the service's event entries to a sink set by SetEventSink or, when none is set, to the
 * system log. The fixed entries take their words from EntryText and their type from the top two
 * bits of the id. The three printf-style calls first cut the format, then format into a bounded
 * buffer. Every path passes its text through SanitizeLogText before Write, so nothing logged holds
 * control bytes, including inserted or formatted parts.
 */
#include "service/event_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace tf::service {

namespace {

// The format is cut to 980 bytes before formatting. The formatted text is cut to 1999 bytes, with
// one more byte in the buffer for the terminator.
constexpr std::size_t kFormatLimit = 980;
constexpr std::size_t kTextLimit = 1999;

std::mutex sink_lock;
EventSink sink;

void Write(Severity severity, std::string_view text) {
  // The sink is copied under the lock and called after the lock is released. A slow sink therefore
  // holds up no other writer, and a sink that calls SetEventSink does not wait on a lock its own
  // thread holds.
  EventSink current;
  {
    std::lock_guard<std::mutex> guard(sink_lock);
    current = sink;
  }
  if (current) {
    current(severity, text);
  } else {
    svchost::WriteSystemLog(severity, text);
  }
}

// Every case, and the fallback, gives a text holding "%1". For kEventInfo, kEventWarning and
// kEventError the insert is the whole entry.
std::string_view EntryText(EventId id) {
  switch (id) {
    case kEventStarted: return "\"%1\" started successfully.";
    case kEventInstalled: return "\"%1\" was successfully installed.";
    case kEventUninstalled: return "\"%1\" was successfully uninstalled.";
    case kEventStopped: return "\"%1\" stopped successfully.";
    case kEventPaused: return "\"%1\" paused successfully.";
    case kEventContinued: return "\"%1\" continued successfully.";
    case kEventIntervalSet: return "Beep Interval has been set to %1 milliseconds.";
    case kEventShutdown: return "\"%1\" was successfully shutdown.";
    case kEventNoManager: return "Failed to connect to the Service Control Manager, ErrorCode:%1.";
    case kEventCannotOpen: return "Failed to open the service, ErrorCode:%1.";
    case kEventCannotDelete: return "Failed to delete the service, ErrorCode:%1.";
    case kEventInfo:
    case kEventWarning:
    case kEventError: break;
  }
  return "%1";
}

Severity EntrySeverity(EventId id) {
  // The top two bits of the id choose the type. For 0x8000000E, shifting right by 30 gives 2, a
  // warning. For 0xC0000007 it gives 3, an error. The 0x4000000x ids give 1 and are information.
  switch (id >> 30) {
    case 2: return Severity::kWarning;
    case 3: return Severity::kError;
    default: return Severity::kInformation;
  }
}

void LogFormatted(Severity severity, const char* format, va_list arguments) {
  std::string cut(format);
  if (cut.size() > kFormatLimit) cut.resize(kFormatLimit);
  char text[kTextLimit + 1];
  // vsnprintf stops at the buffer's end, so longer output is cut, not overrun.
  std::vsnprintf(text, sizeof text, cut.c_str(), arguments);
  Write(severity, SanitizeLogText(text));
}

}  // namespace

EventSink SetEventSink(EventSink new_sink) {
  std::lock_guard<std::mutex> guard(sink_lock);
  return std::exchange(sink, std::move(new_sink));
}

// Works byte by byte, so each byte of a multi-byte UTF-8 character becomes its own blank. Byte 127
// is kept. A text made only of blanks or control bytes ends empty.
std::string SanitizeLogText(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 127) c = ' ';
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  return clean;
}

void ReportEventId(EventId id, std::string_view insert) {
  std::string text(EntryText(id));
  // EntryText always returns a text with "%1", so find has something to hit. Only the first "%1"
  // is replaced, and the insert is sanitized with the rest afterwards.
  text.replace(text.find("%1"), 2, insert);
  Write(EntrySeverity(id), SanitizeLogText(text));
}

void ReportEventCode(EventId id, int code) { ReportEventId(id, std::to_string(code)); }

void LogInfo(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogFormatted(Severity::kInformation, format, arguments);
  va_end(arguments);
}

void LogWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogFormatted(Severity::kWarning, format, arguments);
  va_end(arguments);
}

void LogError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogFormatted(Severity::kError, format, arguments);
  va_end(arguments);
}

void LogAccountInfo(std::string_view prefix) {
  // The view is copied into a string because %s needs a terminated text and a string_view need not
  // end in one.
  std::string line(prefix);
  LogInfo("%s  Account=\"%s\", Domain=\"%s\"", line.c_str(), svchost::CurrentAccountName().c_str(),
          svchost::HostName().c_str());
}

}  // namespace tf::service
