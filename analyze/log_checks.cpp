#include "analyze/log_checks.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/common/path.h"
#include "engine/logs/file_access.h"
#include "engine/logs/log_stream.h"
#include "engine/logs/wildcard.h"

namespace tf::analyze {
namespace {

// Empty when the first byte of the file can be read (or it has none).
std::string ReadProblem(const std::string& path) {
  ReadOnlyFile file;
  if (int error = file.Open(path); error != 0) {
    return "cannot open " + path + ": " + FileErrorCause(error);
  }
  char byte;
  if (file.Read(&byte, 1) < 0) return "cannot read " + path;
  return "";
}

// Why a name the folder lists cannot be looked at (a folder its account
// may list but not search); empty when it can, or when it is gone.
std::string LookProblem(const std::string& path) {
  std::error_code error;
  (void)std::filesystem::status(path, error);
  if (!error || error == std::errc::no_such_file_or_directory) return "";
  return "cannot open " + path + ": " + FileErrorCause(FileErrorFromErrno(error.value()));
}

// A pattern that matches no file: where its folder is there but cannot be
// listed, the cause is told; a folder that is not there holds no file; a
// folder named for a log is told as one.
LogProblem NoMatchProblem(const std::string& pattern, std::string folder) {
  if (folder.empty()) folder = ".";
  std::error_code error;
  [[maybe_unused]] std::filesystem::directory_iterator listing(folder, error);
  const int code = FileErrorFromErrno(error.value());
  if (code != 0 && code != kFileNotFound) {
    return {pattern, "cannot read the folder " + folder + " for " + pattern + ": " + FileErrorCause(code)};
  }
  std::string text = "no log file matches " + pattern;
  if (std::filesystem::is_directory(pattern, error)) text += ": it is a folder, not a log file";
  return {pattern, text, true};
}

// The event log's text, as a line of standard error puts it.
std::string Told(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
std::string Told(std::string text, const std::string& path) { return Told(std::move(text)) + ": " + path; }

}  // namespace

std::vector<LogProblem> FindLogProblems(const std::vector<std::string>& patterns) {
  std::vector<LogProblem> problems;
  FolderListings listings;
  for (const std::string& pattern : patterns) {
    std::string folder(FolderOf(pattern));
    std::string_view name_pattern = FileNameOf(pattern);
    bool matched = false;
    // The files the run's own discovery lists: regular ones whose name fits.
    for (const std::string& name : listings.Of(folder)) {
      std::string path = JoinPath(folder, name);
      if (!MatchesWildcard(name, name_pattern)) continue;
      FileFacts facts;
      if (!GetFileFacts(path, facts)) {
        if (std::string problem = LookProblem(path); !problem.empty()) {
          matched = true;
          problems.push_back({pattern, problem});
        }
        continue;
      }
      if (!facts.regular) continue;
      matched = true;
      if (std::string problem = ReadProblem(path); !problem.empty()) {
        problems.push_back({pattern, problem});
      }
    }
    if (!matched) problems.push_back(NoMatchProblem(pattern, folder));
  }
  return problems;
}

std::vector<std::string> FilesNotReadWhole(const LogStreamList& streams) {
  std::vector<std::string> problems;
  for (const auto& stream : streams) {
    for (const std::string& path : stream->not_log_files()) problems.push_back("not a log file: " + path);
    for (const CutFile& file : stream->cut_files()) {
      problems.push_back(Told(CutText(file.cut), file.path));
    }
    for (const std::string& path : stream->files_left_for_later()) {
      problems.push_back(Told(CutText(ContentCut::kMemoryInUse), path));
    }
    if (stream->listing_full()) problems.push_back(Told(CLogStream::ListingFullText(stream->file_pattern())));
  }
  return problems;
}

}  // namespace tf::analyze
