// Which files of a folder were opened, by anyone (this process or another),
// as the kernel tells it (inotify): what a program read of an install
// folder, counted without a seam in the program.
#pragma once

#include <map>
#include <set>
#include <string>

namespace tf::test {

class FileOpens {
 public:
  explicit FileOpens(const std::string& folder);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // The opens since the last call (or the start), by file name.
  std::map<std::string, int> Take();

 private:
  int fd_ = -1;
};

// The site databases (ProjectNNNN.mdb) among the files opened.
std::set<std::string> SiteDatabases(const std::map<std::string, int>& opens);

}  // namespace tf::test
