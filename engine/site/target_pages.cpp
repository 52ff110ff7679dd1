// The site's target pages in tblTargetPages: read up to the bound, and
// written whole when the list was edited.
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "engine/store/field_values.h"
#include "engine/store/transaction.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

constexpr std::size_t kErrorSize = 500;

// The number of stored rows; 0 when it cannot be told.
std::size_t CountTargetPages(db::Connection& connection) {
  try {
    db::Recordset count;
    count.Open("SELECT COUNT(*) FROM tblTargetPages", connection);
    return count.IsEof() ? 0 : static_cast<std::size_t>(count.Field(0).ToInt64());
  } catch (const db::Error&) {
    return 0;
  }
}

}  // namespace

bool CSite::SetupTargetPages() {
  std::size_t stored = 0;
  {
    SiteLockGuard site_lock(*this);
    DatabaseLockGuard database_lock(database_);
    target_pages.clear();
    target_pages_past_bound_ = false;
    if (connection() == nullptr) return true;
    try {
      // One row past the bound tells a longer list without reading it.
      db::Recordset rs;
      rs.Open("SELECT Name, DateAdded FROM tblTargetPages ORDER BY rowid LIMIT " +
                  std::to_string(kMaxTargetPages + 1),
              *connection());
      for (; !rs.IsEof(); rs.MoveNext()) {
        CTargetPage page;
        page.Name = TextFieldValue(rs.Field("Name"), CTargetPage::kNameSize);
        page.DateAdded = DateFieldValue(rs.Field("DateAdded"));
        target_pages.push_back(std::move(page));
      }
    } catch (const db::Error&) {
      // The pages read so far stay.
    }
    if (target_pages.size() <= kMaxTargetPages) return true;
    target_pages.resize(kMaxTargetPages);
    target_pages_past_bound_ = true;
    stored = std::max(CountTargetPages(*connection()), kMaxTargetPages + 1);
  }
  NoteLeftOut(TargetPagesLeftOutText(stored));
  return true;
}

bool CSite::StoreTargetPages() {
  if (!target_pages_changed && !target_pages_past_bound_) return true;
  target_pages_changed = false;
  SiteLockGuard site_lock(*this);
  DatabaseLockGuard database_lock(database_);
  // The old list goes only together with the writing of the new one.
  Transaction transaction(connection());
  std::string error;
  if (!ExecuteSql(connection(), "Delete from tblTargetPages", &error, kErrorSize)) {
    Trace("Error deleting target pages: " + error);
  }
  for (const CTargetPage& page : target_pages) {
    if (!ExecuteSql(connection(), "INSERT INTO tblTargetPages (Name, DateAdded) VALUES (?, ?)",
                    {com::Variant(page.Name), com::Variant(FormatTimeOrDefault(page.DateAdded))},
                    &error, kErrorSize)) {
      Trace("Error adding target page: " + error);
      target_pages_changed = true;  // still to be written
      return false;
    }
  }
  if (transaction.Commit()) {
    target_pages_past_bound_ = false;
    return true;
  }
  target_pages_changed = true;
  return false;
}

}  // namespace tf
