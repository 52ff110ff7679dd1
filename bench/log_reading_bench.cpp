// Log reading speed: generates logs of each format (1,000,000 lines by
// default) and reads them through the log file set, as an analysis run
// does, counting records per second; a case merges four logs in time
// order, and a last one reads the NCSA combined log compressed with gzip. Each measurement runs in a fresh child process, so its peak
// resident memory is the reader's alone; it reads the logs three times and
// reports the fastest pass.
//   bench_log_reading [--lines N] [--dir FOLDER]
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/loggen/log_generator.h"
#include "engine/logs/log_file_set.h"
#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"

namespace {

using tf::bench::LogKind;

// A site with no filters and no after-analysis action.
class BenchSite : public tf::LogSite {
 public:
  // The streams the file set reads; Measure adds one per file pattern before the set is built.
  tf::LogStreamList streams;
  // Counted through CountOldRecord; main adds it to the records when checking that nearly every
  // line was read.
  long old_records = 0;
  bool PassesLogFilters(std::string_view) override { return true; }
  // Fixed answers for the date format, time zone and old-log settings, so every pass reads under
  // the same settings.
  int DateFormat() const override { return 0; }
  int AutoTimezone() const override { return 1; }
  int OldLogAction() const override { return 0; }
  std::string_view OldNameMask() const override { return "*.OLD"; }
  std::string_view LogFileArchiveDirectory() const override { return ""; }
  void Trace(std::string_view) override {}
  void SetStatus(std::string_view) override {}
  void SetError(std::string_view) override {}
  void ClearError() override {}
  void CountOldRecord() override { ++old_records; }
  void CountUnreadLine(std::string_view, std::string_view) override {}
  void CountUnreadFields(int) override {}
  void RaiseLastFileDate(tf::TimeValue) override {}
  tf::LogStreamList& LogStreams() override { return streams; }
};

// Child: reads the files of the given file patterns, one stream each,
// three times over; the fastest pass counts, as the machine may be busy.
int Measure(int count, char** patterns) {
  // best is set by the first pass (pass == 0), so its starting zero is never reported.
  double best = 0;
  long records = 0, old_records = 0;
  std::int64_t bytes_read = 0, bytes_sent = 0;
  // Each pass builds a new site and file set, so nothing read in one pass carries into the next;
  // the counts printed are those of the last pass.
  for (int pass = 0; pass < 3; ++pass) {
    BenchSite site;
    for (int i = 0; i < count; ++i) site.streams.push_back(std::make_unique<tf::CLogStream>(patterns[i]));
    // The clock starts before the set is built, so constructing it and finding and opening the
    // files count toward the pass.
    auto start = std::chrono::steady_clock::now();
    tf::CLogFileSet set(site, 0);
    set.FindFiles();
    records = 0;
    bytes_sent = 0;
    // NextRecord returns null once every stream is exhausted, which ends the pass.
    while (tf::CLogRecord* record = set.NextRecord()) {
      ++records;
      bytes_sent += record->bytes_sent;
    }
    bytes_read = set.BytesRead();
    set.CloseAll();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pass == 0 || seconds < best) best = seconds;
    old_records = site.old_records;
  }
  // One line of five numbers in the order main's sscanf reads them: records, fastest seconds,
  // bytes read, bytes sent, old records.
  std::printf("%ld %.6f %lld %lld %ld\n", records, best, static_cast<long long>(bytes_read),
              static_cast<long long>(bytes_sent), old_records);
  return 0;
}

// One benchmark: the log kind, how many files its lines are split over, and whether the file is
// stored gzip-compressed.
struct Case {
  const char* name;
  LogKind kind;
  int files;  // streams, one file each
  bool gzip = false;
};

