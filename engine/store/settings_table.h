// The five typed name/value tables of the settings store (one row per key),
// shared by the site databases and the projects database. Keys and values
// are bound as parameters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/com/variant.h"
#include "platform/db/connection.h"

namespace tf {

enum class SettingsTable { kInteger, kReal, kDate, kString, kMemo };

// The value of the key's row; nothing when there is no row or the select
// fails (a missing table, a closed connection).
std::optional<com::Variant> ReadSetting(db::Connection* connection, SettingsTable table,
                                        std::string_view key);

// Rewrites the key's row when its stored value differs (integers and reals
// exactly, dates as time values, texts byte for byte). False when the key
// has no row. A failing select raises db::Error.
bool UpdateSetting(db::Connection* connection, SettingsTable table, std::string_view key,
                   const com::Variant& value);

// Adds the key's row; false with the description in error, cut to size - 1.
bool InsertSetting(db::Connection* connection, SettingsTable table, std::string_view key,
                   const com::Variant& value, std::string& error, std::size_t size);

// What one holder of a settings store last wrote to it or read from it, per
// key, so that storing a value the table holds already costs no statement:
// a run stores all of a site's settings every day for its log positions,
// and nearly all of them are unchanged. Valid only while nobody else
// writes the store: its holder forgets it whenever that may change.
class SettingsMemory {
 public:
  // Whether the key's row is known to hold the value (compared as
  // UpdateSetting compares).
  bool Holds(SettingsTable table, std::string_view key, const com::Variant& value) const;
  void Note(SettingsTable table, std::string_view key, const com::Variant& value);
  // For a key written or deleted without the memory.
  void Forget(SettingsTable table, std::string_view key) { values_.erase(Key(table, key)); }
  void Forget() { values_.clear(); }

 private:
  static std::string Key(SettingsTable table, std::string_view key);
  std::unordered_map<std::string, com::Variant> values_;
};

}  // namespace tf
