#include "engine/stats/period_writes.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/common/address.h"
#include "engine/site/text_item.h"
#include "engine/stats/flush_support.h"
#include "engine/store/field_values.h"
#include "engine/store/row_statements.h"
#include "engine/store/stored_date.h"
#include "engine/store/transaction.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

constexpr std::size_t kTraceErrorSize = 500;
constexpr std::size_t kTargetErrorSize = 200;
constexpr std::size_t kResetErrorSize = 1000;
// The writer lets go of the database lock between so many rows, so that
// the run's own lookups do not wait for a whole flush: a few group
// statements, a fraction of a millisecond.
constexpr std::size_t kDeferredRowsPerHold = 64;

// The flushes write many rows of one period in a row; its date text is
// made once.
const std::string& PeriodDate(TimeValue t) {
  thread_local TimeValue last = -1;
  thread_local std::string text;
  if (t != last) {
    text = StoredDateText(t);
    last = t;
  }
  return text;
}

// Where a failed row goes: the event log's trace or the site's error text,
// with the database's description cut to error_size - 1 bytes.
struct RowFailure {
  bool trace;
  std::string_view prefix;
  std::size_t error_size;
};

// Runs `count` rows through `execute(connection, report, progress)` under
// one hold of the database lock; a failed row is reported and the next one
// is still written. Without a connection (the site's database could not be
// opened) every row fails as a statement on a closed connection does.
template <typename Execute>
void WriteRowsWith(SiteDatabase& database, std::size_t count,
                   const RowFailure& failure, const RowsWritten& written, Execute execute) {
  DatabaseLockGuard lock(database);
  auto report = [&](std::string_view description) {
    std::string error;
    SafeCopy(error, description, failure.error_size);
    std::string text = std::string(failure.prefix) + error;
    if (failure.trace) {
      database.Trace(text);
    } else {
      database.SetError(text);
    }
  };
  db::Connection* connection = database.connection();
  if (connection == nullptr) {
    std::string closed;
    ExecuteSql(connection, "", &closed);
    for (std::size_t k = 1; k <= count; ++k) {
      report(closed);
      if (written) written(k);
    }
    return;
  }
  std::size_t done = 0;
  execute(*connection, report, [&](std::size_t run) {
    done = run;
    if (written) written(run);
  });
  if (written && done < count) written(count);
}

// Every row through one statement of its own (an UPDATE).
template <typename Row, typename Bind>
void WriteRows(SiteDatabase& database, std::string_view sql,
               std::span<const Row> rows, Bind bind, const RowFailure& failure,
               const RowsWritten& written) {
  WriteRowsWith(database, rows.size(), failure, written,
                [&](db::Connection& connection, auto report, auto progress) {
                  std::size_t done = 0;
                  connection.ExecuteEachBound(
                      sql, rows.size(),
                      [&](std::size_t i, db::RowBinder& values) {
                        if (done > 0) progress(done);
                        bind(rows[i], values);
                        ++done;
                      },
                      [&](std::size_t, const db::Error& e) { report(e.description()); });
                  if (done > 0) progress(done);
                });
}

// The rows of one day or hour in groups (see ExecuteRows), whose
// statements name its date ?1. Rows for which lean(row) holds may go in
// the statements' lean form, where bind(row, values, true) binds only the
// values that form leaves to be bound.
template <typename Row, typename Bind, typename Lean>
void WriteDatedRows(SiteDatabase& database, const RowStatements& upsert,
                    const std::string& date, std::span<const Row> rows, Bind bind, Lean lean,
                    const RowFailure& failure, const RowsWritten& written) {
  WriteRowsWith(database, rows.size(), failure, written,
                [&](db::Connection& connection, auto report, auto progress) {
                  ExecuteRows(
                      connection, upsert, rows.size(),
                      [&date](db::RowBinder& values) { values.SharedText(date); },
                      [&](std::size_t i, db::RowBinder& values, bool lean_form) {
                        bind(rows[i], values, lean_form);
                      },
                      [&](std::size_t first, std::size_t end) {
                        return std::all_of(rows.begin() + first, rows.begin() + end, lean);
                      },
                      [&](std::size_t, const db::Error& e) { report(e.description()); }, progress);
                });
}

// The same for rows of one form.
template <typename Row, typename Bind>
void WriteDatedRows(SiteDatabase& database, const RowStatements& upsert,
                    const std::string& date, std::span<const Row> rows, Bind bind,
                    const RowFailure& failure, const RowsWritten& written) {
  WriteDatedRows(
      database, upsert, date, rows,
      [&bind](const Row& row, db::RowBinder& values, bool) { bind(row, values); },
      [](const Row&) { return false; }, failure, written);
}

