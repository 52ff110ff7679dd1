/*
 * Gives each log file pattern a key for the files it names: its folded file-name wildcard paired
 * with the identity of its folder. FilesNamed looks each folder up once and keeps the result in
 * folders_. It lists a folder through listings_ only when a progress has no noted folder and must
 * be tied to the current folder by its file.
 */
#include "engine/logs/same_files.h"

#include <functional>

#include "engine/common/ascii.h"
#include "engine/common/path.h"
#include "engine/logs/wildcard.h"

namespace tf {

// Mixes in device, inode and birth in turn, multiplying by 31 before each, so the same wildcard in
// two folders gets different hashes.
std::size_t NamedFilesHash::operator()(const NamedFiles& files) const {
  std::size_t hash = std::hash<std::string>()(files.wildcard);
  for (std::uint64_t part : {files.folder.device, files.folder.inode,
                             static_cast<std::uint64_t>(files.folder.birth)}) {
    hash = hash * 31 + std::hash<std::uint64_t>()(part);
  }
  return hash;
}

std::string FoldedWildcard(std::string_view pattern) {
  const std::string_view name = FileNameOf(pattern);
  std::string folded;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] != '*' && name[i] != '?') {
      folded += ToLowerAscii(name[i++]);
      continue;
    }
    const std::size_t start = i;
    std::size_t stars = 0;
    for (; i < name.size() && (name[i] == '*' || name[i] == '?'); ++i) {
      if (name[i] == '*') ++stars;
    }
    folded.append(i - start - stars, '?');
    if (stars == 0) continue;
    // For example, "x.*" folds to "x.*", but "x.*?" and "x.?*" both fold to "x.?**". A bare
    // trailing ".*" therefore never shares a key with a longer trailing run.
    const bool trailing_after_dot = i == name.size() && start > 0 && name[start - 1] == '.';
    folded += trailing_after_dot && i - start > 1 ? "**" : "*";
  }
  return folded;
}

const FolderIdentity& FilesNamed::Folder(std::string_view folder) {
  auto [at, added] = folders_.try_emplace(std::string(folder));
  // Only a new entry is looked up. A folder whose identity comes back unknown stays cached as
  // well, so it is not looked at again.
  if (added) at->second = IdentifyFolder(at->first);
  return at->second;
}

std::optional<NamedFiles> FilesNamed::Now(std::string_view pattern) {
  const FolderIdentity& folder = Folder(FolderOf(pattern));
  if (!folder.known()) return std::nullopt;
  return NamedFiles{FoldedWildcard(pattern), folder};
}

bool FilesNamed::HoldsFile(std::string_view pattern, const FileIdentity& file) {
  const std::string folder(FolderOf(pattern));
  for (const std::string& name : listings_.Of(folder)) {
    FileFacts facts;
    if (MatchesWildcard(name, FileNameOf(pattern)) && GetFileFacts(JoinPath(folder, name), facts) &&
        facts.identity == file) {
      return true;
    }
  }
  return false;
}

std::optional<NamedFiles> FilesNamed::ReachedIn(std::string_view pattern, const LogProgress& progress) {
  if (progress.folder.known()) return NamedFiles{FoldedWildcard(pattern), progress.folder};
  // Without a noted folder, the folder the pattern names now is taken only when the progress's
  // file is still one of the files its wildcard matches there.
  if (!progress.position.known() || !HoldsFile(pattern, progress.position.file)) return std::nullopt;
  return Now(pattern);
}

}  // namespace tf
