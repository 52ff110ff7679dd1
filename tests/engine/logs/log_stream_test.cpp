#include "engine/logs/log_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/address.h"
#include "engine/logs/decoder_memory.h"
#include "engine/logs/file_access.h"
#include "engine/logs/log_file_set.h"
#include "engine/logs/log_look.h"
#include "engine/logs/log_stream_value.h"
#include "fake_log_site.h"
#include "support/compressed_text.h"
#include "support/test_support.h"

namespace tf {
namespace {

using test::FakeLogSite;
using test::SetWriteTime;

TimeValue At(int hour, int minute, int second = 0) {
  return ComposeTime(2007, 1, 7, hour, minute, second);
}

// An NCSA line at a local time of 2007-01-07, tagged by its path.
constexpr Compression kCompressions[] = {Compression::kGzip, Compression::kBzip2, Compression::kXz,
                                         Compression::kZstd};

std::string Ncsa(TimeValue t, const std::string& path) {
  return "192.0.2.1 - - [" + FormatTime("%d/%b/%Y:%X", t) + " +0000] \"GET " + path +
         " HTTP/1.1\" 200 10\n";
}

class LogStreamTest : public testing::Test {
 protected:
  void SetUp() override { test::UseFixedZone(); }

  std::string Write(const std::string& name, const std::string& text, TimeValue written) {
    std::string path = dir().File(name);
    test::WriteFile(path, text);
    SetWriteTime(path, written);
    return path;
  }

  // Every record of one run over the site's streams, as "path@hh:mm:ss",
  // read as a run reads them (one stream left is read straight into the
  // caller's record).
  std::vector<std::string> Run(FakeLogSite& site) {
    CLogFileSet set(site, 0);
    set.FindFiles();
    std::vector<std::string> got;
    CLogRecord r;
    while (set.ReadNext(r)) got.push_back(r.uri_stem + "@" + FormatTime("%X", r.time));
    set.CloseAll();
    return got;
  }

  std::vector<std::string> Listed(const CLogStream& stream) {
    std::vector<std::string> names;
    for (const LogFileEntry& e : stream.files()) names.push_back(e.path.substr(dir().path().size() + 1));
    return names;
  }

  const test::TempDir& dir() const { return *dir_; }
  void FreshDir() { dir_ = std::make_unique<test::TempDir>(); }

 private:
  std::unique_ptr<test::TempDir> dir_ = std::make_unique<test::TempDir>();
};

TEST_F(LogStreamTest, DiscoveryThresholdsKeepTheNewestFile) {
  Write("a.log", "", At(9, 59, 59));
  Write("b.log", "", At(11, 0));
  Write("c.log", "", At(11, 59, 30));
  Write("d.log", "", At(13, 0));
  Write("notes.txt", "", At(13, 0));
  FakeLogSite site;
  CLogStream& stream = site.AddStream(dir().path() + "/*.LOG");
  stream.SetProgress(At(12, 0), 0, {});
  stream.FindLogFiles(site);
  EXPECT_EQ(Listed(stream), (std::vector<std::string>{"c.log", "d.log"}));
  EXPECT_TRUE(site.Traced("Looking for log files since Sun,  7-Jan-2007 10:00 AM"));
  EXPECT_TRUE(site.Traced("Log file name pattern: " + dir().path() + "/*.LOG"));
  EXPECT_TRUE(site.Traced("Skipping previously-scanned file " + dir().File("b.log") +
                          " (Sun,  7-Jan-2007 11:00 AM)"));
  EXPECT_TRUE(site.Traced("2 Log files to be processed:"));
  EXPECT_TRUE(site.Traced("  " + dir().File("d.log") + "  (Sun,  7-Jan-2007  1:00 PM)"));

  // b.log as the newest file is never skipped.
  FakeLogSite only_b;
  CLogStream& b = only_b.AddStream(dir().path() + "/b.*");
  b.SetProgress(At(12, 0), 0, {});
  b.FindLogFiles(only_b);
  EXPECT_EQ(Listed(b), (std::vector<std::string>{"b.log"}));

  FakeLogSite fresh;
  CLogStream& all = fresh.AddStream(dir().path() + "/*.*");
  all.FindLogFiles(fresh);
  EXPECT_TRUE(fresh.Traced("Looking for all log files"));
  EXPECT_EQ(all.files().size(), 5u);
}

TEST_F(LogStreamTest, EqualTimesKeepTheOrderOfTheExchanges) {
  Write("A.log", "", At(10, 0));
  Write("B.log", "", At(10, 0));
  Write("C.log", "", At(9, 0));
  mkdir(dir().File("D.log").c_str(), 0755);  // folders are not log files
  FakeLogSite site;
  CLogStream& stream = site.AddStream(dir().path() + "/?.log");
  stream.FindLogFiles(site);
  EXPECT_EQ(Listed(stream), (std::vector<std::string>{"C.log", "B.log", "A.log"}));
}

// The listing stops at 2,500 files, and says so where more were there.
TEST_F(LogStreamTest, ListingStopsAt2500Files) {
  for (int i = 0; i < 2500; ++i) test::WriteFile(dir().File("ex" + std::to_string(10000 + i) + ".log"), "");
  FakeLogSite site;
  CLogStream& stream = site.AddStream(dir().path() + "/ex*.log");
  stream.FindLogFiles(site);
  EXPECT_EQ(stream.files().size(), 2500u);
  EXPECT_FALSE(stream.listing_full());
  test::WriteFile(dir().File("ex12500.log"), "");
  test::WriteFile(dir().File("other.log"), "");
  stream.FindLogFiles(site);
  EXPECT_EQ(stream.files().size(), 2500u);
  EXPECT_TRUE(stream.listing_full());
  const std::string told = "More than 2500 files match " + dir().path() + "/ex*.log: the others are read by a later run";
  EXPECT_EQ(std::count(site.traces.begin(), site.traces.end(), told), 1);
}

TEST_F(LogStreamTest, DetectsTheFormatFromTheFirstTwentyLines) {
  const std::string comma_at_30 = std::string(29, 'x') + ",\n";
  std::string comma_on_21 = "";
  for (int i = 0; i < 20; ++i) comma_on_21 += "no commas here\n";
  comma_on_21 += "1,2\n";
  struct Case {
    const char* name;
    std::string text;
    int format;
  };
  const Case cases[] = {
      {"w3c", "#Software: x\n#Fields: date time c-ip cs-uri-stem\n2007-01-07 1:00:00 1.2.3.4 /\n",
       kLogFormatW3c},
      {"basic", "1.2.3.4, -, 1/7/07, 13:05:09,\n", kLogFormatIisBasic},
      {"ncsa", "1.2.3.4 - - [07/Jan/2007:13:05:09 +0000] \"GET / HTTP/1.0\" 200 1\n", kLogFormatNcsa},
      {"comma_at_30", comma_at_30, kLogFormatNcsa},
      {"comma_on_21", comma_on_21, kLogFormatNcsa},
      {"empty", "", kLogFormatNcsa},
  };
  for (const Case& c : cases) {
    FakeLogSite site;
    CLogStream stream("unused");
    EXPECT_EQ(stream.OpenLogFile(site, Write(c.name, c.text, At(10, 0))), c.format) << c.name;
  }
}

TEST_F(LogStreamTest, OpenFailureTracesItsCause) {
  FakeLogSite site;
  CLogStream stream("unused");
  EXPECT_EQ(stream.OpenLogFile(site, dir().File("missing.log")), 0);
  EXPECT_EQ(site.traces, (std::vector<std::string>{"Opening log file: " + dir().File("missing.log"),
                                                  "Cannot open log file: " + dir().File("missing.log"),
                                                  "The file could not be located."}));
  struct Case {
    int error;
    int code;
  };
  for (Case c : {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{EACCES, 5}, Case{EISDIR, 5},
                 Case{EIO, 10}, Case{ENOSPC, 13}, Case{0, 0}, Case{EPIPE, 1}}) {
    EXPECT_EQ(FileErrorFromErrno(c.error), c.code) << c.error;
  }
  mkfifo(dir().File("pipe.log").c_str(), 0644);  // would block a plain open
  EXPECT_EQ(stream.OpenLogFile(site, dir().File("pipe.log")), 0);
  EXPECT_EQ(site.traces.back(), "The file could not be accessed.");
  EXPECT_EQ(FileErrorCause(14), "The end of file was reached. ");
  EXPECT_EQ(FileErrorCause(15), "Open error code = 15");
}

TEST_F(LogStreamTest, W3cHeaderRepeatedMidFileSwitchesColumns) {
  Write("ex070107.log",
        "#Software: Example Web Server 6.0\n"
        "#Date: 2007-01-07 10:00:00\n"
        "#Fields: time c-ip cs-uri-stem\n"
        "10:00:01 192.0.2.1 /first.htm\n"
        "#Fields: date time cs-method\n"
        "2007-01-07 10:00:02 GET\n"
        "#Software: Example Web Server 6.0\n"
        "#Fields: date time cs-uri-stem c-ip sc-status\n"
        "2007-01-07 10:00:03 /second.htm 192.0.2.2 200\n"
        "2007-01-07 10:00:04 /third.htm 192.0.2.2 200",  // no line feed: not read
        At(11, 0));
  FakeLogSite site;
  site.exclude = {"/SECOND"};
  site.AddStream(dir().path() + "/ex*.log");
  CLogFileSet set(site, 0);
  set.FindFiles();
  CLogRecord* r = set.NextRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->uri_stem, "/first.htm");
  EXPECT_EQ(r->time, At(10, 0, 1));
  EXPECT_TRUE(r->valid);
  r = set.NextRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->uri_stem, "/second.htm");
  EXPECT_EQ(r->client_address, 0x020200C0u);
  EXPECT_FALSE(r->valid);  // returned, but rejected by the exclude filter
  EXPECT_EQ(set.NextRecord(), nullptr);
  EXPECT_EQ(site.errors, (std::vector<std::string>{"Log file is missing the IP field",
                                                  "Log file is missing the URL field"}));
  EXPECT_TRUE(site.Traced("Processing an IIS format log file"));
  EXPECT_TRUE(site.Traced("  File date range:  1/7/2007 10:00:01  to  1/7/2007 10:00:03"));
}

