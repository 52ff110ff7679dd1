// tf-register: the part of installing that copying files cannot do. It
// names the install folder (and, for a package, the data folder) and the
// service's port in the registry and registers the component libraries of
// the install folder, so that every program works from its first start. `cmake --install` and the
// package's maintainer scripts run it; the registry is the one
// TALLYFOX_REGISTRY names, else the system's.
//   tf-register [--data FOLDER] INSTALLFOLDER
//   tf-register --remove INSTALLFOLDER
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/create.h"
#include "platform/registry/registry.h"
#include "support/home_directory.h"

namespace {

namespace fs = std::filesystem;
namespace registry = tf::registry;

// Registered in this order: the report generator creates the other two.
constexpr const char* kComponentLibraries[] = {"TFsupport.so", "Pictoloom.so", "TFReportCOM.so"};
constexpr const char* kDataPathValue = "DataPath";
// The service's port until an administrator chooses another; the service
// listens there when the value is absent too, but never writes it.
constexpr const char* kServicePortValue = "TallyfoxPort";
constexpr std::uint32_t kDefaultServicePort = 5579;

constexpr const char* kUsage =
    "usage: tf-register [--data FOLDER] INSTALLFOLDER\n"
    "       tf-register --remove INSTALLFOLDER\n"
    "Writes INSTALLFOLDER as the install folder (\"Path\") and FOLDER as the data\n"
    "folder (\"DataPath\"; without --data the programs write into INSTALLFOLDER)\n"
    "into the registry, the service's port (\"TallyfoxPort\", 5579) when it has\n"
    "none, and registers the component libraries found there.\n"
    "--remove unregisters them again; the registry's folders and the data stay.\n"
    "The registry is the file TALLYFOX_REGISTRY names, else /etc/tallyfox/registry.\n";

struct Options {
  bool remove = false;
  std::string install_folder;
  std::string data_folder;
};

// 0 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    } else if (args[i] == "--remove") {
      options.remove = true;
    } else if (args[i] == "--data" && i + 1 < args.size()) {
      options.data_folder = args[++i];
    } else if (!args[i].starts_with("-") && options.install_folder.empty()) {
      options.install_folder = args[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (options.install_folder.empty() || (options.remove && !options.data_folder.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return 0;
}

// The folder as the programs should read it: absolute, without a trailing
// separator.
std::string Canonical(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(folder), error);
  std::string text = (error ? fs::absolute(folder) : path).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "tf-register: %s (registry %s)\n", what.c_str(),
               registry::RegistryFilePath().c_str());
  return false;
}

bool WriteFolders(const Options& options) {
  registry::Key key;
  if (registry::Key::Create(tf::support::kTallyfoxKey, registry::KEY_ALL_ACCESS, &key) !=
      registry::ERROR_SUCCESS) {
    return Fail("cannot write the registry");
  }
  if (key.SetString(tf::support::kPathValue, Canonical(options.install_folder)) !=
      registry::ERROR_SUCCESS) {
    return Fail("cannot write the install folder");
  }
  // A flat install writes beside its programs: a data folder named by an
  // earlier install must not stay behind.
  registry::Status status =
      options.data_folder.empty()
          ? key.DeleteValue(kDataPathValue)
          : key.SetString(kDataPathValue, Canonical(options.data_folder));
  if (status != registry::ERROR_SUCCESS && status != registry::ERROR_FILE_NOT_FOUND) {
    return Fail("cannot write the data folder");
  }
  std::uint32_t port = 0;
  if (key.QueryDword(kServicePortValue, &port) == registry::ERROR_FILE_NOT_FOUND &&
      key.SetDword(kServicePortValue, kDefaultServicePort) != registry::ERROR_SUCCESS) {
    return Fail("cannot write the service's port");
  }
  return true;
}

bool RegisterLibraries(const Options& options) {
  bool all = true;
  for (const char* name : kComponentLibraries) {
    std::string library = Canonical(options.install_folder) + "/" + name;
    std::error_code error;
    if (!fs::exists(library, error)) continue;  // a partial install has only some
    if (tf::com::RegisterComDll(library, !options.remove) != 1) {
      const char* reason = dlerror();
      all = Fail(std::string(options.remove ? "cannot unregister " : "cannot register ") +
                 library + (reason != nullptr ? std::string(": ") + reason : std::string()));
    }
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int status = ParseOptions(argc, argv, options); status != 0) return status < 0 ? 0 : status;
  if (!options.remove && !WriteFolders(options)) return 1;
  return RegisterLibraries(options) ? 0 : 1;
}
