// Log filters of every size through whole analysis runs: tf-analyze over one
// generated NCSA combined log (1,000,000 lines over 30 days, the heavy-tailed
// mix, whose largest clients let a filter of ten addresses take about a
// tenth of the lines) with no filter, then with exclude filters of 10, 100,
// 1,000 and 5,000 lines and one as long as a site may have it (250,000
// bytes), each once matching no line and once about 10% of them. Each
// pattern is a client address and a blank (so that 10.1.2.3 does not take
// 10.1.2.34); those that match are the log's own clients, the others
// addresses of 172.16.0.0/12, which the log never holds. With --shape pages
// the patterns are requested pages and a blank instead: the log's own, and
// pages it never holds that all end alike, in the log's most requested page
// ("/archive/N/favicon.ico"), as a block list of one site's old paths may:
// the lines that hold that ending hold the end of every such pattern.
// With --shape crowded the patterns crowd at one head: each size is a
// number of patterns (500 unless --sizes says otherwise; no bound) that
// begin with "HTTP/1.1", which every line holds, and go on with as many
// blocks of `" 200 ~a` and `" 200 ~b` as tell them apart, with one more
// pattern than those that holds every 8 bytes after the head (see
// tests/support/crowded_head.h), so that no other 8 bytes of theirs are as
// rare as the head: every line holds the head of all of them, and most
// lines the first six bytes of every rest. The matching filter adds
// clients, as the addresses do.
//
// Each run is timed in a fresh copy of one install folder, and
// `grep -c -F -i -f` (bytes compared as such, LC_ALL=C) with the same
// patterns is timed over the same log after it; each round runs every
// filter once, in turn, so that all see the same machine. The medians are
// printed, with what each filter adds to the run without one, and each
// run's stRejectExclude (from the site database) is checked against grep's
// count; "reader" is the processor time of the run's thread that reads and
// parses the lines and tests them against the filters. Last, the largest filters are prepared in this process: the time,
// the automaton's and the scratch space's bytes.
//   bench_log_filters [--lines N] [--runs N] [--sizes 0,10,100,1000,5000,max]
//                     [--shape addresses|pages|crowded] [--dir FOLDER] [--tf-analyze PROGRAM]
// --tf-analyze times another build of it (say, one kept from before a
// change); --sizes names the filters run beside the run without one (max:
// the bound).
// Exit status 1 when a count differs from grep's or a step failed.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/run_meter.h"
#include "bench/work_folder.h"
#include "bench/loggen/log_generator.h"
#include "bench/staged_install.h"
#include "tests/support/crowded_head.h"
#include "engine/site/log_filters.h"
#include "engine/site/site_bounds.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kAtTheBound = -1;  // a filter of as many lines as the bound holds
constexpr double kMatchingShare = 0.10;

enum class Shape { kAddresses, kPages, kCrowded };

struct Options {
  long lines = 1000000;
  int runs = 3;
  std::vector<long> sizes = {0, 10, 100, 1000, 5000, kAtTheBound};
  bool sizes_given = false;
  Shape shape = Shape::kAddresses;
  std::string dir;
  std::string tf_analyze = TF_ANALYZE;
};

bool ParseSizes(const std::string& text, std::vector<long>& sizes) {
  sizes.clear();
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = std::min(text.find(',', begin), text.size());
    std::string size = text.substr(begin, end - begin);
    if (size == "max") {
      sizes.push_back(kAtTheBound);
    } else if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos) {
      sizes.push_back(std::atol(size.c_str()));
    } else {
      return false;
    }
    begin = end + 1;
  }
  return !sizes.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--lines") {
      options.lines = std::atol(value.c_str());
    } else if (key == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--sizes") {
      if (!ParseSizes(value, options.sizes)) return false;
      options.sizes_given = true;
    } else if (key == "--shape") {
      if (value != "addresses" && value != "pages" && value != "crowded") return false;
      options.shape = value == "pages" ? Shape::kPages : value == "crowded" ? Shape::kCrowded : Shape::kAddresses;
    } else if (key == "--dir") {
      options.dir = value;
    } else if (key == "--tf-analyze") {
      options.tf_analyze = value;
    } else {
      return false;
    }
  }
  if (options.shape == Shape::kCrowded) {
    if (!options.sizes_given) options.sizes = {0, 500};
    // Crowded patterns come by number: none is cut by the bound.
    if (std::count(options.sizes.begin(), options.sizes.end(), kAtTheBound) > 0) return false;
  }
  return options.lines > 0;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path GeneratedLog(const fs::path& dir, long lines) {
  fs::path log = dir / ("heavy-30days-" + std::to_string(lines) + ".log");
  tf::bench::LogGeneratorOptions options;
  options.kind = tf::bench::LogKind::kNcsaCombined;
  options.mix = tf::bench::VisitorMix::kHeavy;
  options.nets = tf::bench::ClientNets::kWide;
  options.lines = lines;
  options.days = 30;
  options.seed = 11;
  return tf::bench::KeepLog(options, log.string()) ? log : fs::path();
}