TEST_F(LogStreamTest, W3cFileWithoutDataLinesIsPassedOver) {
  Write("ex1.log", "#Fields: date time c-ip cs-uri-stem\n", At(10, 0));
  Write("ex2.log", Ncsa(At(10, 30), "/b"), At(10, 30));
  FakeLogSite site;
  CLogStream& stream = site.AddStream(dir().path() + "/ex*.log");
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/b@10:30:00"}));
  EXPECT_EQ(stream.last_file_date(), At(10, 30));
  EXPECT_TRUE(site.Traced("Closing log file: " + dir().File("ex1.log")));
}

// Without a stored position only R tells what an earlier run analysed; a
// record out of order within this run is never taken for an old one.
TEST_F(LogStreamTest, WithoutPositionRecordsBeforeTheStoredRAreOld) {
  Write("access.log",
        Ncsa(At(11, 59, 58), "/old") + Ncsa(At(12, 0, 0), "/a") + Ncsa(At(12, 0, 5), "/b") +
            Ncsa(At(12, 0, 3), "/two-older") + Ncsa(At(12, 0, 4), "/one-older") +
            Ncsa(At(12, 0, 6), "/c"),
        At(13, 0));
  FakeLogSite site;
  CLogStream& stream = site.AddStream(dir().File("access.log"));
  stream.SetProgress(0, At(12, 0, 0), {});
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/a@12:00:00", "/b@12:00:05", "/two-older@12:00:03",
                                                "/one-older@12:00:04", "/c@12:00:06"}));
  EXPECT_EQ(site.old_records, 1);
  EXPECT_EQ(stream.last_record_date(), At(12, 0, 6));
  EXPECT_EQ(stream.last_file_date(), At(13, 0));
  EXPECT_EQ(site.last_file_date, At(13, 0));
}

TEST_F(LogStreamTest, MergeOrdersByTimeAndTheFirstStreamWinsTies) {
  Write("one.log", Ncsa(At(10, 0), "/1a") + Ncsa(At(10, 2), "/1b"), At(11, 0));
  Write("two.log", Ncsa(At(10, 0), "/2a") + Ncsa(At(10, 1), "/2b") + Ncsa(At(10, 2), "/2c"), At(11, 0));
  FakeLogSite site;
  site.AddStream(dir().File("one.log"));
  site.AddStream(dir().File("two.log"));
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/1a@10:00:00", "/2a@10:00:00", "/2b@10:01:00",
                                                "/1b@10:02:00", "/2c@10:02:00"}));
  std::reverse(site.streams.begin(), site.streams.end());
  for (auto& s : site.streams) s->ResetProgress();
  EXPECT_EQ(Run(site)[0], "/2a@10:00:00");
}

// Five patterns: one runs dry after its first record, one matches nothing,
// one reads two files, and many records share their second with others'.
TEST_F(LogStreamTest, MergeOfManyPatternsKeepsTimeThenListOrder) {
  Write("a.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 2), "/a2") + Ncsa(At(10, 2), "/a3") +
                     Ncsa(At(10, 4), "/a4"), At(11, 0));
  Write("b.log", Ncsa(At(10, 0), "/b1"), At(11, 0));
  Write("c.log.1", Ncsa(At(10, 0), "/c1") + Ncsa(At(10, 1), "/c2") + Ncsa(At(10, 2), "/c3"),
        At(10, 30));
  Write("c.log", Ncsa(At(10, 6), "/c4") + Ncsa(At(10, 7), "/c5"), At(11, 0));
  Write("d.log", Ncsa(At(10, 1), "/d1") + Ncsa(At(10, 2), "/d2"), At(11, 0));
  auto patterns = [&](bool reversed) {
    std::vector<std::string> list = {"a.log", "b.log", "none*.log", "c.log*", "d.log"};
    if (reversed) std::reverse(list.begin(), list.end());
    return list;
  };
  // Each record's stem, in the order handed out.
  auto stems = [](const std::vector<std::string>& read) {
    std::string all;
    for (const std::string& r : read) all += r.substr(1, r.find('@') - 1) + " ";
    return all;
  };
  auto through_next_record = [](FakeLogSite& site) {
    CLogFileSet set(site, 0);
    set.FindFiles();
    std::vector<std::string> got;
    while (CLogRecord* r = set.NextRecord()) got.push_back(r->uri_stem + "@");
    set.CloseAll();
    return got;
  };
  struct Case {
    bool reversed;
    const char* order;
  } cases[] = {
      {false, "a1 b1 c1 c2 d1 a2 a3 c3 d2 a4 c4 c5 "},
      {true, "c1 b1 a1 d1 c2 d2 c3 a2 a3 a4 c4 c5 "},
  };
  for (const Case& c : cases) {
    for (bool directly : {true, false}) {
      SCOPED_TRACE(std::string(c.reversed ? "reversed list, " : "list, ") +
                   (directly ? "ReadNext" : "NextRecord"));
      FakeLogSite site;
      for (const std::string& pattern : patterns(c.reversed)) site.AddStream(dir().File(pattern));
      EXPECT_EQ(stems(directly ? Run(site) : through_next_record(site)), c.order);
      EXPECT_EQ(site.old_records, 0);
    }
  }
}

