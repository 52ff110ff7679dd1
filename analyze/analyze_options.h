// The command line of tf-analyze: its options, the usage line and the help
// that explains each option.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tf::analyze {

struct AnalyzeOptions {
  std::string home;
  std::string site = "Sample site";
  std::optional<std::string> domain;     // the site's DomainName
  std::optional<std::string> home_page;  // the site's HomePage
  std::optional<double> timezone;  // given: the site counts in that fixed zone
  bool translate = false;  // given: the site looks up host names
  std::string reports;  // the report folder; empty: no report
  std::vector<std::string> patterns;
};

enum class CommandLine { kRun, kHelp, kWrong };

// Reads the arguments after the program name into options; for a wrong
// command line, `wrong` says which argument and why (empty where the usage
// alone tells it).
CommandLine ParseAnalyzeOptions(int argc, char** argv, AnalyzeOptions& options,
                                std::string& wrong);

void PrintUsage(std::FILE* out);
// The usage line, then one line for each option.
void PrintHelp(std::FILE* out);

// Absolute, without a trailing separator.
std::string FolderPath(const std::string& text);

}  // namespace tf::analyze
