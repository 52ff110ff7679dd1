/*
 * Reads, updates and inserts named settings in five tables, selected by SettingsTable. The
 * enumerator's value indexes the statement table, so the entries must follow the enum's order.
 * ReadSetting turns any failure into no value, UpdateSetting lets db::Error propagate, and
 * InsertSetting passes its error text out. SettingsMemory keeps noted values in memory under a key
 * that combines the table and the name, and compares them by the same rules an update uses, so a
 * value already held can be recognized without a query.
 */
#include "engine/store/settings_table.h"

#include "engine/store/database.h"
#include "engine/store/field_values.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

// The four texts of one table: its value read, its whole-row select for updating, its insert, and
// the name of its value column.
struct TableStatements {
  const char* read;
  const char* select_row;
  const char* insert;
  const char* column;
};

const TableStatements& Statements(SettingsTable table) {
  static const TableStatements kStatements[] = {
      {"SELECT IntegerValue FROM tblSettingsInteger WHERE Name=?",
       "SELECT * FROM tblSettingsInteger WHERE Name=?",
       "INSERT INTO tblSettingsInteger (Name, IntegerValue) VALUES (?, ?)", "IntegerValue"},
      {"SELECT RealValue FROM tblSettingsReal WHERE Name=?",
       "SELECT * FROM tblSettingsReal WHERE Name=?",
       "INSERT INTO tblSettingsReal (Name, RealValue) VALUES (?, ?)", "RealValue"},
      {"SELECT DateValue FROM tblSettingsDate WHERE Name=?",
       "SELECT * FROM tblSettingsDate WHERE Name=?",
       "INSERT INTO tblSettingsDate (Name, DateValue) VALUES (?, ?)", "DateValue"},
      {"SELECT StringValue FROM tblSettingsString WHERE Name=?",
       "SELECT * FROM tblSettingsString WHERE Name=?",
       "INSERT INTO tblSettingsString (Name, StringValue) VALUES (?, ?)", "StringValue"},
      {"SELECT StringValue FROM tblSettingsMemo WHERE Name=?",
       "SELECT * FROM tblSettingsMemo WHERE Name=?",
       "INSERT INTO tblSettingsMemo (Name, StringValue) VALUES (?, ?)", "StringValue"},
  };
  // The index is the enumerator's value, so kInteger takes the first entry and kMemo the fifth.
  return kStatements[static_cast<int>(table)];
}

db::Connection& Require(db::Connection* connection) {
  if (connection == nullptr) {
    // A missing connection raises the same error as a failed statement, so ReadSetting answers it
    // with no value and UpdateSetting lets it propagate.
    throw db::Error(0, "Operation is not allowed when the object is closed.");
  }
  return *connection;
}

bool SameValue(SettingsTable table, const com::Variant& stored, const com::Variant& value) {
  // A null stored value never matches, so UpdateSetting always writes over a null.
  if (stored.is_null()) return false;
  switch (table) {
    // Whole: a 64-bit key differs from its stored value in its high half too.
    case SettingsTable::kInteger: return stored.ToInt64() == value.ToInt64();
    // Reals are compared exactly, with no tolerance.
    case SettingsTable::kReal: return stored.ToDouble() == value.ToDouble();
    // Dates are compared as the values DateFieldValue gives for each variant.
    case SettingsTable::kDate: return DateFieldValue(stored) == DateFieldValue(value);
    case SettingsTable::kString:
    case SettingsTable::kMemo: return stored.ToString() == value.ToString();
  }
  // Reached only for a value outside the listed enumerators, which then counts as different.
  return false;
}

}  // namespace

std::optional<com::Variant> ReadSetting(db::Connection* connection, SettingsTable table,
                                        std::string_view key) {
  try {
    db::Recordset rs;
    rs.Open(Statements(table).read, Require(connection), {com::Variant(key)}, db::kOpenKeyset,
            db::kLockOptimistic);
    if (rs.IsEof()) return std::nullopt;
    // The single selected column, the setting's value.
    return rs.Field(0);
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

bool UpdateSetting(db::Connection* connection, SettingsTable table, std::string_view key,
                   const com::Variant& value) {
  const TableStatements& statements = Statements(table);
  db::Recordset rs;
  rs.Open(statements.select_row, Require(connection), {com::Variant(key)}, db::kOpenDynamic,
          db::kLockPessimistic);
  // No row is created here when the name is missing; InsertSetting adds one.
  if (rs.IsEof()) return false;
  // The row is written only when its value differs, so an unchanged setting costs no Update.
  if (!SameValue(table, rs.Field(statements.column), value)) {
    rs.SetField(statements.column, value);
    rs.Update();
  }
  return true;
}

std::string SettingsMemory::Key(SettingsTable table, std::string_view key) {
  // The table's index becomes a digit prefix: kReal and "Width" give "1Width", so one name in two
  // tables makes two keys.
  std::string text(1, static_cast<char>('0' + static_cast<int>(table)));
  text.append(key);
  return text;
}

bool SettingsMemory::Holds(SettingsTable table, std::string_view key, const com::Variant& value) const {
  auto found = values_.find(Key(table, key));
  return found != values_.end() && SameValue(table, found->second, value);
}

void SettingsMemory::Note(SettingsTable table, std::string_view key, const com::Variant& value) {
  // A later Note of the same table and name replaces the earlier value.
  values_[Key(table, key)] = value;
}

bool InsertSetting(db::Connection* connection, SettingsTable table, std::string_view key,
                   const com::Variant& value, std::string& error, std::size_t size) {
  return ExecuteSql(connection, Statements(table).insert, {com::Variant(key), value}, &error,
                    size) != 0;
}

}  // namespace tf