// A stream takes its read buffer when it opens a file and gives it back
// with the file: a site's patterns that read nothing hold none, and no
// stream holds one once the run has ended, however it ended.
TEST_F(LogStreamTest, ReadBuffersAreHeldOnlyWhileAFileIsRead) {
  Write("a.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 2), "/a2"), At(11, 0));
  Write("b.log", Ncsa(At(10, 1), "/b1") + Ncsa(At(10, 3), "/b2"), At(11, 0));
  FakeLogSite site;
  CLogStream& a = site.AddStream(dir().File("a.log"));
  CLogStream& b = site.AddStream(dir().File("b.log"));
  CLogStream& idle = site.AddStream(dir().File("none*.log"));
  auto holding = [&] {
    return std::vector<bool>{a.holds_read_buffer(), b.holds_read_buffer(), idle.holds_read_buffer()};
  };
  const std::vector<bool> none = {false, false, false};
  EXPECT_EQ(holding(), none);
  {
    CLogFileSet set(site, 0);
    set.FindFiles();
    EXPECT_EQ(holding(), none);
    CLogRecord record;
    ASSERT_TRUE(set.ReadNext(record));
    EXPECT_EQ(record.uri_stem, "/a1");
    EXPECT_EQ(holding(), (std::vector<bool>{true, true, false}));
    set.CloseAll();  // a stop after the first record
    EXPECT_EQ(holding(), none);
  }
  {
    // The next run reads on after the record handed out, the one read
    // ahead included; a run cut short without CloseAll gives back too.
    CLogFileSet set(site, 0);
    set.FindFiles();
    CLogRecord record;
    ASSERT_TRUE(set.ReadNext(record));
    EXPECT_EQ(record.uri_stem, "/b1");
    EXPECT_TRUE(a.holds_read_buffer());
  }
  EXPECT_EQ(holding(), none);
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/a2@10:02:00", "/b2@10:03:00"}));
  EXPECT_EQ(holding(), none);
  EXPECT_EQ(site.old_records, 0);
}

TEST_F(LogStreamTest, NextRunSkipsExactlyWhatWasRead) {
  // The last file grows between runs within the same second; the file
  // before it ends in that second too. Each record is returned once.
  std::string a = dir().File("a.log");
  std::string b = dir().File("b.log");
  Write("a.log", Ncsa(At(11, 59, 59), "/a1") + Ncsa(At(12, 0, 0), "/a2"), At(12, 0));
  Write("b.log", Ncsa(At(12, 0, 0), "/b1") + Ncsa(At(12, 0, 0), "/b2"), At(12, 0, 30));
  FakeLogSite site;
  site.AddStream(dir().path() + "/*.log");
  EXPECT_EQ(Run(site).size(), 4u);
  std::string stored = FormatLogStreamValue(*site.streams[0]);
  EXPECT_NE(stored.find(" P:"), std::string::npos);

  test::WriteFile(b, test::ReadFile(b) + Ncsa(At(12, 0, 0), "/b3") + Ncsa(At(12, 0, 1), "/b4"));
  SetWriteTime(b, At(12, 1));
  FakeLogSite next;
  next.streams.push_back(ParseLogStreamValue(stored));
  EXPECT_EQ(Run(next), (std::vector<std::string>{"/b3@12:00:00", "/b4@12:00:01"}));
  // Neither file is read again: the last goes on from the position, and
  // the one before it gained no record later than R.
  EXPECT_EQ(next.old_records, 0);
  EXPECT_TRUE(next.Traced("Skipping previously-scanned file " + a + " (Sun,  7-Jan-2007 12:00 PM)"));

  // A position inside a line names a file that took over a deleted one's
  // identity: nothing of it is skipped.
  FakeLogSite reused;
  reused.streams.push_back(ParseLogStreamValue(stored));
  LogPosition position = reused.streams[0]->last_position();
  reused.streams[0]->SetProgress(0, At(11, 0), position);
  test::WriteFile(a, "");
  test::WriteFile(b, Ncsa(At(12, 5), "/new1") + Ncsa(At(12, 6), "/new2") + Ncsa(At(12, 7), "/new3"));
  EXPECT_EQ(Run(reused).size(), 3u);
}

// Servers log a request when it completes, stamped with its start: a slow
// one lands after faster later ones.
TEST_F(LogStreamTest, PastAStoredPositionEveryRecordIsNewWhateverItsTime) {
  std::string path = dir().File("access.log");
  const std::string first = Ncsa(At(12, 0, 10), "/1") + Ncsa(At(12, 0, 2), "/2-slow") +
                            Ncsa(At(12, 0, 11), "/3") + Ncsa(At(12, 0, 12), "/4") +
                            Ncsa(At(12, 0, 5), "/5-slow") + Ncsa(At(12, 0, 13), "/6");
  Write("access.log", first, At(12, 1));
  FakeLogSite site;
  site.AddStream(path);
  EXPECT_EQ(Run(site).size(), 6u);
  EXPECT_EQ(site.old_records, 0);
  std::string stored = FormatLogStreamValue(*site.streams[0]);

  // The next run goes on from the position: the lines before it are not
  // read again, and a line stamped well before R is kept.
  test::WriteFile(path, first + Ncsa(At(12, 0, 1), "/7-slow") + "not a log line\n" +
                           Ncsa(At(12, 0, 14), "/8"));
  FakeLogSite next;
  next.streams.push_back(ParseLogStreamValue(stored));
  EXPECT_EQ(Run(next), (std::vector<std::string>{"/7-slow@12:00:01", "/8@12:00:14"}));
  EXPECT_EQ(next.old_records, 0);
  EXPECT_TRUE(next.Traced("Resuming at byte " + std::to_string(first.size())));
  // Lines are numbered from where the run resumed, and the place says so.
  EXPECT_EQ(next.unread_lines,
            (std::vector<std::string>{path + ": line 2 after byte " + std::to_string(first.size())}));
}

// Runs over one pattern as separate processes make them: each starts from
// the stored value the one before left.
class StoredRunsTest : public LogStreamTest {
 protected:
  std::vector<std::string> RunAgain() {
    last_ = std::make_unique<FakeLogSite>();
    last_->streams.push_back(ParseLogStreamValue(value_));
    std::vector<std::string> got = Run(*last_);
    value_ = FormatLogStreamValue(*last_->streams[0]);
    return got;
  }
  void SetPattern(const std::string& pattern) { value_ = pattern; }
  const FakeLogSite& last() const { return *last_; }

 private:
  std::string value_;
  std::unique_ptr<FakeLogSite> last_;
};

// Rotated files copied without their times, or with times that say the
// opposite of their records: the records decide the order, and nothing
// read is read again.
TEST_F(StoredRunsTest, FilesAreReadInTheOrderOfTheirRecords) {
  struct Case {
    const char* name;
    TimeValue live_written, rotated_written;
  };
  for (const Case& c : {Case{"one write time", At(13, 0), At(13, 0)},
                        Case{"reversed write times", At(12, 0), At(14, 0)}}) {
    SCOPED_TRACE(c.name);
    FreshDir();
    Write("access.log", Ncsa(At(11, 0), "/n1") + Ncsa(At(11, 1), "/n2") + Ncsa(At(11, 2), "/n3") +
                            Ncsa(At(11, 3), "/n4"),
          c.live_written);
    Write("access.log.1", Ncsa(At(10, 0), "/o1") + Ncsa(At(10, 1), "/o2") + Ncsa(At(10, 2), "/o3"),
          c.rotated_written);
    SetPattern(dir().path() + "/access.log*");
    EXPECT_EQ(RunAgain(), (std::vector<std::string>{"/o1@10:00:00", "/o2@10:01:00", "/o3@10:02:00",
                                                    "/n1@11:00:00", "/n2@11:01:00", "/n3@11:02:00",
                                                    "/n4@11:03:00"}));
    for (int run = 2; run <= 3; ++run) {
      EXPECT_TRUE(RunAgain().empty()) << "run " << run;
      EXPECT_EQ(last().old_records, 0) << "nothing is read again";
    }
  }
}

// The live file renamed to .1 (with a last line it got before), a new live
// file started: each record once.
TEST_F(StoredRunsTest, RotationBetweenRunsGoesOnInTheRenamedFile) {
  const std::string live = dir().File("access.log");
  Write("access.log.1", Ncsa(At(9, 0), "/o1"), At(9, 0));
  Write("access.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 1), "/a2"), At(10, 1));
  SetPattern(dir().path() + "/access.log*");
  EXPECT_EQ(RunAgain().size(), 3u);

  test::WriteFile(live, test::ReadFile(live) + Ncsa(At(10, 2), "/a3"));
  SetWriteTime(live, At(10, 2));
  std::rename(dir().File("access.log.1").c_str(), dir().File("access.log.2").c_str());
  std::rename(live.c_str(), dir().File("access.log.1").c_str());
  Write("access.log", Ncsa(At(10, 3), "/b1") + Ncsa(At(10, 4), "/b2"), At(10, 4));
  EXPECT_EQ(RunAgain(),
            (std::vector<std::string>{"/a3@10:02:00", "/b1@10:03:00", "/b2@10:04:00"}));
  EXPECT_EQ(last().old_records, 0);
  EXPECT_TRUE(RunAgain().empty());
}

// The web server keeps writing the same file, which a rotation copied to
// .1 and then emptied; new lines of the same length put a line end where
// the position was.
TEST_F(StoredRunsTest, CopyTruncateRotationCountsEachRecordOnce) {
  const std::string live = dir().File("access.log");
  Write("access.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 1), "/a2"), At(10, 1));
  SetPattern(dir().path() + "/access.log*");
  EXPECT_EQ(RunAgain().size(), 2u);

  test::WriteFile(live, test::ReadFile(live) + Ncsa(At(10, 2), "/a3"));
  test::WriteFile(dir().File("access.log.1"), test::ReadFile(live));
  SetWriteTime(dir().File("access.log.1"), At(10, 3));
  test::WriteFile(live, Ncsa(At(10, 4), "/b1") + Ncsa(At(10, 5), "/b2") + Ncsa(At(10, 6), "/b3"));
  SetWriteTime(live, At(10, 6));
  EXPECT_EQ(RunAgain(), (std::vector<std::string>{"/a3@10:02:00", "/b1@10:04:00", "/b2@10:05:00",
                                                  "/b3@10:06:00"}));
  EXPECT_TRUE(RunAgain().empty());
}

// A file replaced under its name by another log (a download over it),
// shorter, or longer with a line end where the position was: read for its
// records past R.
TEST_F(StoredRunsTest, FileReplacedUnderItsNameIsReadForItsNewRecords) {
  const std::string first = Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 1), "/a2");
  struct Case {
    const char* name;
    std::string replacement;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"shorter", Ncsa(At(11, 0), "/c1"), {"/c1@11:00:00"}},
      {"longer", Ncsa(At(9, 0), "/z1") + Ncsa(At(11, 0), "/c1") + Ncsa(At(11, 1), "/c2"),
       {"/c1@11:00:00", "/c2@11:01:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDir();
    const std::string path = Write("access.log", first, At(10, 1));
    SetPattern(path);
    EXPECT_EQ(RunAgain().size(), 2u);
    test::WriteFile(path, c.replacement);  // the same file, written anew
    SetWriteTime(path, At(11, 1));
    EXPECT_EQ(RunAgain(), c.expected);
    EXPECT_TRUE(RunAgain().empty());
  }
}

// A link to a log is the log; a folder or a link to one is no log file.
TEST_F(StoredRunsTest, LinksAndFoldersUnderThePattern) {
  Write("access.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 1), "/a2"), At(10, 1));
  ASSERT_EQ(symlink(dir().File("access.log").c_str(), dir().File("current.log").c_str()), 0);
  mkdir(dir().File("old.log").c_str(), 0755);
  ASSERT_EQ(symlink(dir().File("old.log").c_str(), dir().File("old-link.log").c_str()), 0);
  SetPattern(dir().path() + "/*.log");
  EXPECT_EQ(RunAgain().size(), 2u);
  EXPECT_TRUE(last().streams[0]->not_log_files().empty());
  EXPECT_TRUE(RunAgain().empty());
}

// A W3C log whose header changed mid-file (the server restarted with
// other fields, or on a new day) goes on under the header in force at the
// position.
TEST_F(StoredRunsTest, ResumedW3cLogReadsWithTheHeaderInForce) {
  struct Case {
    const char* name;
    std::string first, appended;
    TimeValue appended_time;
  };
  const Case cases[] = {
      {"other fields",
       "#Fields: date time c-ip cs-uri-stem\n2007-01-07 10:00:00 192.0.2.1 /a.htm\n"
       "#Fields: c-ip date time cs-uri-stem\n192.0.2.2 2007-01-07 10:01:00 /b.htm\n",
       "192.0.2.3 2007-01-07 10:02:00 /c.htm\n", At(10, 2)},
      {"a new day",
       "#Date: 2007-01-06 00:00:00\n#Fields: time c-ip cs-uri-stem\n23:59:00 192.0.2.1 /a.htm\n"
       "#Date: 2007-01-07 00:00:00\n#Fields: time c-ip cs-uri-stem\n00:01:00 192.0.2.2 /b.htm\n",
       "00:02:00 192.0.2.3 /c.htm\n", At(0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDir();
    const std::string path = Write("ex070107.log", c.first, At(10, 1));
    SetPattern(path);
    EXPECT_EQ(RunAgain().size(), 2u);
    test::WriteFile(path, c.first + c.appended);
    EXPECT_EQ(RunAgain().size(), 1u);
    EXPECT_EQ(last().streams[0]->last_record_date(), c.appended_time);
    EXPECT_TRUE(last().unread_lines.empty());
    EXPECT_EQ(last().old_records, 0);
  }
}


// A file that is no log is passed over and named; every other file of the
// pattern, a compressed one among them, is read.
TEST_F(StoredRunsTest, FileThatIsNoLogIsPassedOver) {
  Write("access.log", Ncsa(At(11, 0), "/n1") + Ncsa(At(11, 1), "/n2"), At(11, 1));
  Write("access.log.1.gz", test::Compressed(Compression::kGzip, Ncsa(At(10, 0), "/o1")), At(10, 1));
  Write("access.log.swp", test::StrayBinary(), At(11, 2));
  Write("access.log.2", "", At(9, 0));  // an empty log is a log
  SetPattern(dir().path() + "/access.log*");
  EXPECT_EQ(RunAgain(), (std::vector<std::string>{"/o1@10:00:00", "/n1@11:00:00", "/n2@11:01:00"}));
  EXPECT_EQ(last().streams[0]->not_log_files(), std::vector<std::string>{dir().File("access.log.swp")});
  EXPECT_TRUE(last().Traced("Not a log file: " + dir().File("access.log.swp")));
  EXPECT_TRUE(last().Traced("  " + dir().File("access.log.1.gz") + "  (Sun,  7-Jan-2007 10:01 AM)  (gzip)"));
  EXPECT_TRUE(RunAgain().empty());
  EXPECT_EQ(last().old_records, 0);
}

// A compressed file does not grow: its last line counts without a line
// feed, and once, under any pattern that reaches the file. A plain file's
// may still be being written: it counts once its line feed is there.
TEST_F(LogStreamTest, ACompressedFilesLastLineCountsWithoutALineFeed) {
  for (Compression format : kCompressions) {
    SCOPED_TRACE(std::string(CompressionName(format)));
    FreshDir();
    std::string rotated = Ncsa(At(10, 0), "/o1") + Ncsa(At(10, 1), "/o2");
    rotated.pop_back();
    const std::string compressed = "access.log.1." + std::string(CompressionName(format));
    Write(compressed, test::Compressed(format, rotated), At(10, 1));
    FakeLogSite site;
    CLogStream& first = site.AddStream(dir().File(compressed));
    EXPECT_EQ(Run(site), (std::vector<std::string>{"/o1@10:00:00", "/o2@10:01:00"}));
    EXPECT_TRUE(Run(site).empty()) << "it was read to its end";

    first.set_active(false);
    site.AddStream(dir().path() + "/access.log*");
    const std::string live = Ncsa(At(11, 0), "/n1") + Ncsa(At(11, 1), "/n2");
    Write("access.log", live.substr(0, live.size() - 1), At(11, 1));
    EXPECT_EQ(Run(site), std::vector<std::string>{"/n1@11:00:00"});
    Write("access.log", live, At(11, 2));
    EXPECT_EQ(Run(site), std::vector<std::string>{"/n2@11:01:00"});
    EXPECT_TRUE(Run(site).empty());
    EXPECT_EQ(site.old_records, 0);
  }
}

// Each record once, whatever becomes of its file: rotated and compressed
// a run later (with the lines it got in between), or two rotations before
// the next run, so that the rest of the file read in part lies only in its
// compressed copy; decompressed beside it, or compressed anew under
// another number.
TEST_F(StoredRunsTest, CompressedFileCountsEachRecordOnceWithItsTwins) {
  using Step = std::function<void(Compression)>;
  struct Case {
    const char* name;
    std::vector<std::pair<Step, std::vector<std::string>>> runs;
  };
  auto append = [this](const std::string& name, const std::string& line, TimeValue at) {
    const std::string path = dir().File(name);
    Write(name, (std::filesystem::exists(path) ? test::ReadFile(path) : "") + line, at);
  };
  auto rename = [this](const char* from, const char* to) {
    std::filesystem::rename(dir().File(from), dir().File(to));
  };
  // As logrotate's compress step: a new file, the plain one removed.
  auto compress = [this](Compression c, const char* from, const std::string& to, TimeValue at) {
    Write(to, test::Compressed(c, test::ReadFile(dir().File(from))), at);
    std::filesystem::remove(dir().File(from));
  };
  auto extension = [](Compression c) { return std::string(".") + std::string(CompressionName(c)); };
  const Case cases[] = {
      {"rotated, then compressed at the next rotation",
       {{[&](Compression) {
           append("access.log", Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 1), "/a2"), At(10, 1));
         },
         {"/a1@10:00:00", "/a2@10:01:00"}},
        {[&](Compression) {
           append("access.log", Ncsa(At(10, 2), "/a3"), At(10, 2));
           rename("access.log", "access.log.1");
           append("access.log", Ncsa(At(10, 3), "/b1"), At(10, 3));
         },
         {"/a3@10:02:00", "/b1@10:03:00"}},
        {[&](Compression c) {
           append("access.log", Ncsa(At(10, 4), "/b2"), At(10, 4));
           rename("access.log.1", "access.log.2");
           rename("access.log", "access.log.1");
           compress(c, "access.log.2", "access.log.2" + extension(c), At(10, 6));
           append("access.log", Ncsa(At(10, 5), "/c1"), At(10, 5));
         },
         {"/b2@10:04:00", "/c1@10:05:00"}}}},
      {"two rotations between runs",
       {{[&](Compression) { append("access.log", Ncsa(At(10, 0), "/a1"), At(10, 0)); },
         {"/a1@10:00:00"}},
        {[&](Compression c) {
           append("access.log", Ncsa(At(10, 1), "/a2"), At(10, 1));
           rename("access.log", "access.log.1");
           append("access.log", Ncsa(At(10, 2), "/b1"), At(10, 2));
           rename("access.log.1", "access.log.2");
           rename("access.log", "access.log.1");
           compress(c, "access.log.2", "access.log.2" + extension(c), At(10, 4));
           append("access.log", Ncsa(At(10, 3), "/c1"), At(10, 3));
         },
         {"/a2@10:01:00", "/b1@10:02:00", "/c1@10:03:00"}}}},
      {"decompressed beside, then compressed under another number",
       {{[&](Compression c) {
           Write("access.log.1" + extension(c),
                   test::Compressed(c, Ncsa(At(9, 0), "/o1") + Ncsa(At(9, 1), "/o2")), At(9, 30));
           append("access.log", Ncsa(At(10, 0), "/a1"), At(10, 0));
         },
         {"/o1@09:00:00", "/o2@09:01:00", "/a1@10:00:00"}},
        {[&](Compression) {
           append("access.log.1", Ncsa(At(9, 0), "/o1") + Ncsa(At(9, 1), "/o2"), At(10, 5));
         },
         {}},
        {[&](Compression c) {
           std::filesystem::remove(dir().File("access.log.1" + extension(c)));
           Compression other = c == Compression::kXz ? Compression::kGzip : Compression::kXz;
           compress(other, "access.log.1", "access.log.3" + extension(other), At(10, 6));
         },
         {}}}},
  };
  for (Compression format : kCompressions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(CompressionName(format)) + ": " + c.name);
      FreshDir();
      SetPattern(dir().path() + "/access.log*");
      int run = 0;
      for (const auto& [step, expected] : c.runs) {
        step(format);
        EXPECT_EQ(RunAgain(), expected) << "run " << ++run;
        EXPECT_TRUE(last().streams[0]->cut_files().empty());
      }
      EXPECT_TRUE(RunAgain().empty()) << "and once more";
    }
  }
}

// A compressed file that breaks off counts the records before the break,
// is named, and is left where it is by the after-analysis action; the
// pattern's other files are read.
TEST_F(StoredRunsTest, CompressedFileThatBreaksOffCountsWhatItHolds) {
  std::string old_lines;
  for (int minute = 0; minute < 50; ++minute) old_lines += Ncsa(At(9, minute), "/o" + std::to_string(minute));
  const std::string whole = test::Compressed(Compression::kGzip, old_lines);
  const std::string broken = Write("access.log.2.gz", whole.substr(0, whole.size() * 2 / 3), At(9, 50));
  Write("access.log.1", Ncsa(At(10, 0), "/a1"), At(10, 0));
  Write("access.log", Ncsa(At(11, 0), "/n1"), At(11, 0));
  SetPattern(dir().path() + "/access.log*");
  std::vector<std::string> got = RunAgain();
  ASSERT_GE(got.size(), 3u);
  EXPECT_LT(got.size(), 52u);
  EXPECT_EQ(got.front(), "/o0@09:00:00");
  EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()),
            (std::vector<std::string>{"/a1@10:00:00", "/n1@11:00:00"}));
  EXPECT_EQ(last().streams[0]->cut_files(), (std::vector<CutFile>{{broken, ContentCut::kDamage}}));
  EXPECT_TRUE(last().Traced("Damaged compressed file, read up to the damage: " + broken));
  EXPECT_TRUE(RunAgain().empty());
}

