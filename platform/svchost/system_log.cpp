/*
 * Routes each entry to syslog and, when enabled, to standard error and an append-mode mirror file,
 * with one mutex guarding the shared identity, mirror and switch. OpenSystemLog sets the identity
 * and mirror, WriteSystemLog writes to every enabled output under the lock, and CloseSystemLog
 * ends both. The account and host lookups stand apart from the log.
 */
#include "platform/svchost/system_log.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace tf::svchost {

namespace {

std::mutex log_lock;
std::string log_identity;  // syslog keeps the pointer, so it lives here
std::FILE* mirror = nullptr;
bool copy_to_standard_error = false;

int Priority(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return LOG_WARNING;
    case Severity::kError: return LOG_ERR;
    // Information falls through to the shared return, as does any value outside the enum.
    case Severity::kInformation: break;
  }
  return LOG_INFO;
}

char Letter(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return 'W';
    case Severity::kError: return 'E';
    case Severity::kInformation: break;
  }
  return 'I';
}

const char* SeverityPrefix(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return "warning: ";
    case Severity::kError: return "error: ";
    case Severity::kInformation: break;
  }
  return "";
}

void CloseMirror() {
  if (mirror != nullptr) std::fclose(mirror);
  mirror = nullptr;
}

}  // namespace

void OpenSystemLog(std::string_view identity, const std::string& mirror_path) {
  std::lock_guard<std::mutex> guard(log_lock);
  // closelog comes before log_identity changes, since syslog keeps a pointer to the old text.
  closelog();
  log_identity.assign(identity);
  openlog(log_identity.c_str(), LOG_PID, LOG_DAEMON);
  CloseMirror();
  // The "e" flag sets close-on-exec; if the open fails, mirror stays null and entries go only to
  // the other outputs.
  if (!mirror_path.empty()) mirror = std::fopen(mirror_path.c_str(), "ae");
}

void CloseSystemLog() {
  std::lock_guard<std::mutex> guard(log_lock);
  closelog();
  CloseMirror();
}

void CopySystemLogToStandardError(bool on) {
  std::lock_guard<std::mutex> guard(log_lock);
  copy_to_standard_error = on;
}

void WriteSystemLog(Severity severity, std::string_view text) {
  std::string line(text);
  std::lock_guard<std::mutex> guard(log_lock);
  // Passing the text through "%s" keeps any percent signs in it literal.
  syslog(Priority(severity), "%s", line.c_str());
  if (copy_to_standard_error) {
    std::fprintf(stderr, "%s: %s%s\n", log_identity.empty() ? "log" : log_identity.c_str(),
                 SeverityPrefix(severity), line.c_str());
  }
  if (mirror != nullptr) {
    std::fprintf(mirror, "%c %s\n", Letter(severity), line.c_str());
    // Flushed per entry, so the mirror holds every line even if the process ends abruptly.
    std::fflush(mirror);
  }
}

std::string CurrentAccountName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return {};
  }
  return entry.pw_name;
}

std::string HostName() {
  char name[256] = {};
  // Reading one byte less into the zero-filled array keeps the name terminated even when it is
  // cut.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace tf::svchost
