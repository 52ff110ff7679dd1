/*
 * Resolves where a benchmark keeps its files: the given folder, or else a new unique folder made
 * by mkdtemp under TMPDIR or /tmp.
 */
#include "bench/work_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <system_error>

namespace tf::bench {

std::filesystem::path WorkFolder(const std::string& given, const std::string& name) {
  std::filesystem::path dir = given;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tf-bench-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    dir = pattern;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // Errors from create_directories are ignored; only this check decides, so a folder that already
  // exists still counts.
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

}  // namespace tf::bench