// Each limit that ends a compressed file is told by its name; the records
// before it count, and the pattern's other files are read.
TEST_F(StoredRunsTest, CompressedFilesTellWhichLimitEndedThem) {
  // Zeros, which make no line, as small frames (members): a tiny file of a
  // large content, between lines of a log.
  auto zeros = [](Compression format, int mib) {
    const std::string one = test::Compressed(format, std::string(1 << 20, '\0'));
    std::string frames;
    for (int i = 0; i < mib; ++i) frames += one;
    return frames;
  };
  auto line = [](Compression format, TimeValue t, const char* path) {
    return test::Compressed(format, Ncsa(t, path));
  };
  const Compression zstd = Compression::kZstd, gzip = Compression::kGzip;
  const std::string dictionary = Write(
      "access.log.3.xz", test::XzAskingForDictionary(Ncsa(At(9, 0), "/x"), 1u << 30), At(9, 0));
  const std::string window =
      Write("access.log.2.zst", test::ZstdAskingForWindow(Ncsa(At(9, 1), "/z"), 31), At(9, 1));
  // Stretches without a record short of the expansion limit, then one past it.
  const std::string expanding =
      Write("access.log.1.zst",
            line(zstd, At(10, 0), "/e1") + zeros(zstd, 48) + line(zstd, At(10, 1), "/e2") +
                zeros(zstd, 48) + line(zstd, At(10, 2), "/e3") + zeros(zstd, 96) +
                line(zstd, At(10, 3), "/e4"),
            At(10, 3));
  // Gzip, whose best is about 1,032 to one, is stopped alike.
  const std::string deflated = Write("access.log.0.gz",
                                     line(gzip, At(10, 10), "/g1") + zeros(gzip, 48) +
                                         line(gzip, At(10, 11), "/g2") + zeros(gzip, 96) +
                                         line(gzip, At(10, 12), "/g3"),
                                     At(10, 12));
  Write("access.log", Ncsa(At(11, 0), "/n1"), At(11, 0));
  SetPattern(dir().path() + "/access.log*");
  EXPECT_EQ(RunAgain(), (std::vector<std::string>{"/e1@10:00:00", "/e2@10:01:00", "/e3@10:02:00",
                                                  "/g1@10:10:00", "/g2@10:11:00", "/n1@11:00:00"}));
  EXPECT_EQ(last().streams[0]->cut_files(),
            (std::vector<CutFile>{{expanding, ContentCut::kExpansionLimit},
                                  {deflated, ContentCut::kExpansionLimit},
                                  {dictionary, ContentCut::kMemoryLimit},
                                  {window, ContentCut::kMemoryLimit}}));
  const std::string memory = "Compressed file over the memory limit, read up to it: ";
  EXPECT_TRUE(last().Traced(memory + dictionary));
  EXPECT_TRUE(last().Traced(memory + window));
  for (const std::string& path : {expanding, deflated}) {
    EXPECT_TRUE(last().Traced("Compressed file over the expansion limit, read up to it: " + path));
  }
  EXPECT_TRUE(RunAgain().empty());
}

