// The engine's access to its database files: open one as a connection that
// its holder owns, close it, run one statement with the failure turned into
// text, and the Variant converters used where values cross a component
// interface. The layer keeps no state and takes no lock: a connection
// opened kByLibrary serialises itself, and the holder of one opened
// kByCaller serialises its statements (a site through its database lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/common/files.h"
#include "engine/common/status_sink.h"
#include "platform/com/variant.h"
#include "platform/db/connection.h"

namespace tf {

// Empty when closed.
using ConnectionHolder = std::unique_ptr<db::Connection>;

// "The <file> database cannot be opened: <cause>" for a database that is
// there but shut to this account (the file or a folder above it); empty
// when it is missing or this account may read it.
std::string ShutDatabaseText(const std::string& path);
// Why the database at `path` could not be opened, as the programs say it:
// the shut database's text, else "Connection failure: <description>" with
// the database library's description.
std::string OpenFailureText(const std::string& path, const std::string& description);

// Opens the database file at `path` into `holder` (dropping what it held).
// The site, when given, shows "Opening database: <path>" and receives the
// error text of a failure (see OpenFailureText). 1 when
// open, 0 otherwise (the holder is then empty). See db::Connection for
// `serialization`.
int OpenDatabase(ConnectionHolder& holder, const std::string& path, StatusSink* site,
                 db::Connection::Serialization serialization = db::Connection::Serialization::kByLibrary);

// Opens the database at path into holder (dropping what it held) with the
// engine's command time-out; false with the database's description in
// error, the holder then empty.
bool OpenConnection(ConnectionHolder& holder, const std::string& path, std::string& error,
                    db::Connection::Serialization serialization = db::Connection::Serialization::kByLibrary);

// Closes and releases the holder's connection; an error from closing is
// ignored. An empty holder is left as it is.
void CloseDatabase(ConnectionHolder& holder);

// Runs one statement. 1 when it ran; 0 on a failure, with the database's
// description in `error_text` (when given) cut to error_size - 1 bytes.
// The text is emptied first. A missing or closed connection is a failure.
int ExecuteSql(db::Connection* connection, std::string_view sql, std::string* error_text = nullptr,
               std::size_t error_size = 0);
// The same with `params` bound to the statement's '?'s.
int ExecuteSql(db::Connection* connection, std::string_view sql, const db::Params& params,
               std::string* error_text = nullptr, std::size_t error_size = 0);

// The write-ahead log beside the database at `path`, where a commit lands
// until a checkpoint moves it into the file.
inline std::string WriteAheadLogPath(const std::string& path) { return path + "-wal"; }

// Puts what was committed to the connection's database, by any program,
// into the database file itself (see db::Connection::Checkpoint), so that
// a copy of the file alone holds it: called where a unit of work ends (a
// store, a run, a hand-over, a change of the site list). Never waits: what
// a reader elsewhere still needs (it holds an older snapshot) stays in the
// log, and the database is then owed a checkpoint (RetryOwedCheckpoints).
// False when something stays in the log, on a failure, or without a
// connection. Called under the holder's lock, as every statement is.
bool CheckpointDatabase(db::Connection* connection);
// Owes the database at `path` a checkpoint when its log, as `wal` stamps
// it, may hold work that this process has not seen reach the file: work
// any program left there (one that ended while a reader held an older
// snapshot, or never checkpointed), which no checkpoint of this process's
// own would try. Costs a look-up: the rounds call it for every site they
// look at. A log that is empty or gone owes nothing.
void OweCheckpointIfLogged(const std::string& path, const FileStamp& wal);
// Checkpoints again, each on a connection of its own that never waits for
// a lock (a database in use is tried at the next call), the databases
// owed one; those still short stay owed, those gone are dropped. May copy
// many pages of a run: the programs that keep running (the console, the
// service) call it after each round of following the stored sites, holding
// no lock (SiteFollower::MoveLoggedWork). How many databases it opened.
std::size_t RetryOwedCheckpoints();

// A string Variant (directly or by reference) as text, cut to size - 1
// bytes; a null string is the empty text. Another type sets the thread's
// error information and gives 0, leaving `text` as it was.
int GetVariantString(const com::Variant& value, std::string& text, std::size_t size);

// A 16- or 32-bit integer (signed or unsigned, or machine size), a real (cut
// toward zero) or a string read as a decimal integer (leading blanks, a sign,
// digits up to the first non-digit; 0 when none), directly or by reference.
// Another type sets the thread's error information and gives 0, leaving
// `number` as it was.
int GetVariantLong(const com::Variant& value, std::int32_t& number);

void MakeVariantString(com::Variant& out, std::string_view text);
void MakeVariantLong(com::Variant& out, std::int32_t value);

}  // namespace tf
