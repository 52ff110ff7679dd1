// The site's log file patterns as the settings keys LogStream1 to
// LogStreamN, one per pattern, and the migration of the older
// LogFileDirectory and LogFileMask pair; and the places in the logs of the
// patterns the site no longer has, kept for their return.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/common/path.h"
#include "engine/common/text.h"
#include "engine/logs/log_progress.h"
#include "engine/logs/log_stream.h"
#include "engine/logs/log_stream_value.h"
#include "engine/logs/same_files.h"
#include "engine/site/site.h"
#include "engine/store/field_values.h"
#include "engine/store/left_log_streams.h"
#include "engine/store/log_file_ends.h"
#include "engine/store/transaction.h"
#include "platform/db/recordset.h"

namespace tf {

namespace {

constexpr std::size_t kStreamValueSize = kMaxLogStreamValueLength;
constexpr std::size_t kLegacyValueSize = 300;
constexpr std::size_t kErrorSize = 500;

// The places kept of patterns that left: those that left last.
constexpr std::size_t kMaxLeftLogStreams = 1000;

constexpr std::string_view kStreamKeyPrefix = "LogStream";
// The numbered rows: the prefix, then digits only. The range finds them
// by the index on Name, without a look at the site's other settings.
constexpr char kStreamRows[] =
    " FROM tblSettingsString WHERE Name >= 'LogStream0' AND Name < 'LogStream:'"
    " AND Name NOT LIKE 'LogStream*[!0-9]*'";

std::string StreamKey(int number) { return std::string(kStreamKeyPrefix) + std::to_string(number); }

// The numbered rows in the order of their numbers, however many digits
// they have (leading zeros aside), as one query orders them: the key's
// digits without leading zeros, shorter first, then as text.
const std::string kStreamRowsInOrder = [] {
  const std::string digits = "ltrim(substr(Name, " +
                             std::to_string(kStreamKeyPrefix.size() + 1) + "), '0')";
  return std::string(kStreamRows) + " ORDER BY length(" + digits + "), " + digits + ", Name";
}();

struct StoredStreamRows {
  std::vector<std::string> names;   // the first rows' keys, in order
  std::vector<std::string> values;  // the first rows, up to the bound
  std::size_t left = 0;             // the stored rows past the bound
};

// The rows of the lowest numbers, one more than a site may have at most,
// so that a site stored with ever so many costs no more time and memory
// than one with that many; those past the bound are only counted.
StoredStreamRows ReadStreamRows(db::Connection* connection) {
  StoredStreamRows rows;
  if (connection == nullptr) return rows;
  try {
    db::Recordset rs;
    rs.Open("SELECT Name, StringValue" + kStreamRowsInOrder + " LIMIT " +
                std::to_string(kMaxLogFilePatterns + 1),
            *connection);
    for (; !rs.IsEof(); rs.MoveNext()) {
      rows.names.push_back(TextFieldValue(rs.Field(0), kStreamValueSize));
      rows.values.push_back(TextFieldValue(rs.Field(1), kStreamValueSize));
    }
  } catch (const db::Error&) {
    return {};
  }
  if (rows.values.size() <= kMaxLogFilePatterns) return rows;
  rows.names.resize(kMaxLogFilePatterns);
  rows.values.resize(kMaxLogFilePatterns);
  try {
    db::Recordset count;
    count.Open(std::string("SELECT COUNT(*)") + kStreamRows, *connection);
    if (!count.IsEof()) rows.left = static_cast<std::size_t>(count.Field(0).ToInt32());
  } catch (const db::Error&) {
  }
  rows.left = std::max(rows.left, kMaxLogFilePatterns + 1) - kMaxLogFilePatterns;
  return rows;
}

// The furthest place known of one pattern, as a stored value and as read
// from it.
struct Place {
  std::string value;
  LogProgress reached;
  bool listed = false;  // the site had the pattern until now
  bool kept = false;    // a row of the patterns that left holds it
};
using Places = std::unordered_map<std::string, Place>;

// The stored value read with the file ends kept beside it.
LogStreamValue ReadStoredValue(std::string_view value, LogFileEnds& ends) {
  LogStreamValue read = ReadLogStreamValue(value);
  ends.Complete(read);
  return read;
}

// The progress a pattern reached, stored as `value`, as the place of its
// pattern, unless one noted before read further.
Place& NotePlace(Places& places, std::string pattern, LogProgress reached, std::string value) {
  auto [at, added] = places.try_emplace(std::move(pattern));
  Place& place = at->second;
  if (added || reached.ReadFurtherThan(place.reached)) {
    place.value = std::move(value);
    place.reached = std::move(reached);
  }
  return place;
}
Place& NotePlace(Places& places, std::string value, LogFileEnds& ends) {
  LogStreamValue read = ReadStoredValue(value, ends);
  return NotePlace(places, std::move(read.pattern), std::move(read.progress), std::move(value));
}

// The places of the patterns that left: those kept, and those of the
// streams the site dropped since its last store (a run's may have read past
// its row).
Places LeftPlaces(db::Connection* connection, const LogStreamList& dropped, LogFileEnds& ends) {
  Places places;
  if (connection == nullptr) return places;
  for (LeftLogStream& row : ReadLeftLogStreams(*connection)) {
    NotePlace(places, std::move(row.value), ends).kept = true;
  }
  for (const auto& stream : dropped) {
    NotePlace(places, stream->file_pattern(), stream->progress(), FormatLogStreamValue(*stream)).listed = true;
  }
  return places;
}

// The places of the site's rows: the patterns it had until now.
void NoteRowPlaces(Places& places, const StoredStreamRows& rows, LogFileEnds& ends) {
  for (const std::string& value : rows.values) NotePlace(places, value, ends).listed = true;
}

// The site's streams by their patterns.
std::unordered_map<std::string_view, CLogStream*> ListedStreams(const LogStreamList& streams) {
  std::unordered_map<std::string_view, CLogStream*> listed;
  for (const auto& stream : streams) {
    if (stream) listed.try_emplace(stream->file_pattern(), stream.get());
  }
  return listed;
}

// The furthest place of each set of files among the places given, by the
// files each was reached in (FilesNamed): a place goes only to a pattern
// that names those very files, however its text spells them. Folders are
// looked at only for the wildcards that two texts share.
class FurthestByFiles {
 public:
  // A pattern whose place, when given, may go to others of its files.
  void Add(std::string_view pattern, const LogProgress* place) {
    texts_[FoldedWildcard(pattern)].insert(pattern);
    if (place != nullptr && place->any()) places_.emplace_back(pattern, place);
  }
  // Once all are added.
  void Group() {
    for (const auto& [pattern, place] : places_) {
      if (!Shared(pattern)) continue;
      std::optional<NamedFiles> files = named_.ReachedIn(pattern, *place);
      if (!files) continue;
      auto [at, added] = furthest_.try_emplace(std::move(*files), place);
      if (!added && place->ReadFurtherThan(*at->second)) at->second = place;
    }
  }
  // The furthest place of the files the pattern names now.
  const LogProgress* NamedNow(std::string_view pattern) {
    return Shared(pattern) ? Find(named_.Now(pattern)) : nullptr;
  }
  // The furthest place of the files a place of the pattern was reached in.
  const LogProgress* ReachedIn(std::string_view pattern, const LogProgress& place) {
    return Shared(pattern) ? Find(named_.ReachedIn(pattern, place)) : nullptr;
  }