// A compressed file whose decoder finds the memory held by another file's,
// of the same run or of another site's run at the same time, is not read in
// this run, nor are its pattern's later files; a later run reads them, and
// nothing twice.
TEST_F(LogStreamTest, FileThatFindsTheDecoderMemoryInUseIsReadByALaterRun) {
  // Two such decoders do not fit in the budget at once.
  auto large = [](const std::string& text) { return test::XzAskingForDictionary(text, 192u << 20); };
  Write("a.log.xz", large(Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 2), "/a2")), At(10, 2));
  // Read before the one that waits, though written after it.
  Write("b.log.1", Ncsa(At(9, 0), "/b0"), At(12, 0));
  const std::string waits =
      Write("b.log.xz", large(Ncsa(At(10, 1), "/b1") + Ncsa(At(10, 3), "/b2")), At(10, 3));
  Write("b.log", Ncsa(At(10, 4), "/b3"), At(10, 4));
  std::vector<std::string> b_records = {"/b1@10:01:00", "/b2@10:03:00", "/b3@10:04:00"};
  const std::string told = "Decoder memory in use, file left for a later run: " + waits;
  {
    SCOPED_TRACE("two patterns of one site");
    FakeLogSite site;
    site.AddStream(dir().File("a.log*"));
    site.AddStream(dir().File("b.log*"));
    EXPECT_EQ(Run(site), (std::vector<std::string>{"/b0@09:00:00", "/a1@10:00:00", "/a2@10:02:00"}));
    EXPECT_TRUE(site.Traced(told));
    EXPECT_EQ(site.streams[1]->files_left_for_later(), std::vector<std::string>{waits});
    EXPECT_EQ(Run(site), b_records);
    EXPECT_TRUE(site.streams[1]->files_left_for_later().empty());
    EXPECT_TRUE(Run(site).empty());
    EXPECT_EQ(site.old_records, 0);
  }
  {
    SCOPED_TRACE("two sites at once");
    FakeLogSite reading, waiting;
    reading.AddStream(dir().File("a.log*"));
    waiting.AddStream(dir().File("b.log*"));
    CLogFileSet set(reading, 0);
    set.FindFiles();
    CLogRecord record;
    ASSERT_TRUE(set.ReadNext(record));  // a.log.xz stays open
    EXPECT_TRUE(Run(waiting).empty());
    EXPECT_TRUE(waiting.Traced(told));
    while (set.ReadNext(record)) {
    }
    set.CloseAll();
    b_records.insert(b_records.begin(), "/b0@09:00:00");
    EXPECT_EQ(Run(waiting), b_records);
  }
  EXPECT_EQ(DecoderMemory::Process().held(), 0);
}