// The request's page of an NCSA line: after the method, up to the blank.
std::string RequestedPage(const std::string& line) {
  std::size_t method = line.find('"');
  std::size_t page = method == std::string::npos ? method : line.find(' ', method);
  if (page == std::string::npos) return {};
  return line.substr(page + 1, line.find(' ', page + 1) - page - 1);
}

// The log's clients (or requested pages) by their number of lines, most
// first.
std::vector<std::pair<std::string, long>> ItemsByLines(const fs::path& log, bool pages) {
  std::unordered_map<std::string, long> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    ++lines[pages ? RequestedPage(line) : line.substr(0, line.find(' '))];
  }
  std::vector<std::pair<std::string, long>> items(lines.begin(), lines.end());
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  return items;
}

// One exclude filter: its patterns, and the log lines its matching ones
// take by their client (a pattern may take others too; grep counts all).
struct Filter {
  std::string name;
  std::vector<std::string> patterns;
  long client_lines = 0;
};

std::string NeverSeen(long n, const std::string& page_ending) {
  if (!page_ending.empty()) return "/archive/" + std::to_string(n) + page_ending + " ";
  return "172." + std::to_string(16 + n / 65536 % 16) + "." + std::to_string(n / 256 % 256) + "." +
         std::to_string(n % 256) + " ";
}

// The patterns that crowd at one head, none of which a line holds.
std::vector<std::string> CrowdedPatterns(long count) {
  return tf::CrowdedHeadPatterns("HTTP/1.1", "\" 200 ~a", "\" 200 ~b", static_cast<std::size_t>(count));
}

// Clients (or pages) from the largest down, each taken while the lines taken stay
// within the share; then ones the log never holds, up to `size`
// patterns or, at the bound, as many as fit (crowded: those of `size`
// patterns at one head).
Filter MakeFilter(long size, bool matching, const std::vector<std::pair<std::string, long>>& items,
                  long log_lines, Shape shape) {
  const std::string page_ending = shape == Shape::kPages && !items.empty() ? items.front().first : std::string();
  Filter filter;
  const bool at_bound = size == kAtTheBound;
  filter.name = (at_bound                    ? std::string("bound")
                 : shape == Shape::kCrowded ? std::to_string(size) + " crowded"
                                            : std::to_string(size) + " lines") +
                (matching ? ", ~10%" : ", none");
  std::size_t bytes = 0;
  auto fits = [&](const std::string& pattern) {
    if (at_bound) return bytes + pattern.size() + 2 <= tf::kMaxLogFilterLength;
    return static_cast<long>(filter.patterns.size()) < size;
  };
  auto add = [&](std::string pattern) {
    bytes += pattern.size() + 2;
    filter.patterns.push_back(std::move(pattern));
  };
  if (matching) {
    const long share = static_cast<long>(kMatchingShare * static_cast<double>(log_lines));
    for (const auto& [item, lines] : items) {
      if (filter.client_lines + lines > share) continue;
      if (!fits(item + " ")) break;
      add(item + " ");
      filter.client_lines += lines;
    }
  }
  if (shape == Shape::kCrowded) {
    for (std::string& pattern : CrowdedPatterns(size)) add(std::move(pattern));
    return filter;
  }
  for (long n = 0; fits(NeverSeen(n, page_ending)); ++n) add(NeverSeen(n, page_ending));
  return filter;
}

