#include "engine/logs/same_files.h"

#include <string>
#include <unordered_map>

#include "engine/common/ascii.h"
#include "engine/common/path.h"
#include "engine/logs/file_access.h"

namespace tf {
namespace {

std::string FoldedWildcard(std::string_view pattern) {
  std::string folded(FileNameOf(pattern));
  for (char& c : folded) c = ToLowerAscii(c);
  return folded;
}

// The folder as what it is where it can be looked at, else as its text; an
// empty folder is the one a bare name is read in, as ListFolder reads it.
std::string FolderKey(std::string_view pattern) {
  std::string folder(FolderOf(pattern));
  if (folder.empty()) folder = ".";
  FileFacts facts;
  if (GetFileFacts(folder, facts) && facts.identity.known()) {
    return "=" + std::to_string(facts.identity.device) + ":" + std::to_string(facts.identity.inode);
  }
  return "~" + folder;
}

}  // namespace

std::vector<std::size_t> GroupBySameFiles(const std::vector<std::string_view>& patterns) {
  std::unordered_map<std::string, std::vector<std::size_t>> by_wildcard;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    by_wildcard[FoldedWildcard(patterns[i])].push_back(i);
  }
  std::vector<std::size_t> groups(patterns.size());
  std::size_t next = 0;
  std::unordered_map<std::string, std::string> folder_keys;  // each folder text looked at once
  for (const auto& [wildcard, members] : by_wildcard) {
    if (members.size() == 1) {
      groups[members.front()] = next++;
      continue;
    }
    std::unordered_map<std::string, std::size_t> by_folder;
    for (std::size_t i : members) {
      std::string folder(FolderOf(patterns[i]));
      auto [key, added] = folder_keys.try_emplace(folder);
      if (added) key->second = FolderKey(patterns[i]);
      auto [group, first] = by_folder.try_emplace(key->second, next);
      if (first) ++next;
      groups[i] = group->second;
    }
  }
  return groups;
}

}  // namespace tf
