#include "platform/db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "platform/db/connection_impl.h"
#include "platform/db/jet_functions.h"
#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/db/values.h"

namespace tf::db {
namespace {

// SQLite takes a name beginning with ':' as a special database and one
// beginning with "file:" as a URI; from the current folder, a relative name
// is only ever a file.
std::string FileName(const std::string& path) { return path[0] == '/' ? path : "./" + path; }

// SQLite's allocation statistics take a global lock on every allocation,
// and a flush allocates for every row; nothing here reads them. The setting
// only takes before SQLite's first use, so it is made before the first open.
void SetUpLibraryOnce() {
  static const bool done = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)done;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statement

Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  owner_->GiveBack(*this);
}

// ---------------------------------------------------------------------------
// Connection::Impl

void Connection::Impl::Open(const std::string& file, Connection::Serialization serialization,
                            bool read_only) {
  Close();
  struct stat info;
  if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Error(SQLITE_CANTOPEN, sqlite3_errstr(SQLITE_CANTOPEN));
  }
  SetUpLibraryOnce();
  sqlite3* handle = nullptr;
  int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  flags |= serialization == Connection::Serialization::kByCaller ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
  int rc = sqlite3_open_v2(FileName(file).c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    throw Error(rc, message);
  }
  db = handle;
  path = file;
  sqlite_mutex_ = sqlite3_db_mutex(db);  // none when the caller serialises
  ++generation_;
  try {
    sqlite3_busy_timeout(db, timeout_ms);
    RegisterJetFunctions(db);
    // Reading the journal mode reads the file's header, so a file that is
    // not a database fails here rather than at the first statement.
    if (read_only) {
      Exec("PRAGMA journal_mode");
      return;
    }
    UseWriteAheadLog();
    Exec("PRAGMA synchronous=NORMAL");
    // 32 MB holds the pages an analysis run keeps changing (the indexes'
    // upper levels, the current days' rows and visitors). A larger cache
    // faults in fresh memory for every page the run writes and leaves them
    // all to the final commit; a smaller one writes the pages to the journal
    // as the run goes, on its writer thread, but a busy site's visitors no
    // longer fit and are written again and again.
    Exec("PRAGMA cache_size=-32768");
    Exec("PRAGMA wal_autocheckpoint=8192");
  } catch (...) {
    Close();
    throw;
  }
}

