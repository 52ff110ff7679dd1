// Connection: one open database file, with the face the system's code was
// written against (open, execute one statement, transactions) and the DAO
// call the report code uses to read (OpenRecordset).
//
// Statements are written in the Jet dialect the system speaks (#m/d/yyyy#
// dates, TOP n, [names], * wildcards, ...); the connection translates them
// for SQLite (see jet_sql.h). Values that come from users or logs go in as
// parameters: every '?' outside a literal is bound, in order, from `params`.
//
// Threads: see Serialization. Several connections, in this and other
// processes, may share one file: the journal is write-ahead, and a
// statement waits up to the command time-out for another writer to finish.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/db/error.h"

namespace tf::db {

using Params = std::vector<com::Variant>;

class Recordset;
class Statement;

// The values of one row, bound straight to a statement's parameters in
// order: a flush binds millions of them, and a Variant for each costs a
// good part of a row's write.
class RowBinder {
 public:
  void Int(std::int32_t value);
  template <typename T>
  void Int(T) = delete;  // a wider number would be cut without a word
  void Double(double value);
  // Bound as it is, copied: a date must be in the stored form already.
  void Text(std::string_view value);
  // As Text, but not copied: the text must stay as it is until the
  // statement has run every row. For a value that all rows share, or rows
  // the caller holds until ExecuteEachBound returns.
  void SharedText(std::string_view value);
  // As Params bind it: a text for a date column in any date spelling.
  void Value(const com::Variant& value);

 private:
  friend class Connection;
  explicit RowBinder(const Statement& statement) : statement_(statement) {}
  int NextIndex();
  void Keep(int rc);
  void BindText(std::string_view value, void (*lifetime)(void*));
  // Raises the error of the first value that failed, or of a count of
  // values that is not the statement's.
  void Check() const;

  const Statement& statement_;
  int bound_ = 0;
  int rc_ = 0;
};

// One row of an answer read by SelectEachBound, valid during the call.
class ResultRow {
 public:
  // The column's value as text; empty for a null.
  std::string_view Text(int column) const;

 private:
  friend class Connection;
  explicit ResultRow(const Statement& statement) : statement_(statement) {}
  const Statement& statement_;
};

// Makes a new, empty database file. Fails when the file already exists.
// Opening never creates a file; templates and tests start here.
void CreateDatabase(const std::string& path);

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Who keeps two threads from using the connection at once.
  // kByLibrary: any number of threads call it at once, each with
  // recordsets of its own, and their calls take turns (a statement that
  // waits for another writer holds up the other threads' calls meanwhile).
  // Changes and LastInsertRowId may then tell of another thread's
  // statement, and a transaction is the connection's, not the thread's:
  // what other threads run meanwhile joins it, so none is opened on a
  // connection that other threads use at the same time.
  // kByCaller: the caller holds a lock of its own around every use (of
  // the connection and of each statement and recordset it made), and a
  // second lock per call would only be a cost.
  enum class Serialization { kByLibrary, kByCaller };
  // Opens an existing database file. A missing file, or one that is not a
  // database, raises Error. An open connection is closed first. Open,
  // OpenReadOnly, Close and SetCommandTimeout are made while no other
  // thread uses the connection.
  void Open(const std::string& path, Serialization serialization = Serialization::kByLibrary);
  // Opens an existing database only to read it, as it is: a file of an
  // install folder that the user may not write, beside which no journal
  // can be made.
  void OpenReadOnly(const std::string& path);
  // Rolls back a transaction left open. Closing a closed connection does
  // nothing.
  void Close();
  bool IsOpen() const;
  const std::string& path() const;

  // How long one statement waits for the locks of other connections
  // (default 3600 seconds).
  void SetCommandTimeout(int seconds);

  // Runs exactly one statement; a result set is discarded unread. Returns
  // the number of rows the statement inserted, changed or deleted.
  int Execute(std::string_view sql);
  int Execute(std::string_view sql, const Params& params);
  // Runs one statement once for each of `rows` rows, with the values that
  // fill(i, params) puts in the emptied params for row i. A row that fails
  // goes to failed(i, error) and the next row still runs. The statement is
  // found and checked once for all the rows, not once a row.
  void ExecuteEach(std::string_view sql, std::size_t rows,
                   const std::function<void(std::size_t, Params&)>& fill,
                   const std::function<void(std::size_t, const Error&)>& failed);
  // ExecuteEach with the values bound by bind(i, row) for row i, each row
  // from a fresh binder.
  void ExecuteEachBound(std::string_view sql, std::size_t rows,
                        const std::function<void(std::size_t, RowBinder&)>& bind,
                        const std::function<void(std::size_t, const Error&)>& failed);
  // Runs one SELECT with the values bind(values) binds, and hands each row
  // of its answer to each(row). Lighter than a Recordset, which copies
  // every row into Variants first; for the engine's own frequent reads.
  // A failure raises Error.
  void SelectEachBound(std::string_view sql, const std::function<void(RowBinder&)>& bind,
                       const std::function<void(const ResultRow&)>& each);
  // The row id (an INTEGER PRIMARY KEY's value) of the row the last
  // successful INSERT on this connection added.
  std::int64_t LastInsertRowId() const;
  // The rows the last finished INSERT, UPDATE or DELETE on this connection
  // inserted, changed or deleted.
  int Changes() const;
  // The size in bytes of the text or blob in `column` of the row `row_id`
  // of a table with row ids, read from the row without reading the value
  // (SQL's length() reads it whole): a caller that takes values up to a
  // bound can pass over a larger one unread. Nothing when there is no such
  // row or the value is neither a text nor a blob; a table or column that
  // does not exist raises Error.
  std::optional<std::int64_t> ValueSize(std::string_view table, std::string_view column,
                                        std::int64_t row_id);
  // Copies what was committed to the file's write-ahead log, by this
  // connection and every other, into the database file itself, so that the
  // file alone holds it (a copy of the file without its -wal, say). Never
  // waits: frames a reader of an older state still needs stay in the log,
  // and so does everything while another connection checkpoints or this one
  // is inside a transaction or a statement. True when the file holds every
  // committed transaction (always for a file without a write-ahead log);
  // when false, the file alone may hold part of the log's latest commits.
  // Meant for the end of a unit of work, not for every statement: copying
  // syncs the log and the file.
  bool Checkpoint();
  // Makes the statements running on this connection, if any (every
  // thread's), fail soon with an interruption. Another thread may call it
  // on either kind of connection; the connection must stay open meanwhile.
  void Interrupt();

  // Transactions nest; BeginTrans returns the new level (1 = outermost).
  // Committing or rolling back with none open raises Error. An outermost
  // one takes the write lock at once, unless it is for reading: its
  // statements then see the database as it was at the first of them, and
  // take the read lock once instead of once each.
  enum class Intent { kWrite, kRead };
  int BeginTrans(Intent intent = Intent::kWrite);
  void CommitTrans();
  void RollbackTrans();
  int TransactionLevel() const;

  // The DAO way of reading: a dynaset (all rows, scrollable, updatable when
  // it reads one table) over one SELECT.
  Recordset OpenRecordset(std::string_view sql);
  Recordset OpenRecordset(std::string_view sql, const Params& params);

  class Impl;

 private:
  friend class Recordset;
  Impl& impl();
  std::unique_ptr<Impl> impl_;
};

}  // namespace tf::db
