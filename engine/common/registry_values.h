// The system's values in the registry key HKEY_LOCAL_MACHINE\SOFTWARE\Tallyfox
// ("Path", the install folder; "DataPath", the data folder; "WebPath", the
// web folder) and the folders built from them.
//
// The install folder holds what the programs read (programs, component
// libraries, templates, help, samples); the data folder what they write
// (databases, event logs, saved sessions, lock files, work folders). A
// package keeps them apart (/opt/tallyfox, /var/lib/tallyfox); a developer's
// `cmake --install` to a prefix sets no "DataPath", so both are the prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tf {

constexpr std::string_view kDefaultInstallFolder = "/opt/tallyfox";

// Writes folder as "Path" unless a "Path" of at most 199 bytes is there
// already; creates the key when needed.
void WriteInstallPath(std::string_view folder);

// Reads the value name of SOFTWARE\Tallyfox under root. It must fit a field
// of size bytes with its terminator (200 when size is 0). 1 on success; 0
// with out empty when the key or value is missing or the value too long.
int GetRegistryValue(std::string_view root, std::string_view name, std::string& out,
                     std::size_t size);
// The same under HKEY_LOCAL_MACHINE.
int GetRegistryString(std::string_view name, std::string& out, std::size_t size);
// Writes a text value into the existing key; 1 on success, else 0.
int SetRegistryString(std::string_view name, std::string_view value);

// "Path" without trailing blanks and with one separator at its end; the
// default folder when "Path" is missing, empty or longer than a path field.
std::string GetInstallFolder();
// The same without the default: empty where GetInstallFolder() falls back.
std::string GetRegisteredInstallFolder();
// The path of a file in the install folder.
std::string InstallFolderPath(std::string_view name);

// "DataPath" as GetInstallFolder() reads "Path"; the install folder when
// "DataPath" is missing or empty.
std::string GetDataFolder();
// The same with the install folder as the caller found it.
std::string DataFolderOr(std::string_view install_folder);
// The path of a file in the data folder.
std::string DataFolderPath(std::string_view name);

// Within its scope, GetDataFolder() on this thread gives one value: the one
// read when the scope began, or the one given. Work that builds the paths
// of many sites at once (loading or following a list of thousands) reads
// the registry file once instead of once per path. Scopes nest; the
// outermost value stands.
class DataFolderScope {
 public:
  DataFolderScope();
  explicit DataFolderScope(std::string folder);
  ~DataFolderScope();
  DataFolderScope(const DataFolderScope&) = delete;
  DataFolderScope& operator=(const DataFolderScope&) = delete;

  const std::string& folder() const;

 private:
  bool outermost_;
};

}  // namespace tf