// A compressed file read to its end by an earlier run is not left for a
// later run when another file holds the decoder memory: it holds nothing
// to read, and the pattern's next file is read.
TEST_F(LogStreamTest, FileReadToItsEndBeforeNeedsNoDecoderMemory) {
  auto large = [](const std::string& text) { return test::XzAskingForDictionary(text, 192u << 20); };
  FakeLogSite site;
  site.AddStream(dir().File("a.log*"));
  site.AddStream(dir().File("b.log*"));
  const std::string read = Write("b.log.xz", large(Ncsa(At(9, 0), "/b0")), At(9, 0));
  EXPECT_EQ(Run(site), std::vector<std::string>{"/b0@09:00:00"});
  Write("a.log.xz", large(Ncsa(At(10, 0), "/a1") + Ncsa(At(10, 2), "/a2")), At(10, 2));
  Write("b.log", Ncsa(At(10, 1), "/b1"), At(10, 1));
  // a.log.xz stays open while b's files are read.
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/a1@10:00:00", "/b1@10:01:00", "/a2@10:02:00"}));
  EXPECT_TRUE(site.streams[1]->files_left_for_later().empty());
  EXPECT_TRUE(site.Traced("Skipping previously-scanned file " + read + " (Sun,  7-Jan-2007  9:00 AM)"));
  EXPECT_TRUE(Run(site).empty());
  EXPECT_EQ(site.old_records, 0);
  EXPECT_EQ(DecoderMemory::Process().held(), 0);
}

TEST_F(LogStreamTest, ALogBeginsAsItsFormatDoes) {
  const std::string late_line = std::string(2 << 20, '\0') + "\n" + Ncsa(At(10, 0), "/a");
  struct Case {
    const char* name;
    std::string text;
    bool log;
  };
  const Case cases[] = {
      {"binary", test::StrayBinary(), false},
      {"binary without a line feed", test::StrayBinary().substr(0, 20), false},
      {"compressed log", test::Compressed(Compression::kXz, Ncsa(At(10, 0), "/a")), true},
      {"compressed text of no log", test::Compressed(Compression::kGzip, "Dear web master,\n"), false},
      // A plain file is looked at up to its first line, wherever it lies; a
      // compressed one is told from its first bytes, however far it goes on.
      {"plain, no line in the first bytes", late_line, true},
      {"compressed, no line in the first bytes", test::Compressed(Compression::kGzip, late_line), false},
      {"text of no log", "Dear web master,\n" + Ncsa(At(10, 0), "/a"), false},
      {"W3C data before any header", "2007-01-07 10:00:00 192.0.2.1 /a\n#Fields: date time\n", false},
      {"empty", "", true},
      {"a line still being written", "192.0.2.1 - - [07/Jan", true},
      {"W3C header only", "#Software: x\n#Fields: date time c-ip cs-uri-stem\n", true},
      {"blank lines first", "\n  \n" + Ncsa(At(10, 0), "/a"), true},
  };
  for (const Case& c : cases) {
    FakeLogSite site;
    LogFileLook look = LookAtLogFile(Write("x.log", c.text, At(10, 0)), {}, site);
    EXPECT_EQ(look.not_a_log, !c.log) << c.name;
    EXPECT_TRUE(site.traces.empty() && site.errors.empty()) << c.name;
  }
}

