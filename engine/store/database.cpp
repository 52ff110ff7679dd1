#include "engine/store/database.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/common/path.h"
#include "engine/common/text.h"
#include "engine/logs/file_access.h"
#include "platform/com/error_info.h"

namespace tf {
namespace {

constexpr int kCommandTimeoutSeconds = 3600;
// The description of a failed open is kept to this many bytes.
constexpr std::size_t kDescriptionSize = 1000;

std::int32_t Clamp(double value) {
  if (std::isnan(value)) return 0;
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // toward zero
}

// Leading blanks, one sign, digits up to the first non-digit; past the
// 32-bit range the value stays at its limit.
std::int32_t ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return Clamp(negative ? -value : value);
}

}  // namespace

std::string ShutDatabaseText(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  std::string cause;
  if (error) {
    if (error != std::errc::no_such_file_or_directory) {
      cause = FileErrorCause(FileErrorFromErrno(error.value()));
    }
  } else if (std::filesystem::exists(status) && !IsFileReadable(path)) {
    cause = FileErrorCause(FileErrorFromErrno(EACCES));
  }
  if (cause.empty()) return {};
  return "The " + std::string(FileNameOf(path)) + " database cannot be opened: " + cause;
}

std::string OpenFailureText(const std::string& path, const std::string& description) {
  std::string shut = ShutDatabaseText(path);
  return shut.empty() ? "Connection failure: " + description : shut;
}

bool OpenConnection(ConnectionHolder& holder, const std::string& path, std::string& error,
                    db::Connection::Serialization serialization) {
  CloseDatabase(holder);
  auto connection = std::make_unique<db::Connection>();
  try {
    connection->SetCommandTimeout(kCommandTimeoutSeconds);
    connection->Open(path, serialization);
  } catch (const db::Error& e) {
    SafeCopy(error, e.description(), kDescriptionSize);
    return false;
  }
  holder = std::move(connection);
  return true;
}

int OpenDatabase(ConnectionHolder& holder, const std::string& path, StatusSink* site,
                 db::Connection::Serialization serialization) {
  if (site) site->SetStatus("Opening database: " + path);
  std::string error;
  try {
    if (OpenConnection(holder, path, error, serialization)) return 1;
    error = OpenFailureText(path, error);
  } catch (const std::bad_alloc&) {
    error = "Unable to create connection";
  }
  if (site) site->SetError(error);
  return 0;
}

void CloseDatabase(ConnectionHolder& holder) {
  if (!holder) return;
  try {
    holder->Close();
  } catch (const db::Error&) {
  }
  holder.reset();
}

int ExecuteSql(db::Connection* connection, std::string_view sql, std::string* error_text,
               std::size_t error_size) {
  return ExecuteSql(connection, sql, {}, error_text, error_size);
}

int ExecuteSql(db::Connection* connection, std::string_view sql, const db::Params& params,
               std::string* error_text, std::size_t error_size) {
  if (error_text) error_text->clear();
  if (connection == nullptr) {  // the holder's database could not be opened
    if (error_text) {
      SafeCopy(*error_text, "Operation is not allowed when the object is closed.", error_size);
    }
    return 0;
  }
  try {
    connection->Execute(sql, params);
    return 1;
  } catch (const db::Error& e) {
    if (error_text) SafeCopy(*error_text, e.description(), error_size);
    return 0;
  }
}