void Connection::Impl::UseWriteAheadLog() {
  // A file fresh from its template keeps a rollback journal until its first
  // opener changes it; programs that open it at the same moment are told
  // it is busy at once, without the busy handler, and try again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    try {
      Exec("PRAGMA journal_mode=WAL");
      return;
    } catch (const Error& error) {
      if ((error.code() & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool Connection::Impl::Checkpoint() {
  RequireOpen();
  int logged = 0;
  int copied = 0;
  SqliteLock lock(sqlite_mutex_);
  // Passive: every other mode waits, through the busy handler (up to the
  // command time-out), for the file's other readers and writers.
  const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
  // Another connection checkpoints, or this one is inside a transaction
  // or a statement: nothing was copied.
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return false;
  if (rc != SQLITE_OK) Raise(rc);
  return copied == logged;
}

void Connection::Impl::Close() {
  if (db == nullptr) return;
  if (level > 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  level = 0;
  ForgetSchema();
  sqlite3_close_v2(db);
  db = nullptr;
  sqlite_mutex_ = nullptr;
  path.clear();
}

void Connection::Impl::RequireOpen() const {
  if (db == nullptr) throw Error(SQLITE_MISUSE, kClosed);
}

void Connection::Impl::Raise(int rc) const {
  const char* message = db ? sqlite3_errmsg(db) : nullptr;
  throw Error(rc, message ? message : "");
}

void Connection::Impl::Exec(const std::string& sql) {
  RequireOpen();
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error(rc, text);
  }
}

std::unique_ptr<Statement> Connection::Impl::Lent(std::shared_ptr<const Translation> translation, sqlite3_stmt* stmt,
                                                  unsigned generation, Cached* entry) {
  return std::unique_ptr<Statement>(new Statement(this, std::move(translation), stmt, generation, entry));
}

std::unique_ptr<Statement> Connection::Impl::LendCached(Cached& cached) {
  cached.lent = true;
  return Lent(cached.translation, cached.stmt, generation_, &cached);
}

std::unique_ptr<Statement> Connection::Impl::LendRecent(char kind, std::string_view sql) {
  std::size_t looked = 0;
  for (auto it = lru_.begin(); it != lru_.end() && looked < kRecentlyUsed; ++it, ++looked) {
    Cached& cached = *it;
    const std::string& key = cached.key;
    if (cached.lent || key.size() != sql.size() + 1 || key[0] != kind || key.compare(1, sql.size(), sql) != 0) {
      continue;
    }
    lru_.splice(lru_.begin(), lru_, it);
    return LendCached(cached);
  }
  return nullptr;
}

template <typename Translate>
std::unique_ptr<Statement> Connection::Impl::Lend(char kind, std::string_view sql, const Translate& translate) {
  RequireOpen();
  std::string key;
  std::shared_ptr<const Translation> translation;
  unsigned generation = 0;
  {
    std::unique_lock<std::mutex> lock = Bookkeeping();
    if (std::unique_ptr<Statement> statement = LendRecent(kind, sql)) return statement;
    key.reserve(sql.size() + 1);
    key += kind;
    key += sql;
    auto found = cache_.find(key);
    if (found != cache_.end()) {
      lru_.splice(lru_.begin(), lru_, found->second);
      if (!found->second->lent) return LendCached(*found->second);
      translation = found->second->translation;
    }
    generation = generation_;
  }
  if (translation) {
    // In use further up the stack, or by another thread: this use gets a
    // statement of its own.
    return Lent(translation, PrepareText(translation->sql), generation, nullptr);
  }
  translation = std::make_shared<const Translation>(translate());
  sqlite3_stmt* stmt = PrepareText(translation->sql);
  if (translation->changes_schema) {
    return Lent(std::move(translation), stmt, generation, nullptr);
  }
  return Keep(std::move(key), std::move(translation), stmt, generation);
}

sqlite3_stmt* Connection::Impl::PrepareText(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  {
    SqliteLock lock(sqlite_mutex_);
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) Raise(rc);
  }
  while (tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
  if (stmt == nullptr || (tail && *tail)) {
    sqlite3_finalize(stmt);
    throw Error(SQLITE_ERROR, stmt ? "Characters found after end of SQL statement."
                                   : "Command text was not set for the command object.");
  }
  return stmt;
}

std::unique_ptr<Statement> Connection::Impl::Keep(std::string key, std::shared_ptr<const Translation> translation,
                                                  sqlite3_stmt* stmt, unsigned generation) {
  sqlite3_stmt* evicted = nullptr;
  std::unique_ptr<Statement> statement;
  {
    std::unique_lock<std::mutex> lock = Bookkeeping();
    if (generation != generation_ || cache_.count(key) != 0) {
      return Lent(std::move(translation), stmt, generation, nullptr);
    }
    lru_.push_front(Cached{std::move(key), std::move(translation), stmt, false});
    cache_[lru_.front().key] = lru_.begin();
    if (lru_.size() > kCacheSize) {
      for (auto old = std::prev(lru_.end()); old != lru_.begin(); --old) {
        if (old->lent) continue;
        evicted = old->stmt;
        cache_.erase(old->key);
        lru_.erase(old);
        break;
      }
    }
    statement = LendCached(lru_.front());
  }
  sqlite3_finalize(evicted);
  return statement;
}

void Connection::Impl::GiveBack(Statement& s) {
  {
    std::unique_lock<std::mutex> lock = Bookkeeping();
    // A statement of an earlier schema or of a closed database left the
    // cache when that changed.
    if (s.entry_ != nullptr && db != nullptr && s.generation_ == generation_) {
      static_cast<Cached*>(s.entry_)->lent = false;
      return;
    }
  }
  sqlite3_finalize(s.stmt_);
}

std::unique_ptr<Statement> Connection::Impl::Prepare(std::string_view sql, bool want_row_id) {
  return Lend(want_row_id ? 'R' : 'J', sql, [&] {
    std::vector<ColumnList> looked_up;  // kept while the translation reads them
    SchemaLookup lookup = [&](std::string_view table) { return looked_up.emplace_back(Columns(table)).get(); };
    Translation translation = TranslateJetSql(sql, lookup, want_row_id);
    // A table keyed without row ids is read, not updated, through recordsets.
    if (translation.has_row_id && !HasRowId(translation.table)) translation = TranslateJetSql(sql, lookup, false);
    return translation;
  });
}

std::unique_ptr<Statement> Connection::Impl::PrepareNative(const std::string& sql) {
  return Lend('N', sql, [&] {
    Translation translation;
    translation.sql = sql;
    return translation;
  });
}

namespace {

bool IsDateParam(const Statement& statement, int index) {
  const std::vector<bool>& dates = statement.translation().date_params;
  return static_cast<std::size_t>(index - 1) < dates.size() && dates[static_cast<std::size_t>(index - 1)];
}

void RaiseCountMismatch(int count, std::size_t given) {
  throw Error(SQLITE_RANGE, static_cast<std::size_t>(count) > given
                                ? "No value given for one or more required parameters."
                                : "More values given than the statement has parameters.");
}

}  // namespace

void Connection::Impl::Bind(const Statement& statement, const Params& params) {
  sqlite3_stmt* stmt = statement.get();
  int count = sqlite3_bind_parameter_count(stmt);
  if (static_cast<std::size_t>(count) != params.size()) RaiseCountMismatch(count, params.size());
  for (int i = 0; i < count; ++i) {
    BindValue(stmt, i + 1, params[static_cast<std::size_t>(i)], IsDateParam(statement, i + 1));
  }
}

void Connection::Impl::BindValue(sqlite3_stmt* stmt, int index, const com::Variant& value,
                                 bool date_target) {
  CheckBind(BindVariant(stmt, index, value, date_target));
}

void Connection::Impl::RaiseBind(int rc) {
  // A binding's error text is its code's: the connection's last error may
  // be another thread's by now.
  throw Error(rc, rc == SQLITE_MISMATCH ? "Parameter type is not supported." : sqlite3_errstr(rc));
}

int Connection::Impl::Step(sqlite3_stmt* stmt) {
  SqliteLock lock(sqlite_mutex_);
  return StepLocked(stmt);
}

int Connection::Impl::StepLocked(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Raise(rc);
  return rc;
}

void Connection::Impl::Run(const Statement& statement, RunOutcome* outcome) {
  sqlite3_stmt* stmt = statement.get();
  const bool reads = sqlite3_stmt_readonly(stmt) != 0;
  {
    SqliteLock lock(sqlite_mutex_);
    while (StepLocked(stmt) == SQLITE_ROW && !reads) {
    }
    if (outcome && !reads) *outcome = {sqlite3_changes(db), sqlite3_last_insert_rowid(db)};
  }
  Ran(statement);  // not under SQLite's lock: bookkeeping_ is never taken inside it
}

void Connection::Impl::Ran(const Statement& statement) {
  if (statement.translation().changes_schema) ForgetSchema();
}

void Connection::Impl::ForgetSchema() {
  std::vector<sqlite3_stmt*> unused;
  {
    std::unique_lock<std::mutex> lock = Bookkeeping();
    // A lent statement is finalized when it is given back.
    for (Cached& c : lru_) {
      if (!c.lent) unused.push_back(c.stmt);
    }
    lru_.clear();
    cache_.clear();
    columns_.clear();
    ++generation_;
  }
  for (sqlite3_stmt* stmt : unused) sqlite3_finalize(stmt);
}

std::optional<std::int64_t> Connection::Impl::ValueSize(const std::string& table,
                                                       const std::string& column,
                                                       std::int64_t row_id) {
  RequireOpen();
  SqliteLock lock(sqlite_mutex_);
  // Opening the value fails alike for a missing row and a missing column:
  // only the first is an answer.
  int rc = sqlite3_table_column_metadata(db, "main", table.c_str(), column.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Raise(rc);
  sqlite3_blob* blob = nullptr;
  rc = sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), row_id, 0, &blob);
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(blob);
    if (rc == SQLITE_ERROR) return std::nullopt;  // no such row, or a null or a number
    Raise(rc);
  }
  const std::int64_t size = sqlite3_blob_bytes(blob);
  sqlite3_blob_close(blob);
  return size;
}

bool Connection::Impl::HasRowId(const std::string& table) {
  return sqlite3_table_column_metadata(db, nullptr, table.c_str(), "rowid", nullptr, nullptr, nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
}

Connection::Impl::ColumnList Connection::Impl::Columns(std::string_view table) {
  std::string key = AsciiUpper(table);
  unsigned generation = 0;
  {
    std::unique_lock<std::mutex> lock = Bookkeeping();
    auto found = columns_.find(key);
    if (found != columns_.end()) return found->second;
    generation = generation_;
  }
  std::string sql = "PRAGMA table_info(" + QuoteName(table) + ")";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  std::vector<ColumnInfo> columns;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    auto text = [&](int i) {
      const unsigned char* t = sqlite3_column_text(stmt, i);
      return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    columns.push_back({text(1), text(2)});
  }
  sqlite3_finalize(stmt);
  if (columns.empty()) return nullptr;
  auto list = std::make_shared<const std::vector<ColumnInfo>>(std::move(columns));
  std::unique_lock<std::mutex> lock = Bookkeeping();
  if (generation == generation_) columns_.emplace(std::move(key), list);
  return list;
}

// ---------------------------------------------------------------------------
// Connection

void CreateDatabase(const std::string& path) {
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw Error(SQLITE_CANTOPEN, errno == EEXIST ? "Database already exists." : sqlite3_errstr(SQLITE_CANTOPEN));
  }
  ::close(fd);
  Connection connection;
  try {
    connection.Open(path);  // writes the header: the file is a database from now on
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

Connection::Impl& Connection::impl() { return *impl_; }

void Connection::Open(const std::string& path, Serialization serialization) {
  impl_->Open(path, serialization, false);
}
void Connection::OpenReadOnly(const std::string& path) {
  impl_->Open(path, Serialization::kByLibrary, true);
}
void Connection::Close() { impl_->Close(); }
bool Connection::IsOpen() const { return impl_->db != nullptr; }
const std::string& Connection::path() const { return impl_->path; }

void Connection::SetCommandTimeout(int seconds) {
  impl_->timeout_ms = seconds <= 0 ? 0 : seconds >= 2000000 ? 2000000000 : seconds * 1000;
  if (impl_->db) sqlite3_busy_timeout(impl_->db, impl_->timeout_ms);
}

int Connection::Execute(std::string_view sql) { return Execute(sql, {}); }

std::optional<std::int64_t> Connection::ValueSize(std::string_view table, std::string_view column,
                                                  std::int64_t row_id) {
  return impl_->ValueSize(std::string(table), std::string(column), row_id);
}

bool Connection::Checkpoint() { return impl_->Checkpoint(); }

void Connection::Interrupt() {
  if (impl_->db != nullptr) sqlite3_interrupt(impl_->db);
}

std::int64_t Connection::LastInsertRowId() const {
  impl_->RequireOpen();
  return sqlite3_last_insert_rowid(impl_->db);
}

int Connection::Changes() const {
  impl_->RequireOpen();
  return sqlite3_changes(impl_->db);
}

int Connection::Execute(std::string_view sql, const Params& params) {
  std::unique_ptr<Statement> statement = impl_->Prepare(sql, false);
  impl_->Bind(*statement, params);
  RunOutcome outcome;
  impl_->Run(*statement, &outcome);
  return outcome.changes;
}

void Connection::ExecuteEach(std::string_view sql, std::size_t rows,
                             const std::function<void(std::size_t, Params&)>& fill,
                             const std::function<void(std::size_t, const Error&)>& failed) {
  Params params;
  ExecuteEachBound(
      sql, rows,
      [&](std::size_t i, RowBinder& row) {
        params.clear();
        fill(i, params);
        for (const com::Variant& value : params) row.Value(value);
      },
      failed);
}

// ---------------------------------------------------------------------------
// RowBinder

int RowBinder::NextIndex() { return ++bound_; }

void RowBinder::Keep(int rc) {
  if (rc_ == SQLITE_OK) rc_ = rc;
}

void RowBinder::Int(std::int32_t value) { Keep(sqlite3_bind_int(statement_.get(), NextIndex(), value)); }

void RowBinder::Double(double value) {
  Keep(sqlite3_bind_double(statement_.get(), NextIndex(), value));
}

void RowBinder::Text(std::string_view value) { BindText(value, SQLITE_TRANSIENT); }

void RowBinder::SharedText(std::string_view value) { BindText(value, SQLITE_STATIC); }

void RowBinder::BindText(std::string_view value, void (*lifetime)(void*)) {
  const int index = NextIndex();
  // A length that does not fit an int would read as "up to the first zero
  // byte", past the end of a view.
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Keep(SQLITE_TOOBIG);
    return;
  }
  Keep(sqlite3_bind_text(statement_.get(), index, value.data(), static_cast<int>(value.size()),
                         lifetime));
}

void RowBinder::Value(const com::Variant& value) {
  const int index = NextIndex();
  Keep(BindVariant(statement_.get(), index, value, IsDateParam(statement_, index)));
}

void RowBinder::Check() const {
  int count = sqlite3_bind_parameter_count(statement_.get());
  if (bound_ != count) RaiseCountMismatch(count, static_cast<std::size_t>(bound_));
  Connection::Impl::CheckBind(rc_);
}

void Connection::ExecuteEachBound(std::string_view sql, std::size_t rows,
                                  const std::function<void(std::size_t, RowBinder&)>& bind,
                                  const std::function<void(std::size_t, const Error&)>& failed) {
  std::unique_ptr<Statement> statement;
  try {
    statement = impl_->Prepare(sql, false);
  } catch (const Error& e) {
    for (std::size_t i = 0; i < rows; ++i) failed(i, e);
    return;
  }
  for (std::size_t i = 0; i < rows; ++i) {
    RowBinder row(*statement);
    bind(i, row);
    try {
      row.Check();
      impl_->Run(*statement);
    } catch (const Error& e) {
      failed(i, e);
    }
    sqlite3_reset(statement->get());
  }
}

std::string_view ResultRow::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

void Connection::SelectEachBound(std::string_view sql, const std::function<void(RowBinder&)>& bind,
                                 const std::function<void(const ResultRow&)>& each) {
  std::unique_ptr<Statement> statement = impl_->Prepare(sql, false);
  RowBinder values(*statement);
  bind(values);
  values.Check();
  while (impl_->Step(statement->get()) == SQLITE_ROW) each(ResultRow(*statement));
}

namespace {
std::string SavepointName(int level) { return "tf_level_" + std::to_string(level); }
}  // namespace

int Connection::BeginTrans(Intent intent) {
  // IMMEDIATE takes the write lock at once: a transaction that read first
  // and wrote later could otherwise fail against another writer instead of
  // waiting for it.
  const char* begin = intent == Intent::kRead ? "BEGIN" : "BEGIN IMMEDIATE";
  impl_->Exec(impl_->level == 0 ? begin : "SAVEPOINT " + SavepointName(impl_->level + 1));
  return ++impl_->level;
}

void Connection::CommitTrans() {
  impl_->RequireOpen();
  if (impl_->level == 0) throw Error(SQLITE_ERROR, "No transaction is active.");
  if (sqlite3_get_autocommit(impl_->db)) {  // the database rolled it back after an error
    impl_->level = 0;
    throw Error(SQLITE_ABORT, "The transaction was rolled back after an error.");
  }
  impl_->Exec(impl_->level == 1 ? "COMMIT" : "RELEASE " + SavepointName(impl_->level));
  --impl_->level;
}

void Connection::RollbackTrans() {
  impl_->RequireOpen();
  if (impl_->level == 0) throw Error(SQLITE_ERROR, "No transaction is active.");
  if (sqlite3_get_autocommit(impl_->db)) {
    impl_->level = 0;
    return;
  }
  if (impl_->level == 1) {
    impl_->Exec("ROLLBACK");
  } else {
    std::string name = SavepointName(impl_->level);
    impl_->Exec("ROLLBACK TO " + name);
    impl_->Exec("RELEASE " + name);
  }
  --impl_->level;
}

int Connection::TransactionLevel() const { return impl_->level; }

Recordset Connection::OpenRecordset(std::string_view sql) { return OpenRecordset(sql, {}); }

Recordset Connection::OpenRecordset(std::string_view sql, const Params& params) {
  Recordset recordset;
  recordset.Open(sql, *this, params, kOpenKeyset, kLockOptimistic);
  return recordset;
}

}  // namespace tf::db
