/*
 * Reads and writes the values of the Tallyfox key through the platform registry layer, and turns
 * "Path" and "DataPath" into folder names. GetDataFolder first takes the value that the outermost
 * DataFolderScope set on the current thread. Without one, it reads the registry on every call.
 */
#include "engine/common/registry_values.h"

#include "engine/common/path.h"
#include "platform/registry/registry.h"

namespace tf {

namespace {

constexpr std::string_view kTallyfoxKey = "SOFTWARE\\Tallyfox";
// A field of 200 bytes including its terminator, so a value may hold at most 199 bytes.
constexpr std::size_t kDefaultValueSize = 200;
// Paths stand in fields of 300 bytes.
constexpr std::size_t kPathSize = 300;

std::string TallyfoxKeyPath(std::string_view root) {
  return registry::JoinKeyPath(root, kTallyfoxKey);
}

}  // namespace

void WriteInstallPath(std::string_view folder) {
  registry::Key key;
  if (registry::Key::Create(TallyfoxKeyPath(registry::HKEY_LOCAL_MACHINE), registry::KEY_ALL_ACCESS,
                            &key) != registry::ERROR_SUCCESS) {
    return;
  }
  std::string present;
  // An existing "Path" that reads within 199 bytes is kept; otherwise folder is written.
  if (key.QueryString("Path", &present, kDefaultValueSize - 1) == registry::ERROR_SUCCESS) return;
  key.SetString("Path", folder);
}

int GetRegistryValue(std::string_view root, std::string_view name, std::string& out,
                     std::size_t size) {
  out.clear();
  // A size of 0 means 200, so at most 199 bytes are read.
  if (size == 0) size = kDefaultValueSize;
  // Reading needs no right to change the key, so that every account can find
  // the install folder.
  registry::Key key;
  if (registry::Key::Open(TallyfoxKeyPath(root), registry::KEY_QUERY_VALUE, &key) !=
      registry::ERROR_SUCCESS) {
    return 0;
  }
  std::string value;
  // size - 1 leaves room for the terminator: with kPathSize, values of up to 299 bytes are read.
  if (key.QueryString(name, &value, size - 1) != registry::ERROR_SUCCESS) return 0;
  out = std::move(value);
  return 1;
}

int GetRegistryString(std::string_view name, std::string& out, std::size_t size) {
  return GetRegistryValue(registry::HKEY_LOCAL_MACHINE, name, out, size);
}

int SetRegistryString(std::string_view name, std::string_view value) {
  registry::Key key;
  if (registry::Key::Open(TallyfoxKeyPath(registry::HKEY_LOCAL_MACHINE), registry::KEY_SET_VALUE,
                          &key) != registry::ERROR_SUCCESS) {
    return 0;
  }
  return key.SetString(name, value) == registry::ERROR_SUCCESS ? 1 : 0;
}

namespace {

// A folder value without trailing blanks and with one separator at its end;
// empty when it is missing, empty or longer than a path field.
std::string FolderValue(std::string_view name) {
  std::string folder;
  GetRegistryString(name, folder, kPathSize);
  while (!folder.empty() && static_cast<unsigned char>(folder.back()) <= ' ') folder.pop_back();
  return WithTrailingSeparator(folder);
}

}  // namespace

std::string GetInstallFolder() {
  std::string folder = GetRegisteredInstallFolder();
  // Empty here means "Path" is missing, empty or too long, so the default folder is used.
  return folder.empty() ? WithTrailingSeparator(kDefaultInstallFolder) : folder;
}

std::string GetRegisteredInstallFolder() { return FolderValue("Path"); }

std::string InstallFolderPath(std::string_view name) { return JoinPath(GetInstallFolder(), name); }

namespace {

// The folder a DataFolderScope holds on this thread; empty outside one.
thread_local std::string scoped_data_folder;

}  // namespace

std::string GetDataFolder() {
  // Inside a scope, the registry is not read at all.
  if (!scoped_data_folder.empty()) return scoped_data_folder;
  return DataFolderOr(GetInstallFolder());
}

// The folder is read before this scope sets anything, so a nested default scope gets the outer
// scope's value.
DataFolderScope::DataFolderScope() : DataFolderScope(GetDataFolder()) {}

// Only a scope that finds no value on its thread sets one, and only that scope clears it on exit,
// so nested scopes never overwrite it.
DataFolderScope::DataFolderScope(std::string folder) : outermost_(scoped_data_folder.empty()) {
  if (outermost_) scoped_data_folder = std::move(folder);
}

DataFolderScope::~DataFolderScope() {
  if (outermost_) scoped_data_folder.clear();
}

// Returns the thread's current value, the outermost scope's, which may differ from what this scope
// was given.
const std::string& DataFolderScope::folder() const { return scoped_data_folder; }

std::string DataFolderOr(std::string_view install_folder) {
  std::string folder = FolderValue("DataPath");
  return folder.empty() ? WithTrailingSeparator(install_folder) : folder;
}

std::string DataFolderPath(std::string_view name) { return JoinPath(GetDataFolder(), name); }

}  // namespace tf
