/*
 * Prepares the install folder. A path that exists but is not a folder is refused, and a missing
 * one is created. An empty folder is staged by running `cmake --install` for each of three
 * components in order, stopping at the first failure with cmake's standard error as the reason. A
 * folder that already holds anything is taken as it is.
 */
#include "analyze/home_setup.h"

#include <filesystem>

#include "analyze/analyze_process.h"
#include "platform/registry/registry.h"

namespace tf::analyze {

namespace fs = std::filesystem;

namespace {

// The install's parts in their order; the registration comes last.
constexpr const char* kParts[] = {"runtime", "components", "register"};

bool InstallPart(const std::string& home, const char* part, std::string& failure) {
  AnalyzeResult staged = RunTfAnalyze(
      TF_CMAKE_COMMAND, {"--install", TF_BINARY_DIR, "--prefix", home, "--component", part}, true,
      registry::RegistryFilePath());
  if (staged.status == 0) return true;
  failure = "cannot set up " + home + " from the build in " TF_BINARY_DIR ": " + staged.errors;
  while (!failure.empty() && failure.back() == '\n') failure.pop_back();
  return false;
}

}  // namespace

bool PrepareHome(const std::string& home, std::string& failure) {
  std::error_code error;
  if (fs::exists(home, error) && !fs::is_directory(home, error)) {
    failure = home + " is not a folder";
    return false;
  }
  if (!fs::exists(home, error)) fs::create_directories(home, error);
  if (error) {
    failure = "cannot make " + home + ": " + error.message();
    return false;
  }
  if (!fs::is_empty(home, error)) return true;
  for (const char* part : kParts) {
    if (!InstallPart(home, part, failure)) return false;
  }
  return true;
}

}  // namespace tf::analyze