 private:
  bool Shared(std::string_view pattern) const {
    auto at = texts_.find(FoldedWildcard(pattern));
    return at != texts_.end() && at->second.size() > 1;
  }
  const LogProgress* Find(const std::optional<NamedFiles>& files) const {
    if (!files) return nullptr;
    auto at = furthest_.find(*files);
    return at == furthest_.end() ? nullptr : at->second;
  }

  FilesNamed named_;
  // The texts of each wildcard, to tell those that two share.
  std::unordered_map<std::string, std::unordered_set<std::string_view>> texts_;
  std::vector<std::pair<std::string_view, const LogProgress*>> places_;
  std::unordered_map<NamedFiles, const LogProgress*, NamedFilesHash> furthest_;
};

// The further of `place` and `other` (none).
void TakeFurther(const LogProgress*& place, const LogProgress* other) {
  if (other != nullptr && other->ReadFurtherThan(*place)) place = other;
}

// Every stream goes on from the furthest place known of the files it
// names: its own, another listed pattern's reached in the same files, or
// that of a pattern that left, reached in them, however their texts spell
// them (so a second pattern of the same files reads none of them again).
// A stream that has read nothing yet also takes its own pattern's place,
// wherever that was reached: a pattern named again is read as if it had
// never left.
void TakePlaces(LogStreamList& streams, const Places& places) {
  const auto listed = ListedStreams(streams);
  FurthestByFiles known;
  for (const auto& stream : streams) {
    if (stream) known.Add(stream->file_pattern(), &stream->progress());
  }
  for (const auto& [pattern, place] : places) {
    auto own = listed.find(pattern);
    bool superseded = own != listed.end() && own->second->progress().any();
    known.Add(pattern, superseded ? nullptr : &place.reached);
  }
  known.Group();
  // Taken once all are found, so that no stream's move changes another's.
  std::vector<std::pair<CLogStream*, LogProgress>> moves;
  for (const auto& stream : streams) {
    if (!stream) continue;
    const LogProgress* furthest = &stream->progress();
    if (!furthest->any()) {
      auto own = places.find(stream->file_pattern());
      if (own != places.end()) TakeFurther(furthest, &own->second.reached);
    }
    TakeFurther(furthest, known.NamedNow(stream->file_pattern()));
    if (furthest != &stream->progress()) moves.emplace_back(stream.get(), *furthest);
  }
  for (auto& [stream, progress] : moves) stream->SetProgress(progress);
}

// The places of the patterns that leave with this list are kept, each
// under its own text, so that the text named again finds it whatever
// became of other spellings of its files; a kept place is moved on where a
// listed pattern read further in the files it was reached in, and
// forgotten once its own pattern is back in the list and has read.
bool KeepPlacesOfLeaving(db::Connection& connection, const LogStreamList& streams,
                         const Places& places, LogFileEnds& ends, std::string& error) {
  const auto listed = ListedStreams(streams);
  std::vector<std::string> returned;
  std::vector<std::pair<const std::string*, const Place*>> unlisted;
  FurthestByFiles listed_places;
  for (const auto& [pattern, place] : places) {
    auto own = listed.find(pattern);
    if (own == listed.end()) {
      unlisted.emplace_back(&pattern, &place);
      listed_places.Add(pattern, nullptr);
    } else if (place.kept && own->second->progress().any()) {
      returned.push_back(pattern);
    }
  }
  std::vector<LeftLogStream> leaving, moved_on;
  std::vector<std::pair<const std::string*, StoredLogStream>> written;
  if (!unlisted.empty()) {
    for (const auto& stream : streams) {
      if (stream) listed_places.Add(stream->file_pattern(), &stream->progress());
    }
    listed_places.Group();
    for (const auto& [pattern, place] : unlisted) {
      const LogProgress* furthest = &place->reached;
      TakeFurther(furthest, listed_places.ReachedIn(*pattern, place->reached));
      const bool moved = furthest != &place->reached;
      if (!furthest->any() || (!place->listed && !moved)) continue;
      StoredLogStream stored = FormatStoredLogStream(*pattern, *furthest);
      std::string value = moved ? stored.value : place->value;
      if (place->listed) {
        leaving.push_back({*pattern, std::move(value)});
      } else if (value != place->value) {
        moved_on.push_back({*pattern, std::move(value)});
      } else {
        continue;
      }
      written.emplace_back(pattern, std::move(stored));
    }
  }
  // In the order of their patterns, whatever the map's.
  auto by_pattern = [](const LeftLogStream& a, const LeftLogStream& b) { return a.pattern < b.pattern; };
  std::sort(leaving.begin(), leaving.end(), by_pattern);
  std::sort(moved_on.begin(), moved_on.end(), by_pattern);
  ForgetLeftLogStreams(connection, returned);
  if (!MoveLeftLogStreamsOn(connection, moved_on, error) ||
      !KeepLeftLogStreams(connection, leaving, kMaxLeftLogStreams, error)) {
    return false;
  }
  for (const auto& [pattern, stored] : written) {
    if (!ends.Keep(*pattern, stored, error)) return false;
  }
  return true;
}

// Whether the stored rows are numbered 1 to N for the N streams of the list.
bool NumberedAsTheList(const StoredStreamRows& rows, const LogStreamList& streams) {
  if (rows.left != 0 || rows.names.size() != streams.size()) return false;
  for (std::size_t i = 0; i < rows.names.size(); ++i) {
    if (rows.names[i] != StreamKey(static_cast<int>(i) + 1)) return false;
  }
  return true;
}

// The list as the numbered rows, in its order, in place of every row stored.
// Where the rows stored are numbered as the list is, only those whose value
// changed are written: a run stores its day's progress, in which few of a
// site's many patterns moved.
bool WriteStreamRows(CSite& site, const StoredStreamRows& stored, LogFileEnds& ends) {
  // The value in its row by `sql`, and the ends kept beside it.
  auto write = [&](const CLogStream& stream, const StoredLogStream& value, std::string_view sql,
                   const db::Params& params) {
    std::string error;
    if (!ExecuteSql(site.connection(), sql, params, &error, kErrorSize) ||
        !ends.Keep(stream.file_pattern(), value, error)) {
      site.Trace("Error adding log file entry: " + std::string(CutUtf8(error, kErrorSize - 1)));
      return false;
    }
    return true;
  };
  if (NumberedAsTheList(stored, site.log_streams)) {
    for (std::size_t i = 0; i < stored.values.size(); ++i) {
      const CLogStream& stream = *site.log_streams[i];
      StoredLogStream value = FormatStoredLogStream(stream.file_pattern(), stream.progress());
      if (value.value == stored.values[i]) continue;
      if (!write(stream, value, "UPDATE tblSettingsString SET StringValue = ? WHERE Name = ?",
                 {com::Variant(value.value), com::Variant(stored.names[i])})) {
        return false;
      }
    }
    return true;
  }
  // Every numbered row, so that no row of a longer list stored before
  // outlives the list.
  ExecuteSql(site.connection(), std::string("DELETE") + kStreamRows);
  int number = 1;
  for (const auto& stream : site.log_streams) {
    StoredLogStream value = FormatStoredLogStream(stream->file_pattern(), stream->progress());
    if (!write(*stream, value, "Insert into tblSettingsString (Name, StringValue) VALUES (?, ?)",
               {com::Variant(StreamKey(number++)), com::Variant(value.value)})) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CSite::LoadLogFiles() {
  // A run owns the stream list.
  if (state == kSiteRunning || state == kSiteStopping) return true;
  log_streams.clear();
  // Read no further than their rows: those are what is stored now.
  dropped_streams_.clear();
  ReadStoredStreams(log_streams);
  return true;
}

void CSite::ReadStoredStreams(LogStreamList& streams) {
  StoredStreamRows rows;
  LogFileEnds ends(nullptr);
  {
    DatabaseLockGuard lock(database_);
    rows = ReadStreamRows(connection());
    ends = LogFileEnds(connection());
  }
  // The store that follows writes the streams read: the rows past the
  // bound go then, and this says so.
  if (rows.left > 0) {
    NoteLeftOut("Only " + std::to_string(kMaxLogFilePatterns) + " of the " +
                std::to_string(kMaxLogFilePatterns + rows.left) +
                " log file patterns are kept: a site has at most " +
                std::to_string(kMaxLogFilePatterns));
  }
  // One stream per pattern: two rows of one pattern (an earlier program
  // left rows past the end of a shorter list, or a pattern given twice)
  // go on from the one that read further, so that nothing is read twice.
  LogStreamList read;
  std::unordered_map<std::string, CLogStream*> by_pattern;
  for (const std::string& value : rows.values) {
    LogStreamValue stored = ReadStoredValue(value, ends);
    auto stream = std::make_unique<CLogStream>(stored.pattern);
    stream->SetProgress(stored.progress);
    auto [same, added] = by_pattern.try_emplace(stream->file_pattern(), stream.get());
    if (added) {
      read.push_back(std::move(stream));
    } else if (stream->progress().ReadFurtherThan(same->second->progress())) {
      same->second->SetProgress(stream->progress());
    }
  }
  // The list begins with the stream of the highest number.
  streams.insert(streams.begin(), std::make_move_iterator(read.rbegin()),
                 std::make_move_iterator(read.rend()));
  if (!streams.empty()) return;

  std::string folder, mask;
  GetStringParameter("LogFileDirectory", folder, kLegacyValueSize);
  GetStringParameter("LogFileMask", mask, kLegacyValueSize);
  if (folder.empty() || mask.empty()) return;

  TimeValue last_file = 0, last_record = 0;
  GetDateParameter("LastFileDate", last_file);
  GetDateParameter("LastRecordDate", last_record);
  for (const char* key : {"LogFileDirectory", "LogFileMask"}) {
    DatabaseLockGuard lock(database_);
    database_.settings_memory().Forget(SettingsTable::kString, key);
    std::string error;
    if (!ExecuteSql(connection(), "Delete from tblSettingsString where Name = ?",
                    {com::Variant(key)}, &error, kErrorSize)) {
      Trace("Error deleting parameter: " + error);
    }
  }
  auto stream = std::make_unique<CLogStream>(JoinPath(folder, mask));
  stream->SetProgress(last_file, last_record, LogPosition{});
  streams.push_back(std::move(stream));
  settings_changed = true;
  log_migration_pending_ = true;
}

bool CSite::StoreLogFiles() {
  SiteLockGuard site_lock(*this);
  DatabaseLockGuard database_lock(database_);
  // The old rows go only together with the writing of the new ones.
  Transaction transaction(connection());
  LogFileEnds ends(connection());
  Places places = LeftPlaces(connection(), dropped_streams_, ends);
  // The rows too: a pattern removed and added back since the last store
  // (on the console's sheet) is a stream that has read nothing yet.
  const StoredStreamRows rows = ReadStreamRows(connection());
  NoteRowPlaces(places, rows, ends);
  // A stream that a run reads moves only as it reads.
  if (!reading_logs_) TakePlaces(log_streams, places);
  if (!WriteStreamRows(*this, rows, ends)) return false;
  std::string error;
  if (connection() != nullptr &&
      (!KeepPlacesOfLeaving(*connection(), log_streams, places, ends, error) || !ends.ForgetUnused(error))) {
    Trace("Error keeping the places of log files left: " + error);
    return false;
  }
  dropped_streams_.clear();
  return transaction.Commit();
}

void CSite::TakeKeptPlaces() {
  SiteLockGuard site_lock(*this);
  DatabaseLockGuard database_lock(database_);
  LogFileEnds ends(connection());
  TakePlaces(log_streams, LeftPlaces(connection(), dropped_streams_, ends));
}

void CSite::ForgetLogPlaces() {
  SiteLockGuard site_lock(*this);
  DatabaseLockGuard database_lock(database_);
  Transaction transaction(connection());
  for (auto& stream : log_streams) stream->ResetProgress();
  dropped_streams_.clear();
  if (connection() != nullptr) {
    ForgetAllLeftLogStreams(*connection());
    LogFileEnds::ForgetAll(*connection());
  }
  LogFileEnds none(nullptr);
  if (WriteStreamRows(*this, ReadStreamRows(connection()), none)) transaction.Commit();
}

}  // namespace tf
