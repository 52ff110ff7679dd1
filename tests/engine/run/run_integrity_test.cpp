// Small logs analysed in several runs, each checked by the hits, visitors
// and sessions it leaves: logs rotated, copied, replaced, compressed (as
// logrotate keeps them, whole or damaged) or growing between and during
// runs, a file that is no log among them, visits open across a day change or two
// runs, and runs stopped or killed at their first and last record. Every
// case runs twice: with one site object for all runs, as a console that
// keeps running has it, and with a site read anew from its database for
// each run, as each run of tf-analyze or a restarted console has it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/run/reset_statistics.h"
#include "engine/run/run_analysis.h"
#include "session_site.h"
#include "statistics_site.h"
#include "support/compressed_text.h"

namespace tf {
namespace {

using test::LineOf;
using Lines = std::vector<std::string>;

// The site's log folder, as the cases change it between runs.
class Logs {
 public:
  explicit Logs(std::string folder) : folder_(std::move(folder)) {}

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const Lines& lines) const {
    test::WriteFile(Path(name), Text(lines));
  }
  void Append(const std::string& name, const Lines& lines) const {
    test::WriteFile(Path(name), test::ReadFile(Path(name)) + Text(lines));
  }
  void Rename(const std::string& from, const std::string& to) const {
    std::filesystem::rename(Path(from), Path(to));
  }
  void Copy(const std::string& from, const std::string& to) const {
    std::filesystem::copy_file(Path(from), Path(to));
  }
  void Remove(const std::string& name) const { std::filesystem::remove(Path(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // A new file of the other's bytes compressed, the other removed.
  void Compress(const std::string& from, const std::string& to) const {
    test::WriteFile(Path(to), test::Compressed(Compression::kGzip, test::ReadFile(Path(from))));
    Remove(from);
  }
  // Seconds after a fixed time: only their order matters.
  void SetWriteTime(const std::string& name, int seconds) const {
    timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
    utimensat(AT_FDCWD, Path(name).c_str(), times, 0);
  }

 private:
  static std::string Text(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::string folder_;
};

// A site that can be stopped, killed or given more log lines while it
// reads its n-th log line of a run.
class TableSite : public CSite {
 public:
  using CSite::CSite;
  std::function<void(int line)> on_line;
  bool PassesLogFilters(std::string_view line) override {
    if (on_line) on_line(++lines_read_);
    return CSite::PassesLogFilters(line);
  }
  void StartRun() { lines_read_ = 0; }

 private:
  int lines_read_ = 0;
};

// The Shop site as a program finds it in its database, reading `pattern`.
std::unique_ptr<TableSite> LoadSite(Installation& installation, const std::string& pattern) {
  auto site = std::make_unique<TableSite>(installation);
  site->ProjectID = 1;
  site->ProjectName = "Shop";
  site->DatabaseName = "Project0001.mdb";
  site->LoadSiteSettings();
  site->settings.AutoTimezone = 0;
  site->settings.Timezone = 0;
  site->settings.RptUseSchedule = 0;
  if (site->log_streams.empty()) site->log_streams.push_back(std::make_unique<CLogStream>(pattern));
  return site;
}

using LogChange = std::function<void(const Logs&)>;

struct RunStep {
  LogChange before;  // what becomes of the logs first
  int stop_at = 0;   // a stop is asked for while this line is read
  int kill_at = 0;   // the run's process dies while this line is read
  // Done while the first line is read: the log gains lines meanwhile.
  LogChange while_reading;
  long hits = -1;  // the hits counted so far once the run ends, when given
};

RunStep Before(LogChange before) { return RunStep{std::move(before), 0, 0, nullptr}; }
RunStep Before(LogChange before, long hits) { return RunStep{std::move(before), 0, 0, nullptr, hits}; }
RunStep Again() { return Before(nullptr); }
RunStep StopAt(int line, LogChange before = nullptr) {
  return RunStep{std::move(before), line, 0, nullptr};
}
RunStep KillAt(int line, LogChange before = nullptr) {
  return RunStep{std::move(before), 0, line, nullptr};
}
RunStep GrowingWhileRead(LogChange before, LogChange during) {
  return RunStep{std::move(before), 0, 0, std::move(during)};
}

struct Figures {
  long hits;           // site totals of the days
  long visitors;       // the days' visitor counts, summed
  long hour_visitors;  // the hours' visitor counts, summed
  long sessions;       // sessions opened, from the visitor rows
  bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
  return out << "hits " << f.hits << ", visitors " << f.visitors << ", hour visitors "
             << f.hour_visitors << ", sessions " << f.sessions;
}

struct Case {
  const char* name;
  const char* pattern;
  std::vector<RunStep> runs;
  Figures expected;
};

// --- The logs -------------------------------------------------------------------

std::string At(const char* hh_mm_ss, const char* day = "07") {
  return std::string(day) + "/Jan/2007:" + hh_mm_ss;
}

// Three visitors at 10:00 and four at 11:00 on one day: 7 hits, 4
// visitors, 3 + 4 in the hours, 7 sessions (an hour apart each).
const Lines kOlder = {LineOf("192.0.2.1", At("10:00:00"), "/a.htm"),
                      LineOf("192.0.2.2", At("10:01:00"), "/a.htm"),
                      LineOf("192.0.2.3", At("10:02:00"), "/a.htm")};
const Lines kNewer = {LineOf("192.0.2.1", At("11:00:00"), "/b.htm"),
                      LineOf("192.0.2.2", At("11:01:00"), "/b.htm"),
                      LineOf("192.0.2.3", At("11:02:00"), "/b.htm"),
                      LineOf("192.0.2.4", At("11:03:00"), "/b.htm")};
constexpr Figures kBothHours = {7, 4, 7, 7};

Lines Join(const Lines& a, const Lines& b) {
  Lines all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}
Lines Part(const Lines& lines, std::size_t from, std::size_t to) {
  return Lines(lines.begin() + static_cast<std::ptrdiff_t>(from),
               lines.begin() + static_cast<std::ptrdiff_t>(to));
}

// .1 visits from 23:50 to 00:05, over midnight; .2 at 23:52 and 08:00.
// 5 hits; 2 visitors each day; 2 + 1 + 1 in the hours; 3 sessions.
const Lines kOverMidnight = {LineOf("192.0.2.1", At("23:50:00"), "/a.htm"),
                             LineOf("192.0.2.2", At("23:52:00"), "/a.htm"),
                             LineOf("192.0.2.1", At("23:55:00"), "/b.htm"),
                             LineOf("192.0.2.1", At("00:05:00", "08"), "/c.htm"),
                             LineOf("192.0.2.2", At("08:00:00", "08"), "/b.htm")};
constexpr Figures kOverMidnightFigures = {5, 4, 4, 3};

// A W3C log whose server restarted with its fields in another order.
const std::string kW3cFirst =
    "#Fields: date time c-ip cs-uri-stem sc-bytes\n"
    "2007-01-07 10:00:00 192.0.2.1 /a.htm 100\n"
    "#Fields: c-ip date time cs-uri-stem sc-bytes\n"
    "192.0.2.2 2007-01-07 10:01:00 /a.htm 100\n";
const std::string kW3cAppended = "192.0.2.3 2007-01-07 10:02:00 /a.htm 100\n";

// Day d of a site's log: five visitors, one line each; the fifth comes
// after the day's run, before the rotation.
Lines DayLines(int d, std::size_t from, std::size_t to) {
  Lines lines;
  for (std::size_t i = from; i < to; ++i) {
    lines.push_back(LineOf("192.0.2." + std::to_string(i + 1),
                           At(("10:0" + std::to_string(i) + ":00").c_str(), ("0" + std::to_string(d)).c_str()),
                           "/a.htm"));
  }
  return lines;
}
constexpr std::size_t kLinesBeforeRun = 4;

// logrotate with compress and delaycompress, at day d: the live log gets
// its last line, the kept logs move up a number, .1 becomes .2 compressed
// and the live log .1; a new live log holds the day's lines.
void Rotate(const Logs& logs, int d) {
  if (d > 1) {
    logs.Append("access.log", DayLines(d - 1, kLinesBeforeRun, 5));
    for (int n = 8; n >= 2; --n) {
      std::string name = "access.log." + std::to_string(n) + ".gz";
      if (logs.Exists(name)) logs.Rename(name, "access.log." + std::to_string(n + 1) + ".gz");
    }
    if (logs.Exists("access.log.1")) {
      logs.Rename("access.log.1", "access.log.2");
      logs.Compress("access.log.2", "access.log.2.gz");
    }
    logs.Rename("access.log", "access.log.1");
  }
  logs.Write("access.log", DayLines(d, 0, kLinesBeforeRun));
}
LogChange RotatedAt(int day) {
  return [=](const Logs& logs) { Rotate(logs, day); };
}
// Four days of it, 19 lines: 5 visitors and sessions each day, 4 the last.
void FourDays(const Logs& logs) {
  for (int d = 1; d <= 4; ++d) Rotate(logs, d);
}
constexpr Figures kFourDays = {19, 19, 19, 19};


// The live log and the one rotated before it, written at the times given.
LogChange Rotated(int live_written, int rotated_written) {
  return [=](const Logs& logs) {
    logs.Write("access.log", kNewer);
    logs.Write("access.log.1", kOlder);
    logs.SetWriteTime("access.log", live_written);
    logs.SetWriteTime("access.log.1", rotated_written);
  };
}

// Servers writing their logs under one pattern: web1.log, web2.log, ...,
// each line from a client of its own, so that every figure counts the lines.
class Servers {
 public:
  explicit Servers(int count) : count_(count) {}
  // Each server's log gains one line at each time.
  LogChange Write(std::vector<std::string> times) const {
    return [count = count_, times = std::move(times)](const Logs& logs) {
      for (int server = 1; server <= count; ++server) {
        std::string name = "web" + std::to_string(server) + ".log";
        Lines lines;
        for (const std::string& time : times) {
          lines.push_back(LineOf(Client(server, time), At(time.c_str()), "/a.htm"));
        }
        if (logs.Exists(name)) {
          logs.Append(name, lines);
        } else {
          logs.Write(name, lines);
        }
      }
    };
  }
  // Each server's log rotated by copying: copied to webN.log.1 and emptied.
  LogChange RotateByCopying() const {
    return [count = count_](const Logs& logs) {
      for (int server = 1; server <= count; ++server) {
        std::string name = "web" + std::to_string(server) + ".log";
        logs.Copy(name, name + ".1");
        logs.Write(name, {});
      }
    };
  }

 private:
  // One client for each server and half minute of the hour ("10:mm:ss").
  static std::string Client(int server, const std::string& time) {
    int half_minute = (std::stoi(time.substr(3, 2)) * 60 + std::stoi(time.substr(6, 2))) / 30;
    return "198.18." + std::to_string(server) + "." + std::to_string(half_minute + 1);
  }
  int count_;
};

// "10:mm:00" for `count` minutes from minute `first`.
std::vector<std::string> EveryMinute(int first, int count) {
  std::vector<std::string> times;
  for (int minute = first; minute < first + count; ++minute) {
    times.push_back("10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00");
  }
  return times;
}

// Two servers' logs that begin in one second, each with a second line at
// the time given, the second written after the first.
LogChange TwoBegin(const char* first_then, const char* second_then) {
  return [=](const Logs& logs) {
    logs.Write("web1.log", {LineOf("192.0.2.1", At("10:00:00"), "/a.htm"),
                            LineOf("192.0.2.2", At(first_then), "/a.htm")});
    logs.Write("web2.log", {LineOf("192.0.2.3", At("10:00:00"), "/a.htm"),
                            LineOf("192.0.2.4", At(second_then), "/a.htm")});
    logs.SetWriteTime("web1.log", 0);
    logs.SetWriteTime("web2.log", 10);
  };
}
// Once a run read them to 10:05, the first writes 10:03 late, behind the
// second's 10:06.
const LogChange kTwoRead = TwoBegin("10:01:00", "10:05:00");
void FirstWritesLate(const Logs& logs) {
  logs.Append("web1.log", {LineOf("192.0.2.5", At("10:03:00"), "/a.htm")});
  logs.Append("web2.log", {LineOf("192.0.2.6", At("10:06:00"), "/a.htm")});
  logs.SetWriteTime("web1.log", 20);
  logs.SetWriteTime("web2.log", 20);
}
LogChange FirstWritesLateThen(LogChange rotation) {
  return [=](const Logs& logs) {
    FirstWritesLate(logs);
    rotation(logs);
  };
}
const LogChange kFirstRenamed = [](const Logs& logs) { logs.Rename("web1.log", "web1.log.1"); };
const LogChange kFirstCompressed = [](const Logs& logs) { logs.Compress("web1.log", "web1.log.1.gz"); };
constexpr Figures kSixLines = {6, 6, 6, 6};

const Case kCases[] = {
    {"rotated logs with one write time", "access.log*", {Before(Rotated(0, 0)), Again(), Again()},
     kBothHours},
    {"rotated logs whose write times say the opposite",
     "access.log*",
     {Before(Rotated(0, 3600)), Again(), Again()},
     kBothHours},
    {"rotation between two runs",
     "access.log*",
     {Before([](const Logs& logs) {
        logs.Write("access.log.1", kOlder);
        logs.Write("access.log", Part(kNewer, 0, 2));
      }),
      Before([](const Logs& logs) {
        logs.Append("access.log", Part(kNewer, 2, 3));
        logs.Rename("access.log.1", "access.log.2");
        logs.Rename("access.log", "access.log.1");
        logs.Write("access.log", Part(kNewer, 3, 4));
      }),
      Again()},
     kBothHours},
    {"rotation by copy and truncation",
     "access.log*",
     {Before([](const Logs& logs) { logs.Write("access.log", kOlder); }),
      Before([](const Logs& logs) {
        logs.Append("access.log", Part(kNewer, 0, 1));
        logs.Copy("access.log", "access.log.1");
        // Lines of one length: one ends where the stored position is.
        logs.Write("access.log", Part(kNewer, 1, 4));
      }),
      Again()},
     kBothHours},
    {"file replaced by a shorter one under its name",
     "access.log",
     {Before([](const Logs& logs) { logs.Write("access.log", Join(kOlder, Part(kNewer, 0, 1))); }),
      Before([](const Logs& logs) { logs.Write("access.log", Part(kNewer, 1, 4)); }), Again()},
     kBothHours},
    {"pattern that matches a folder and a link",
     "access*",
     {Before([](const Logs& logs) {
        logs.Write("access.log", kNewer);
        logs.Write("access.log.1", kOlder);
        std::filesystem::create_directory(logs.Path("access.old"));
        std::filesystem::create_symlink(logs.Path("access.log"), logs.Path("access-now.log"));
        std::filesystem::create_directory_symlink(logs.Path("access.old"), logs.Path("access.dir"));
      }),
      Again()},
     kBothHours},
    {"W3C log whose fields changed before the position",
     "ex*.log",
     {Before([](const Logs& logs) { test::WriteFile(logs.Path("ex070107.log"), kW3cFirst); }),
      Before([](const Logs& logs) {
        test::WriteFile(logs.Path("ex070107.log"), kW3cFirst + kW3cAppended);
      })},
     {3, 3, 3, 3}},
    {"logrotate's compress and delaycompress, a rotation before each run",
     "access.log*",
     {Before(RotatedAt(1), 4), Before(RotatedAt(2), 9), Before(RotatedAt(3), 14),
      Before(RotatedAt(4), 19), Again()},
     kFourDays},
    {"fresh site over logrotate's layout", "access.log*", {Before(FourDays), Again()}, kFourDays},
    {"compressed log broken off, and a binary among the logs",
     "access.log*",
     {Before([](const Logs& logs) {
        FourDays(logs);
        // A whole member of the day's first three lines, and one of the
        // rest broken off in its header: the three count.
        std::string first_three;
        for (const std::string& line : DayLines(1, 0, 3)) first_three += line + "\n";
        test::WriteFile(logs.Path("access.log.3.gz"),
                        test::Compressed(Compression::kGzip, first_three) +
                            test::Compressed(Compression::kGzip, "x").substr(0, 12));
        test::WriteFile(logs.Path("access.log.swp"), test::StrayBinary());
      }),
      Again()},
     {17, 17, 17, 17}},
    {"log that gains lines while a run reads it",
     "access.log",
     {GrowingWhileRead([](const Logs& logs) { logs.Write("access.log", Part(kOlder, 0, 2)); },
                       [](const Logs& logs) {
                         logs.Append("access.log", Join(Part(kOlder, 2, 3), kNewer));
                       }),
      Again()},
     kBothHours},
    {"runs stopped at their first and last record",
     "access.log",
     {StopAt(1, [](const Logs& logs) { logs.Write("access.log", Join(kOlder, Part(kNewer, 0, 2))); }),
      StopAt(4),  // the last of the five lines
      StopAt(2, [](const Logs& logs) { logs.Append("access.log", Part(kNewer, 2, 4)); }), Again()},
     kBothHours},
    {"runs killed at their first and last record",
     "access.log",
     {KillAt(1, [](const Logs& logs) { logs.Write("access.log", Join(kOlder, kNewer)); }),
      KillAt(7), Again()},
     kBothHours},
    {"visit open across a day change",
     "access.log",
     {Before([](const Logs& logs) { logs.Write("access.log", kOverMidnight); })},
     kOverMidnightFigures},
    {"visit open across two runs and a day change",
     "access.log",
     {Before([](const Logs& logs) { logs.Write("access.log", Part(kOverMidnight, 0, 3)); }),
      Before([](const Logs& logs) { logs.Append("access.log", Part(kOverMidnight, 3, 5)); })},
     kOverMidnightFigures},
    {"two logs that begin in one second, one growing",
     "web*.log",
     {Before(TwoBegin("10:02:00", "10:02:00")),
      Before([](const Logs& logs) {
        logs.Append("web1.log", kNewer);
        logs.SetWriteTime("web1.log", 20);
      }),
      Again()},
     {8, 4, 8, 8}},
    // Servers write their logs through buffers: one log's lines can come
    // after a run that read a later line of the other.
    {"two logs, one behind the other, both growing",
     "web*.log",
     {Before(kTwoRead), Before(FirstWritesLate),
      Before([](const Logs& logs) {
        logs.Append("web1.log", {LineOf("192.0.2.7", At("10:07:00"), "/a.htm")});
        logs.SetWriteTime("web1.log", 30);
      }),
      Again()},
     {7, 7, 7, 7}},
    {"a late line, then nothing more", "web*.log", {Before(kTwoRead), Before(FirstWritesLate, 6), Again(), Again()},
     kSixLines},
    {"a late line, the log then renamed",
     "web*.log*",
     {Before(kTwoRead), Before(FirstWritesLateThen(kFirstRenamed), 6), Again(), Again()},
     kSixLines},
    {"a late line, the log then compressed",
     "web*.log*",
     {Before(kTwoRead), Before(FirstWritesLateThen(kFirstCompressed), 6), Again(), Again()},
     kSixLines},
    {"a late line read, the log then compressed",
     "web*.log*",
     {Before(kTwoRead), Before(FirstWritesLate, 6), Before(kFirstCompressed, 6), Again()},
     kSixLines},
    // Logs that begin in one second, more than a few: every log's late
    // lines, then every log's later one.
    {"ten logs, late lines then a later one",
     "web*.log",
     {Before(Servers(10).Write(EveryMinute(0, 20)), 200),
      Before(Servers(10).Write({"10:10:30", "10:11:30", "10:12:30"}), 230),
      Before(Servers(10).Write({"10:30:00"}), 240), Again()},
     {240, 240, 240, 240}},
    {"a farm of 64 servers, late lines then later ones",
     "web*.log",
     {Before(Servers(64).Write({"10:00:00", "10:05:00"}), 128), Before(Servers(64).Write({"10:03:00"}), 192),
      Before(Servers(64).Write({"10:07:00"}), 256), Again()},
     {256, 256, 256, 256}},
    {"a farm of 12 servers, late lines, each log then rotated by copying",
     "web*.log*",
     {Before(Servers(12).Write({"10:00:00", "10:05:00"}), 24),
      Before(
          [](const Logs& logs) {
            Servers(12).Write({"10:03:00"})(logs);
            Servers(12).RotateByCopying()(logs);
          },
          36),
      Before(Servers(12).Write({"10:07:00"}), 48), Again()},
     {48, 48, 48, 48}},
    {"day and hour split between two runs",
     "access.log",
     {Before([](const Logs& logs) {
        logs.Write("access.log", {LineOf("192.0.2.1", At("10:00:00"), "/a.htm"),
                                  LineOf("192.0.2.2", At("10:05:00"), "/a.htm")});
      }),
      Before([](const Logs& logs) {
        logs.Append("access.log", {LineOf("192.0.2.1", At("10:20:00"), "/b.htm"),
                                   LineOf("192.0.2.3", At("10:25:00"), "/a.htm"),
                                   LineOf("192.0.2.2", At("12:00:00"), "/b.htm")});
      })},
     // .1 goes on with its visit; .2 comes back two hours later.
     {5, 3, 4, 4}},
};

class RunIntegrityTest : public testing::TestWithParam<bool> {
 protected:
  bool keep_site() const { return GetParam(); }
  // One run of the Shop site: the object `kept` from the last run, or the
  // site read anew from its database.
  void RunShop(std::unique_ptr<TableSite>& kept, Installation& installation, const std::string& pattern) {
    if (!kept || !keep_site()) kept = LoadSite(installation, pattern);
    kept->state = kSiteRunning;
    ASSERT_EQ(RunAnalysis(*kept), 1);
    kept->state = kSiteIdle;
  }
};

Figures FiguresOf(test::StatisticsSite& shop) {
  auto sum = [&](const std::string& query) { return std::stol(shop.Rows(query).front()); };
  return {sum("SELECT ifnull(sum(Hits), 0) FROM tblDay WHERE Category BETWEEN 101 AND 109"),
          sum("SELECT ifnull(sum(Hits), 0) FROM tblDay WHERE Category = 202"),
          sum("SELECT ifnull(sum(Hits), 0) FROM tblHour WHERE Category = 202"),
          sum("SELECT ifnull(sum(SessionCount), 0) FROM tblVisitors")};
}

// Every hit has its visitor's row; no day has more new or returning
// visitors than visitors.
void ExpectVisitorsAgree(test::StatisticsSite& shop, long hits) {
  EXPECT_EQ(shop.Rows("SELECT ifnull(sum(Hits), 0) FROM tblVisitors"),
            std::vector<std::string>{std::to_string(hits)});
  EXPECT_EQ(shop.Rows("SELECT count(*) FROM tblDay n LEFT JOIN tblDay v ON v.EntryDate = "
                      "n.EntryDate AND v.Category = 202 WHERE n.Category IN (203, 204) AND "
                      "n.Hits > ifnull(v.Hits, 0)"),
            std::vector<std::string>{"0"});
}

// One run of the case, in a process of its own that dies at `line`.
void RunKilledAt(Installation& installation, const std::string& pattern, int line) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<TableSite> site = LoadSite(installation, pattern);
    site->on_line = [line](int n) {
      if (n == line) raise(SIGKILL);
    };
    site->state = kSiteRunning;
    RunAnalysis(*site);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed at line " << line;
}

TEST_P(RunIntegrityTest, EveryRecordAndVisitorCountsOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::StatisticsSite shop;
    Logs logs(shop.LogFolder());
    const std::string pattern = logs.Path(c.pattern);
    std::unique_ptr<TableSite> kept;
    for (const RunStep& run : c.runs) {
      if (run.before) run.before(logs);
      if (run.kill_at != 0) {
        RunKilledAt(shop.install().installation(), pattern, run.kill_at);
        continue;
      }
      if (!kept || !keep_site()) kept = LoadSite(shop.install().installation(), pattern);
      TableSite& site = *kept;
      site.StartRun();
      site.on_line = [&](int n) {
        if (n == run.stop_at) site.state = kSiteStopping;
        if (n == 1 && run.while_reading) run.while_reading(logs);
      };
      site.state = kSiteRunning;
      ASSERT_EQ(RunAnalysis(site), 1);
      site.state = kSiteIdle;
      if (run.hits >= 0) {
        EXPECT_EQ(FiguresOf(shop).hits, run.hits) << "after run " << &run - &c.runs[0] + 1;
      }
    }
    Figures got = FiguresOf(shop);
    EXPECT_EQ(got, c.expected);
    ExpectVisitorsAgree(shop, got.hits);
  }
}

// Every row of the statistics tables, items named instead of numbered:
// the numbers of a site's items are never used again, even after a reset.
std::vector<std::string> EveryTable(test::StatisticsSite& shop) {
  const std::string name = "(SELECT Category || ':' || Name FROM tblData WHERE ItemID = ";
  const std::string queries[] = {
      "SELECT Category, Name, LastHit FROM tblData",
      "SELECT EntryDate, Category, " + name + "t.ItemID), Hits, Bytes, EntryCount, ExitCount, "
      "SessionCount, ViewTime FROM tblHour t",
      "SELECT EntryDate, Category, " + name + "t.ItemID), Hits, Bytes, EntryCount, ExitCount, "
      "SessionCount, ViewTime FROM tblDay t",
      "SELECT * FROM tblVisitors",
      "SELECT * FROM tblDomains",
      "SELECT EntryDate, " + name + "t.ItemID), " + name + "t.ItemID2), Hits, EntryCount, "
      "ExitCount FROM tblPaths t",
      "SELECT EntryDate, StatusCode, " + name + "t.ItemID), Hits FROM tblHitStatus t",
      "SELECT EntryDate, " + name + "t.ReferringSite), ReferringCategory, " + name +
          "t.KeywordPhrase), " + name + "t.TargetPage), TargetHits, TotalSessions FROM tblTargetHits t",
  };
  std::vector<std::string> rows;
  for (const std::string& query : queries) {
    std::vector<std::string> table = shop.Rows(query + " ORDER BY 1, 2, 3");
    std::sort(table.begin(), table.end());
    rows.push_back(query.substr(query.rfind(" FROM ")) + ": " + std::to_string(table.size()) + " rows");
    rows.insert(rows.end(), table.begin(), table.end());
  }
  return rows;
}

// Runs over logs that leave a visit open across two runs and a day change
// (saved sessions, positions, the hour and day counted last), then a reset
// and a run: every table as a new site's run over the same logs gives it.
// The reset comes from the program that runs the site, or from another
// one that read the site before those runs (as the service does while the
// console runs the site).
TEST_P(RunIntegrityTest, RunResetRunGivesEveryTableAFreshRunGives) {
  test::StatisticsSite fresh;
  Logs(fresh.LogFolder()).Write("access.log", kOverMidnight);
  std::unique_ptr<TableSite> fresh_site = LoadSite(fresh.install().installation(), Logs(fresh.LogFolder()).Path("access.log"));
  fresh_site->state = kSiteRunning;
  ASSERT_EQ(RunAnalysis(*fresh_site), 1);
  fresh_site->state = kSiteIdle;

  test::StatisticsSite shop;
  Logs logs(shop.LogFolder());
  const std::string pattern = logs.Path("access.log");
  Installation& installation = shop.install().installation();
  std::unique_ptr<TableSite> other_program = LoadSite(installation, pattern);
  other_program->StoreSettings();
  std::unique_ptr<TableSite> kept;
  auto run = [&] { RunShop(kept, installation, pattern); };
  logs.Write("access.log", Part(kOverMidnight, 0, 3));
  run();
  logs.Append("access.log", Part(kOverMidnight, 3, 4));
  run();
  ASSERT_TRUE(std::filesystem::exists(shop.install().File("Project0001.ses")));

  ASSERT_TRUE(ResetStatistics(keep_site() ? *kept : *other_program));
  EXPECT_FALSE(std::filesystem::exists(shop.install().File("Project0001.ses")));
  logs.Append("access.log", Part(kOverMidnight, 4, 5));
  run();
  EXPECT_EQ(FiguresOf(shop), kOverMidnightFigures);
  EXPECT_EQ(EveryTable(shop), EveryTable(fresh));
}

// A pattern that leaves the site and comes back, by a store or only in the
// memory of the program that runs the site next, goes on from where its
// reading had reached, also over logs rotated meanwhile, and also where it
// comes back spelled otherwise (another letter case, through a linked
// folder): every line counts once. A file written anew under the name
// meanwhile is read whole. After a reset of the site its logs are read
// anew.
TEST_P(RunIntegrityTest, APatternThatLeftAndCameBackGoesOnFromItsPlace) {
  enum class Back { kStored, kInMemory, kBeforeTheRemovalIsStored };
  enum class Spelled { kAsBefore, kInOtherLetterCase, kThroughALinkedFolder };
  struct Case {
    const char* name;
    LogChange while_away;
    bool reset;
    Back back;
    Spelled spelled = Spelled::kAsBefore;
  };
  const LogChange appended = [](const Logs& logs) { logs.Append("access.log", kNewer); };
  const LogChange rotated = [](const Logs& logs) {
    logs.Rename("access.log", "access.log.1");
    logs.Write("access.log", kNewer);
  };
  // As long as the lines read before, ending where they ended.
  const LogChange replaced = [](const Logs& logs) {
    logs.Remove("access.log");
    logs.Write("access.log", kNewer);
  };
  const Case cases[] = {
      {"lines appended, back by a store", appended, false, Back::kStored},
      {"logs rotated, back by a store", rotated, false, Back::kStored},
      {"logs rotated, back in memory", rotated, false, Back::kInMemory},
      {"removed and added back in one change", appended, false, Back::kBeforeTheRemovalIsStored},
      {"site reset meanwhile, back in memory", rotated, true, Back::kInMemory},
      {"site reset meanwhile, back by a store", appended, true, Back::kStored},
      {"other letter case, back by a store", appended, false, Back::kStored, Spelled::kInOtherLetterCase},
      {"other letter case, rotated, back in memory", rotated, false, Back::kInMemory,
       Spelled::kInOtherLetterCase},
      {"other letter case in one change", appended, false, Back::kBeforeTheRemovalIsStored,
       Spelled::kInOtherLetterCase},
      {"other letter case, log replaced", replaced, false, Back::kStored, Spelled::kInOtherLetterCase},
      {"linked folder, back by a store", appended, false, Back::kStored, Spelled::kThroughALinkedFolder},
      {"linked folder, rotated, back in memory", rotated, false, Back::kInMemory,
       Spelled::kThroughALinkedFolder},
      {"linked folder, log replaced", replaced, false, Back::kInMemory, Spelled::kThroughALinkedFolder},
      {"linked folder, site reset meanwhile", rotated, true, Back::kStored, Spelled::kThroughALinkedFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StatisticsSite shop;
    Logs logs(shop.LogFolder());
    const std::string pattern = logs.Path("access.log*");
    std::filesystem::create_directory_symlink(".", logs.Path("link"));
    const std::string pattern_back = c.spelled == Spelled::kInOtherLetterCase    ? logs.Path("ACCESS.Log*")
                                     : c.spelled == Spelled::kThroughALinkedFolder ? logs.Path("link/access.log*")
                                                                                   : pattern;
    Installation& installation = shop.install().installation();
    {
      // A second pattern keeps the site from having none.
      std::unique_ptr<TableSite> made = LoadSite(installation, pattern);
      made->log_streams.push_back(std::make_unique<CLogStream>(logs.Path("other.log")));
      made->StoreSettings();
    }
    std::unique_ptr<TableSite> kept;
    auto site = [&]() -> TableSite& {
      if (!kept || !keep_site()) kept = LoadSite(installation, pattern);
      return *kept;
    };
    auto run = [&](TableSite& running) {
      running.state = kSiteRunning;
      ASSERT_EQ(RunAnalysis(running), 1);
      running.state = kSiteIdle;
    };
    logs.Write("access.log", kOlder);
    run(site());
    TableSite& leaving = site();
    TakeLogStream(leaving.log_streams, [&](const CLogStream& s) { return s.file_pattern() == pattern; });
    if (c.back != Back::kBeforeTheRemovalIsStored) {
      leaving.settings_changed = true;
      leaving.StoreSettings();
    }
    c.while_away(logs);
    if (c.reset) {
      ASSERT_TRUE(ResetStatistics(site()));
    }

    TableSite& back = c.back == Back::kBeforeTheRemovalIsStored ? leaving : site();
    back.log_streams.insert(back.log_streams.begin(), std::make_unique<CLogStream>(pattern_back));
    if (c.back != Back::kInMemory) {
      back.settings_changed = true;
      back.StoreSettings();
    }
    run(back);
    EXPECT_EQ(FiguresOf(shop).hits, 7);
    run(site());
    EXPECT_EQ(site().history.stTotalRecords, 0) << "the next run over the same logs";
    EXPECT_EQ(FiguresOf(shop), kBothHours);
  }
}

// Another spelling of a pattern's files added beside it goes on from the
// pattern's place: a file the pattern read before the one it stands in is
// not read again, as the pattern itself would not read it.
TEST_P(RunIntegrityTest, AnotherSpellingBesideAPatternReadsNoFileTwice) {
  test::StatisticsSite shop;
  Logs logs(shop.LogFolder());
  const std::string pattern = logs.Path("access.log*");
  Installation& installation = shop.install().installation();
  std::unique_ptr<TableSite> kept;
  auto run = [&] { RunShop(kept, installation, pattern); };
  logs.Write("access.log.1", Part(kOlder, 0, 2));
  logs.SetWriteTime("access.log.1", 0);
  logs.Write("access.log", Part(kOlder, 2, 3));
  run();
  kept->log_streams.insert(kept->log_streams.begin(), std::make_unique<CLogStream>(logs.Path("ACCESS.LOG*")));
  kept->settings_changed = true;
  kept->StoreSettings();
  logs.Append("access.log", kNewer);
  run();
  EXPECT_EQ(FiguresOf(shop).hits, 7);
  run();
  EXPECT_EQ(kept->history.stTotalRecords, 0) << "the next run over the same logs";
  EXPECT_EQ(FiguresOf(shop), kBothHours);
}

// A place goes to another spelling only where it was reached in the very
// files that spelling names now: a pattern over a folder that a link
// pointed away from, or over a folder made anew, reads the folder's files
// whole. A pattern that leaves beside a twin spelling keeps a place of its
// own, whatever becomes of the twin.
TEST_P(RunIntegrityTest, APlaceGoesOnlyToTheFilesItWasReachedIn) {
  struct Shop {
    explicit Shop(bool keep) : keep_site(keep) {}
    test::StatisticsSite statistics;
    Logs logs{statistics.LogFolder()};
    std::unique_ptr<TableSite> kept;
    bool keep_site;

    std::string Path(const std::string& name) const { return logs.Path(name); }
    TableSite& Site() {
      if (!kept || !keep_site) kept = LoadSite(statistics.install().installation(), Path("other.log"));
      return *kept;
    }
    // The patterns as a console's change leaves them, stored; a second
    // pattern keeps the site from having none.
    void Name(const std::vector<std::string>& names) {
      TableSite& site = Site();
      LogStreamList streams;
      for (const std::string& name : names) {
        auto held = TakeLogStream(site.log_streams, [&](const CLogStream& s) { return s.file_pattern() == Path(name); });
        streams.push_back(held ? std::move(held) : std::make_unique<CLogStream>(Path(name)));
      }
      auto other = TakeLogStream(site.log_streams, [&](const CLogStream& s) { return s.file_pattern() == Path("other.log"); });
      streams.push_back(other ? std::move(other) : std::make_unique<CLogStream>(Path("other.log")));
      site.log_streams = std::move(streams);
      site.settings_changed = true;
      site.StoreSettings();
    }
    void Run() {
      TableSite& site = Site();
      site.state = kSiteRunning;
      ASSERT_EQ(RunAnalysis(site), 1);
      site.state = kSiteIdle;
    }
    void Link(const std::string& link, const std::string& folder) { test::LinkFolder(Path(link), folder); }
    void MakeFolder(const std::string& folder) { test::MakeFolderAnew(Path(folder)); }
  };
  using Steps = std::function<void(Shop&)>;
  // cur/ pointed at new/, whose newer lines are read; then at old/, whose
  // older lines no pattern has read.
  auto link_moved = [](Shop& shop) {
    shop.MakeFolder("new");
    shop.MakeFolder("old");
    shop.Link("cur", "new");
    shop.logs.Write("new/access.log", kNewer);
    shop.Name({"cur/access.log*"});
    shop.Run();
    shop.Link("cur", "old");
    shop.logs.Write("old/access.log", kOlder);
  };
  struct Case {
    const char* name;
    Steps steps;
  } cases[] = {
      {"a link moved away, the folder named beside the link",
       [&](Shop& shop) {
         link_moved(shop);
         shop.Name({"old/access.log*", "cur/access.log*"});
       }},
      {"a link moved away, the link listed first",
       [&](Shop& shop) {
         link_moved(shop);
         shop.Name({"cur/access.log*", "old/access.log*"});
       }},
      {"a link moved away, the link dropped",
       [&](Shop& shop) {
         link_moved(shop);
         shop.Name({});
         shop.Name({"old/access.log*"});
       }},
      {"a folder made anew, named through a link",
       [](Shop& shop) {
         shop.MakeFolder("d");
         shop.logs.Write("d/access.log", kNewer);
         shop.Name({"d/access.log*"});
         shop.Run();
         shop.Name({});
         shop.MakeFolder("d");
         shop.logs.Write("d/access.log", kOlder);
         shop.Link("lnk", "d");
         shop.Name({"lnk/access.log*"});
       }},
      {"twins left one after the other, the link removed",
       [](Shop& shop) {
         shop.MakeFolder("logs");
         shop.Link("lnk", "logs");
         shop.logs.Write("logs/access.log", kOlder);
         shop.Name({"logs/access.log", "lnk/access.log"});
         shop.Run();
         shop.Name({"lnk/access.log"});
         shop.Name({});
         std::filesystem::remove(shop.Path("lnk"));
         shop.Name({"logs/access.log"});
         shop.logs.Append("logs/access.log", kNewer);
       }},
      {"a twin read on after the other left, the link removed",
       [](Shop& shop) {
         shop.MakeFolder("logs");
         shop.Link("lnk", "logs");
         shop.logs.Write("logs/access.log", Part(kOlder, 0, 2));
         shop.Name({"logs/access.log", "lnk/access.log"});
         shop.Run();
         shop.Name({"lnk/access.log"});
         shop.logs.Append("logs/access.log", Part(kOlder, 2, 3));
         shop.Run();
         shop.Name({});
         std::filesystem::remove(shop.Path("lnk"));
         shop.Name({"logs/access.log"});
         shop.logs.Append("logs/access.log", kNewer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop shop(keep_site());
    c.steps(shop);
    shop.Run();
    EXPECT_EQ(FiguresOf(shop.statistics), kBothHours);
    shop.Run();
    EXPECT_EQ(shop.Site().history.stTotalRecords, 0) << "the next run over the same logs";
    EXPECT_EQ(FiguresOf(shop.statistics), kBothHours);
  }
}

// A reset never runs beside a run of another program, whose commit would
// bring back the positions and saved sessions it removes.
TEST(ResetStatisticsTest, RefusedWhileAnotherProgramRunsTheSite) {
  test::StatisticsSite shop;
  shop.WriteLog("a.log", {LineOf("192.0.2.1", At("10:00:00"), "/a.htm")});
  ASSERT_EQ(shop.Run(), 1);
  Installation other_program;
  CSite running(other_program);
  running.DatabaseName = "Project0001.mdb";
  ASSERT_TRUE(running.LockForRun());
  EXPECT_FALSE(ResetStatistics(shop.site()));
  EXPECT_EQ(shop.site().ErrorText(), "The site is in use by another program");
  EXPECT_EQ(shop.Rows("SELECT count(*) FROM tblDay WHERE Category = 101"), std::vector<std::string>{"1"});
  running.UnlockForRun();
  EXPECT_TRUE(ResetStatistics(shop.site()));
  EXPECT_EQ(shop.Rows("SELECT count(*) FROM tblDay"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(SiteKeptOrReadAnew, RunIntegrityTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OneSiteForAllRuns" : "SiteReadAnewEachRun";
                         });

}  // namespace
}  // namespace tf