std::string FilterText(const Filter& filter) {
  std::string text;
  for (const std::string& pattern : filter.patterns) text += pattern + "\r\n";
  return text;
}

bool RunSql(const fs::path& database, const std::string& sql, const std::string& value, long* result) {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
  if (ok && !value.empty()) {
    ok = sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC) ==
         SQLITE_OK;
  }
  int step = ok ? sqlite3_step(statement) : SQLITE_ERROR;
  ok = ok && (step == SQLITE_DONE || step == SQLITE_ROW);
  if (ok && result != nullptr) *result = step == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return ok;
}

// The install folder with the site made by a run over an empty log.
bool PrepareHome(const Options& options, const fs::path& home, const fs::path& dir) {
  std::error_code error;
  fs::remove_all(home, error);
  fs::path empty = dir / "empty.log";
  std::ofstream{empty};
  return tf::analyze::RunTfAnalyze(options.tf_analyze, {"--home", home.string(), empty.string()}, true).status == 0;
}

// A filter (none for the run without one) with its patterns file for grep
// and what its runs gave.
struct Variant {
  const Filter* filter = nullptr;
  fs::path patterns;
  std::vector<double> analyze, grep, reader;
  long rejected = -1, grep_count = -1;
  bool counts_agree = true;
};

// One run of tf-analyze with the filter in a fresh copy of the prepared
// folder, and one of grep; false when either failed.
bool RunOnce(const Options& options, const fs::path& prepared, const fs::path& home, const fs::path& log,
             Variant& variant) {
  std::error_code error;
  fs::remove_all(home, error);
  fs::copy(prepared, home, fs::copy_options::recursive, error);
  if (error) return false;
  const fs::path database = home / "Project0001.mdb";
  if (variant.filter != nullptr &&
      !RunSql(database, "INSERT OR REPLACE INTO tblSettingsMemo (Name, StringValue) VALUES ('LogExcludeFilter', ?)",
              FilterText(*variant.filter), nullptr)) {
    return false;
  }
  tf::bench::MeteredRun run = tf::bench::RunMetered(options.tf_analyze, {"--home", home.string(), log.string()});
  if (run.result.status != 0) return false;
  variant.analyze.push_back(run.seconds);
  for (const tf::bench::ThreadTime& thread : run.threads) {
    if (thread.name == "tf-read") variant.reader.push_back(thread.seconds);
  }
  long rejected = -1;
  if (!RunSql(database, "SELECT IntegerValue FROM tblSettingsInteger WHERE Name = 'stRejectExclude'", "",
              &rejected)) {
    return false;
  }
  if (variant.filter == nullptr) return true;
  tf::bench::MeteredRun grep = tf::bench::RunMetered(
      "/usr/bin/grep", {"-c", "-F", "-i", "-f", variant.patterns.string(), log.string()});
  // grep says 1 when no line matched.
  if (grep.result.status != 0 && grep.result.status != 1) return false;
  variant.grep.push_back(grep.seconds);
  variant.rejected = rejected;
  variant.grep_count = std::atol(grep.result.output.c_str());
  variant.counts_agree = variant.counts_agree && rejected == variant.grep_count;
  return true;
}

void PrintVariant(const Variant& variant, long lines, double unfiltered) {
  const double median = tf::bench::Median(variant.analyze);
  if (variant.filter == nullptr) {
    std::printf("%-18s %6d  %8s  %7.2f s  %19s  %8s  %8s  %8s  %6.2f s\n", "no filter", 0, "", median, "", "",
                "", "", tf::bench::Median(variant.reader));
    return;
  }
  std::printf("%-18s %6zu  %7.1f%%  %7.2f s  %+7.2f s (%+6.1f%%)  %6.2f s  %8ld  %8ld  %6.2f s%s\n",
              variant.filter->name.c_str(), variant.filter->patterns.size(),
              100.0 * static_cast<double>(variant.grep_count) / static_cast<double>(lines), median,
              median - unfiltered, 100.0 * (median - unfiltered) / unfiltered, tf::bench::Median(variant.grep),
              variant.rejected, variant.grep_count, tf::bench::Median(variant.reader),
              variant.counts_agree ? "" : "  DIFFERENT");
}

