/*
 * Reads every row of one SELECT into memory when it opens, along with each row's rowid when the
 * translation added one, and then serves moves, reads and edits from those copies. An edit or new
 * row lives in `edited`, with a `dirty` mark per field. Update, or any move through BeforeMove,
 * writes the dirty fields with an UPDATE by rowid or an INSERT built in SQLite's dialect. Refresh
 * then reads the writable columns back so the copy matches the database. The public methods
 * forward to Impl, and Close swaps in a fresh, closed Impl, which drops any unsaved edit.
 */
#include "platform/db/recordset.h"

#include "platform/db/connection_impl.h"
#include "platform/db/text.h"
#include "platform/db/values.h"

namespace tf::db {
namespace {

const char kNoCurrentRecord[] =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
    "a current record.";
const char kNotUpdatable[] = "Current Recordset does not support updating.";

// SQLite gives null for the table and origin of an expression column; that becomes empty text,
// which Writable reads as not writable.
std::string Text(const char* text) { return text ? text : ""; }

// A result column: its name, and where it comes from when it is a column
// of a table (the table and column an update writes).
struct Column {
  std::string name;
  std::string table;
  std::string origin;
  // Only kDeclared makes Write bind the value as a date target; the mode also decides how
  // ReadColumn turns the stored value into a Variant.
  DateMode dates = DateMode::kExpression;
};

}  // namespace

class Recordset::Impl {
 public:
  void Open(std::string_view sql, Connection::Impl& connection, const Params& params, bool updatable);

  void RequireOpen() const {
    if (connection == nullptr) throw Error(SQLITE_MISUSE, kClosed);
  }
  // While adding, the new row counts as current wherever position stands, and its fields come from
  // `edited`.
  bool HasCurrent() const { return mode == kAdd || (position >= 0 && position < Count()); }
  void RequireCurrent() const {
    RequireOpen();
    if (!HasCurrent()) throw Error(SQLITE_ERROR, kNoCurrentRecord);
  }
  int Count() const { return static_cast<int>(rows.size()); }
  int Index(std::string_view name) const;
  void CheckIndex(int index) const;
  const com::Variant& Value(int index) const;
  void Set(int index, const com::Variant& value);
  void Update();
  // Leaving the current row saves its edit.
  void BeforeMove() {
    RequireOpen();
    Update();
  }

  enum Mode { kNone, kEdit, kAdd };

  Connection::Impl* connection = nullptr;
  std::vector<Column> columns;
  std::vector<Row> rows;
  std::vector<sqlite3_int64> row_ids;
  std::string table;  // where updates go; empty when the rows cannot be updated
  // Opening sets 0; with no rows, 0 equals Count(), so IsEof and IsBof are both true.
  int position = 0;   // -1 before the first row, Count() after the last
  Mode mode = kNone;
  Row edited;
  std::vector<bool> dirty;

