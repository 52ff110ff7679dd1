// The system settings as rows of the projects database. The remote logon
// name and password are stored scrambled, as hexadecimal text.
#include <algorithm>

#include "engine/common/scrambler.h"
#include "engine/common/text.h"
#include "engine/site/installation.h"
#include "engine/store/field_values.h"
#include "engine/store/settings_table.h"

namespace tf {

namespace {

// InsertSetting fills a buffer of this size with its error text, which Store then drops.
constexpr std::size_t kInsertErrorSize = 500;
// Passed as the width for reading DefaultHomePage, which keeps at most 199 bytes.
constexpr std::size_t kHomePageSize = 200;
constexpr std::size_t kCredentialSize = 100;
// Two hexadecimal digits per byte of a credential.
constexpr std::size_t kStoredCredentialSize = 2 * (kCredentialSize - 1) + 1;

// Copy first so the caller's text stays unchanged; a 3-byte name becomes 6 hex digits.
std::string ScrambledHex(std::string_view plain) {
  std::string bytes(plain);
  ScrambleBytes(bytes.data(), bytes.size());
  return BytesToHex(bytes);
}

// The steps of ScrambledHex in reverse: hex to at most kCredentialSize bytes, then unscrambled in
// place.
std::string Unscrambled(std::string_view hex) {
  std::string bytes;
  HexToBytes(hex, bytes, kCredentialSize);
  UnscrambleBytes(bytes.data(), bytes.size());
  return bytes;
}

// The update comes first; when it returns false or throws, the row is taken to be missing and is
// inserted, so the first store of a key creates its row. The result is the insert's.
bool Store(db::Connection* connection, SettingsTable table, std::string_view key,
           const com::Variant& value) {
  try {
    if (UpdateSetting(connection, table, key, value)) return true;
  } catch (const db::Error&) {
    // As though the row were missing: the insert is tried.
  }
  std::string error;
  return InsertSetting(connection, table, key, value, error, kInsertErrorSize);
}

}  // namespace

// Without a stored row this returns false and leaves value as it was; LoadSystemSettings relies on
// that to keep the current settings.
bool CProjectsDatabase::GetSettingInteger(std::string_view key, std::int32_t& value) {
  auto stored = ReadSetting(connection(), SettingsTable::kInteger, key);
  if (!stored) return false;
  value = stored->ToInt32();
  return true;
}

bool CProjectsDatabase::GetSettingString(std::string_view key, std::string& value,
                                         std::size_t size) {
  auto stored = ReadSetting(connection(), SettingsTable::kString, key);
  if (!stored) return false;
  value = TextFieldValue(*stored, size);
  return true;
}

bool CProjectsDatabase::StoreSettingInteger(std::string_view key, std::int32_t value) {
  return Store(connection(), SettingsTable::kInteger, key, com::Variant(value));
}

bool CProjectsDatabase::StoreSettingString(std::string_view key, std::string_view value) {
  return Store(connection(), SettingsTable::kString, key, com::Variant(value));
}

// The lambda runs inside ChangeSettings. Members read straight into (RunPriority, MaxAnalyses,
// MaxDomainThreads, DefaultSessionTimelimit, DefaultHomePage) keep their current value when the
// row is missing. The two flags and DefDateFormat go through value, reset to 0 first, so a missing
// row makes them false or 0. Nothing here calls HoldNumbersToLimits, and the result is always
// true.
bool CProjectsDatabase::LoadSystemSettings() {
  installation_.ChangeSettings([this](SystemSettings& system) {
    std::int32_t value = 0;
    GetSettingInteger("RunInSysTray", value);
    system.RunInSysTray = value != 0;
    GetSettingInteger("RunPriority", system.RunPriority);
    GetSettingInteger("MaxAnalyses", system.MaxAnalyses);
    GetSettingInteger("MaxDomainThreads", system.MaxDomainThreads);
    GetSettingInteger("DefaultSessionTimelimit", system.DefaultSessionTimelimit);
    GetSettingString("DefaultHomePage", system.DefaultHomePage, kHomePageSize);
    value = 0;
    GetSettingInteger("DefDateFormat", value);
    system.DefDateFormat = value;
    for (auto [key, member] : {std::pair{"RemoteLogonName", &system.RemoteLogonName},
                               std::pair{"RemotePassword", &system.RemotePassword}}) {
      // Starts empty each pass, so a missing row gives an empty string to Unscrambled.
      std::string stored;
      GetSettingString(key, stored, kStoredCredentialSize);
      *member = Unscrambled(stored);
    }
    value = 0;
    GetSettingInteger("AllowRemoteAccess", value);
    system.AllowRemoteAccess = value != 0;
  });
  return true;
}

bool CProjectsDatabase::StoreSystemSettings() {
  // The snapshot is held through every store, so a settings change made meanwhile cannot mix old
  // and new values in the rows.
  const std::shared_ptr<const SystemSettings> system = installation_.settings();
  // Each row's result is ignored; StoreSystemSettings reports true even when a store fails.
  StoreSettingInteger("RunInSysTray", system->RunInSysTray ? 1 : 0);
  StoreSettingInteger("RunPriority", system->RunPriority);
  StoreSettingInteger("MaxAnalyses", system->MaxAnalyses);
  StoreSettingInteger("MaxDomainThreads", system->MaxDomainThreads);
  StoreSettingInteger("DefaultSessionTimelimit", system->DefaultSessionTimelimit);
  StoreSettingString("DefaultHomePage", system->DefaultHomePage);
  StoreSettingInteger("DefDateFormat", system->DefDateFormat);
  StoreSettingString("RemoteLogonName", ScrambledHex(system->RemoteLogonName));
  StoreSettingString("RemotePassword", ScrambledHex(system->RemotePassword));
  StoreSettingInteger("AllowRemoteAccess", system->AllowRemoteAccess ? 1 : 0);
  Checkpoint();
  return true;
}

// Example: MaxDomainThreads 0 becomes 1 and 5000 becomes 1000; DefaultSessionTimelimit 2 becomes
// 5; MaxAnalyses 500 stays as it is.
void SystemSettings::HoldNumbersToLimits() {
  constexpr std::int32_t kFewestAnalyses = 1;
  constexpr std::int32_t kFewestThreads = 1;
  constexpr std::int32_t kMostThreads = 1000;
  constexpr std::int32_t kShortestSession = 5;
  constexpr std::int32_t kLongestSession = 1440;
  MaxAnalyses = std::max(MaxAnalyses, kFewestAnalyses);
  MaxDomainThreads = std::clamp(MaxDomainThreads, kFewestThreads, kMostThreads);
  DefaultSessionTimelimit = std::clamp(DefaultSessionTimelimit, kShortestSession, kLongestSession);
}

// RunPriority 2, its default, and values such as 0 or 7 all fall to the default case, below
// normal.
ThreadPriority SystemSettings::GetThreadPriority() const {
  switch (RunPriority) {
    case 1: return THREAD_PRIORITY_LOWEST;
    case 3: return THREAD_PRIORITY_NORMAL;
    default: return THREAD_PRIORITY_BELOW_NORMAL;
  }
}

}  // namespace tf
