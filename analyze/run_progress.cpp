/*
 * Builds the progress line and shows it on a terminal. TerminalProgress starts a thread only when
 * standard error is a terminal. The thread wakes once a second under mutex_ and calls Show, which
 * reads the site's shared figures and rewrites the line using a carriage return and an
 * erase-to-end-of-line. The destructor sets done_ under the lock, wakes and joins the thread, then
 * ends the line if one was shown.
 */
#include "analyze/run_progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "engine/common/shared_figure.h"

namespace tf::analyze {
namespace {

// Short runs finish before the first line.
constexpr auto kInterval = std::chrono::seconds(1);

std::string Grouped(long value) {
  std::string digits = std::to_string(value);
  // Commas are inserted from the right every three digits, stopping before a minus sign: 1234567
  // gives "1,234,567" and -123456 gives "-123,456".
  for (int at = static_cast<int>(digits.size()) - 3; at > (value < 0 ? 1 : 0); at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

std::string ProgressLine(double bytes_read, double log_size, long records, double seconds) {
  // An unknown log size of 0 shows 0%; the value is clamped to 0 through 100 when it is printed.
  int percent = log_size > 0 ? static_cast<int>(100 * bytes_read / log_size) : 0;
  long per_second = seconds > 0 ? static_cast<long>(records / seconds) : 0;
  char share[8];
  std::snprintf(share, sizeof share, "%3d%%", percent < 0 ? 0 : percent > 100 ? 100 : percent);
  return std::string("  ") + share + " of " + Megabytes(log_size) + " of logs, " +
         Grouped(records) + " records, " + Grouped(per_second) + " records/s";
}

TerminalProgress::TerminalProgress(CSite& site) : site_(site) {
  if (isatty(STDERR_FILENO) == 0) return;
  thread_ = std::thread([this] {
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate form returns true once done_ is set, ending the loop. A progress object
    // destroyed within the first second prints nothing.
    while (!wake_.wait_for(lock, kInterval, [this] { return done_; })) {
      Show(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  });
}

TerminalProgress::~TerminalProgress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // shown_ is read after the join, so the thread no longer writes it.
  if (shown_) std::fputs("\n", stderr);
}

void TerminalProgress::Show(double seconds) {
  std::string line = ProgressLine(ReadFigure(site_.run.bytes_read),
                                  ReadFigure(site_.progress.log_size),
                                  ReadFigure(site_.progress.record_count), seconds);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace tf::analyze