// A plain log whose first line lies far into it, or is itself long, is
// read whole: long lines are cut and unreadable ones passed over.
TEST_F(LogStreamTest, PlainLogWithALongHeadIsReadWhole) {
  constexpr std::size_t kMiB = 1 << 20;
  const std::string records = Ncsa(At(10, 0), "/a") + Ncsa(At(10, 1), "/b");
  const std::string w3c_records =
      "#Fields: date time c-ip cs-uri-stem\n"
      "2007-01-07 10:00:00 192.0.2.1 /a\n2007-01-07 10:01:00 192.0.2.1 /b\n";
  struct Case {
    const char* name;
    std::string text;
    int head_records;  // records of the head itself
  };
  const Case cases[] = {
      // copytruncate under a writer without O_APPEND
      {"a gap of NULs", std::string(2 * kMiB, '\0') + records, 0},
      {"a first request line of 1.5 MiB", Ncsa(At(9, 0), "/" + std::string(3 * kMiB / 2, 'x')) + records, 1},
      {"blank lines", std::string(kMiB + kMiB / 10, '\n') + records, 0},
      {"a W3C remark of 1.2 MiB", "#Remark: " + std::string(kMiB + kMiB / 5, 'y') + "\n" + w3c_records, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDir();
    Write("access.log", c.text, At(10, 1));
    FakeLogSite site;
    site.AddStream(dir().File("access.log"));
    std::vector<std::string> got = Run(site);
    EXPECT_TRUE(site.streams[0]->not_log_files().empty());
    EXPECT_EQ(got.size(), 2u + c.head_records);
    got.erase(got.begin(), got.begin() + std::min<std::ptrdiff_t>(c.head_records, got.size()));
    EXPECT_EQ(got, (std::vector<std::string>{"/a@10:00:00", "/b@10:01:00"}));
  }
}

// A file is known by its identity and the position stored for it, not by
// the pattern that reached it.
TEST_F(LogStreamTest, AFileReadUnderOnePatternIsNotReadAgainUnderAnother) {
  std::string combined = Ncsa(At(10, 0), "/c1") + Ncsa(At(10, 1), "/c2");
  Write("ncsa-combined.log", combined, At(11, 0));
  FakeLogSite site;
  site.AddStream(dir().File("ncsa-combined.log"));
  EXPECT_EQ(Run(site).size(), 2u);

  test::WriteFile(dir().File("ncsa-combined.log"), combined + Ncsa(At(10, 2), "/c3"));
  Write("ncsa-other.log", Ncsa(At(9, 0), "/o1"), At(11, 0));
  site.streams[0]->set_active(false);
  CLogStream& wide = site.AddStream(dir().path() + "/ncsa*.log");
  EXPECT_EQ(Run(site), (std::vector<std::string>{"/o1@09:00:00", "/c3@10:02:00"}));
  EXPECT_EQ(wide.last_position().file, site.streams[0]->last_position().file);

  // Back to the first pattern: it resumes where the other one stopped.
  site.streams[0]->set_active(true);
  wide.set_active(false);
  EXPECT_TRUE(Run(site).empty());

  // Two patterns of one run that reach the same file read it once.
  FakeLogSite both;
  both.AddStream(dir().path() + "/ncsa*.log");
  both.AddStream(dir().File("ncsa-other.log"));
  EXPECT_EQ(Run(both).size(), 4u);
  EXPECT_TRUE(both.streams[1]->files().empty());
}

TEST_F(LogStreamTest, StoredValueForms) {
  CLogStream stream("/var/log/web/ex*.log");
  EXPECT_EQ(FormatLogStreamValue(stream),
            "/var/log/web/ex*.log {F:01/01/1900 00:00:00; R:01/01/1900 00:00:00;}");
  stream.SetProgress(At(12, 0), At(12, 30, 5), LogPosition{.file = {2049, 131074}, .offset = 5000000000, .check = {}, .w3c = {}});
  std::string value = FormatLogStreamValue(stream);
  EXPECT_EQ(value,
            "/var/log/web/ex*.log {F:1/7/2007 12:00:00; R:1/7/2007 12:30:05; P:2049:131074:5000000000;}");
  auto back = ParseLogStreamValue(value);
  EXPECT_EQ(back->file_pattern(), "/var/log/web/ex*.log");
  EXPECT_EQ(back->last_file_date(), At(12, 0));
  EXPECT_EQ(back->last_record_date(), At(12, 30, 5));
  EXPECT_EQ(back->last_position(), stream.last_position());

  // A value stored before positions were kept reads back without one.
  auto older = ParseLogStreamValue("/logs/*.log {F:1/7/2007 12:00:00; R:1/7/2007 12:30:05;}");
  EXPECT_EQ(older->last_file_date(), At(12, 0));
  EXPECT_EQ(older->last_record_date(), At(12, 30, 5));
  EXPECT_FALSE(older->last_position().known());

  auto no_dates = ParseLogStreamValue("/logs/*.log   {R:1/7/2007 12:30:05;}");
  EXPECT_EQ(no_dates->file_pattern(), "/logs/*.log");
  EXPECT_EQ(no_dates->last_record_date(), 0.0);
  EXPECT_EQ(ParseLogStreamValue(std::string(400, 'p'))->file_pattern().size(), 299u);

  // Any character a pattern holds comes back whole: '{', even followed by
  // "F:", and the blanks a cut at the field width leaves at its end.
  for (const std::string& pattern :
       {std::string("/logs/{a,b}.log"), std::string("/logs/x {F:y; R:z;}.log"),
        "/logs/" + std::string(290, 'q') + "   "}) {
    SCOPED_TRACE(pattern);
    CLogStream original(pattern);
    original.SetProgress(At(12, 0), At(12, 30, 5), LogPosition{.file = {7, 8}, .offset = 90, .check = 10, .w3c = {11, -1}});
    auto parsed = ParseLogStreamValue(FormatLogStreamValue(original));
    EXPECT_EQ(parsed->file_pattern(), pattern);
    EXPECT_EQ(parsed->last_file_date(), At(12, 0));
    EXPECT_EQ(parsed->last_record_date(), At(12, 30, 5));
    EXPECT_EQ(parsed->last_position(), original.last_position());
  }
  EXPECT_FALSE(ParseLogStreamValue("x {F:1/7/2007 1:00:00; R:1/7/2007 1:00:00; P:1:2:-5;}")
                   ->last_position()
                   .known());

  // The folder the progress was reached in and the ends of other files
  // come after what older values hold; an end in P's own file is left out.
  LogProgress full;
  full.last_file_date = At(12, 0);
  full.last_record_date = At(12, 30, 5);
  full.position = {.file = {7, 8}, .offset = 90, .check = 10, .w3c = {}};
  full.folder = {7, 3, 1700000000123456789};
  full.file_ends = {{.file = {7, 9}, .offset = 40, .check = 11, .w3c = {0, 20}},
                    {.file = {7, 8}, .offset = 95, .check = 12, .w3c = {}},
                    {.file = {7, 10}, .offset = 30, .check = 13, .w3c = {}}};
  const std::string stored = FormatLogStreamValue("/logs/web*.log", full);
  EXPECT_EQ(stored,
            "/logs/web*.log {F:1/7/2007 12:00:00; R:1/7/2007 12:30:05; P:7:8:90; C:10; "
            "D:7:3:1700000000123456789; E:7:9:40:11:0:20; E:7:10:30:13:-1:-1;}");
  LogStreamValue read = ReadLogStreamValue(stored);
  EXPECT_EQ(read.pattern, "/logs/web*.log");
  LogProgress kept = full;
  kept.file_ends.erase(kept.file_ends.begin() + 1);
  EXPECT_EQ(read.progress, kept);
  // Ends that cannot be, and those past the bound, are not read.
  std::string many = "x {F:1/7/2007 1:00:00; R:1/7/2007 1:00:00; E:1:2:0:5:-1:-1; E:1:2:9:5:20:-1;";
  for (int i = 0; i < 10; ++i) many += " E:1:" + std::to_string(i + 3) + ":9:5:-1:-1;";
  EXPECT_EQ(ReadLogStreamValue(many + "}").progress.file_ends.size(), kMaxFileEndsInValue);
  EXPECT_EQ(ReadLogStreamValue(many + "}").progress.file_ends.front().file.inode, 3u);

  // The longest value there can be is kept whole, and so are the most
  // file ends there can be beside it.
  LogProgress longest;
  longest.last_file_date = longest.last_record_date = At(12, 30, 5);
  const LogPosition widest{.file = {~0ull, ~0ull}, .offset = INT64_MAX, .check = ~0u,
                           .w3c = {INT64_MAX - 1, INT64_MAX - 1}};
  longest.position = widest;
  longest.folder = {~0ull, ~0ull, INT64_MIN};
  for (std::uint64_t i = 0; i < LogProgress::kMaxFileEnds; ++i) {
    longest.file_ends.push_back(widest);
    longest.file_ends.back().file.inode -= i + 1;
  }
  const std::string pattern = "/" + std::string(CLogStream::kMaxFilePatternLength - 1, 'p');
  const StoredLogStream longest_stored = FormatStoredLogStream(pattern, longest);
  EXPECT_LE(longest_stored.value.size(), kMaxLogStreamValueLength);
  EXPECT_LE(longest_stored.ends_beside.size(), kMaxFileEndsBesideLength);
  LogStreamValue longest_read = ReadLogStreamValue(longest_stored.value);
  EXPECT_EQ(longest_read.progress.file_ends.size(), kMaxFileEndsInValue);
  EXPECT_TRUE(TakeFileEndsBeside(longest_read, longest_stored.reached, longest_stored.ends_beside));
  EXPECT_EQ(longest_read.progress, longest);
}

// A value cut anywhere (a build before kept 500 bytes of it) reads every
// number whole or not at all: a part that lost its closing ';' is dropped.
TEST_F(LogStreamTest, AValueCutAnywhereReadsNoNumberShortened) {
  LogProgress full;
  full.last_file_date = At(12, 0);
  full.last_record_date = At(12, 30, 15);
  full.position = {.file = {2049, 131074}, .offset = 5000000000, .check = 3141592653u, .w3c = {1234, 4567}};
  full.folder = {2049, 987654, 1700000000123456789};
  for (std::uint64_t i = 0; i < 12; ++i) {
    full.file_ends.push_back({.file = {2049, 200000 + i}, .offset = 123456 + static_cast<std::int64_t>(i),
                              .check = 2718281828u - i, .w3c = {-1, 9876}});
  }
  const std::string value = FormatLogStreamValue("/logs/web*.log", full);
  for (std::size_t length = 0; length <= value.size(); ++length) {
    const LogProgress read = ReadLogStreamValue(value.substr(0, length)).progress;
    const LogPosition& p = read.position;
    const bool whole_or_none =
        (read.last_file_date == full.last_file_date || read.last_file_date == 0) &&
        (read.last_record_date == full.last_record_date || read.last_record_date == 0) &&
        (!p.known() || (p.file == full.position.file && p.offset == full.position.offset)) &&
        (!p.check || p.check == full.position.check) &&
        (p.w3c == W3cDirectivePlaces{} || p.w3c == full.position.w3c) &&
        (!read.folder.known() || read.folder == full.folder) &&
        std::equal(read.file_ends.begin(), read.file_ends.end(), full.file_ends.begin(),
                   full.file_ends.begin() + static_cast<std::ptrdiff_t>(std::min(read.file_ends.size(),
                                                                                 full.file_ends.size())));
    EXPECT_TRUE(whole_or_none) << "cut at " << length << ": " << value.substr(0, length);
  }
}

// A fixture file, a line its reading must trace, and its record count.
struct SampleCase {
  const char* spec;
  const char* trace;
  size_t records;
};

// Files as servers write them: the W3C one with a byte order mark, CRLF
// and a second header block after a restart.
TEST_F(LogStreamTest, SampleFilesOfEachFormat) {
  const SampleCase cases[] = {
      {"logs/w3c/ex*.log", "Processing an IIS format log file", 5},
      {"logs/ncsa/access.log", "Processing a NCSA format log file", 5},
      {"logs/iis/in*.log", "Processing a basic (old format) IIS log file", 3},
  };
  std::vector<std::vector<CLogRecord>> read;
  for (const SampleCase& c : cases) {
    FakeLogSite site;
    site.AddStream(test::FixturePath(c.spec));
    CLogFileSet set(site, 18000);  // the machine's zone, five hours west
    set.FindFiles();
    read.emplace_back();
    while (CLogRecord* r = set.NextRecord()) read.back().push_back(*r);
    EXPECT_EQ(read.back().size(), c.records) << c.spec;
    EXPECT_TRUE(site.Traced(c.trace)) << c.spec;
    EXPECT_TRUE(site.errors.empty()) << c.spec;
  }
  ASSERT_EQ(read.size(), 3u);
  const std::vector<CLogRecord>& w3c = read[0];
  ASSERT_EQ(w3c.size(), 5u);
  EXPECT_EQ(w3c[0].time, ComposeTime(2007, 1, 6, 19, 0, 2));
  EXPECT_EQ(w3c[0].user_agent, "Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64)");
  EXPECT_EQ(w3c[0].referrer, "http://search.example.com/search?q=garden+tools");
  EXPECT_EQ(w3c[2].client_name, "2001:db8::15");
  EXPECT_EQ(w3c[2].uri_query, "id=42");
  EXPECT_EQ(w3c[3].status, 404);
  EXPECT_EQ(w3c[3].time_taken, 15);
  EXPECT_EQ(w3c[4].method, "HEAD");

  const std::vector<CLogRecord>& ncsa = read[1];
  ASSERT_EQ(ncsa.size(), 5u);
  EXPECT_EQ(ncsa[0].time, ComposeTime(2007, 1, 7, 9, 0, 1));
  EXPECT_EQ(ncsa[2].client_name, "crawler-7.example.net");
  EXPECT_EQ(ncsa[2].referrer, "-");
  EXPECT_EQ(ncsa[3].user_name, "carol");
  EXPECT_EQ(ncsa[3].uri_stem, "/shop/order.php");
  EXPECT_EQ(ncsa[3].uri_query, "step=2&item=7");
  EXPECT_TRUE(ncsa[4].has_referrer);
  EXPECT_EQ(ncsa[4].referrer, "");

  const std::vector<CLogRecord>& iis = read[2];
  ASSERT_EQ(iis.size(), 3u);
  EXPECT_EQ(iis[0].time, ComposeTime(2007, 1, 6, 19, 0, 2));
  EXPECT_EQ(iis[2].user_name, "dave");
  EXPECT_EQ(iis[2].uri_stem, "/old page.htm");
  EXPECT_EQ(iis[2].win32_status, 2);
}

// Every record of one run over one file pattern.
std::vector<CLogRecord> ReadAll(FakeLogSite& site, const std::string& spec) {
  site.AddStream(spec);
  CLogFileSet set(site, 0);
  set.FindFiles();
  std::vector<CLogRecord> read;
  while (CLogRecord* r = set.NextRecord()) read.push_back(*r);
  set.CloseAll();
  return read;
}

// The comma rule alone read the proxied NCSA file as basic IIS and the
// IPv6 basic IIS file as NCSA, and each lost every record.
TEST_F(LogStreamTest, FormatFollowsTheLinesWhereTheCommaRuleMisjudges) {
  const SampleCase cases[] = {
      {"logs/ncsa/proxied.log",
       "The first lines read as NCSA, not as basic IIS: reading the file as NCSA", 4},
      {"logs/iis/ipv6-clients.log",
       "The first lines read as basic IIS, not as NCSA: reading the file as basic IIS", 3},
  };
  for (const SampleCase& c : cases) {
    FakeLogSite site;
    std::vector<CLogRecord> read = ReadAll(site, test::FixturePath(c.spec));
    EXPECT_EQ(read.size(), c.records) << c.spec;
    EXPECT_TRUE(site.Traced(c.trace)) << c.spec;
    EXPECT_TRUE(site.unread_lines.empty()) << c.spec;
  }
  FakeLogSite site;
  std::vector<CLogRecord> read = ReadAll(site, test::FixturePath("logs/ncsa/proxied.log"));
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[1].client_address, ParseDottedAddress("203.0.113.5"));
  EXPECT_EQ(read[1].uri_stem, "/shop/");
  EXPECT_EQ(read[1].bytes_sent, 2310);
}

