// Inside a Connection: the SQLite handle, the caches of prepared statements
// and of table columns, and the transaction level. Shared with Recordset.
//
// On a connection the library serialises, several threads use it at once.
// SQLite locks each of its own calls; the caches, the lent marks and the
// generation are the layer's own and are kept under `bookkeeping_`, which is
// held only while they are read or changed, never across a call into SQLite
// (a step may wait out another writer for as long as the busy time-out), so
// that one thread's long statement stalls the others no more than SQLite
// itself does. What SQLite leaves on the connection after a step (the error
// text, the changed rows, the new row id) is read under SQLite's own lock of
// the connection, held across the step (see SqliteLock).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"

namespace tf::db {

inline constexpr char kClosed[] = "Operation is not allowed when the object is closed.";

// A prepared statement lent by its connection for one use. A cached
// statement stays in the cache, marked lent (so it is never used twice at
// once: a second use of the same text gets a statement of its own), and is
// reset and marked free when the Statement goes out of scope; it is looked
// up once per use, not taken out and put back.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  const Translation& translation() const { return *translation_; }

 private:
  friend class Connection::Impl;
  Statement(Connection::Impl* owner, std::shared_ptr<const Translation> translation, sqlite3_stmt* stmt,
            unsigned generation, void* entry)
      : owner_(owner), translation_(std::move(translation)), stmt_(stmt), generation_(generation),
        entry_(entry) {}

  Connection::Impl* owner_;
  std::shared_ptr<const Translation> translation_;
  sqlite3_stmt* stmt_;
  unsigned generation_;
  void* entry_;  // its cache entry, or nullptr when it is not cached
};

// SQLite's own lock of a connection, recursive, held for the scope; none
// (null) on a connection that the caller serialises.
class SqliteLock {
 public:
  explicit SqliteLock(sqlite3_mutex* mutex) : mutex_(mutex) {
    if (mutex_) sqlite3_mutex_enter(mutex_);
  }
  ~SqliteLock() {
    if (mutex_) sqlite3_mutex_leave(mutex_);
  }
  SqliteLock(const SqliteLock&) = delete;
  SqliteLock& operator=(const SqliteLock&) = delete;

 private:
  sqlite3_mutex* mutex_;
};

// What a statement that ran left: the rows it inserted, changed or deleted
// (0 for a read), and the row id of the last row an INSERT added.
struct RunOutcome {
  int changes = 0;
  std::int64_t last_row_id = 0;
};

class Connection::Impl {
 public:
  ~Impl() { Close(); }

  void Open(const std::string& path, Connection::Serialization serialization, bool read_only);
  void Close();
  void RequireOpen() const;

  // The statement for Jet SQL text: translated and prepared, or taken from
  // the cache when the same text was prepared before.
  std::unique_ptr<Statement> Prepare(std::string_view sql, bool want_row_id);
  // The same for SQL the layer writes itself, in SQLite's dialect.
  std::unique_ptr<Statement> PrepareNative(const std::string& sql);
  // Binds params to the statement's '?'s.
  void Bind(const Statement& statement, const Params& params);
  // Binds one value to parameter `index` (1-based); see BindVariant.
  void BindValue(sqlite3_stmt* stmt, int index, const com::Variant& value, bool date_target);
  // Raises the error of a value that could not be bound (rc not SQLITE_OK).
  [[noreturn]] static void RaiseBind(int rc);
  static void CheckBind(int rc) {
    if (rc != SQLITE_OK) RaiseBind(rc);
  }
  // Steps a statement once: SQLITE_ROW or SQLITE_DONE; raises on failure.
  int Step(sqlite3_stmt* stmt);
  // Steps a statement that returns no rows to its end, telling what it left
  // when asked; raises on failure.
  void Run(const Statement& statement, RunOutcome* outcome = nullptr);
  // After a statement has run: data definition makes the cached
  // translations and column lists stale.
  void Ran(const Statement& statement);

  // With the error text of the connection's last call: only that call's
  // while its thread still holds the SqliteLock it made the call under.
  [[noreturn]] void Raise(int rc) const;
  void Exec(const std::string& sql);
  // Switches the file to the write-ahead log, waiting out other openers.
  void UseWriteAheadLog();
  bool Checkpoint();

  std::optional<std::int64_t> ValueSize(const std::string& table, const std::string& column,
                                        std::int64_t row_id);

  using ColumnList = std::shared_ptr<const std::vector<ColumnInfo>>;
  // Null when there is no such table.
  ColumnList Columns(std::string_view table);
  bool HasRowId(const std::string& table);

  // Set by Open and Close, which no other thread overlaps.
  sqlite3* db = nullptr;
  std::string path;
  int level = 0;
  int timeout_ms = 3600 * 1000;

 private:
  friend class Statement;
  struct Cached {
    std::string key;
    std::shared_ptr<const Translation> translation;
    sqlite3_stmt* stmt;
    bool lent = false;
  };
  using CachedList = std::list<Cached>;
  // One of the few most recently used statements when it is of this text
  // and free: the rows of a flush run a few statements over and over (the
  // group sizes, the lean and the full form), and are spared building and
  // hashing their long keys. Null otherwise.
  static constexpr std::size_t kRecentlyUsed = 6;
  std::unique_ptr<Statement> Lent(std::shared_ptr<const Translation> translation, sqlite3_stmt* stmt,
                                  unsigned generation, Cached* entry);
  // The caller holds bookkeeping_ for these two.
  std::unique_ptr<Statement> LendRecent(char kind, std::string_view sql);
  std::unique_ptr<Statement> LendCached(Cached& cached);
  // The statement of `kind` + sql: a free cached one, or one prepared from
  // what translate() gives (from the cached translation when the cached
  // statement is lent). A template: a std::function made for every use
  // costs more than finding a cached statement.
  template <typename Translate>
  std::unique_ptr<Statement> Lend(char kind, std::string_view sql, const Translate& translate);
  sqlite3_stmt* PrepareText(const std::string& sql);
  // Step under the SqliteLock the caller holds.
  int StepLocked(sqlite3_stmt* stmt);
  // Keeps a statement prepared for `generation` in the cache, lent, dropping
  // the least recently used one that is not lent when the cache is full.
  // Not kept when the schema changed meanwhile or another thread kept the
  // same text first: it is then finalized when given back.
  std::unique_ptr<Statement> Keep(std::string key, std::shared_ptr<const Translation> translation,
                                  sqlite3_stmt* stmt, unsigned generation);
  void GiveBack(Statement& statement);
  void ForgetSchema();

  // Held around every use of the members below it, on a connection whose
  // threads the library serialises; not taken when the caller does.
  std::unique_lock<std::mutex> Bookkeeping() {
    return sqlite_mutex_ ? std::unique_lock<std::mutex>(bookkeeping_) : std::unique_lock<std::mutex>();
  }
  sqlite3_mutex* sqlite_mutex_ = nullptr;  // SQLite's lock of a connection it serialises
  std::mutex bookkeeping_;

  static constexpr std::size_t kCacheSize = 128;
  CachedList lru_;  // most recently used first
  std::unordered_map<std::string, CachedList::iterator> cache_;
  std::map<std::string, ColumnList> columns_;  // by upper-case table name
  unsigned generation_ = 0;  // counts schema changes and reopenings
};

}  // namespace tf::db
