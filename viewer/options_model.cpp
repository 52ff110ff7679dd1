/*
 * Reads the options dialog's Top N boxes as counts and stores them. The Top rows and the
 * GlobalTopSettings flag are rewritten inside transactions on one or two connections and then
 * checkpointed. Only after that are the counts copied into the in-memory settings, so a failure
 * leaves those settings unchanged.
 */
#include "viewer/options_model.h"

#include <charconv>
#include <stdexcept>

#include "engine/common/path.h"
#include "engine/store/database.h"
#include "platform/db/connection.h"
#include "report/page_text.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {
namespace {

// Strips only spaces and tabs, so "  12\t" becomes "12"; a newline or other blank stays and makes
// the number unreadable.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(db::Connection& database) : database_(database) { database_.BeginTrans(); }
  // Only an uncommitted transaction is rolled back. A failed rollback is swallowed because a
  // destructor that throws while an exception unwinds the stack would end the program.
  ~Transaction() {
    if (committed_) return;
    try {
      database_.RollbackTrans();
    } catch (...) {
      // Closing the connection rolls back what is left.
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    // committed_ is set only after CommitTrans returns, so a commit that throws is still rolled
    // back by the destructor.
    database_.CommitTrans();
    committed_ = true;
  }

 private:
  db::Connection& database_;
  bool committed_ = false;
};

}  // namespace

std::optional<int> ReadTopCount(std::string_view text) {
  text = Trimmed(text);
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign or blank and must consume every character: " 25 " gives 25, while
  // "25x", "+5", "-3", "30000" and an empty box give nothing.
  if (text.empty() || error != std::errc() || ptr != end || value < 0 || value >= 30000) {
    return std::nullopt;
  }
  return value;
}

void SaveTopCounts(report::TopNSettings& top_n, const std::string& data_folder,
                   const std::string& site_database, const TopNBoxes& boxes, bool all_projects) {
  const std::string projects_path = JoinPath(data_folder, kProjectsDatabase);
  if (!all_projects && !report::IsPlainFileName(site_database)) {
    throw std::runtime_error("No project is selected");
  }
  std::array<std::optional<int>, report::kTopNEntries> counts;
  for (int i = 0; i < report::kTopNEntries; ++i) counts[i] = ReadTopCount(boxes[i]);

  db::Connection counts_database;
  counts_database.Open(all_projects ? projects_path : JoinPath(data_folder, site_database));
  db::Connection projects;
  // With all projects, the counts and the flag share the projects database and one connection;
  // otherwise the flag goes to the separately opened projects database.
  db::Connection& flag_database = all_projects ? counts_database : projects;
  if (!all_projects) projects.Open(projects_path);
  {
    Transaction counts_change(counts_database);
    counts_database.Execute("delete from tblsettingsinteger where [name] like 'Top*'");
    for (int i = 0; i < report::kTopNEntries; ++i) {
      // A box without a valid count only loses its row.
      if (!counts[i]) continue;
      counts_database.Execute(
          "insert into tblsettingsinteger ([name], integervalue)  values (?, ?)",
          {com::Variant(top_n.entries[i].name), com::Variant(*counts[i])});
    }
    std::optional<Transaction> flag_change;
    // A second transaction is opened only for a second connection; on a single connection the
    // counts' transaction already covers the flag.
    if (&flag_database != &counts_database) flag_change.emplace(flag_database);
    flag_database.Execute("delete from tblsettingsinteger where [name] = 'GlobalTopSettings'");
    flag_database.Execute(
        "insert into tblsettingsinteger ([name], integervalue) values ('GlobalTopSettings', ?)",
        {com::Variant(all_projects ? 1 : 0)});
    // If any Execute above throws, each Transaction still open rolls back as it leaves scope.
    if (flag_change) flag_change->Commit();
    counts_change.Commit();
  }
  // Into the files themselves, not only their logs: the service keeps them open.
  CheckpointDatabase(&counts_database);
  if (!all_projects) CheckpointDatabase(&projects);
  for (int i = 0; i < report::kTopNEntries; ++i) {
    // Entries whose box held no valid count keep their former count here.
    if (counts[i]) top_n.entries[i].count = std::to_string(*counts[i]);
  }
  top_n.global_flag = all_projects ? 1 : 0;
}

}  // namespace tf::viewer
