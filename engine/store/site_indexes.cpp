#include "engine/store/site_indexes.h"

#include <string>

#include "engine/common/text.h"
#include "platform/db/recordset.h"

namespace tf {
namespace {

// As in the templates of sites whose visitors' table has row ids. The
// visitors' hits beside address and date let the visiting-domains report
// sum an address's days from the index alone; without them it reads
// millions of scattered table rows. A visitors' table keyed by address
// (the template's now) holds them in that order itself.
constexpr const char* kVisitorsAddressIndex =
    "CREATE INDEX IF NOT EXISTS ix_tblVisitors_AddressHits ON tblVisitors (IPaddress, EntryDate, "
    "Hits)";

bool IsKeyedWithoutRowIds(db::Connection& connection, const char* table) {
  db::Recordset rows = connection.OpenRecordset(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {com::Variant(table)});
  return !rows.IsEof() && FindCaseless(rows.Field(0).ToString(), "WITHOUT ROWID") != std::string::npos;
}

}  // namespace

void AddMissingSiteIndexes(db::Connection& connection) {
  try {
    if (!IsKeyedWithoutRowIds(connection, "tblVisitors")) connection.Execute(kVisitorsAddressIndex);
  } catch (const db::Error&) {
  }
}

void KeepTemporaryDataInMemory(db::Connection& connection) {
  try {
    connection.Execute("PRAGMA temp_store=MEMORY");
  } catch (const db::Error&) {
  }
}

}  // namespace tf
