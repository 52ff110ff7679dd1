// The saved-sessions file: the sessions still open when a run ends, one
// tagged record each, preceded by its length as 32 bits little-endian. The
// file comes from disk, so every record is checked whole before a field of
// it is read.
//
// A long visit whose earlier hits were folded into sums (session_pages.h)
// keeps them in one nested record; the hits after them follow as page hits.
//
// After the sessions, a length of 0 (where older readers stop) and what
// the next run needs to go on with the day and the hour the run ended in:
// one record of the run's state, then one record per visitor of the run's
// table, with the hour and the day whose visitor counts hold it already.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/files.h"
#include "engine/common/tagged_record.h"
#include "engine/common/time_value.h"
#include "engine/logs/client_address.h"
#include "engine/site/item_category.h"
#include "engine/site/session_tables.h"
#include "engine/site/site.h"
#include "engine/stats/statistics_writer.h"
#include "engine/visits/session_file.h"
#include "engine/visits/sessions.h"
#include "engine/visits/visitors.h"

namespace tf {

namespace {

enum SessionTag : std::uint32_t {
  kTagAddress = 10,
  kTagFirstHit = 11,
  kTagLastHit = 12,
  kTagHourHits = 13,
  kTagDayHits = 14,
  kTagReferrerItem = 15,
  kTagReferrerCategory = 16,
  kTagSearchPhrase = 19,
  kTagReferrerName = 20,
  kTagReferringPage = 21,
  kTagClientName = 22,  // the log's text of a stand-in address
  kTagAgentCounted = 23,  // the session's user agent was counted
  // The phrase was counted (by an older run, when it saved the session);
  // absent in the files of those runs, whose phrases are all counted.
  kTagPhraseCounted = 24,
  kTagTargets = 25,  // the target pages reached, 4 bytes each
  kTagFolded = 26,   // the folded hits, a nested record of FoldTag fields
  kTagFirstPage = 100,  // then one per page hit
};
enum PageTag : std::uint32_t { kTagPageItem = 10, kTagPageTime = 11 };
enum FoldTag : std::uint32_t {
  kTagFoldIntervals = 1,  // doubles holding whole numbers
  kTagFoldViewTime = 2,
  kTagFoldEntry = 3,      // these three: an index into the list + 1, 0 for none
  kTagFoldFirstStep = 4,
  kTagFoldLastStep = 5,
  kTagFoldPages = 6,  // kFoldedPageBytes each: item, hits, view time, last hit
  kTagFoldSteps = 7,  // kFoldedStepBytes each: from item, to item, hits
};
constexpr std::uint32_t kLargestFoldTag = kTagFoldSteps;
constexpr std::size_t kFoldedPageBytes = 24;
constexpr std::size_t kFoldedStepBytes = 12;
// Records after the sessions.
enum CarriedTag : std::uint32_t {
  kTagKind = 1,
  kTagCurrentHour = 30,
  kTagCurrentDay = 31,
  kTagCountedHour = 32,
  kTagCountedDay = 33,
  kTagReturningChecked = 34,
};
enum CarriedKind : std::uint32_t { kKindRunState = 1, kKindVisitor = 2 };
constexpr std::uint32_t kLargestCarriedTag = kTagReturningChecked;

// Longest record the reader accepts.
constexpr std::uint32_t kMaxRecord = 200000;
// Room for the page hits and the folded hits of a session, so that a
// record always stays readable: the rest of the record takes at most about
// 600 bytes. A page hit takes at most 24 bytes. What does not fit is not
// saved.
constexpr std::size_t kPagesRoom = kMaxRecord - 1000;
constexpr std::size_t kMaxSavedPages = kPagesRoom / 24;
constexpr std::uint32_t kLargestTag = kTagFirstPage + kMaxSavedPages;

constexpr std::size_t kClientNameSize = 100;
constexpr std::size_t kMaxTargets = 10000;

// Each text field with the size it is held in, terminator included.
struct TextField {
  std::uint32_t tag;
  std::size_t size;
};
constexpr TextField kTextFields[] = {
    {kTagReferrerName, ReferrerInfo::kReferrerNameMax + 1},
    {kTagReferringPage, ReferrerInfo::kReferringPageMax + 1},
    {kTagSearchPhrase, ReferrerInfo::kSearchPhraseMax + 1},
    {kTagClientName, kClientNameSize},
};

// --- Writing ------------------------------------------------------------------

// The target pages reached, while the phrase they count with waits for
// the session to close.
void PutTargets(std::string& record, const CSession& session) {
  if (session.search_phrase.empty() || session.phrase_counted || session.targets.empty()) return;
  std::string targets;
  std::size_t count = std::min(session.targets.size(), kMaxTargets);
  for (std::size_t i = 0; i < count; ++i) {
    auto id = static_cast<std::uint32_t>(session.targets[i]);
    for (int shift = 0; shift < 32; shift += 8) targets.push_back(static_cast<char>(id >> shift));
  }
  RecordPutBlob(record, kTagTargets, targets);
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutDoubleBytes(std::string& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutLittleEndian(out, bits, 8);
}

// The folded hits, in at most `room` bytes: pages and steps that do not fit
// are left out. An index of a step left out is 0.
std::string EncodeFolded(const FoldedHits& folded, std::size_t room) {
  std::string record;
  RecordPutDouble(record, kTagFoldIntervals, static_cast<double>(folded.intervals));
  RecordPutDouble(record, kTagFoldViewTime, static_cast<double>(folded.view_time));
  room = room > 200 ? room - 200 : 0;  // the fields above and the blobs' headers
  std::size_t pages = std::min(folded.pages.size(), room / kFoldedPageBytes);
  std::size_t steps = std::min(folded.steps.size(), (room - pages * kFoldedPageBytes) / kFoldedStepBytes);
  std::string blob;
  std::uint32_t entry = 0;
  for (std::size_t i = 0; i < pages; ++i) {
    const FoldedPage& page = folded.pages[i];
    PutLittleEndian(blob, static_cast<std::uint32_t>(page.page->ItemID), 4);
    PutLittleEndian(blob, static_cast<std::uint32_t>(page.hits), 4);
    PutDoubleBytes(blob, static_cast<double>(page.view_time));
    PutDoubleBytes(blob, page.last_time);
    if (page.entry) entry = static_cast<std::uint32_t>(i + 1);
  }
  RecordPutBlob(record, kTagFoldPages, blob);
  blob.clear();
  for (std::size_t i = 0; i < steps; ++i) {
    const FoldedStep& step = folded.steps[i];
    PutLittleEndian(blob, static_cast<std::uint32_t>(step.from->ItemID), 4);
    PutLittleEndian(blob, static_cast<std::uint32_t>(step.to->ItemID), 4);
    PutLittleEndian(blob, static_cast<std::uint32_t>(step.hits), 4);
  }
  RecordPutBlob(record, kTagFoldSteps, blob);
  auto index = [steps](std::int32_t step) {
    return step >= 0 && static_cast<std::size_t>(step) < steps ? static_cast<std::uint32_t>(step + 1) : 0;
  };
  RecordPutInt(record, kTagFoldEntry, entry);
  RecordPutInt(record, kTagFoldFirstStep, index(folded.first_step));
  RecordPutInt(record, kTagFoldLastStep, index(folded.last_step));
  RecordPutEnd(record);
  return record;
}

void EncodeSession(const CSession& session, std::string& record) {
  const std::vector<SessionPageHit>& hits = session.pages.recent();
  record.clear();
  record.reserve(650 + 32 * hits.size());
  const CVisitor* visitor = session.visitor;
  RecordPutInt(record, kTagAddress, visitor != nullptr ? visitor->address : 0);
  RecordPutDouble(record, kTagFirstHit, session.first_hit);
  RecordPutDouble(record, kTagLastHit, session.last_hit);
  RecordPutInt(record, kTagReferrerItem, static_cast<std::uint32_t>(session.referrer_item_id));
  RecordPutInt(record, kTagReferrerCategory,
               static_cast<std::uint32_t>(session.referrer_category));
  RecordPutString(record, kTagReferrerName, session.referrer_name);
  RecordPutString(record, kTagReferringPage, session.referring_page);
  RecordPutString(record, kTagSearchPhrase, session.search_phrase);
  if (!session.search_phrase.empty()) {
    RecordPutInt(record, kTagPhraseCounted, session.phrase_counted ? 1 : 0);
  }
  PutTargets(record, session);
  // The visitor's hits are counted by this run: none travel in the file.
  if (visitor != nullptr) {
    if (IsStandInAddress(visitor->address)) {
      RecordPutString(record, kTagClientName, visitor->client_name);
    }
    if (visitor->agent_classified) RecordPutInt(record, kTagAgentCounted, 1);
  }
  std::size_t room = kPagesRoom;
  if (!session.pages.folded().empty()) {
    // Before the hits that follow them, and in half the room at most.
    std::string folded = EncodeFolded(session.pages.folded(), room / 2);
    RecordPutBlob(record, kTagFolded, folded);
    room -= folded.size() + 10;
  }
  std::string page;
  std::size_t count = std::min(hits.size(), room / 24);
  for (std::size_t i = 0; i < count; ++i) {
    const SessionPageHit& hit = hits[i];
    page.clear();
    RecordPutInt(page, kTagPageItem, static_cast<std::uint32_t>(hit.page->ItemID));
    RecordPutDouble(page, kTagPageTime, hit.time);
    RecordPutEnd(page);
    RecordPutBlob(record, kTagFirstPage + static_cast<std::uint32_t>(i), page);
  }
  RecordPutEnd(record);
}

bool WriteRecord(std::FILE* file, const std::string& record) {
  auto n = static_cast<std::uint32_t>(record.size());
  unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16),
                             static_cast<unsigned char>(n >> 24)};
  return std::fwrite(length, 1, 4, file) == 4 &&
         std::fwrite(record.data(), 1, record.size(), file) == record.size();
}


// --- Reading ------------------------------------------------------------------

bool IsWholeRecord(std::string_view record, std::uint32_t largest_tag) {
  if (RecordValidate(record, largest_tag, kMaxRecord) != kRecordOk) return false;
  return RecordSize(record) == record.size();
}

bool IsValidSessionRecord(std::string_view record) {
  if (!IsWholeRecord(record, kLargestTag)) return false;
  for (const TextField& field : kTextFields) {
    if (RecordFieldLength(record, field.tag) >= field.size) return false;
  }
  return true;
}

std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

std::int32_t GetInt(std::string_view record, std::uint32_t tag) {
  std::uint32_t value = 0;
  RecordGetInt(record, tag, value);
  return static_cast<std::int32_t>(value);
}

double GetDouble(std::string_view record, std::uint32_t tag) {
  double value = 0;
  RecordGetDouble(record, tag, value);
  return value;
}

// --- Values a run can have saved ---------------------------------------------------

// A visitor's hits in one day stay far below this; the half of the 32-bit
// range above it lets the run that restores them go on counting.
constexpr std::int32_t kMaxVisitorHits = INT32_MAX / 2;

bool IsCalendarTime(double t) {
  static const double kEnd = ComposeDate(10000, 1, 1);
  return t > 0 && t < kEnd;  // also false for NaN
}

// Hour hits are part of the day's: both are zeroed at an hour that is also
// a new day, and the hour's alone at every other.
bool HasSoundHits(std::string_view record) {
  std::int32_t hour = GetInt(record, kTagHourHits);
  std::int32_t day = GetInt(record, kTagDayHits);
  return hour >= 0 && hour <= day && day <= kMaxVisitorHits;
}

// A session takes a referrer only with its item: none leaves all of it
// empty, and only a referring site or a search engine is one.
bool HasSoundReferrer(std::string_view record) {
  std::int32_t item = GetInt(record, kTagReferrerItem);
  std::int32_t category = GetInt(record, kTagReferrerCategory);
  if (item == 0) {
    return category == 0 && RecordFieldLength(record, kTagReferrerName) == 0 &&
           RecordFieldLength(record, kTagReferringPage) == 0;
  }
  return item > 0 && (category == kCategoryReferringSite || category == kCategorySearchEngine);
}

// The page hits of a session record: the fields tagged kTagFirstPage, + 1,
// ..., up to the first tag missing (the first field of a tag counts).
std::vector<std::string_view> PageFields(std::string_view record) {
  std::vector<std::string_view> pages;
  std::vector<bool> seen;
  RecordForEachField(record, [&](std::uint32_t tag, std::string_view value) {
    if (tag < kTagFirstPage) return;
    std::size_t i = tag - kTagFirstPage;
    if (i >= seen.size()) {
      seen.resize(i + 1);
      pages.resize(i + 1);
    }
    if (seen[i]) return;
    seen[i] = true;
    pages[i] = value;
  });
  std::size_t run = 0;
  while (run < seen.size() && seen[run]) ++run;
  pages.resize(run);
  return pages;
}

// Page hits are whole, of a real item, in time order within the session,
// and none lies before the folded hits.
bool HasSoundPages(std::string_view record, double first_hit, double last_hit) {
  double previous = first_hit;
  for (std::string_view page : PageFields(record)) {
    if (!IsWholeRecord(page, kTagPageTime)) return false;
    double time = GetDouble(page, kTagPageTime);
    if (GetInt(page, kTagPageItem) <= 0 || !(time >= previous && time <= last_hit)) return false;
    previous = time;
  }
  return true;
}

std::uint64_t LittleEndianBytes(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

double DoubleBytes(std::string_view bytes) {
  std::uint64_t bits = LittleEndianBytes(bytes);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A count a run can have folded: a whole number from `least` up.
bool IsCount(double value, double least) {
  return value >= least && value <= 9007199254740992.0 && value == std::floor(value);
}

// The folded hits are whole: every page and step of a real item, hit at
// least once, within the session's time, and the sums add up.
bool HasSoundFolded(std::string_view record, double first_hit, double last_hit) {
  std::string_view folded;
  if (!RecordFindField(record, kTagFolded, folded)) return true;
  if (!IsWholeRecord(folded, kLargestFoldTag)) return false;
  std::string_view pages, steps;
  RecordFindField(folded, kTagFoldPages, pages);
  RecordFindField(folded, kTagFoldSteps, steps);
  if (pages.size() % kFoldedPageBytes != 0 || steps.size() % kFoldedStepBytes != 0) return false;
  double hits = 0, view_time = 0;
  for (std::size_t at = 0; at < pages.size(); at += kFoldedPageBytes) {
    std::string_view page = pages.substr(at, kFoldedPageBytes);
    double time = DoubleBytes(page.substr(16, 8));
    double view = DoubleBytes(page.substr(8, 8));
    std::uint64_t page_hits = LittleEndianBytes(page.substr(4, 4));
    if (static_cast<std::int32_t>(LittleEndianBytes(page.substr(0, 4))) <= 0 || page_hits < 1 ||
        page_hits > static_cast<std::uint64_t>(kMaxVisitorHits) || !IsCount(view, 0) ||
        !(time >= first_hit && time <= last_hit)) {
      return false;
    }
    hits += static_cast<double>(page_hits);
    view_time += view;
  }
  for (std::size_t at = 0; at < steps.size(); at += kFoldedStepBytes) {
    std::string_view step = steps.substr(at, kFoldedStepBytes);
    auto from = static_cast<std::int32_t>(LittleEndianBytes(step.substr(0, 4)));
    auto to = static_cast<std::int32_t>(LittleEndianBytes(step.substr(4, 4)));
    std::uint64_t step_hits = LittleEndianBytes(step.substr(8, 4));
    if (from <= 0 || to <= 0 || from == to || step_hits < 1 ||
        step_hits > static_cast<std::uint64_t>(kMaxVisitorHits)) {
      return false;
    }
  }
  auto index_within = [&](std::uint32_t tag, std::size_t count) {
    std::uint32_t index = 0;
    RecordGetInt(folded, tag, index);
    return index <= count;
  };
  double intervals = GetDouble(folded, kTagFoldIntervals);
  double folded_view = GetDouble(folded, kTagFoldViewTime);
  // Pages and steps left out of a long fold leave the sums above theirs.
  return IsCount(intervals, 1) && IsCount(folded_view, 0) && intervals >= hits &&
         folded_view >= view_time && index_within(kTagFoldEntry, pages.size() / kFoldedPageBytes) &&
         index_within(kTagFoldFirstStep, steps.size() / kFoldedStepBytes) &&
         index_within(kTagFoldLastStep, steps.size() / kFoldedStepBytes);
}

bool IsFlag(std::string_view record, std::uint32_t tag) {
  std::uint32_t value = 0;
  RecordGetInt(record, tag, value);
  return value <= 1;
}

// ItemIDs of target pages, 4 bytes each.
bool HasSoundTargets(std::string_view record) {
  std::string_view targets;
  if (!RecordFindField(record, kTagTargets, targets)) return true;
  if (targets.size() % 4 != 0 || targets.size() > 4 * kMaxTargets) return false;
  for (std::size_t at = 0; at < targets.size(); at += 4) {
    if (static_cast<std::int32_t>(LittleEndian32(targets.substr(at, 4))) <= 0) return false;
  }
  return true;
}

bool HasSoundValues(std::string_view record) {
  double first_hit = GetDouble(record, kTagFirstHit);
  double last_hit = GetDouble(record, kTagLastHit);
  return IsCalendarTime(first_hit) && IsCalendarTime(last_hit) && first_hit <= last_hit &&
         HasSoundHits(record) && HasSoundReferrer(record) && IsFlag(record, kTagAgentCounted) &&
         IsFlag(record, kTagPhraseCounted) && HasSoundTargets(record) &&
         HasSoundFolded(record, first_hit, last_hit) && HasSoundPages(record, first_hit, last_hit);
}

// A time the run kept, or none.
bool IsTimeOrNone(std::string_view record, std::uint32_t tag) {
  double t = GetDouble(record, tag);
  return t == 0 || IsCalendarTime(t);
}

bool IsSoundCarriedRecord(std::string_view record) {
  if (!IsWholeRecord(record, kLargestCarriedTag)) return false;
  switch (GetInt(record, kTagKind)) {
    case kKindRunState:
      return IsTimeOrNone(record, kTagCurrentHour) && IsTimeOrNone(record, kTagCurrentDay);
    case kKindVisitor:
      return RecordFieldLength(record, kTagClientName) < kClientNameSize &&
             IsTimeOrNone(record, kTagCountedHour) && IsTimeOrNone(record, kTagCountedDay) &&
             IsFlag(record, kTagReturningChecked);
    default:
      return false;
  }
}

// The folded hits of a record that passed HasSoundFolded; none when an
// item of theirs is no longer known.
FoldedHits RestoreFolded(CSite& site, std::string_view folded) {
  FoldedHits hits;
  std::string_view pages, steps;
  RecordFindField(folded, kTagFoldPages, pages);
  RecordFindField(folded, kTagFoldSteps, steps);
  auto item = [&site](std::string_view bytes) {
    return FindTextItemID(site, static_cast<std::int32_t>(LittleEndianBytes(bytes)));
  };
  std::uint32_t entry = 0;
  RecordGetInt(folded, kTagFoldEntry, entry);
  for (std::size_t at = 0; at < pages.size(); at += kFoldedPageBytes) {
    std::string_view page = pages.substr(at, kFoldedPageBytes);
    FoldedPage& restored = hits.pages.emplace_back();
    restored.page = item(page.substr(0, 4));
    if (restored.page == nullptr) return {};
    restored.hits = static_cast<std::int32_t>(LittleEndianBytes(page.substr(4, 4)));
    restored.view_time = static_cast<std::int64_t>(DoubleBytes(page.substr(8, 8)));
    restored.last_time = DoubleBytes(page.substr(16, 8));
    restored.entry = entry == at / kFoldedPageBytes + 1;
  }
  for (std::size_t at = 0; at < steps.size(); at += kFoldedStepBytes) {
    std::string_view step = steps.substr(at, kFoldedStepBytes);
    FoldedStep& restored = hits.steps.emplace_back();
    restored.from = item(step.substr(0, 4));
    restored.to = item(step.substr(4, 4));
    if (restored.from == nullptr || restored.to == nullptr) return {};
    restored.hits = static_cast<std::int32_t>(LittleEndianBytes(step.substr(8, 4)));
  }
  hits.intervals = static_cast<std::int64_t>(GetDouble(folded, kTagFoldIntervals));
  hits.view_time = static_cast<std::int64_t>(GetDouble(folded, kTagFoldViewTime));
  hits.first_step = GetInt(folded, kTagFoldFirstStep) - 1;
  hits.last_step = GetInt(folded, kTagFoldLastStep) - 1;
  return hits;
}

// The folded hits, then the page hits of the record while their items are
// still known.
void RestorePages(CSite& site, CSession& session, std::string_view record) {
  std::string_view folded;
  if (RecordFindField(record, kTagFolded, folded)) {
    FoldedHits hits = RestoreFolded(site, folded);
    if (hits.empty()) return;
    session.pages.RestoreFolded(std::move(hits));
  }
  for (std::string_view page : PageFields(record)) {
    CTextItem* item = FindTextItemID(site, GetInt(page, kTagPageItem));
    if (item == nullptr) return;
    session.pages.Add(item, GetDouble(page, kTagPageTime));
    session.last_page = item;
  }
}

// One session of a record that passed IsValidSessionRecord.
void RestoreSession(CSite& site, std::string_view record) {
  CSession& session = *AppendSession(site);
  session.first_hit = GetDouble(record, kTagFirstHit);
  session.last_hit = GetDouble(record, kTagLastHit);
  session.referrer_item_id = GetInt(record, kTagReferrerItem);
  session.referrer_category = GetInt(record, kTagReferrerCategory);
  RecordGetString(record, kTagReferrerName, session.referrer_name,
                  ReferrerInfo::kReferrerNameMax + 1);
  RecordGetString(record, kTagReferringPage, session.referring_page,
                  ReferrerInfo::kReferringPageMax + 1);
  RecordGetString(record, kTagSearchPhrase, session.search_phrase,
                  ReferrerInfo::kSearchPhraseMax + 1);
  // Older runs counted the phrase when they saved the session.
  std::uint32_t phrase_counted = 0;
  session.phrase_counted = RecordGetInt(record, kTagPhraseCounted, phrase_counted)
                               ? phrase_counted != 0
                               : !session.search_phrase.empty();
  std::string_view targets;
  RecordFindField(record, kTagTargets, targets);
  for (std::size_t at = 0; at < targets.size(); at += 4) {
    session.targets.push_back(static_cast<std::int32_t>(LittleEndian32(targets.substr(at, 4))));
  }

  std::string client_name;
  RecordGetString(record, kTagClientName, client_name, kClientNameSize);
  CVisitor& visitor =
      *FindVisitor(site, static_cast<std::uint32_t>(GetInt(record, kTagAddress)), client_name);
  // Older runs left the visitor's hits of their last hour and day to the
  // run that restores it.
  if (std::int32_t hour_hits = GetInt(record, kTagHourHits); hour_hits > 0) {
    AddHourHits(site, visitor, hour_hits);
  }
  if (std::int32_t day_hits = GetInt(record, kTagDayHits); day_hits > 0) visitor.day_hits = day_hits;
  // Nor is its user agent counted a second time in this run.
  visitor.agent_classified = GetInt(record, kTagAgentCounted) != 0;
  {
    SiteLockGuard lock(site);
    visitor.session = &session;
    session.visitor = &visitor;
  }
  RestorePages(site, session, record);
}

// One carried visitor: the hour and the day that count it already.
void RestoreCarriedVisitor(CSite& site, std::string_view record) {
  std::string client_name;
  RecordGetString(record, kTagClientName, client_name, kClientNameSize);
  CVisitor& visitor =
      *FindVisitor(site, static_cast<std::uint32_t>(GetInt(record, kTagAddress)), client_name);
  SiteLockGuard lock(site);
  visitor.counted_hour = GetDouble(record, kTagCountedHour);
  visitor.counted_day = GetDouble(record, kTagCountedDay);
  visitor.returning_checked = GetInt(record, kTagReturningChecked) != 0;
}

void RestoreCarried(CSite& site, std::string_view record) {
  if (GetInt(record, kTagKind) == kKindVisitor) return RestoreCarriedVisitor(site, record);
  // The hour and day the run ended in, as a site kept from run to run in
  // one process has them.
  site.run.current_hour = GetDouble(record, kTagCurrentHour);
  site.run.current_day = GetDouble(record, kTagCurrentDay);
}

std::string EncodeRunState(const CSite& site) {
  std::string record;
  RecordPutInt(record, kTagKind, kKindRunState);
  RecordPutDouble(record, kTagCurrentHour, site.run.current_hour);
  RecordPutDouble(record, kTagCurrentDay, site.run.current_day);
  RecordPutEnd(record);
  return record;
}

void EncodeCarriedVisitor(const CVisitor& visitor, std::string& record) {
  record.clear();
  RecordPutInt(record, kTagKind, kKindVisitor);
  RecordPutInt(record, kTagAddress, visitor.address);
  if (IsStandInAddress(visitor.address)) RecordPutString(record, kTagClientName, visitor.client_name);
  RecordPutDouble(record, kTagCountedHour, visitor.counted_hour);
  RecordPutDouble(record, kTagCountedDay, visitor.counted_day);
  if (visitor.returning_checked) RecordPutInt(record, kTagReturningChecked, 1);
  RecordPutEnd(record);
}

// kCarried: the length 0 that ends the sessions, before the carried part.
enum class ReadResult { kRecord, kEnd, kCarried, kCorrupt };

ReadResult ReadFramed(std::FILE* file, std::string& record) {
  unsigned char length[4];
  if (std::fread(length, 1, 4, file) != 4) return ReadResult::kEnd;
  std::uint32_t n = length[0] | length[1] << 8 | length[2] << 16 |
                    static_cast<std::uint32_t>(length[3]) << 24;
  if (n == 0) return ReadResult::kCarried;
  // Above the limit, or negative as a signed number.
  if (n > kMaxRecord) return ReadResult::kCorrupt;
  record.resize(n);
  if (std::fread(record.data(), 1, n, file) != n) return ReadResult::kCorrupt;
  return ReadResult::kRecord;
}

// A session record, or the end of the sessions.
ReadResult ReadRecord(std::FILE* file, std::string& record) {
  ReadResult result = ReadFramed(file, record);
  if (result != ReadResult::kRecord) return result;
  return IsValidSessionRecord(record) && HasSoundValues(record) ? ReadResult::kRecord
                                                                : ReadResult::kCorrupt;
}

// A record of the carried part; a second length 0 is corrupt.
ReadResult ReadCarriedRecord(std::FILE* file, std::string& record) {
  ReadResult result = ReadFramed(file, record);
  if (result == ReadResult::kCarried) return ReadResult::kCorrupt;
  if (result != ReadResult::kRecord) return result;
  return IsSoundCarriedRecord(record) ? ReadResult::kRecord : ReadResult::kCorrupt;
}

}  // namespace

void SaveActiveSessions(CSite& site) {
  SiteLockGuard held(site);
  RunHistory& history = site.history;
  history.stSavedSessions = 0;
  // Put in place once the run has committed (session_file.h).
  std::string path = PendingSessionsPath(site);
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;  // the final flush counts them instead
  ShareWithGroup(fileno(file));
  SessionTables& tables = site.run.sessions;
  std::string& record = site.run.session_record;
  while (CSession* session = tables.open_sessions.front()) {
    // Its phrase is counted when it closes, with its targets.
    EncodeSession(*session, record);
    // A session that could not be written stays, with the rest, for the
    // final flush to count.
    if (!WriteRecord(file, record)) break;
    ++history.stSavedSessions;
    tables.DiscardSession(session);
  }
  std::fclose(file);
  site.Trace("Saved " + std::to_string(history.stSavedSessions) + " active sessions");
}

bool RestoreSessions(CSite& site) {
  site.SetStatus("Restoring saved sessions");
  RunHistory& history = site.history;
  history.stRestoredSessions = 0;
  std::string path = site.DatabasePathWithExtension();
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string& record = site.run.session_record;
  bool carried = false;
  for (;;) {
    switch (carried ? ReadCarriedRecord(file, record) : ReadRecord(file, record)) {
      case ReadResult::kRecord:
        if (carried) {
          RestoreCarried(site, record);
          continue;
        }
        RestoreSession(site, record);
        ++history.stRestoredSessions;
        continue;
      case ReadResult::kCarried:
        carried = true;
        continue;
      case ReadResult::kEnd:
        std::fclose(file);
        site.Trace("Restored " + std::to_string(history.stRestoredSessions) +
                   " saved sessions");
        return true;
      case ReadResult::kCorrupt:
        std::fclose(file);
        std::remove(path.c_str());
        site.SetError("The saved session file is corrupt");
        return false;
    }
  }
}

void SaveCarriedVisitors(CSite& site) {
  SiteLockGuard lock(site);
  std::string path = PendingSessionsPath(site);
  // After the sessions, where SaveActiveSessions left the file.
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  ShareWithGroup(fileno(file));
  static const std::string kNoRecord;
  bool written = WriteRecord(file, kNoRecord) && WriteRecord(file, EncodeRunState(site));
  std::string& record = site.run.session_record;
  for (const CVisitor* v = site.run.sessions.visitors.front(); written && v != nullptr;
       v = v->next.get()) {
    EncodeCarriedVisitor(*v, record);
    written = WriteRecord(file, record);
  }
  std::fclose(file);
}

}  // namespace tf
