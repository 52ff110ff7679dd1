// The log file patterns a site no longer has, each with the place its
// reading had reached (the pattern's last stored LogStream value), so that
// the pattern named again goes on from there instead of counting its logs
// twice. One row per pattern in the site database's tblLeftLogStreams,
// numbered in the order they left; the table is made by the first pattern
// that leaves, and a site database without it has none.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace tf {

struct LeftLogStream {
  std::string pattern;
  std::string value;  // as a LogStream row holds it
};

// Every row; none when the table is missing or cannot be read.
std::vector<LeftLogStream> ReadLeftLogStreams(db::Connection& connection);

// Notes the streams as left now, each in place of an earlier row of its
// pattern, and keeps the `bound` that left last. False with the
// description in `error` when a statement fails.
bool KeepLeftLogStreams(db::Connection& connection, const std::vector<LeftLogStream>& left,
                        std::size_t bound, std::string& error);

// Gives the rows of these patterns their new values, each keeping its
// place in the order they left. False with the description in `error`
// when a statement fails.
bool MoveLeftLogStreamsOn(db::Connection& connection, const std::vector<LeftLogStream>& moved,
                          std::string& error);

// Forgets the rows of these patterns; all rows with ForgetAllLeftLogStreams.
void ForgetLeftLogStreams(db::Connection& connection, const std::vector<std::string>& patterns);
void ForgetAllLeftLogStreams(db::Connection& connection);

}  // namespace tf