 private:
  void Write();
  void Refresh(int row);
  bool Writable(int index) const { return SameText(columns[index].table, table) && !columns[index].origin.empty(); }
};

// Members are assigned only after every row has been read, so a failure leaves this Impl closed,
// as Recordset::Open's Close made it.
void Recordset::Impl::Open(std::string_view sql, Connection::Impl& conn, const Params& params, bool updatable) {
  conn.RequireOpen();
  std::unique_ptr<Statement> statement;
  try {
    // Asking for the row id lets the translation append it as a hidden last column.
    statement = conn.Prepare(sql, updatable);
  } catch (const Error&) {
    if (!updatable) throw;
    statement = conn.Prepare(sql, false);  // a view, say, has no row ids
  }
  conn.Bind(*statement, params);
  sqlite3_stmt* stmt = statement->get();
  const Translation& translation = statement->translation();
  int total = sqlite3_column_count(stmt);
  // The translation's appended columns come last and are not shown; for example, 5 columns with 1
  // hidden show 4, and the row id is read from index 4.
  int shown = total - translation.hidden_columns;
  std::vector<Column> result;
  for (int i = 0; i < shown; ++i) {
    result.push_back({Text(sqlite3_column_name(stmt, i)), Text(sqlite3_column_table_name(stmt, i)),
                      Text(sqlite3_column_origin_name(stmt, i)), DateModeOf(sqlite3_column_decltype(stmt, i))});
  }
  std::vector<Row> read;
  std::vector<sqlite3_int64> ids;
  while (conn.Step(stmt) == SQLITE_ROW) {
    Row row;
    row.reserve(static_cast<std::size_t>(shown));
    for (int i = 0; i < shown; ++i) row.push_back(ReadColumn(stmt, i, result[i].dates));
    read.push_back(std::move(row));
    if (translation.has_row_id) ids.push_back(sqlite3_column_int64(stmt, total - 1));
  }
  // Called after the statement has run, so that data definition it ran makes the connection's
  // cached translations and columns stale.
  conn.Ran(*statement);
  connection = &conn;
  columns = std::move(result);
  rows = std::move(read);
  row_ids = std::move(ids);
  // Without row ids there is nothing for an UPDATE to find the row by, so the empty table makes
  // Set and AddNew raise.
  table = translation.has_row_id ? translation.table : "";
  position = 0;
  mode = kNone;
}

int Recordset::Impl::Index(std::string_view name) const {
  RequireOpen();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (SameText(columns[i].name, name)) return static_cast<int>(i);
  }
  throw Error(SQLITE_ERROR, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

void Recordset::Impl::CheckIndex(int index) const {
  RequireOpen();
  if (index < 0 || index >= static_cast<int>(columns.size())) {
    throw Error(SQLITE_RANGE, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  }
}

const com::Variant& Recordset::Impl::Value(int index) const {
  CheckIndex(index);
  RequireCurrent();
  // During an edit or add, reads see the assigned but unsaved values.
  return mode == kNone ? rows[static_cast<std::size_t>(position)][static_cast<std::size_t>(index)]
                       : edited[static_cast<std::size_t>(index)];
}

void Recordset::Impl::Set(int index, const com::Variant& value) {
  CheckIndex(index);
  RequireCurrent();
  if (table.empty()) throw Error(SQLITE_READONLY, kNotUpdatable);
  if (!Writable(index)) throw Error(SQLITE_READONLY, "Field '" + columns[index].name + "' cannot be updated.");
  // The first assignment copies the current row into `edited`; under kAdd, AddNew has already
  // filled it with Nulls and cleared `dirty`.
  if (mode == kNone) {
    mode = kEdit;
    edited = rows[static_cast<std::size_t>(position)];
    dirty.assign(columns.size(), false);
  }
  edited[static_cast<std::size_t>(index)] = value.Deref();
  dirty[static_cast<std::size_t>(index)] = true;
}

void Recordset::Impl::Update() {
  if (mode == kNone) return;
  Write();
  mode = kNone;
  edited.clear();
}

// If Write raises, Update never resets the mode, so the edit stays pending and can be retried or
// cancelled.
void Recordset::Impl::Write() {
  // Two result columns may name one table column; the last value wins.
  std::vector<std::size_t> targets;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!dirty[i]) continue;
    // For example, with columns 0 and 2 both from origin Qty and both dirty, index 0 is dropped
    // when 2 arrives and only edited[2] is written.
    std::erase_if(targets, [&](std::size_t k) { return SameText(columns[k].origin, columns[i].origin); });
    targets.push_back(i);
  }
  // An add with nothing assigned still inserts a row, using the table's defaults.
  if (mode == kEdit && targets.empty()) return;
  std::string names, marks;
  for (std::size_t i : targets) {
    const char* comma = names.empty() ? "" : ", ";
    names += comma + QuoteName(columns[i].origin) + (mode == kEdit ? " = ?" : "");
    marks += std::string(comma) + "?";
  }
  // Two targets with origins A and B give "UPDATE t SET A = ?, B = ? WHERE rowid = ?" when
  // editing, or "INSERT INTO t (A, B) VALUES (?, ?)" when adding, with names passed through
  // QuoteName.
  std::string sql = mode == kEdit ? "UPDATE " + QuoteName(table) + " SET " + names + " WHERE rowid = ?"
                    : targets.empty() ? "INSERT INTO " + QuoteName(table) + " DEFAULT VALUES"
                    : "INSERT INTO " + QuoteName(table) + " (" + names + ") VALUES (" + marks + ")";
  std::unique_ptr<Statement> statement = connection->PrepareNative(sql);
  sqlite3_stmt* stmt = statement->get();
  int p = 1;
  for (std::size_t i : targets) {
    connection->BindValue(stmt, p++, edited[i], columns[i].dates == DateMode::kDeclared);
  }
  // The rowid takes the parameter after the last value, for example p = 3 after two targets.
  if (mode == kEdit) {
    Connection::Impl::CheckBind(sqlite3_bind_int64(stmt, p, row_ids[static_cast<std::size_t>(position)]));
  }
  RunOutcome outcome;
  connection->Run(*statement, &outcome);
  if (mode == kEdit) {
    // No changed row means the rowid no longer exists in the table.
    if (outcome.changes == 0) {
      throw Error(SQLITE_NOTFOUND,
                  "Row cannot be located for updating. Some values may have been changed since it was last read.");
    }
    rows[static_cast<std::size_t>(position)] = edited;
  } else {
    // The inserted row goes to the end and becomes current, wherever position stood before AddNew.
    rows.push_back(edited);
    row_ids.push_back(outcome.last_row_id);
    position = Count() - 1;
  }
  // The stored copy is replaced by what the database holds, so defaults and converted values show
  // at once.
  Refresh(position);
}

// Reads back the row as the database holds it (converted dates, defaults,
// the autonumber of a new row).
void Recordset::Impl::Refresh(int row) {
  std::string names;
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!Writable(static_cast<int>(i))) continue;
    names += (indexes.empty() ? "" : ", ") + QuoteName(columns[i].origin);
    indexes.push_back(i);
  }
  // A recordset with no writable column has nothing to read back.
  if (indexes.empty()) return;
  std::unique_ptr<Statement> statement =
      connection->PrepareNative("SELECT " + names + " FROM " + QuoteName(table) + " WHERE rowid = ?");
  sqlite3_stmt* stmt = statement->get();
  Connection::Impl::CheckBind(sqlite3_bind_int64(stmt, 1, row_ids[static_cast<std::size_t>(row)]));
  // If the row is no longer there, the copy stays as written.
  if (connection->Step(stmt) != SQLITE_ROW) return;
  Row& values = rows[static_cast<std::size_t>(row)];
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    // Column k of this SELECT is result column indexes[k].
    values[indexes[k]] = ReadColumn(stmt, static_cast<int>(k), columns[indexes[k]].dates);
  }
}

