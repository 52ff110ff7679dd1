/*
 * Stages the install step's runtime files in a temporary folder on construction, then lets tests
 * reach its database files past the store: copying the site template under a new name, running
 * SQL, and reading one value, each through a connection that opens and closes within the call.
 */
#include "install_folder.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>


namespace tf::test {

namespace {

class Db {
 public:
  explicit Db(const std::string& path) {
    // Opens read-write without create, so a missing file throws instead of giving an empty
    // database.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
    // Waits up to ten seconds on a lock another connection holds instead of failing at once as
    // busy.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

InstallFolder::InstallFolder() { StageInstall(dir_.path(), {"runtime"}); }

InstallFolder::~InstallFolder() = default;

void InstallFolder::AddSiteDatabase(const std::string& name) const {
  std::filesystem::copy_file(dir_.File("ProjectTemplate.mdb"), dir_.File(name));
}

void InstallFolder::Sql(const std::string& file, const std::string& statements) const {
  Db db(dir_.File(file));
  char* error = nullptr;
  if (sqlite3_exec(db.get(), statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

std::string InstallFolder::Value(const std::string& file, const std::string& query) const {
  Db db(dir_.File(file));
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  }
  // "(none)" means no row and "(null)" a NULL first column, so a test can tell the two apart.
  std::string value = "(none)";
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    value = text ? reinterpret_cast<const char*>(text) : "(null)";
  }
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace tf::test
