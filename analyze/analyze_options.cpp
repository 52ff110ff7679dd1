/*
 * Parses the tf-analyze command line into AnalyzeOptions and prints its usage and help.
 * ParseAnalyzeOptions walks the arguments once, left to right. An option that takes a value
 * consumes the next argument, any other argument starting with "--" that is not known is refused,
 * and every remaining argument becomes an absolute, normalized log pattern. A refusal returns
 * kWrong at once, with its reason written into the caller's string through Wrong; --help returns
 * kHelp as soon as it is met. PrintHelp fills the help text's single %zu with the bound on a
 * site's log file patterns.
 */
#include "analyze/analyze_options.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "engine/common/text.h"
#include "engine/common/time_value.h"
#include "engine/logs/log_site.h"

namespace tf::analyze {
namespace {

constexpr const char* kUsage =
    "usage: tf-analyze [--home DIR] [--site NAME] [--domain NAME] [--home-page NAME]\n"
    "                  [--timezone SECONDS] [--translate] [--reports OUTDIR] LOGPATTERN...\n";

// A format: the most log file patterns of a site goes in.
constexpr const char* kOptions =
    "One analysis run of one site over the given log files, in the installed system\n"
    "(the install and data folders of the registry) unless --home is given. A new\n"
    "site takes this tool's defaults (record times as written, no name lookups, no\n"
    "scheduled reports); a site that exists changes only what an option names, and\n"
    "its log file patterns only by new ones (the others stay, unread by this run;\n"
    "a site has at most %zu, and a run that would pass them changes nothing).\n"
    "A run of the site by another program is waited for; this one goes on from\n"
    "what that one read.\n"
    "  --home DIR          an install folder of its own, with its own registry\n"
    "                      DIR/registry unless TALLYFOX_REGISTRY names one; one that is\n"
    "                      missing or empty is first set up as `cmake --install` of\n"
    "                      this build sets one up\n"
    "  --site NAME         the site to run, made when missing (default \"Sample site\")\n"
    "  --domain NAME       the site's own domain: its pages are no referring site\n"
    "  --home-page NAME    the page a request for \"/\" counts as (e.g. index.html)\n"
    "  --timezone SECONDS  UTC minus the zone to count in, subtracted from every record\n"
    "                      time: -7200 counts a UTC log in UTC+2; from -86400 to 86400\n"
    "                      (a new site: 0, as written)\n"
    "  --translate         look up the visitors' host names with the system's resolver\n"
    "                      (a new site: no lookups)\n"
    "  --reports OUTDIR    then write the site's report over every analysed day there\n"
    "  --help              print this help and exit\n"
    "  LOGPATTERN          a log file, or a folder and a file name with * and ?; logs\n"
    "                      compressed with gzip, bzip2, xz or zstd are read too (told\n"
    "                      by their first bytes, whatever their names)\n";

// The options that take a value, each with the name the usage gives it.
constexpr std::pair<const char*, const char*> kValueNames[] = {
    {"--home", "DIR"},          {"--site", "NAME"},        {"--domain", "NAME"},
    {"--home-page", "NAME"},    {"--timezone", "SECONDS"}, {"--reports", "OUTDIR"}};

// The name of the value `option` takes; null for an option without one.
const char* ValueNameOf(const std::string& option) {
  // A linear scan over the six options that take a value; the match is exact, so "--site=Shop"
  // finds nothing here.
  for (const auto& [name, value] : kValueNames) {
    if (option == name) return value;
  }
  return nullptr;
}

// Stores the reason and yields kWrong, so that each refusal is a single return statement.
CommandLine Wrong(std::string& wrong, std::string why) {
  wrong = std::move(why);
  return CommandLine::kWrong;
}

// strtod takes leading blanks, a sign and an exponent; the text is refused when nothing was parsed
// or characters follow, so "-7200" passes and "2h" fails on its 'h'. Text such as "inf" passes
// here and is left to the range check that follows.
bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

// lexically_normal keeps a trailing separator, so the loop strips it while sparing a lone "/": run
// from /home/u, "out/../rep/" becomes "/home/u/rep/" and then "/home/u/rep".
std::string FolderPath(const std::string& text) {
  std::error_code error;
  std::string path = std::filesystem::absolute(text, error).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

CommandLine ParseAnalyzeOptions(int argc, char** argv, AnalyzeOptions& options,
                                std::string& wrong) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Whatever argument follows is taken as the value, even one starting with "--": "--site
    // --translate" names the site "--translate".
    bool has_value = i + 1 < argc;
    if (arg == "--help") return CommandLine::kHelp;
    // Refuses an option that takes a value but is the last argument, so the has_value tests below
    // hold for every option that reaches them.
    if (const char* value = ValueNameOf(arg); value != nullptr && !has_value) {
      return Wrong(wrong, arg + " needs " + value);
    }
    if (arg == "--home" && has_value) {
      options.home = argv[++i];
    } else if (arg == "--site" && has_value) {
      // As the console's sheet takes a name: " Shop " is the site Shop.
      options.site = argv[++i];
      tf::TrimBlanks(options.site);
    } else if (arg == "--domain" && has_value) {
      options.domain = argv[++i];
    } else if (arg == "--home-page" && has_value) {
      options.home_page = argv[++i];
    } else if (arg == "--timezone" && has_value) {
      const std::string text = argv[++i];
      double seconds = 0;
      if (!ParseSeconds(text.c_str(), seconds)) {
        return Wrong(wrong, "--timezone " + text + ": not a number of seconds");
      }
      if (!IsZoneOffset(seconds)) {
        // The cast to long prints the bound without the six decimal places that std::to_string
        // gives a double.
        const std::string bound = std::to_string(static_cast<long>(kMaxZoneOffsetSeconds));
        return Wrong(wrong, "--timezone " + text + ": not a finite number of seconds from -" +
                                bound + " to " + bound);
      }
      options.timezone = seconds;
    } else if (arg == "--translate") {
      options.translate = true;
    } else if (arg == "--reports" && has_value) {
      options.reports = FolderPath(argv[++i]);
      // The report's command line quotes its folder: a quote in it would
      // send the report elsewhere.
      if (options.reports.find('"') != std::string::npos) {
        return Wrong(wrong, "--reports " + options.reports + ": a report folder's name cannot hold a double quote");
      }
    } else if (arg.rfind("--", 0) == 0) {
      return Wrong(wrong, "unknown option " + arg);
    } else {
      // The throwing form of std::filesystem::absolute is used here, so a failure leaves the
      // function as an exception rather than as kWrong.
      options.patterns.push_back(std::filesystem::absolute(arg).lexically_normal().string());
    }
  }
  // The site starts as "Sample site", so it is empty only when --site gave a name that trims to
  // nothing.
  if (options.site.empty()) return Wrong(wrong, "--site needs a NAME that is not blank");
  if (options.patterns.empty()) return Wrong(wrong, "no LOGPATTERN: name the log files to read");
  return CommandLine::kRun;
}

void PrintUsage(std::FILE* out) { std::fputs(kUsage, out); }

void PrintHelp(std::FILE* out) {
  PrintUsage(out);
  // kOptions is a printf format whose one field is the most patterns a site may have.
  std::fprintf(out, kOptions, kMaxLogFilePatterns);
}

}  // namespace tf::analyze
