/*
 * Loads tblLogFileEnds into rows_ when constructed, then writes each change through to the
 * database and into that cache. Each row is marked used once a stored value takes it (Complete) or
 * writes it (Keep), and ForgetUnused deletes the rows left unmarked. That relies on the order the
 * header gives: Complete every stored value and Keep each written one before calling ForgetUnused.
 * Without a connection nothing reaches the database: Keep returns true without writing, and Forget
 * only erases from the cache.
 */
#include "engine/store/log_file_ends.h"

#include <vector>

#include "engine/store/field_values.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

// A pattern is told apart byte for byte, as the site's own list tells them.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS tblLogFileEnds (Pattern TEXT COLLATE BINARY NOT NULL, "
    "Reached TEXT COLLATE BINARY NOT NULL, FileEnds TEXT COLLATE BINARY NOT NULL)";
constexpr const char* kCreateIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS ix_tblLogFileEnds_Pattern ON tblLogFileEnds (Pattern)";

}  // namespace

LogFileEnds::LogFileEnds(db::Connection* connection) : connection_(connection) {
  if (connection_ == nullptr) return;
  try {
    db::Recordset rs = connection_->OpenRecordset("SELECT Pattern, Reached, FileEnds FROM tblLogFileEnds", {});
    // Set as soon as the select opens, so a table that exists but is empty counts as made; a
    // missing table throws before this point.
    table_made_ = true;
    for (; !rs.IsEof(); rs.MoveNext()) {
      rows_[TextFieldValue(rs.Field(0), kMaxLogStreamValueLength)] = {
          TextFieldValue(rs.Field(1), kMaxLogStreamValueLength),
          TextFieldValue(rs.Field(2), kMaxFileEndsBesideLength)};
    }
  } catch (const db::Error&) {
    // A failure partway through reading drops the rows already read, so the object holds none.
    rows_.clear();
  }
}

void LogFileEnds::Complete(LogStreamValue& read) {
  auto row = rows_.find(read.pattern);
  // The row is marked used only when TakeFileEndsBeside accepts its ends; a row it declines stays
  // unused and ForgetUnused deletes it.
  if (row != rows_.end() && TakeFileEndsBeside(read, row->second.reached, row->second.ends)) {
    row->second.used = true;
  }
}

bool LogFileEnds::Keep(std::string_view pattern, const StoredLogStream& stored, std::string& error) {
  std::string key(pattern);
  // Empty ends beside the value mean the pattern needs no row: one is deleted only if the cache
  // holds it.
  if (stored.ends_beside.empty()) return !rows_.contains(key) || Forget(key, error);
  auto held = rows_.find(key);
  // An identical row is already stored, so no statement runs and the row is only marked used.
  if (held != rows_.end() && held->second.reached == stored.reached && held->second.ends == stored.ends_beside) {
    held->second.used = true;
    return true;
  }
  if (connection_ == nullptr) return true;
  try {
    if (!table_made_) {
      connection_->Execute(kCreateTable, {});
      connection_->Execute(kCreateIndex, {});
      table_made_ = true;
    }
    // Deleting first keeps the unique index on Pattern from rejecting the insert.
    connection_->Execute("DELETE FROM tblLogFileEnds WHERE Pattern = ?", {com::Variant(key)});
    connection_->Execute("INSERT INTO tblLogFileEnds (Pattern, Reached, FileEnds) VALUES (?, ?, ?)",
                         {com::Variant(key), com::Variant(stored.reached), com::Variant(stored.ends_beside)});
  } catch (const db::Error& e) {
    error = e.what();
    return false;
  }
  // The cache changes only after both statements succeed.
  rows_[std::move(key)] = {stored.reached, stored.ends_beside, true};
  return true;
}

bool LogFileEnds::ForgetUnused(std::string& error) {
  // Collected first because Forget erases from rows_, which would break the loop over it.
  std::vector<std::string> unused;
  for (const auto& [pattern, row] : rows_) {
    if (!row.used) unused.push_back(pattern);
  }
  for (const std::string& pattern : unused) {
    // Stops at the first failure; the rows deleted before it stay deleted.
    if (!Forget(pattern, error)) return false;
  }
  return true;
}

bool LogFileEnds::Forget(const std::string& pattern, std::string& error) {
  if (connection_ != nullptr) {
    try {
      connection_->Execute("DELETE FROM tblLogFileEnds WHERE Pattern = ?", {com::Variant(pattern)});
    } catch (const db::Error& e) {
      error = e.what();
      return false;
    }
  }
  rows_.erase(pattern);
  return true;
}

void LogFileEnds::ForgetAll(db::Connection& connection) {
  // Errors are ignored, so a database without the table is simply left as it is.
  try {
    connection.Execute("DELETE FROM tblLogFileEnds", {});
  } catch (const db::Error&) {
  }
}

}  // namespace tf
