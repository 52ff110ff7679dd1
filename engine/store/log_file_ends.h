// The file ends of log file patterns that their stored values cannot hold
// (a farm's many logs under one pattern): one row per pattern in the site
// database's tblLogFileEnds, beside the pattern's LogStream value or its
// row of the patterns that left (a pattern has ends in one of them at a
// time: the site forgets a left place once its pattern is back and has
// read). The table is made by the first row written; a site database
// without it has none.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/logs/log_stream_value.h"
#include "platform/db/connection.h"

namespace tf {

class LogFileEnds {
 public:
  // Reads every row; none when the table is missing or cannot be read, or
  // without a connection.
  explicit LogFileEnds(db::Connection* connection);

  // Takes into `read` the ends kept beside its value, where they are its
  // own (see TakeFileEndsBeside).
  void Complete(LogStreamValue& read);
  // The row of a pattern whose value `stored` is written now: its ends
  // beside the value, or none. False with the description in `error` when
  // a statement fails.
  bool Keep(std::string_view pattern, const StoredLogStream& stored, std::string& error);
  // Forgets the rows that no value completed or written since this was
  // made took: their pattern is no longer the site's nor kept as one that
  // left, or a build that keeps no ends beside moved its progress on. To
  // be called once every stored value was completed.
  bool ForgetUnused(std::string& error);
  // Forgets every row.
  static void ForgetAll(db::Connection& connection);

 private:
  struct Row {
    std::string reached;
    std::string ends;
    bool used = false;
  };
  bool Forget(const std::string& pattern, std::string& error);

  db::Connection* connection_;
  // Made only where missing: a statement that changes the schema, even
  // one that finds the table there, drops the connection's prepared ones.
  bool table_made_ = false;
  std::unordered_map<std::string, Row> rows_;
};

}  // namespace tf
