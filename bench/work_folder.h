// Where a benchmark keeps its files: the folder given on its command line,
// or a new one of its own in the temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace tf::bench {

// The folder given (made when missing), or, when none is, a new folder
// "tf-bench-NAME-XXXXXX" under $TMPDIR (or /tmp). Empty when it cannot be
// made.
std::filesystem::path WorkFolder(const std::string& given, const std::string& name);

}  // namespace tf::bench