// ---------------------------------------------------------------------------

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

void Recordset::Open(std::string_view sql, Connection& connection, CursorType cursor, LockType lock) {
  Open(sql, connection, {}, cursor, lock);
}

void Recordset::Open(std::string_view sql, Connection& connection, const Params& params, CursorType,
                     LockType lock) {
  Close();
  impl_->Open(sql, connection.impl(), params, lock != kLockReadOnly);
}

void Recordset::Close() { impl_ = std::make_unique<Impl>(); }

// A moved-from Recordset has no Impl and reads as closed.
bool Recordset::IsOpen() const { return impl_ && impl_->connection != nullptr; }

bool Recordset::IsEof() const {
  impl_->RequireOpen();
  // While adding, the recordset is at neither end.
  return impl_->mode != Impl::kAdd && impl_->position >= impl_->Count();
}

bool Recordset::IsBof() const {
  impl_->RequireOpen();
  // True before the first row and also on an empty recordset at any position.
  return impl_->mode != Impl::kAdd && (impl_->position < 0 || impl_->Count() == 0);
}

void Recordset::MoveNext() {
  // The edit is saved first; if saving raises, the position does not change.
  impl_->BeforeMove();
  // With 3 rows, MoveNext from position 2 reaches 3, which is EOF; a further MoveNext raises.
  if (impl_->position >= impl_->Count()) throw Error(SQLITE_ERROR, kNoCurrentRecord);
  ++impl_->position;
}