// The file compressed as gzip's default level does it.
bool WriteGzip(const std::string& from, const std::string& to) {
  // Both files are opened before the check, so a failure of either leaves ok false and skips the
  // loop; each is closed only if it opened.
  std::FILE* in = std::fopen(from.c_str(), "rb");
  gzFile out = gzopen(to.c_str(), "wb6");
  bool ok = in != nullptr && out != nullptr;
  // Copies in 64 KiB blocks.
  std::vector<char> buffer(1 << 16);
  while (ok) {
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    // gzwrite returns the number of uncompressed bytes taken, so anything short of n ends the loop
    // with ok false.
    ok = gzwrite(out, buffer.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
  }
  if (in != nullptr) std::fclose(in);
  // gzclose flushes the last compressed data, so its failure fails the copy too.
  if (out != nullptr) ok = gzclose(out) == Z_OK && ok;
  return ok;
}

// Example: dir "/tmp/x", case "w3c", file 0 gives "/tmp/x/w3c-0.log"; a gzip case ends in
// ".log.gz" instead.
std::string LogPath(const std::string& dir, const Case& c, int i) {
  return dir + "/" + c.name + "-" + std::to_string(i) + (c.gzip ? ".log.gz" : ".log");
}

// Splits the lines evenly over the case's files, so the merged case writes four files of lines / 4
// each, 250,000 by default, and appends each final path to patterns in file order.
bool Generate(const std::string& dir, const Case& c, long lines, std::vector<std::string>& patterns) {
  for (int i = 0; i < c.files; ++i) {
    tf::bench::LogGeneratorOptions options;
    options.kind = c.kind;
    options.lines = lines / c.files;
    // A different seed per file, 1, 7920, 15839 and 23758 for the four merged files, so the files
    // differ while a rerun rebuilds the same content.
    options.seed = 1 + static_cast<std::uint64_t>(i) * 7919;
    options.days = 7;
    // Only the W3C log gets IPv6 clients, 2 percent of them.
    options.ipv6_percent = c.kind == LogKind::kW3c ? 2 : 0;
    std::string path = LogPath(dir, c, i);
    struct stat st {};
    // An existing file is reused as it is, so a kept folder is generated only once.
    if (stat(path.c_str(), &st) != 0) {
      // The log is written under a .tmp name and only then renamed or compressed to its final
      // name, so an interrupted run leaves nothing under the name this stat test accepts.
      std::string text = path + ".tmp";
      if (!tf::bench::WriteLog(options, text, false)) return false;
      bool ok = c.gzip ? WriteGzip(text, path) && unlink(text.c_str()) == 0
                       : rename(text.c_str(), path.c_str()) == 0;
      if (!ok) return false;
    }
    patterns.push_back(path);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The parent runs this same binary with --measure and the file paths; the child skips option
  // parsing and only measures.
  if (argc >= 2 && std::string(argv[1]) == "--measure") return Measure(argc - 2, argv + 2);

  long lines = 1000000;
  std::string dir;
  // Options come in key and value pairs; a trailing key without a value is not read.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--lines") {
      lines = std::atol(argv[i + 1]);
    } else if (key == "--dir") {
      dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: bench_log_reading [--lines N] [--dir FOLDER]\n");
      return 2;
    }
  }
  // Without --dir the logs go into a fresh temporary folder that is removed at the end; a given
  // folder is created if needed and kept.
  bool temporary = dir.empty();
  if (temporary) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tf-bench-logs-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  } else {
    // The result is not checked: an existing folder is fine, and other trouble shows up when
    // Generate cannot write.
    mkdir(dir.c_str(), 0777);
  }

  const Case cases[] = {
      {"ncsa-combined", LogKind::kNcsaCombined, 1},
      {"ncsa-common", LogKind::kNcsaCommon, 1},
      {"w3c", LogKind::kW3c, 1},
      {"iis-basic", LogKind::kIisBasic, 1},
      {"ncsa-combined-4-merged", LogKind::kNcsaCombined, 4},
      {"ncsa-combined-gzip", LogKind::kNcsaCombined, 1, true},
  };
  std::printf("%-24s %10s %8s %14s %9s %12s\n", "log", "records", "seconds", "records/s", "MB/s",
              "peak RSS KB");
  int status = 0;
  for (const Case& c : cases) {
    std::vector<std::string> patterns;
    if (!Generate(dir, c, lines, patterns)) {
      std::fprintf(stderr, "cannot generate %s in %s\n", c.name, dir.c_str());
      return 1;
    }
    std::vector<std::string> args = {"--measure"};
    args.insert(args.end(), patterns.begin(), patterns.end());
    // /proc/self/exe names this same executable on Linux, so the child takes the --measure branch
    // and its peak_rss_kb excludes the parent's log generation.
    tf::analyze::AnalyzeResult child = tf::analyze::RunTfAnalyze("/proc/self/exe", args);
    long records = 0, old_records = 0;
    double seconds = 0;
    long long bytes_read = 0, bytes_sent = 0;
    // A nonzero exit or output missing any of the five numbers marks this case failed; the
    // remaining cases still run.
    if (child.status != 0 || std::sscanf(child.output.c_str(), "%ld %lf %lld %lld %ld", &records,
                                         &seconds, &bytes_read, &bytes_sent, &old_records) != 5) {
      std::fprintf(stderr, "%s: measurement failed\n", c.name);
      status = 1;
      continue;
    }
    // MB/s is decimal megabytes of bytes_read per second of the fastest pass.
    std::printf("%-24s %10ld %8.3f %14.0f %9.1f %12ld\n", c.name, records, seconds, records / seconds,
                static_cast<double>(bytes_read) / 1e6 / seconds, child.peak_rss_kb);
    // At least 99 percent of the lines must come back as records or old records; for 1,000,000
    // lines that is 990,000, in integer arithmetic.
    if (records + old_records < lines * 99 / 100) {
      std::fprintf(stderr, "%s: only %ld of %ld lines became records\n", c.name, records, lines);
      status = 1;
    }
  }
  if (temporary) {
    for (const Case& c : cases) {
      // Only the final log names are removed, then the folder, which rmdir removes only if nothing
      // else is left in it.
      for (int i = 0; i < c.files; ++i) unlink(LogPath(dir, c, i).c_str());
    }
    rmdir(dir.c_str());
  } else {
    std::printf("logs kept in %s\n", dir.c_str());
  }
  return status;
}