namespace {

// What this process knows of the databases' logs: those owed a checkpoint,
// by path, and for each the log's stamp when a checkpoint last found all of
// it in the file. A log stamped alike still holds only that.
class CheckpointLedger {
 public:
  void Owe(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    owed_.insert(path);
  }
  void OweUnlessMoved(const std::string& path, const FileStamp& wal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!MovedLocked(path, wal)) owed_.insert(path);
  }
  bool Moved(const std::string& path, const FileStamp& wal) {
    std::lock_guard<std::mutex> lock(mutex_);
    return MovedLocked(path, wal);
  }
  // A stamp taken before a checkpoint that moved the whole log: all that
  // the log held then is in the file. One taken within a write time's tick
  // could stamp later work alike, and is not kept.
  void NoteMoved(const std::string& path, const FileStamp& wal) {
    if (!StampSettled(wal)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    moved_[path] = wal;
  }
  void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    moved_.erase(path);
  }
  std::set<std::string> TakeOwed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(owed_, {});
  }

 private:
  bool MovedLocked(const std::string& path, const FileStamp& wal) const {
    auto moved = moved_.find(path);
    return moved != moved_.end() && moved->second == wal;
  }

  std::mutex mutex_;
  std::set<std::string> owed_;
  std::unordered_map<std::string, FileStamp> moved_;
};

CheckpointLedger& Ledger() {
  static CheckpointLedger ledger;
  return ledger;
}

// Whether the log of the database at `path` is all in its file now; a
// database that is gone, or whose log is, owes nothing, nor does one whose
// log was seen moved since it was owed (a look at the site checkpointed it).
// `opened` counts the connections it opened.
bool CheckpointedAgain(const std::string& path, std::size_t& opened) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    Ledger().Forget(path);
    return true;
  }
  const FileStamp wal = StampOf(WriteAheadLogPath(path));
  if (wal.size == 0 || Ledger().Moved(path, wal)) return true;
  ++opened;
  try {
    db::Connection connection;
    // A lock another program holds fails the open or the checkpoint at once.
    connection.SetCommandTimeout(0);
    connection.Open(path);
    if (!connection.Checkpoint()) return false;
  } catch (const db::Error&) {
    return false;
  }
  Ledger().NoteMoved(path, wal);
  return true;
}

}  // namespace

bool CheckpointDatabase(db::Connection* connection) {
  if (connection == nullptr || !connection->IsOpen()) return false;
  const FileStamp wal = StampOf(WriteAheadLogPath(connection->path()));
  bool done = false;
  try {
    done = connection->Checkpoint();
  } catch (const db::Error&) {
  }
  if (done) {
    Ledger().NoteMoved(connection->path(), wal);
  } else {
    Ledger().Owe(connection->path());
  }
  return done;
}

void OweCheckpointIfLogged(const std::string& path, const FileStamp& wal) {
  if (wal.size > 0) Ledger().OweUnlessMoved(path, wal);
}

std::size_t RetryOwedCheckpoints() {
  std::size_t opened = 0;
  for (const std::string& path : Ledger().TakeOwed()) {
    if (!CheckpointedAgain(path, opened)) Ledger().Owe(path);
  }
  return opened;
}

int GetVariantString(const com::Variant& value, std::string& text, std::size_t size) {
  if (value.base_type() != com::VT_BSTR) {
    com::SetErrorInfo("Invalid data type passed where string expected");
    return 0;
  }
  SafeCopy(text, value.bstr().str(), size);
  return 1;
}

int GetVariantLong(const com::Variant& value, std::int32_t& number) {
  const com::Variant& v = value.Deref();
  switch (v.base_type()) {
    case com::VT_I2: number = v.i2(); return 1;
    case com::VT_I4:
    case com::VT_INT: number = v.i4(); return 1;
    case com::VT_UI2: number = v.ui2(); return 1;
    case com::VT_UI4:
    case com::VT_UINT: number = static_cast<std::int32_t>(v.ui4()); return 1;
    case com::VT_R4: number = Clamp(v.r4()); return 1;
    case com::VT_R8: number = Clamp(v.r8()); return 1;
    case com::VT_BSTR: {
      std::string text;
      GetVariantString(v, text, 20);
      number = ReadDecimal(text);
      return 1;
    }
    default:
      com::SetErrorInfo("Invalid data type passed where long integer expected");
      return 0;
  }
}

void MakeVariantString(com::Variant& out, std::string_view text) { out = com::Variant(com::Bstr(text)); }

void MakeVariantLong(com::Variant& out, std::int32_t value) { out = com::Variant::I4(value); }

}  // namespace tf
