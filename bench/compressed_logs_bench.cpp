// Compressed logs through tf-analyze. First the peak memory of one run over
// 1, 8 and 64 patterns, each a generated NCSA combined log of its own
// compressed with xz and a 192 MiB dictionary (as `xz --lzma2=dict=192MiB`
// writes it), each run in a fresh install folder: with the records read
// and the files left for a later run. Then, with --large, two extremes,
// timed: 10 GiB of zeros in a gzip file (no log) and 1 GiB of one 512-byte
// log line repeated in a bzip2 file (a log, to be read whole).
//   bench_compressed_logs [--patterns 1,8,64] [--lines N] [--large]
//                         [--dir FOLDER] [--tf-analyze PROGRAM]
// --lines is each log's (150,000 by default, about 30 MiB); --tf-analyze
// measures another build of it (say, one kept from before a change). The
// files are made once in FOLDER and kept there when it is given.
#include <bzlib.h>
#include <lzma.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/prepared_home.h"
#include "bench/work_folder.h"
#include "bench/loggen/log_generator.h"

namespace {

namespace fs = std::filesystem;
using tf::bench::AnalyzeInCopy;
using tf::bench::HomeRun;
using tf::bench::PatternRunOptions;

constexpr std::uint32_t kDictionary = 192u << 20;
constexpr std::size_t kChunk = 1 << 20;

// Content handed over in chunks; false at its end.
using Source = std::function<bool(std::string& chunk)>;
// One step of a format's encoder: `in` consumed, output appended to `out`;
// `finish` on the last. False on a fault.
using Encode = std::function<bool(std::string_view in, bool finish, std::string& out)>;

// Writes the source through the encoder into `path`, by way of a
// temporary, so that a file once there is whole.
bool WriteCompressed(const fs::path& path, const Source& source, const Encode& encode) {
  if (fs::exists(path)) return true;
  const fs::path temporary = path.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary);
  std::string chunk, encoded;
  bool more = true, ok = true;
  while (ok && more) {
    chunk.clear();
    more = source(chunk);
    encoded.clear();
    ok = encode(chunk, !more, encoded);
    out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
  }
  out.close();
  if (!ok || !out) return false;
  fs::rename(temporary, path);
  return true;
}

// The encoders keep their streams for their lifetime; each call runs the
// library until the input is used up (and, finishing, to the stream end).
class XzEncoder {
 public:
  XzEncoder() {
    lzma_lzma_preset(&options_, 0);
    options_.dict_size = kDictionary;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    ready_ = lzma_stream_encoder(&stream_, filters, LZMA_CHECK_CRC64) == LZMA_OK;
  }
  ~XzEncoder() { lzma_end(&stream_); }
  bool operator()(std::string_view in, bool finish, std::string& out) {
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    stream_.avail_in = in.size();
    for (char buffer[1 << 16];;) {
      stream_.next_out = reinterpret_cast<std::uint8_t*>(buffer);
      stream_.avail_out = sizeof buffer;
      lzma_ret result = lzma_code(&stream_, finish ? LZMA_FINISH : LZMA_RUN);
      out.append(buffer, sizeof buffer - stream_.avail_out);
      if (result == LZMA_STREAM_END) return true;
      if (!ready_ || result != LZMA_OK) return false;
      if (stream_.avail_in == 0 && !finish && stream_.avail_out != 0) return true;
    }
  }

