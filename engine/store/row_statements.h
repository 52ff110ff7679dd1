// Many rows through one INSERT: a statement per row costs a good part of a
// row's write in itself, so the rows go in groups, their values bound one
// row after the other. A group takes the largest of the group sizes that
// the rows left fill, so that a flush of any number of rows needs few
// statements.
//
// A table whose rows are often mostly zeros may give a second, lean form
// of its row with those columns written as constants: binding a value
// costs about as much as writing it, so a group of such rows is written
// markedly faster in that form.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace tf {

// Rows that one group statement writes, largest first.
inline constexpr std::array<std::size_t, 3> kGroupSizes = {64, 16, 4};
// The group size of a caller that writes its own groups.
inline constexpr std::size_t kRowsPerStatement = 16;

// An INSERT (with its conflict clause, if any) as a statement for one row
// and one for a group of each size, in the full form of the row and, when
// given, its lean form.
class RowStatements {
 public:
  RowStatements(std::string_view head, std::string_view row, std::string_view tail,
                std::string_view lean_row = {});

  const std::string& one() const { return one_; }
  // The statement for `size` rows (one of kGroupSizes or kRowsPerStatement).
  const std::string& group(std::size_t size, bool lean = false) const;
  bool has_lean() const { return has_lean_; }

 private:
  static std::string Build(std::string_view head, std::string_view row, std::string_view tail,
                           std::size_t rows);
  std::string one_;
  std::array<std::string, kGroupSizes.size()> groups_;
  std::array<std::string, kGroupSizes.size()> lean_groups_;
  bool has_lean_ = false;
};

// Runs rows [0, count): in groups (see kGroupSizes), the rest, and every
// row of a group that failed (none of whose rows then stays written), one
// by one through the single-row statement, so that each failure is told
// alone. bind_shared(values) binds what every row of a statement shares (a
// value all its rows name ?1), before bind(i, values, lean) binds row i in
// the form of its statement; lean_rows(first, end) tells whether rows
// [first, end) may go in the lean form. failed(i, error) hears a row that
// failed; progress(n) the rows whose statement has run so far, as the next
// statement is bound and at the end.
template <typename BindShared, typename Bind, typename LeanRows, typename Failed, typename Progress>
void ExecuteRows(db::Connection& connection, const RowStatements& statements, std::size_t count,
                 BindShared bind_shared, Bind bind, LeanRows lean_rows, Failed failed,
                 Progress progress) {
  std::size_t done = 0;
  std::size_t running = 0;  // rows of the statement last bound
  auto ran = [&] {
    done += running;
    running = 0;
    if (done > 0) progress(done);
  };
  std::vector<std::size_t> singles;
  std::size_t first = 0;
  while (first < count) {
    std::size_t size = 1;
    for (std::size_t group : kGroupSizes) {
      if (first + group <= count) {
        size = group;
        break;
      }
    }
    if (size == 1) {
      singles.push_back(first++);
      continue;
    }
    const bool lean = statements.has_lean() && lean_rows(first, first + size);
    connection.ExecuteEachBound(
        statements.group(size, lean), 1,
        [&](std::size_t, db::RowBinder& values) {
          ran();
          bind_shared(values);
          for (std::size_t i = first; i < first + size; ++i) bind(i, values, lean);
          running = size;
        },
        [&](std::size_t, const db::Error&) {
          running = 0;
          for (std::size_t i = first; i < first + size; ++i) singles.push_back(i);
        });
    first += size;
  }
  if (!singles.empty()) {
    connection.ExecuteEachBound(
        statements.one(), singles.size(),
        [&](std::size_t k, db::RowBinder& values) {
          ran();
          bind_shared(values);
          bind(singles[k], values, false);
          running = 1;
        },
        [&](std::size_t k, const db::Error& e) { failed(singles[k], e); });
  }
  ran();
}

// The same for rows of one form with nothing shared.
template <typename Bind, typename Failed, typename Progress>
void ExecuteRows(db::Connection& connection, const RowStatements& statements, std::size_t count,
                 Bind bind, Failed failed, Progress progress) {
  ExecuteRows(
      connection, statements, count, [](db::RowBinder&) {},
      [&bind](std::size_t i, db::RowBinder& values, bool) { bind(i, values); },
      [](std::size_t, std::size_t) { return false; }, failed, progress);
}

}  // namespace tf
