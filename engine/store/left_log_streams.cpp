/*
 * Reads, writes and trims the rows of tblLeftLogStreams through plain statements on the connection
 * it is given. Reading turns any failure into an empty list, so a site database without the table
 * reads as having no left patterns. Only KeepLeftLogStreams creates the table and its index;
 * MoveLeftLogStreamsOn reports a failing statement, and the two forget functions ignore one. A
 * kept pattern's row is deleted and inserted anew rather than updated, while moving a pattern on
 * updates its row in place and so keeps its LeftID.
 */
#include "engine/store/left_log_streams.h"

#include <cstdint>

#include "engine/common/time_value.h"
#include "engine/logs/log_stream_value.h"
#include "engine/store/field_values.h"
#include "engine/store/stored_date.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

// A pattern is told apart byte for byte, as the site's own list tells them.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS tblLeftLogStreams (LeftID COUNTER, "
    "Pattern TEXT COLLATE BINARY NOT NULL, StreamValue TEXT COLLATE BINARY NOT NULL, "
    "LeftDate DATETIME)";
// The unique index makes a second row of one pattern fail to insert, so KeepLeftLogStreams must
// delete the pattern's old row before it inserts the new one.
constexpr const char* kCreateIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS ix_tblLeftLogStreams_Pattern ON tblLeftLogStreams (Pattern)";
// The pattern and the value are both read cut to the longest LogStream value.
constexpr std::size_t kValueSize = kMaxLogStreamValueLength;

}  // namespace

std::vector<LeftLogStream> ReadLeftLogStreams(db::Connection& connection) {
  std::vector<LeftLogStream> rows;
  try {
    db::Recordset rs = connection.OpenRecordset(
        "SELECT Pattern, StreamValue FROM tblLeftLogStreams ORDER BY LeftID", {});
    for (; !rs.IsEof(); rs.MoveNext()) {
      rows.push_back({TextFieldValue(rs.Field(0), kValueSize), TextFieldValue(rs.Field(1), kValueSize)});
    }
  } catch (const db::Error&) {
    // A failure partway through drops the rows already read as well, so the caller gets either
    // every row or none.
    return {};
  }
  return rows;
}

bool KeepLeftLogStreams(db::Connection& connection, const std::vector<LeftLogStream>& left,
                        std::size_t bound, std::string& error) {
  // Returns before the table is made, so no table appears until some pattern actually leaves.
  if (left.empty()) return true;
  // Every row of one call gets the same LeftDate.
  const std::string now = StoredDateText(NowLocalSeconds());
  try {
    connection.Execute(kCreateTable, {});
    connection.Execute(kCreateIndex, {});
    for (const LeftLogStream& stream : left) {
      connection.Execute("DELETE FROM tblLeftLogStreams WHERE Pattern = ?",
                         {com::Variant(stream.pattern)});
      connection.Execute(
          "INSERT INTO tblLeftLogStreams (Pattern, StreamValue, LeftDate) VALUES (?, ?, ?)",
          {com::Variant(stream.pattern), com::Variant(stream.value), com::Variant(now)});
    }
    // Keeps only the `bound` highest LeftIDs: with bound 3 and LeftIDs 1 to 5, rows 1 and 2 are
    // deleted; with bound 0 the subquery is empty and every row goes.
    connection.Execute(
        "DELETE FROM tblLeftLogStreams WHERE LeftID NOT IN "
        "(SELECT LeftID FROM tblLeftLogStreams ORDER BY LeftID DESC LIMIT ?)",
        {com::Variant(static_cast<std::int32_t>(bound))});
  } catch (const db::Error& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool MoveLeftLogStreamsOn(db::Connection& connection, const std::vector<LeftLogStream>& moved,
                          std::string& error) {
  try {
    for (const LeftLogStream& stream : moved) {
      // An UPDATE that matches no row changes nothing, so a pattern with no left row stays without
      // one.
      connection.Execute("UPDATE tblLeftLogStreams SET StreamValue = ? WHERE Pattern = ?",
                         {com::Variant(stream.value), com::Variant(stream.pattern)});
    }
  } catch (const db::Error& e) {
    error = e.what();
    return false;
  }
  return true;
}

void ForgetLeftLogStreams(db::Connection& connection, const std::vector<std::string>& patterns) {
  try {
    for (const std::string& pattern : patterns) {
      // The first failure ends the loop, and the rows of the patterns after it are left in place.
      connection.Execute("DELETE FROM tblLeftLogStreams WHERE Pattern = ?", {com::Variant(pattern)});
    }
  } catch (const db::Error&) {
  }
}

void ForgetAllLeftLogStreams(db::Connection& connection) {
  try {
    connection.Execute("DELETE FROM tblLeftLogStreams", {});
  } catch (const db::Error&) {
  }
}

}  // namespace tf