TEST_F(LogStreamTest, W3cColumnsFarToTheRightAreRead) {
  FakeLogSite site;
  std::vector<CLogRecord> read = ReadAll(site, test::FixturePath("logs/w3c/wide-columns.log"));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].time, ComposeTime(2007, 1, 7, 0, 0, 2));
  EXPECT_EQ(read[0].client_address, ParseDottedAddress("192.0.2.15"));
  EXPECT_EQ(read[1].uri_stem, "/images/logo.gif");
  EXPECT_EQ(read[1].bytes_sent, 2310);
  EXPECT_TRUE(site.errors.empty());
}

// Lines that give no record, and byte fields that are no byte count, are
// counted with the place of each line; blank lines are not.
TEST_F(LogStreamTest, UnreadLinesAndFieldsAreCountedWithTheirPlace) {
  FakeLogSite site;
  const std::string ncsa = test::FixturePath("logs/ncsa/damaged.log");
  std::vector<CLogRecord> read = ReadAll(site, ncsa);
  std::vector<std::string> stems;
  std::vector<std::int64_t> bytes;
  for (const CLogRecord& r : read) {
    stems.push_back(r.uri_stem);
    bytes.push_back(r.bytes_sent);
  }
  EXPECT_EQ(stems, (std::vector<std::string>{"/index.htm", "/a.htm", "/b.htm", "/d.htm"}));
  EXPECT_EQ(bytes, (std::vector<std::int64_t>{10432, 0, 0, INT64_MAX}));
  EXPECT_EQ(site.unread_lines, (std::vector<std::string>{ncsa + ": line 2", ncsa + ": line 6"}));
  EXPECT_EQ(site.unread_fields, 2);

  // W3C: a data line while the columns lack the stem, and one whose date
  // does not read; the header's step back does not shift the numbers.
  const std::string w3c = Write("ex.log",
                                "#Fields: date time c-ip\n"
                                "2007-01-07 00:00:01 192.0.2.1\n"
                                "#Fields: date time c-ip cs-uri-stem sc-bytes\n"
                                "2007-01-07 00:00:02 192.0.2.1 /a -3\n"
                                "2007-99-07 00:00:03 192.0.2.1 /b 1\n"
                                "2007-01-07 00:00:04 192.0.2.1 /c 1\n",
                                At(10, 0));
  FakeLogSite w3c_site;
  EXPECT_EQ(ReadAll(w3c_site, w3c).size(), 2u);
  EXPECT_EQ(w3c_site.unread_lines, (std::vector<std::string>{w3c + ": line 2", w3c + ": line 5"}));
  EXPECT_EQ(w3c_site.unread_fields, 1);
}

TEST(OldLogNameTest, MasksWalkTheNameByParts) {
  struct Case {
    const char* name;
    const char* mask;
    const char* expected;
  };
  const Case cases[] = {
      {"ex070107.log", "*.OLD", "ex070107.OLD"},
      {"access", "*.OLD", "accessOLD"},
      {"ex070107.log", "*.bak", "ex070107.bak"},
      {"ex070107.log", "old.*", "old.log"},
      {"ex070107.log", "a*.bak", "a*.bak"},
      {"ex070107.log", "   *.OLD", "ex070107.OLD"},
      {"ex070107.log", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildOldLogName(c.name, c.mask), c.expected) << c.mask;
}

class OldLogActionTest : public LogStreamTest {
 protected:
  // Reads old1.log, old2.log and new.log to their ends under the action.
  void RunWith(FakeLogSite& site) {
    Write("old1.log", Ncsa(At(10, 0), "/1"), At(10, 0));
    Write("old2.log", Ncsa(At(11, 0), "/2"), At(11, 0));
    Write("new.log", Ncsa(At(12, 0), "/3"), At(12, 0));
    site.AddStream(dir().path() + "/*.log");
    EXPECT_EQ(Run(site).size(), 3u);
  }
  bool Exists(const std::string& name) { return access(dir().File(name).c_str(), F_OK) == 0; }
};

TEST_F(OldLogActionTest, LeaveDeleteRenameAndMoveSpareTheNewestFile) {
  struct Case {
    int action;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {0, {"old1.log", "old2.log", "new.log"}, {}},
      {1, {"new.log"}, {"old1.log", "old2.log"}},
      {2, {"old1.OLD", "old2.OLD", "new.log"}, {"old1.log", "old2.log", "new.OLD"}},
      {3, {"archive/deep/old1.log", "archive/deep/old2.log", "new.log"}, {"old1.log", "old2.log"}},
      {7, {"old1.log", "old2.log", "new.log"}, {}},
  };
  for (const Case& c : cases) {
    FreshDir();
    FakeLogSite site;
    site.old_log_action = c.action;
    site.archive_folder = dir().File("archive/deep");
    RunWith(site);
    for (const auto& name : c.present) EXPECT_TRUE(Exists(name)) << c.action << " " << name;
    for (const auto& name : c.absent) EXPECT_FALSE(Exists(name)) << c.action << " " << name;
  }
}

TEST_F(OldLogActionTest, NeverOverwritesNorLeavesTheFolder) {
  test::WriteFile(dir().File("old1.OLD"), "keep me");
  FakeLogSite site;
  site.old_log_action = 2;
  RunWith(site);
  EXPECT_EQ(test::ReadFile(dir().File("old1.OLD")), "keep me");
  EXPECT_TRUE(Exists("old1.log"));
  EXPECT_TRUE(Exists("old2.OLD"));

  FreshDir();
  FakeLogSite escape;
  escape.old_log_action = 2;
  escape.old_name_mask = "../*.OLD";
  RunWith(escape);
  EXPECT_TRUE(Exists("old1.log"));
}

TEST_F(OldLogActionTest, SparesAFileChangedWithinTheLastMinute) {
  Write("old.log", Ncsa(At(10, 0), "/1"), At(10, 0));
  Write("recent.log", Ncsa(At(11, 0), "/2"), NowLocalSeconds() - 10);
  Write("new.log", Ncsa(At(12, 0), "/3"), NowLocalSeconds());
  FakeLogSite site;
  site.old_log_action = 1;
  site.AddStream(dir().path() + "/*.log");
  EXPECT_EQ(Run(site).size(), 3u);
  EXPECT_FALSE(Exists("old.log"));
  EXPECT_TRUE(Exists("recent.log"));
  EXPECT_TRUE(Exists("new.log"));
}

}  // namespace
}  // namespace tf
