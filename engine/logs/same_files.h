// Which files a log file pattern names, however its text spells them: its
// file-name wildcard as it matches (letters without regard to case, as
// the wildcard compares them; a run of wildcards in one spelling) in a
// folder told by what it is, so that a link to it, a path through a linked
// folder or another mount of it is the same folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/logs/file_access.h"
#include "engine/logs/log_progress.h"

namespace tf {

struct NamedFiles {
  std::string wildcard;  // FoldedWildcard
  FolderIdentity folder;
  bool operator==(const NamedFiles&) const = default;
};

struct NamedFilesHash {
  std::size_t operator()(const NamedFiles& files) const;
};

// The file-name wildcard of a pattern in one spelling for all that match
// the same names: A-Z folded, and a run of '*' and '?' as its '?'s then
// one '*' (a trailing ".*", which also matches names without an
// extension, stays apart from longer runs there).
std::string FoldedWildcard(std::string_view pattern);

// What patterns name, each folder looked at (and listed) once.
class FilesNamed {
 public:
  // What the pattern names now; none when its folder cannot be looked at.
  std::optional<NamedFiles> Now(std::string_view pattern);
  // What a progress of the pattern was reached in: the files of the
  // folder noted with it. A progress noted without its folder (by an
  // earlier build) was reached in the folder the pattern names now where
  // P's file is one of its files; else it is told by its text alone (none).
  std::optional<NamedFiles> ReachedIn(std::string_view pattern, const LogProgress& progress);

 private:
  const FolderIdentity& Folder(std::string_view folder);
  bool HoldsFile(std::string_view pattern, const FileIdentity& file);

  std::unordered_map<std::string, FolderIdentity> folders_;
  FolderListings listings_;
};

}  // namespace tf
