// Which log file patterns name the same files, however their texts spell
// them: their file-name wildcards match alike (letters without regard to
// case, as the wildcard compares them) and their folders are one folder,
// told by what it is, so that a link to it, a path through a linked
// folder or another mount of it is the same folder. A folder that cannot
// be looked at is told by its text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tf {

// One group number per pattern, in the order given: patterns that name the
// same files share theirs. Folders are looked at only where two patterns'
// wildcards match alike.
std::vector<std::size_t> GroupBySameFiles(const std::vector<std::string_view>& patterns);

}  // namespace tf