void Recordset::MovePrevious() {
  impl_->BeforeMove();
  // Position 0 moves to -1, which is BOF; a further MovePrevious raises.
  if (impl_->position < 0) throw Error(SQLITE_ERROR, kNoCurrentRecord);
  --impl_->position;
}

void Recordset::MoveFirst() {
  impl_->BeforeMove();
  if (impl_->Count() == 0) throw Error(SQLITE_ERROR, kNoCurrentRecord);
  impl_->position = 0;
}

void Recordset::MoveLast() {
  impl_->BeforeMove();
  if (impl_->Count() == 0) throw Error(SQLITE_ERROR, kNoCurrentRecord);
  impl_->position = impl_->Count() - 1;
}

int Recordset::RecordCount() const {
  impl_->RequireOpen();
  return impl_->Count();
}

int Recordset::AbsolutePosition() const {
  impl_->RequireOpen();
  // -1 at BOF, at EOF, and while adding.
  return impl_->mode != Impl::kAdd && impl_->position >= 0 && impl_->position < impl_->Count()
             ? impl_->position
             : -1;
}

int Recordset::FieldCount() const {
  impl_->RequireOpen();
  return static_cast<int>(impl_->columns.size());
}

const std::string& Recordset::FieldName(int index) const {
  impl_->CheckIndex(index);
  return impl_->columns[static_cast<std::size_t>(index)].name;
}

const com::Variant& Recordset::Field(std::string_view name) const { return impl_->Value(impl_->Index(name)); }
const com::Variant& Recordset::Field(int index) const { return impl_->Value(index); }

void Recordset::SetField(std::string_view name, const com::Variant& value) { impl_->Set(impl_->Index(name), value); }
void Recordset::SetField(int index, const com::Variant& value) { impl_->Set(index, value); }

void Recordset::AddNew() {
  // A pending edit is saved before the new row starts; position does not change until Update
  // appends the row.
  impl_->BeforeMove();
  if (impl_->table.empty()) throw Error(SQLITE_READONLY, kNotUpdatable);
  impl_->mode = Impl::kAdd;
  impl_->edited.assign(impl_->columns.size(), com::Variant::Null());
  impl_->dirty.assign(impl_->columns.size(), false);
}

void Recordset::Update() {
  impl_->RequireOpen();
  impl_->Update();
}

void Recordset::CancelUpdate() {
  impl_->RequireOpen();
  // After a cancelled AddNew the current row is again the one it was before; `dirty` is left as is
  // because the next Set or AddNew reassigns it.
  impl_->mode = Impl::kNone;
  impl_->edited.clear();
}

bool Recordset::IsEditing() const { return impl_->mode != Impl::kNone; }

// The edit is saved first. Rows are copied from the current one up to `count` or the end, and
// position moves past them: to EOF when all are read. From BOF, or with count 0, nothing is
// returned.
std::vector<Row> Recordset::GetRows(int count) {
  impl_->BeforeMove();
  std::vector<Row> out;
  while (impl_->position >= 0 && impl_->position < impl_->Count() &&
         (count < 0 || static_cast<int>(out.size()) < count)) {
    out.push_back(impl_->rows[static_cast<std::size_t>(impl_->position++)]);
  }
  return out;
}

}  // namespace tf::db