// Every round runs each filter once, in turn, so that all see the same
// machine.
bool Measure(const Options& options, const fs::path& dir, const fs::path& prepared, const fs::path& log,
             const std::vector<Filter>& filters) {
  std::vector<Variant> variants(filters.size() + 1);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    Variant& variant = variants[i + 1];
    variant.filter = &filters[i];
    variant.patterns = dir / ("patterns-" + std::to_string(i) + ".txt");
    std::ofstream out(variant.patterns, std::ios::binary);
    for (const std::string& pattern : filters[i].patterns) out << pattern << '\n';
  }
  for (int round = 0; round < options.runs; ++round) {
    for (Variant& variant : variants) {
      if (RunOnce(options, prepared, dir / "home", log, variant)) continue;
      std::fprintf(stderr, "bench_log_filters: a run of %s failed\n",
                   variant.filter ? variant.filter->name.c_str() : "no filter");
      return false;
    }
  }
  const double unfiltered = tf::bench::Median(variants.front().analyze);
  bool agree = true;
  for (const Variant& variant : variants) {
    PrintVariant(variant, options.lines, unfiltered);
    agree = agree && variant.counts_agree;
  }
  return agree;
}

// The filter prepared as a run prepares it: its time and its sizes.
void PrintPreparing(const Filter& filter) {
  const std::string text = FilterText(filter);
  Clock::time_point start = Clock::now();
  tf::LogFilters prepared("", text);
  double seconds = Since(start);
  const tf::CaselessLiteralSet& set = prepared.exclude();
  std::printf("preparing %s (%zu lines, %zu bytes): %.3f s; %zu heads, automaton %.1f KB, scratch %.1f KB%s\n",
              filter.name.c_str(), filter.patterns.size(), text.size(), seconds, set.heads(),
              static_cast<double>(set.automaton_bytes()) / 1024, static_cast<double>(set.scratch_bytes()) / 1024,
              set.search() == tf::CaselessLiteralSet::Search::kOnePass ? "" : " (each pattern in turn)");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_log_filters [--lines N] [--runs N] [--sizes 0,10,100,1000,5000,max]\n"
                 "                         [--shape addresses|pages|crowded] [--dir FOLDER] [--tf-analyze PROGRAM]\n");
    return 2;
  }
  // grep compares bytes, as the filters do; not the letters of a locale.
  setenv("LC_ALL", "C", 1);
  fs::path dir = tf::bench::WorkFolder(options.dir, "filters");
  if (dir.empty()) return 1;
  fs::path log = GeneratedLog(dir, options.lines);
  fs::path prepared = dir / "home-prepared";
  bool ok = !log.empty() && PrepareHome(options, prepared, dir);
  if (ok) {
    const bool pages = options.shape == Shape::kPages;
    const auto items = ItemsByLines(log, pages);
    std::printf("%ld lines, %zu %s; medians of %d runs; tf-analyze %s\n", options.lines, items.size(),
                pages ? "pages" : "clients", options.runs, options.tf_analyze.c_str());
    std::printf("%-18s %6s  %8s  %9s  %19s  %8s  %8s  %8s  %8s\n", "exclude filter", "lines", "matching",
                "run", "added", "grep", "rejected", "grep -c", "reader");
    std::vector<Filter> filters;
    for (long size : options.sizes) {
      if (size == 0) continue;
      for (bool matching : {false, true}) {
        filters.push_back(MakeFilter(size, matching, items, options.lines, options.shape));
      }
    }
    ok = Measure(options, dir, prepared, log, filters);
    // The last pair is the largest size's.
    for (std::size_t i = filters.size() >= 2 ? filters.size() - 2 : 0; i < filters.size(); ++i) {
      PrintPreparing(filters[i]);
    }
  }
  if (!ok) std::fprintf(stderr, "bench_log_filters: a step failed (files in %s)\n", dir.c_str());
  if (options.dir.empty()) {
    std::error_code error;
    fs::remove_all(dir, error);
  } else {
    std::printf("log and install folders kept in %s\n", dir.c_str());
  }
  return ok ? 0 : 1;
}