// tblHour and tblDay have the same columns and the same key: a row that
// exists gets the amounts added. Most rows count hits and bytes only (the
// images, the files); their lean form writes the session columns as zeros.
RowStatements ItemPeriodUpsert(std::string_view table) {
  return RowStatements("INSERT INTO " + std::string(table) +
                           " (EntryDate, Category, ItemID, Hits, Bytes, EntryCount, ExitCount, "
                           "SessionCount, ViewTime)",
                       "(?1, ?, ?, ?, ?, ?, ?, ?, ?)",
                       "ON CONFLICT (EntryDate, Category, ItemID) DO UPDATE SET Hits = Hits + excluded.Hits, "
                       "Bytes = Bytes + excluded.Bytes, EntryCount = EntryCount + excluded.EntryCount, "
                       "ExitCount = ExitCount + excluded.ExitCount, "
                       "SessionCount = SessionCount + excluded.SessionCount, "
                       "ViewTime = ViewTime + excluded.ViewTime",
                       "(?1, ?, ?, ?, ?, 0, 0, 0, 0)");
}

bool CountsHitsOnly(const ItemPeriodRow& row) {
  const PeriodCounters& c = row.counters;
  return c.EntryCount == 0 && c.ExitCount == 0 && c.SessionCount == 0 && c.ViewTime == 0;
}

}  // namespace

void WriteItemPeriods(SiteDatabase& database, ItemPeriod period, TimeValue date,
                      std::span<const ItemPeriodRow> rows, const RowsWritten& written) {
  static const RowStatements kHour = ItemPeriodUpsert("tblHour");
  static const RowStatements kDay = ItemPeriodUpsert("tblDay");
  const bool hour = period == ItemPeriod::kHour;
  const std::string& date_text = PeriodDate(date);
  WriteDatedRows(
      database, hour ? kHour : kDay,
      date_text, rows,
      [&](const ItemPeriodRow& row, db::RowBinder& values, bool lean) {
        const PeriodCounters& c = row.counters;
        values.Int(row.category);
        values.Int(row.item_id);
        values.Int(c.Hits);
        values.Double(static_cast<double>(c.Bytes));
        if (lean) return;
        values.Int(c.EntryCount);
        values.Int(c.ExitCount);
        values.Int(c.SessionCount);
        values.Int(c.ViewTime);
      },
      CountsHitsOnly,
      {true, hour ? "Error adding hourly item: " : "Error adding daily item: ", kTraceErrorSize},
      written);
}

namespace {

// By (category, item): their keys packed with their places into numbers,
// which sort several times faster than the rows themselves.
void SortByItem(std::vector<ItemPeriodRow>& rows) {
  constexpr int kPlaceBits = 21;
  const auto by_item = [](const ItemPeriodRow& a, const ItemPeriodRow& b) {
    return a.category != b.category ? a.category < b.category : a.item_id < b.item_id;
  };
  const bool packs = rows.size() < (std::size_t{1} << kPlaceBits) &&
                     std::all_of(rows.begin(), rows.end(), [](const ItemPeriodRow& row) {
                       return row.category >= 0 && row.category < 4096 && row.item_id >= 0;
                     });
  if (!packs) {
    std::sort(rows.begin(), rows.end(), by_item);
    return;
  }
  std::vector<std::uint64_t> keys(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keys[i] = static_cast<std::uint64_t>(rows[i].category) << (31 + kPlaceBits) |
              static_cast<std::uint64_t>(rows[i].item_id) << kPlaceBits | i;
  }
  std::sort(keys.begin(), keys.end());
  std::vector<ItemPeriodRow> sorted;
  sorted.reserve(rows.size());
  for (std::uint64_t key : keys) sorted.push_back(rows[key & ((std::uint64_t{1} << kPlaceBits) - 1)]);
  rows.swap(sorted);
}

// Sorts the rows, then writes them: on the run's writer a few rows per hold
// of the database lock, so that the run's own lookups do not wait for a
// whole flush; without a writer now, telling `written`.
template <typename Row, typename Sort, typename Write>
void PostRows(SiteDatabase& database, std::vector<Row> rows,
              Sort sort, Write write, const RowsWritten& written) {
  if (rows.empty()) return;
  OrderedJobs* writer = database.deferred();
  if (writer == nullptr) {
    sort(rows);
    RowBurst burst(database);
    write(std::span<const Row>(rows), written);
    return;
  }
  writer->Post([&database, sort, write, rows = std::move(rows)]() mutable {
    sort(rows);
    std::span<const Row> all(rows);
    for (std::size_t at = 0; at < all.size(); at += kDeferredRowsPerHold) {
      database.GiveWay();
      RowBurst burst(database);
      write(all.subspan(at, std::min(kDeferredRowsPerHold, all.size() - at)), RowsWritten());
    }
  });
}

}  // namespace

