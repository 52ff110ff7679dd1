#include "file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>

namespace tf::test {

FileOpens::FileOpens(const std::string& folder) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The closes are watched too: the kernel folds an event into the one
  // before it when they are the same, so only alternating events count
  // every open.
  if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    throw std::runtime_error("cannot watch " + folder);
  }
}

FileOpens::~FileOpens() {
  if (fd_ >= 0) close(fd_);
}

std::map<std::string, int> FileOpens::Take() {
  std::map<std::string, int> opens;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: every event so far was read
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_Q_OVERFLOW) throw std::runtime_error("too many opens to count");
      if ((event->mask & IN_OPEN) && event->len > 0) ++opens[event->name];
      at += sizeof(inotify_event) + event->len;
    }
  }
  return opens;
}

std::set<std::string> SiteDatabases(const std::map<std::string, int>& opens) {
  static const std::regex kSiteDatabase("Project[0-9]+\\.mdb");
  std::set<std::string> databases;
  for (const auto& [file, count] : opens) {
    if (std::regex_match(file, kSiteDatabase)) databases.insert(file);
  }
  return databases;
}

}  // namespace tf::test
