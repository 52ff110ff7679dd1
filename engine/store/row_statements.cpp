/*
 * Builds every INSERT text once at construction, as "head VALUES row, row, … tail", for one row
 * and for each size in kGroupSizes, plus the lean forms when a lean row is given. The accessors
 * return references to these stored strings.
 */
#include "engine/store/row_statements.h"

#include <algorithm>
#include <stdexcept>

namespace tf {

RowStatements::RowStatements(std::string_view head, std::string_view row, std::string_view tail,
                             std::string_view lean_row)
    : one_(Build(head, row, tail, 1)), has_lean_(!lean_row.empty()) {
  for (std::size_t i = 0; i < kGroupSizes.size(); ++i) {
    groups_[i] = Build(head, row, tail, kGroupSizes[i]);
    if (has_lean_) lean_groups_[i] = Build(head, lean_row, tail, kGroupSizes[i]);
  }
}

std::string RowStatements::Build(std::string_view head, std::string_view row, std::string_view tail,
                                 std::size_t rows) {
  std::string sql(head);
  sql += " VALUES ";
  // With three rows, "INSERT INTO t (a)" and "(?)" give "INSERT INTO t (a) VALUES (?), (?), (?)".
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ", ";
    sql += row;
  }
  if (!tail.empty()) {
    sql += " ";
    sql += tail;
  }
  return sql;
}

const std::string& RowStatements::group(std::size_t size, bool lean) const {
  auto at = std::find(kGroupSizes.begin(), kGroupSizes.end(), size);
  // Only the sizes in kGroupSizes have a statement; kRowsPerStatement, 16, is one of them.
  if (at == kGroupSizes.end()) throw std::logic_error("no group statement of that size");
  const std::size_t index = static_cast<std::size_t>(at - kGroupSizes.begin());
  // Asking for the lean form when none was given returns the full form.
  return lean && has_lean_ ? lean_groups_[index] : groups_[index];
}

}  // namespace tf