void PostItemPeriods(SiteDatabase& database, ItemPeriod period, TimeValue date,
                     std::vector<ItemPeriodRow> rows, const RowsWritten& written) {
  // In key order the rows go to neighbouring index pages, most often
  // appended at its end.
  auto sort = [](std::vector<ItemPeriodRow>& all) { SortByItem(all); };
  PostRows(database, std::move(rows), sort,
           [&database, period, date](std::span<const ItemPeriodRow> part,
                                     const RowsWritten& done) {
             WriteItemPeriods(database, period, date, part, done);
           },
           written);
}

void PostVisitorDays(SiteDatabase& database, TimeValue day, std::vector<VisitorDayRow> rows,
                     const RowsWritten& written) {
  // In the order of the table's key: each row then lands beside the last
  // one instead of anywhere in the index.
  auto sort = [](std::vector<VisitorDayRow>& all) {
    std::vector<std::pair<std::string, VisitorDayRow>> keyed;
    keyed.reserve(all.size());
    for (const VisitorDayRow& row : all) keyed.emplace_back(AddressToText(row.address), row);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = keyed[i].second;
  };
  PostRows(database, std::move(rows), sort,
           [&database, day](std::span<const VisitorDayRow> part, const RowsWritten& done) {
             WriteVisitorDays(database, day, part, done);
           },
           written);
}

void PostHitStatusRows(SiteDatabase& database, TimeValue day, std::vector<HitStatusRow> rows,
                       const RowsWritten& written) {
  auto sort = [](std::vector<HitStatusRow>& all) {
    std::sort(all.begin(), all.end(), [](const HitStatusRow& a, const HitStatusRow& b) {
      return a.key.status_code != b.key.status_code ? a.key.status_code < b.key.status_code
                                                    : a.key.item_id < b.key.item_id;
    });
  };
  PostRows(database, std::move(rows), sort,
           [&database, day](std::span<const HitStatusRow> part, const RowsWritten& done) {
             WriteHitStatusRows(database, day, part, done);
           },
           written);
}

ItemPeriodRow TakeItemPeriodRow(CTextItem& item, ItemPeriod period) {
  PeriodCounters& counters = period == ItemPeriod::kHour ? item.hour : item.day;
  ItemPeriodRow row{item.category, item.ItemID, counters};
  counters = PeriodCounters{};
  return row;
}

// --- Target pages -----------------------------------------------------------

void WriteTargetHits(SiteDatabase& database, TimeValue day, std::span<const TargetHitRow> rows) {
  const std::string& date_text = PeriodDate(day);
  static const RowStatements kSql(
      "INSERT INTO tblTargetHits (EntryDate, ReferringSite, ReferringCategory, "
      "KeywordPhrase, TargetPage, TargetHits, TotalSessions)",
      "(?1, ?, ?, ?, ?, ?, 0)",
      "ON CONFLICT (EntryDate, KeywordPhrase, ReferringSite, ReferringCategory, "
      "TargetPage) DO UPDATE SET TargetHits = TargetHits + excluded.TargetHits");
  WriteDatedRows(database, kSql, date_text, rows,
      [&](const TargetHitRow& row, db::RowBinder& values) {
        values.Int(row.referring_item);
        values.Int(row.referring_category);
        values.Int(row.phrase);
        values.Int(row.target_page);
        values.Int(row.sessions);
      },
      {false, "Error adding target page entry: ", kTargetErrorSize}, {});
}

void WriteTargetSessions(SiteDatabase& database, TimeValue day,
                         std::span<const TargetSessionsRow> rows, const RowsWritten& written) {
  const std::string& date_text = PeriodDate(day);
  WriteRows(database, "UPDATE tblTargetHits SET TotalSessions = TotalSessions + ? "
      "WHERE ReferringSite=? AND ReferringCategory=? AND KeywordPhrase=? "
      "AND EntryDate=?",
      rows,
      [&](const TargetSessionsRow& row, db::RowBinder& values) {
        values.Int(row.sessions);
        values.Int(row.referring_item);
        values.Int(row.referring_category);
        values.Int(row.phrase);
        values.SharedText(date_text);
      },
      {false, "", kTargetErrorSize}, written);
}

// --- Click paths ----------------------------------------------------------------

void WriteDailyPaths(SiteDatabase& database, TimeValue day, std::span<const PathRow> rows,
                     const RowsWritten& written) {
  const std::string& date_text = PeriodDate(day);
  static const RowStatements kSql(
      "INSERT INTO tblPaths (EntryDate, ItemID, ItemID2, Hits, EntryCount, ExitCount)",
      "(?1, ?, ?, ?, ?, ?)",
      "ON CONFLICT (EntryDate, ItemID, ItemID2) DO UPDATE SET "
      "Hits = Hits + excluded.Hits, EntryCount = EntryCount + excluded.EntryCount, "
      "ExitCount = ExitCount + excluded.ExitCount");
  WriteDatedRows(database, kSql, date_text, rows,
      [&](const PathRow& row, db::RowBinder& values) {
        values.Int(row.item_id);
        values.Int(row.item_id2);
        values.Int(row.hits);
        values.Int(row.entry_count);
        values.Int(row.exit_count);
      },
      {true, "Error adding path entry: ", kTraceErrorSize}, written);
}