 private:
  lzma_options_lzma options_{};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class GzipEncoder {
 public:
  GzipEncoder() {
    ready_ = deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipEncoder() { deflateEnd(&stream_); }
  bool operator()(std::string_view in, bool finish, std::string& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    for (char buffer[1 << 16];;) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      int result = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream_.avail_out);
      if (result == Z_STREAM_END) return true;
      if (!ready_ || (result != Z_OK && result != Z_BUF_ERROR)) return false;
      if (stream_.avail_in == 0 && !finish && stream_.avail_out != 0) return true;
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

class Bzip2Encoder {
 public:
  Bzip2Encoder() { ready_ = BZ2_bzCompressInit(&stream_, 9, 0, 0) == BZ_OK; }
  ~Bzip2Encoder() { BZ2_bzCompressEnd(&stream_); }
  bool operator()(std::string_view in, bool finish, std::string& out) {
    stream_.next_in = const_cast<char*>(in.data());
    stream_.avail_in = static_cast<unsigned>(in.size());
    for (char buffer[1 << 16];;) {
      stream_.next_out = buffer;
      stream_.avail_out = sizeof buffer;
      int result = BZ2_bzCompress(&stream_, finish ? BZ_FINISH : BZ_RUN);
      out.append(buffer, sizeof buffer - stream_.avail_out);
      if (result == BZ_STREAM_END) return true;
      if (!ready_ || (result != BZ_RUN_OK && result != BZ_FINISH_OK)) return false;
      if (stream_.avail_in == 0 && !finish) return true;
    }
  }

 private:
  bz_stream stream_{};
  bool ready_ = false;
};

// `total` bytes made of `unit` over and over.
Source Repeated(std::string unit, std::int64_t total) {
  std::string block;
  while (block.size() < kChunk) block += unit;
  block.resize(block.size() - block.size() % unit.size());
  return [block, left = total](std::string& chunk) mutable {
    std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
    chunk.assign(block, 0, static_cast<std::size_t>(n));
    left -= n;
    return left > 0;
  };
}

// One generated log of its own per seed.
Source GeneratedLog(std::uint64_t seed, long lines) {
  tf::bench::LogGeneratorOptions options;
  options.lines = lines;
  options.days = 7;
  options.seed = seed;
  auto generator = std::make_shared<tf::bench::LogGenerator>(options);
  return [generator](std::string& chunk) {
    bool more = true;
    while (chunk.size() < kChunk && (more = generator->Next(chunk))) {
    }
    return more;
  };
}

int CountLines(const std::string& text, std::string_view what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The lines of standard error that name a file left for a later run.
int LeftForLater(const HomeRun& run) {
  return CountLines(run.result.errors, "left for a later run");
}

// Runs `work` in a child process: a program's peak memory counts that of
// its parent when it started, so the encoders' must stay out of this one.
bool InChild(const std::function<bool()>& work) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool MeasurePatterns(const PatternRunOptions& options, const fs::path& dir,
                     const fs::path& prepared) {
  const std::vector<int>& counts = options.counts;
  const long lines = options.lines;
  int most = *std::max_element(counts.begin(), counts.end());
  std::vector<std::string> logs;
  for (int i = 0; i < most; ++i) {
    std::string name = "site-" + std::to_string(i) + "-" + std::to_string(lines) + ".log.xz";
    logs.push_back((dir / name).string());
  }
  bool made = InChild([&] {
    for (std::size_t i = 0; i < logs.size(); ++i) {
      XzEncoder encoder;
      Source log = GeneratedLog(1 + i * 7919, lines);
      if (!WriteCompressed(logs[i], log, std::ref(encoder))) return false;
    }
    return true;
  });
  if (!made) return false;
  std::printf("%8s %10s %8s %9s %15s  (%ld lines a log, xz with a %u MiB dictionary)\n", "patterns",
              "records", "seconds", "peak MB", "left for later", lines, kDictionary >> 20);
  for (int count : counts) {
    std::vector<std::string> read(logs.begin(), logs.begin() + count);
    HomeRun run = AnalyzeInCopy(options.tf_analyze, prepared, dir / "home", read);
    if (run.records < 0) {
      std::fprintf(stderr, "%d patterns: tf-analyze failed: %s", count, run.result.errors.c_str());
      return false;
    }
    std::printf("%8d %10ld %8.2f %9ld %15d\n", count, run.records, run.seconds,
                run.result.peak_rss_kb / 1024, LeftForLater(run));
    std::fflush(stdout);
  }
  return true;
}

bool MeasureLarge(const std::string& tf_analyze, const fs::path& dir, const fs::path& prepared) {
  // A combined line with a long agent and referrer, 512 bytes with its line feed.
  std::string line =
      "203.0.113.5 - - [07/Jan/2007:10:00:00 +0000] \"GET /shop/cart.php?id=7 HTTP/1.1\" 200 5120 "
      "\"http://search.example.com/q?x=y\" \"Mozilla/5.0 (X11; Linux x86_64)";
  line.resize(510, 'x');
  line += "\"\n";
  const fs::path zeros = dir / "zeros-10GiB.gz", repeated = dir / "repeated-1GiB.bz2";
  bool made = InChild([&] {
    GzipEncoder gzip;
    Bzip2Encoder bzip2;
    return WriteCompressed(zeros, Repeated(std::string(1, '\0'), 10ll << 30), std::ref(gzip)) &&
           WriteCompressed(repeated, Repeated(line, 1ll << 30), std::ref(bzip2));
  });
  if (!made) return false;
  for (const fs::path& file : {zeros, repeated}) {
    HomeRun run = AnalyzeInCopy(tf_analyze, prepared, dir / "home", {file.string()});
    std::string first_error = run.result.errors.substr(0, run.result.errors.find('\n'));
    std::printf("%-18s %9.1f MB  %8.2f s  records=%ld  status %d  %s\n", file.filename().c_str(),
                static_cast<double>(fs::file_size(file)) / 1e6, run.seconds, run.records,
                run.result.status, first_error.c_str());
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PatternRunOptions options{{1, 8, 64}, 150000, TF_ANALYZE, {}};
  bool large = false;
  for (int i = 1; i < argc; ++i) {
    if (options.Take(argc, argv, i)) continue;
    std::string key = argv[i];
    if (key == "--large") {
      large = true;
      continue;
    }
    return tf::bench::Usage(key,
                            "usage: bench_compressed_logs [--patterns 1,8,64] [--lines N] [--large]\n"
                            "                             [--dir FOLDER] [--tf-analyze PROGRAM]\n");
  }
  if (!options.valid()) return 2;
  fs::path dir = tf::bench::WorkFolder(options.dir, "compressed");
  if (dir.empty()) return 1;
  fs::path prepared;
  bool ok = tf::bench::PrepareHome(options.tf_analyze, dir, prepared) &&
            MeasurePatterns(options, dir, prepared) &&
            (!large || MeasureLarge(options.tf_analyze, dir, prepared));
  if (!ok) {
    std::fprintf(stderr, "bench_compressed_logs: a step failed (files in %s)\n", dir.c_str());
  }
  tf::bench::ClearWorkFolder(dir, options);
  return ok ? 0 : 1;
}
