// The typed settings operations of a site: one key each, under the site's
// database lock.
#include <optional>

#include "engine/site/site.h"
#include "engine/store/field_values.h"
#include "engine/store/settings_table.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

// Passed to InsertSetting together with the error text it fills when an insert fails.
constexpr std::size_t kInsertErrorSize = 500;
constexpr std::size_t kCreateErrorSize = 200;

// Older site databases lack the memo table; the memo operations make it.
void CreateMemoTableWhenMissing(CSite& site) {
  // Without a connection nothing is probed or created.
  if (site.connection() == nullptr) return;
  try {
    // A probe query: if it opens without throwing db::Error the table exists. Any db::Error, not
    // only a missing table, leads on to the create.
    site.connection()->OpenRecordset("SELECT Name FROM tblSettingsMemo WHERE Name=?",
                                     {com::Variant("")});
    return;
  } catch (const db::Error&) {
  }
  std::string error;
  // The index is created only after the table succeeds. If either step fails, error holds that
  // step's text and it becomes the site's error; nothing is thrown to the caller.
  if (ExecuteSql(site.connection(),
                 "CREATE TABLE tblSettingsMemo (Name NVARCHAR(255) PRIMARY KEY NOT NULL, "
                 "StringValue TEXT)",
                 &error, kCreateErrorSize) &&
      ExecuteSql(site.connection(), "CREATE UNIQUE INDEX idxName ON tblSettingsMemo (Name ASC)",
                 &error, kCreateErrorSize)) {
    return;
  }
  site.SetError("Error creating tblSettingsMemo table: " + error);
}

// Writes under the database lock. It tries UpdateSetting first and falls back to InsertSetting
// when that returns false. The settings memory is noted only after a write succeeds.
bool Store(CSite& site, SettingsTable table, std::string_view key,
           const com::Variant& value) {
  DatabaseLockGuard lock(site.database());
  SettingsMemory& memory = site.database().settings_memory();
  // Within the run's transaction nobody else writes the settings.
  if (site.database().batch().open() && memory.Holds(table, key, value)) return true;
  // The memo table must exist before the update or insert targets it.
  if (table == SettingsTable::kMemo) CreateMemoTableWhenMissing(site);
  try {
    if (UpdateSetting(site.connection(), table, key, value)) {
      memory.Note(table, key, value);
      return true;
    }
  } catch (const db::Error& e) {
    site.SetError(e.description());
    return false;
  }
  std::string error;
  if (InsertSetting(site.connection(), table, key, value, error, kInsertErrorSize)) {
    memory.Note(table, key, value);
    return true;
  }
  site.Trace((table == SettingsTable::kReal ? "Error adding real parameter: "
                                            : "Error adding parameter: ") +
             error);
  return false;
}

// Noting each value read lets a later Store within an open batch skip rewriting an unchanged
// value.
std::optional<com::Variant> Read(CSite& site, SettingsTable table,
                                 std::string_view key) {
  DatabaseLockGuard lock(site.database());
  std::optional<com::Variant> value = ReadSetting(site.connection(), table, key);
  if (value) site.database().settings_memory().Note(table, key, *value);
  return value;
}

}  // namespace

bool CSite::GetIntegerParameter(std::string_view key, std::int32_t& value) {
  // If the key is absent, value keeps whatever the caller passed in. The same holds for the other
  // typed getters except the memo one.
  auto stored = Read(*this, SettingsTable::kInteger, key);
  if (!stored) return false;
  value = stored->ToInt32();
  return true;
}

bool CSite::GetInteger64Parameter(std::string_view key, std::int64_t& value) {
  auto stored = Read(*this, SettingsTable::kInteger, key);
  if (!stored) return false;
  value = stored->ToInt64();
  return true;
}

bool CSite::GetRealParameter(std::string_view key, double& value) {
  auto stored = Read(*this, SettingsTable::kReal, key);
  if (!stored) return false;
  value = stored->ToDouble();
  return true;
}

bool CSite::GetDateParameter(std::string_view key, TimeValue& value) {
  auto stored = Read(*this, SettingsTable::kDate, key);
  if (!stored) return false;
  // DateFieldValue converts the stored variant to a TimeValue.
  value = DateFieldValue(*stored);
  return true;
}

bool CSite::GetStringParameter(std::string_view key, std::string& value, std::size_t size) {
  auto stored = Read(*this, SettingsTable::kString, key);
  if (!stored) return false;
  // The text is read through TextFieldValue with the caller's size, as a key's width in
  // SettingKey.
  value = TextFieldValue(*stored, size);
  return true;
}

// Unlike the other getters, this clears value first, so a missing key leaves it empty. It also
// holds the lock itself so the memo table is created and read under one lock.
bool CSite::GetMemoParameter(std::string_view key, std::string& value) {
  DatabaseLockGuard lock(database_);
  value.clear();
  CreateMemoTableWhenMissing(*this);
  auto stored = ReadSetting(connection(), SettingsTable::kMemo, key);
  if (!stored) return false;
  database_.settings_memory().Note(SettingsTable::kMemo, key, *stored);
  value = stored->ToString();
  return true;
}

bool CSite::StoreIntegerParameter(std::string_view key, std::int32_t value) {
  return Store(*this, SettingsTable::kInteger, key, com::Variant(value));
}

bool CSite::StoreInteger64Parameter(std::string_view key, std::int64_t value) {
  // 64-bit values share the integer table with 32-bit ones, written as an I8 variant.
  return Store(*this, SettingsTable::kInteger, key, com::Variant::I8(value));
}

bool CSite::StoreRealParameter(std::string_view key, double value) {
  return Store(*this, SettingsTable::kReal, key, com::Variant(value));
}

bool CSite::StoreDateParameter(std::string_view key, TimeValue value) {
  // Dates are written as text produced by FormatTimeOrDefault.
  return Store(*this, SettingsTable::kDate, key,
               com::Variant(FormatTimeOrDefault(value)));
}

bool CSite::StoreStringParameter(std::string_view key, std::string_view value) {
  return Store(*this, SettingsTable::kString, key, com::Variant(value));
}

bool CSite::StoreMemoParameter(std::string_view key, std::string_view value) {
  return Store(*this, SettingsTable::kMemo, key, com::Variant(value));
}

}  // namespace tf