// --- Reset ------------------------------------------------------------------------

void DeleteStatisticsRows(SiteDatabase& database) {
  DatabaseLockGuard lock(database);
  Transaction transaction(database.connection());
  for (const char* table : {"tblData", "tblDay", "tblDomains", "tblHitStatus", "tblHour",
                            "tblPaths", "tblTargetHits", "tblVisitors"}) {
    std::string error;
    if (!ExecuteSql(database.connection(), std::string("DELETE * from ") + table, &error,
                    kResetErrorSize)) {
      database.Trace("Error writing text item: " + error);
    }
  }
  transaction.Commit();
}

void WriteVisitorDays(SiteDatabase& database, TimeValue day, std::span<const VisitorDayRow> rows,
                      const RowsWritten& written) {
  const std::string& date_text = PeriodDate(day);
  static const RowStatements kSql(
      "INSERT INTO tblVisitors (EntryDate, IPaddress, Hits, Bytes, SessionCount, ViewTime)",
      "(?1, ?, ?, ?, ?, ?)",
      "ON CONFLICT (IPaddress, EntryDate) DO UPDATE SET Hits = Hits + excluded.Hits, "
      "Bytes = Bytes + excluded.Bytes, "
      "SessionCount = SessionCount + excluded.SessionCount, "
      "ViewTime = ViewTime + excluded.ViewTime");
  WriteDatedRows(database, kSql, date_text, rows,
      [&](const VisitorDayRow& row, db::RowBinder& values) {
        values.Text(AddressToText(row.address));
        values.Int(row.hits);
        values.Double(static_cast<double>(row.bytes));
        values.Int(row.sessions);
        values.Int(row.view_time);
      },
      {false, "Error adding visitor: ", kTargetErrorSize}, written);
}

bool FindKnownVisitors(SiteDatabase& database, std::span<const std::uint32_t> addresses,
                       std::unordered_set<std::string>& known) {
  if (addresses.empty()) return true;
  // Always the same number of parameters (the first address repeated), so
  // that the statement is prepared once.
  static const std::string sql = [] {
    std::string text = "SELECT DISTINCT IPaddress FROM tblVisitors WHERE IPaddress IN (?";
    for (std::size_t i = 1; i < kKnownVisitorsBatch; ++i) text += ", ?";
    return text + ")";
  }();
  constexpr std::size_t kAddressSize = 16;
  std::array<std::string, kKnownVisitorsBatch> texts;
  for (std::size_t i = 0; i < kKnownVisitorsBatch; ++i) {
    texts[i] = AddressToText(addresses[i < addresses.size() ? i : 0]);
  }
  DatabaseLockGuard lock(database);
  if (database.connection() == nullptr) return false;
  try {
    database.connection()->SelectEachBound(
        sql,
        [&texts](db::RowBinder& values) {
          for (const std::string& text : texts) values.SharedText(text);
        },
        [&known](const db::ResultRow& row) { known.emplace(CutUtf8(row.Text(0), kAddressSize - 1)); });
    return true;
  } catch (const db::Error& e) {
    database.SetError(e.description());
    return false;
  }
}

void WriteHitStatusRows(SiteDatabase& database, TimeValue day, std::span<const HitStatusRow> rows,
                        const RowsWritten& written) {
  const std::string& date_text = PeriodDate(day);
  static const RowStatements kSql(
      "INSERT INTO tblHitStatus (EntryDate, StatusCode, ItemID, Hits)", "(?1, ?, ?, ?)",
      "ON CONFLICT (EntryDate, StatusCode, ItemID) DO UPDATE SET Hits = Hits + excluded.Hits");
  WriteDatedRows(database, kSql, date_text, rows,
      [&](const HitStatusRow& row, db::RowBinder& values) {
        values.Int(row.key.status_code);
        values.Int(row.key.item_id);
        values.Int(row.hits);
      },
      {false, "Error adding HitStatus: ", kTargetErrorSize}, written);
}

void WriteItemLastHits(SiteDatabase& database, std::span<const ItemLastHitRow> rows,
                       const RowsWritten& written) {
  WriteRows(database, "UPDATE tblData SET LastHit=? WHERE ItemID=?", rows,
      [](const ItemLastHitRow& row, db::RowBinder& values) {
        values.Text(StoredDateText(row.last_hit));
        values.Int(row.item_id);
      },
      {false, "Error flushing items: ", kTargetErrorSize}, written);
}

}  // namespace tf
