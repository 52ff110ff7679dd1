// Sessions: when a hit continues a visit, what a closed visit counts, and
// the saved-sessions file between runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/common/tagged_record.h"
#include "engine/site/session_tables.h"
#include "engine/visits/session_file.h"
#include "session_site.h"

namespace tf {
namespace {

using Rows = std::vector<std::string>;

class SessionTest : public test::SessionSiteTest {
 protected:
  // The visitor is looked up by client address with an empty name, and its session pointer is null
  // when no visit is open.
  CSession* OpenSession(std::uint32_t client) {
    CVisitor* visitor = FindVisitor(site(), client, "");
    return visitor->session;
  }
  std::vector<std::string> PageNames(const CSession& session) {
    std::vector<std::string> names;
    // Only the hits kept one by one are listed, not the folded ones.
    for (const SessionPageHit& hit : session.pages.recent()) names.push_back(hit.page->name);
    return names;
  }
  std::string SessionsFile() { return site().DatabasePathWithExtension(); }
  // As a run saves them: written, then put in place once it has committed.
  void SaveSessions() {
    SaveActiveSessions(site());
    PublishPendingSessions(site());
  }
};

ReferrerInfo Phrase(const char* phrase) {
  ReferrerInfo info;
  info.search_phrase = phrase;
  return info;
}

// A known referring site. The cases treat items 5 and 6 as two different referrers.
ReferrerInfo Referrer(std::int32_t item_id) {
  ReferrerInfo info;
  info.referrer_item_id = item_id;
  info.referrer_category = 302;
  info.referrer_name = "other.example.org";
  return info;
}

// What the referrer classification makes of an absent referrer.
ReferrerInfo Absent() {
  ReferrerInfo info;
  info.referrer_item_id = 7;
  info.referrer_category = 302;
  info.referrer_name = "(unknown origin)";
  return info;
}

TEST_F(SessionTest, HitContinuesTheSessionOnlyWithinTheLimitAndTheSameOrigin) {
  const struct {
    const char* what;
    double second_hit;
    ReferrerInfo first, second;
    int sessions;
  } cases[] = {
      {"30 minutes later", 1800, {}, {}, 1},
      {"30 minutes and 1 second later", 1801, {}, {}, 2},
      {"earlier than the last hit", -1, {}, {}, 2},
      {"another search phrase", 60, Phrase("blue shoes"), Phrase("red shoes"), 2},
      {"no search phrase", 60, Phrase("blue shoes"), {}, 1},
      {"the same search phrase", 60, Phrase("blue shoes"), Phrase("blue shoes"), 1},
      {"another referrer", 60, Referrer(5), Referrer(6), 2},
      {"no referrer", 60, Referrer(5), {}, 1},
      {"an absent referrer after a known one", 60, Referrer(5), Absent(), 1},
      {"a known referrer after an absent one", 60, Absent(), Referrer(5), 1},
      {"absent referrers", 60, Absent(), Absent(), 1},
  };
  // Each case uses its own client address, so no case continues another case's visit.
  std::uint32_t client = 0x0A000001;
  for (const auto& c : cases) {
    std::int32_t before = site().history.stSessions;
    Hit(client, 0, "/a.htm", c.first);
    Hit(client, c.second_hit, "/b.htm", c.second);
    // The two hits open 1 session when the second continues the first and 2 when it starts another
    // visit.
    EXPECT_EQ(site().history.stSessions - before, c.sessions) << c.what;
    client += 0x01000000;
  }
  // Each of the 11 cases adds one new visitor.
  EXPECT_EQ(site().history.stVisitors, 11);
}

TEST_F(SessionTest, AbsentReferrerIsTheOriginOnlyOfAVisitWithoutAnother) {
  const struct {
    const char* what;
    std::vector<ReferrerInfo> hits;
    const char* origin;
  } cases[] = {
      {"known first", {Referrer(5), Absent()}, "other.example.org"},
      {"absent first", {Absent(), Referrer(5), Absent()}, "other.example.org"},
      {"absent only", {Absent(), Absent()}, "(unknown origin)"},
  };
  std::uint32_t client = 0x0A000001;
  for (const auto& c : cases) {
    // The hits are 10 seconds apart, well within the limit, so each case stays one visit.
    for (std::size_t i = 0; i < c.hits.size(); ++i) Hit(client, 10.0 * i, "/a.htm", c.hits[i]);
    ASSERT_NE(OpenSession(client), nullptr) << c.what;
    // A known referrer is the origin whether it comes first or after an absent one, and only a
    // visit of absent referrers keeps "(unknown origin)".
    EXPECT_EQ(OpenSession(client)->referrer_name, c.origin) << c.what;
    client += 0x01000000;
  }
}

TEST_F(SessionTest, ViewTimesOfTheSessionsPages) {
  const struct {
    std::vector<double> times;
    std::vector<std::int32_t> views;
    std::int32_t count, total;
  } cases[] = {
      {{}, {}, 1, 10},
      {{0}, {10}, 1, 10},  // one page counts 10 seconds
      {{0, 100}, {100, 100}, 1, 100},
      {{0, 100, 130}, {100, 30, 65}, 2, 195},  // the last page gets the average
      {{0, 0.4, 1.6}, {0, 1, 0}, 2, 1},        // rounded to whole seconds
  };
  for (const auto& c : cases) {
    SessionPages pages;
    // Every hit is on one page at Start() plus the given seconds. An empty list adds no hit, yet
    // Summarize still reports one interval of 10 seconds.
    for (double t : c.times) pages.Add(Page("/a.htm"), Start() + t);
    SessionPages::ViewTimes summary = pages.Summarize();
    std::vector<std::int32_t> views;
    pages.ForEachPage(summary, [&](CTextItem&, std::int32_t, std::int64_t view, TimeValue, bool, bool) {
      views.push_back(static_cast<std::int32_t>(view));
    });
    // For hits at 0, 100 and 130 the gaps are 100 and 30 and the last page gets (100 + 30) / 2 =
    // 65. For 0, 0.4 and 1.6 the 1.2-second gap rounds to 1 and the average 1 / 2 is 0.
    EXPECT_EQ(views, c.views) << c.times.size() << " pages";
    EXPECT_EQ(summary.count, c.count) << c.times.size() << " pages";
    EXPECT_EQ(summary.total, c.total) << c.times.size() << " pages";
  }
}

TEST_F(SessionTest, PageHitsOfASession) {
  // Makes goal.gif a target page, which the last case expects to be kept as a page even though it
  // is an image.
  site().target_pages.push_back({});
  site().target_pages.back().Name = "goal.gif";
  const struct {
    std::vector<const char*> hits;
    std::vector<std::string> pages;
  } cases[] = {
      {{"/a.htm", "/b.htm", "/a.htm"}, {"/a.htm", "/b.htm", "/a.htm"}},
      {{"/a.htm", "/a.htm", "/b.htm"}, {"/a.htm", "/b.htm"}},  // a reload is no new page
      {{"/logo.gif", "/a.htm", "/x.gif"}, {"/logo.gif", "/a.htm"}},  // images open sessions only
      {{"/a.htm", "/goal.gif"}, {"/a.htm", "/goal.gif"}},  // unless they are target pages
  };
  std::uint32_t client = 0x0A000001;
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < c.hits.size(); ++i) Hit(client, 10.0 * i, c.hits[i]);
    CSession* session = OpenSession(client);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(PageNames(*session), c.pages) << c.hits.size() << " hits, " << c.hits[0];
    client += 0x01000000;
  }
  // The last case's session, which hit goal.gif, holds that one target.
  EXPECT_EQ(OpenSession(client - 0x01000000)->targets.size(), 1u);
}

TEST_F(SessionTest, ClosedSessionCountsItsPagesOnce) {
  // One page: 10 seconds, entry and exit.
  Hit(kClient, 0, "/one.htm");
  // A, B, A: A is in the session twice, its entry and its exit.
  Hit(0x0A000001, 0, "/a.htm");
  Hit(0x0A000001, 100, "/b.htm");
  Hit(0x0A000001, 130, "/a.htm");
  // At 130 neither visit has idled 30 minutes, and false closes only the visits past the limit.
  SessionFlush(site(), Start() + 130, false);
  EXPECT_EQ(site().run.day.sessions, 0) << "neither idle for 30 minutes";
  // At 1930 the one-page visit, idle since 0, is past the limit. The other has been idle since
  // 130, exactly 1800 seconds, which the first test shows still continues a visit.
  SessionFlush(site(), Start() + 130 + 1800, false);
  EXPECT_EQ(site().run.day.sessions, 1) << "the one-page session idled longer";
  // true closes every open visit, which empties the list.
  SessionFlush(site(), Start() + 130, true);
  EXPECT_EQ(site().run.sessions.open_sessions.front(), nullptr);

  const struct {
    const char* page;
    std::int32_t sessions, view_time, entries, exits;
  } pages[] = {
      {"/one.htm", 1, 10, 1, 1},
      {"/a.htm", 2, 100 + 65, 1, 1},
      {"/b.htm", 1, 30, 0, 0},
  };
  for (const auto& p : pages) {
    const PeriodCounters& day = Page(p.page)->day;
    EXPECT_EQ(day.SessionCount, p.sessions) << p.page;
    EXPECT_EQ(day.ViewTime, p.view_time) << p.page;
    EXPECT_EQ(day.EntryCount, p.entries) << p.page;
    EXPECT_EQ(day.ExitCount, p.exits) << p.page;
  }
  // Two visits: view time 10 for the one-page visit plus 195 for A, B, A.
  EXPECT_EQ(site().run.day.sessions, 2);
  EXPECT_EQ(site().run.day.view_time, 10 + 195);
  EXPECT_EQ(site().run.hour.sessions, 2);
  const CVisitor& visitor = *FindVisitor(site(), 0x0A000001, "");
  EXPECT_EQ(visitor.day_view_time, 195);
  EXPECT_EQ(visitor.day_sessions, 1);
  // The three hits of A, B, A all go to this one visitor.
  EXPECT_EQ(visitor.day_hits, 3);
}

// A visit open when a run ends is counted once, when it closes in the next
// run: its phrase with the whole visit and the target pages reached in
// both runs.
TEST_F(SessionTest, SavedPhraseIsCountedOnceWhenTheRestoredSessionCloses) {
  site().settings.DayStats |= 0xC00000;  // search phrases and keywords
  // Makes b.htm a target page so that the restored visit carries a target.
  site().target_pages.push_back({{"b.htm"}});
  site().settings.TargetPageOptions |= 1;
  Hit(kClient, 0, "/a.htm", Phrase("blue shoes"));
  Hit(kClient, 60, "/b.htm");
  SaveSessions();
  CTextItem* phrase = FindTextItem(site(), kCategorySearchPhrase, "blue shoes");
  CTextItem* keyword = FindTextItem(site(), kCategoryKeyword, "shoes");
  // Saving counts nothing for the phrase yet.
  EXPECT_EQ(phrase->day.SessionCount, 0);
  EXPECT_EQ(site().history.stSavedSessions, 1);
  // Saved visits leave the open list, so this run cannot close and count them too.
  EXPECT_EQ(site().run.sessions.open_sessions.front(), nullptr);
  EXPECT_EQ(FindVisitor(site(), kClient, "")->day_hits, 2) << "counted by the run that saves";

  // The next run.
  ReleaseAll(site());
  // Dropping all state and rebuilding the visitor table starts the next run afresh, so only the
  // file carries the visit across.
  InitVisitorTable(site());
  ASSERT_TRUE(RestoreSessions(site()));
  EXPECT_EQ(site().history.stRestoredSessions, 1);
  CSession* session = OpenSession(kClient);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(PageNames(*session), (std::vector<std::string>{"/a.htm", "/b.htm"}));
  EXPECT_EQ(session->search_phrase, "blue shoes");
  // The target reached before saving comes back with the visit.
  EXPECT_EQ(session->targets, std::vector<std::int32_t>{site().target_pages[0].ItemID});
  EXPECT_EQ(session->first_hit, Start());
  EXPECT_EQ(session->last_hit, Start() + 60);
  EXPECT_EQ(session->visitor->day_hits, 0) << "no hit travels in the file";
  EXPECT_EQ(session->visitor->hour_hits, 0);

  Hit(kClient, 120, "/c.htm");
  SessionFlush(site(), Start() + 120, true);
  EXPECT_EQ(phrase->day.SessionCount, 1);
  EXPECT_EQ(keyword->day.SessionCount, 1);
  // The gaps of 60 and 60 seconds sum to 120, plus their average of 60 for the last page, giving
  // 180.
  EXPECT_EQ(phrase->day.ViewTime, 180) << "the whole visit: two minutes and the last page";
  // The target reached in the first run is counted once, at close.
  EXPECT_EQ(site().target_hits.groups.front().targets.front().sessions, 1);
  EXPECT_EQ(Page("/a.htm")->day.EntryCount, 1) << "the session itself is counted when it closes";
  EXPECT_EQ(Page("/c.htm")->day.ExitCount, 1);
}

// A monitor's visit that never idles, over two pages: saved and restored
// whole in a small record, it counts as if it had never been saved.
TEST_F(SessionTest, LongRepetitiveSessionIsSavedWholeAndCountsOnce) {
  // 9000 hits alternate between two pages one second apart and never idle.
  for (int i = 0; i < 9000; ++i) Hit(kClient, i, i % 2 == 0 ? "/a.htm" : "/b.htm");
  SaveSessions();
  // The file stays under 4 bytes per hit only if most hits are folded into sums.
  EXPECT_LT(std::filesystem::file_size(SessionsFile()), 9000u * 4) << "most hits are folded";
  ReleaseAll(site());
  InitVisitorTable(site());
  ASSERT_TRUE(RestoreSessions(site()));
  ASSERT_NE(OpenSession(kClient), nullptr);
  SessionFlush(site(), Start() + 9000, true);

  // 8,999 intervals of a second; the last page gets their average.
  const PeriodCounters& a = Page("/a.htm")->day;
  const PeriodCounters& b = Page("/b.htm")->day;
  // /a.htm gets the even hits, 0 to 8998, each 1 second before a /b.htm hit, plus the entry.
  // /b.htm gets the odd hits, with the last one, 8999, taking the average 8999 / 8999 = 1, plus
  // the exit.
  EXPECT_EQ(std::vector<std::int32_t>({a.SessionCount, a.ViewTime, a.EntryCount, a.ExitCount}),
            std::vector<std::int32_t>({4500, 4500, 1, 0}));
  EXPECT_EQ(std::vector<std::int32_t>({b.SessionCount, b.ViewTime, b.EntryCount, b.ExitCount}),
            std::vector<std::int32_t>({4500, 4500, 0, 1}));
  // 8999 one-second intervals plus the average of 1 for the last page.
  EXPECT_EQ(site().run.day.view_time, 8999 + 1);
  std::vector<std::string> steps;
  // Walks the day's path list in its own order.
  for (CPathNode* node = site().run.sessions.day_paths; node != nullptr; node = node->next_day) {
    steps.push_back(node->from->name + ">" + node->to->name + " " + std::to_string(node->day_hits) +
                    " " + std::to_string(node->day_entries) + " " + std::to_string(node->day_exits));
  }
  // a>b is taken 4500 times, from hits 0, 2 … 8998, and is both the first and the last step. b>a
  // is taken 4499 times. The list holds b>a first.
  EXPECT_EQ(steps, (std::vector<std::string>{"/b.htm>/a.htm 4499 0 0", "/a.htm>/b.htm 4500 1 1"}));
}

// A crawler's visit that never idles and keeps finding new pages: more
// page hits than one record of the file may hold.
TEST_F(SessionTest, LongSessionOverNewPagesIsSavedShortEnoughToBeRead) {
  // 9000 hits, one per second, each on a page not seen before.
  for (int i = 0; i < 9000; ++i) Hit(kClient, i, "/p" + std::to_string(i) + ".htm");
  // A second, short visit is saved alongside, and both must come back.
  Hit(0x0A000001, 0, "/a.htm");
  SaveSessions();
  EXPECT_EQ(site().history.stSavedSessions, 2);
  ASSERT_TRUE(RestoreSessions(site()));
  EXPECT_EQ(site().history.stRestoredSessions, 2);
  ASSERT_NE(OpenSession(kClient), nullptr);
  const std::vector<SessionPageHit>& hits = OpenSession(kClient)->pages.recent();
  // Between 8000 and 9000 page hits come back: the record was cut but kept most of them.
  EXPECT_GT(hits.size(), 8000u);
  EXPECT_LT(hits.size(), 9000u);
  EXPECT_EQ(hits.front().page, Page("/p0.htm")) << "the first pages stay";
}

TEST_F(SessionTest, SessionsStayWhenTheFileCannotBeWritten) {
  // A directory at the pending path makes writing the file fail.
  std::filesystem::create_directory(PendingSessionsPath(site()));
  Hit(kClient, 0, "/a.htm");
  SaveActiveSessions(site());
  // Nothing is counted as saved.
  EXPECT_EQ(site().history.stSavedSessions, 0);
  ASSERT_NE(OpenSession(kClient), nullptr) << "left for the final flush to count";
  SessionFlush(site(), Start(), true);
  // The final flush counts the visit once.
  EXPECT_EQ(site().run.day.sessions, 1);
  // Removes the directory this test made.
  std::filesystem::remove(PendingSessionsPath(site()));
}

TEST_F(SessionTest, StandInClientKeepsItsNameThroughTheFile) {
  const std::uint32_t stand_in = 0x030201F5;  // inside 240.0.0.0/4
  // Both visits begin at Start() with one hit on /a.htm, and only the first is given a client
  // name.
  NewSession(site(), "", stand_in, "client.example.net", Page("/a.htm"), Start(), 1, {});
  NewSession(site(), "", kClient, "", Page("/a.htm"), Start(), 1, {});
  SaveSessions();
  ReleaseAll(site());
  InitVisitorTable(site());
  ASSERT_TRUE(RestoreSessions(site()));
  EXPECT_EQ(site().history.stRestoredSessions, 2);
  // The address inside the range keeps the name given to NewSession through the save and the
  // restore.
  EXPECT_EQ(FindVisitor(site(), stand_in, "")->client_name, "client.example.net");
  EXPECT_EQ(FindVisitor(site(), kClient, "")->client_name, "") << "a real address has no name";
}

// --- The saved-sessions file as the next run finds it -----------------------------

std::string Length(std::uint32_t n) {
  // The length as four bytes, lowest first, which is how the file frames each record.
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

// Each record in the file is preceded by its length.
std::string Framed(const std::string& record) { return Length(record.size()) + record; }

// A second client, distinct from kClient.
constexpr std::uint32_t kClientOf = 0x0900000A;

const TimeValue kSavedFirstHit = ComposeTime(2007, 1, 7, 9, 50, 0);

// A session record of the visitor at the address, from 9:50 to 9:51 on the
// day of the fixture; `fields` go first, so that they win over the same tags.
std::string SessionRecord(std::uint32_t address, const std::string& phrase = "",
                          const std::function<void(std::string&)>& fields = {}) {
  std::string record;
  if (fields) fields(record);
  // Tag 10 holds the address, 11 and 12 the first and last hits a minute apart, and 19 the phrase,
  // followed by the end marker.
  RecordPutInt(record, 10, address);
  RecordPutDouble(record, 11, kSavedFirstHit);
  RecordPutDouble(record, 12, kSavedFirstHit + 60);
  RecordPutString(record, 19, phrase);
  RecordPutEnd(record);
  return record;
}

// A record of the part after the sessions: 1 the run's state, 2 a visitor.
std::string Carried(std::uint32_t kind, const std::function<void(std::string&)>& fields) {
  std::string record;
  if (fields) fields(record);
  // Tag 1 holds the kind and tag 10 the client.
  RecordPutInt(record, 1, kind);
  RecordPutInt(record, 10, kClientOf);
  RecordPutEnd(record);
  return record;
}

// A nested page-hit record.
std::string PageRecord(std::int32_t item_id, TimeValue time) {
  std::string page;
  // Tag 10 holds the item id and tag 11 the hit time.
  RecordPutInt(page, 10, static_cast<std::uint32_t>(item_id));
  RecordPutDouble(page, 11, time);
  RecordPutEnd(page);
  return page;
}

// A well-formed session record of `size` bytes, filled up with a field no
// reader knows.
std::string RecordOfSize(std::size_t size) {
  std::string record = SessionRecord(kClientOf);
  // Drops the end marker so that another field can follow.
  record.pop_back();
  // The 5 bytes subtracted cover the blob field's own framing and the new end marker, so the
  // record comes out exactly size bytes, as the check in the damaged-file test confirms.
  RecordPutBlob(record, 50, std::string(size - record.size() - 5, 'f'));
  RecordPutEnd(record);
  return record;
}

// The file of an older run: it counted the phrase when it saved the visit,
// and left the visitor's hits of its last hour and day to the next run.
TEST_F(SessionTest, FileOfAnOlderRunIsReadAsItWasMeant) {
  site().settings.DayStats |= 0xC00000;
  // Tags 13 and 14 carry the visitor's hour and day hits, 2 and 3.
  std::string record = SessionRecord(kClient, "blue shoes", [](std::string& r) {
    RecordPutInt(r, 13, 2);
    RecordPutInt(r, 14, 3);
  });
  test::WriteFile(SessionsFile(), Framed(record));
  ASSERT_TRUE(RestoreSessions(site()));
  CSession* session = OpenSession(kClient);
  ASSERT_NE(session, nullptr);
  // A record carrying them is read as an older run's: the hits go back to the visitor, and the
  // phrase is marked as already counted.
  EXPECT_TRUE(session->phrase_counted);
  EXPECT_EQ(session->visitor->hour_hits, 2);
  EXPECT_EQ(session->visitor->day_hits, 3);
  SessionFlush(site(), Start(), true);
  // Because the phrase is marked counted, closing the visit adds no session to it.
  EXPECT_EQ(FindTextItem(site(), kCategorySearchPhrase, "blue shoes")->day.SessionCount, 0);
}

TEST_F(SessionTest, DamagedFileIsReportedAndDeletedKeepingTheSessionsBefore) {
  const std::string good = Framed(SessionRecord(kClient));
  // Confirms that the helper really makes 200001 bytes, so the first case tests the length limit.
  ASSERT_EQ(RecordOfSize(200001).size(), 200001u);
  // The cases show the rules. Lengths up to 200000 are read, while 200001 and a length with its
  // top bit set are refused. A length of 0 ends the sessions, and only carried records of kind 1
  // or 2 may follow it, then the end of the file. Fewer than 4 bytes left also end the file. A
  // phrase holds at most 149 bytes.
  const struct {
    const char* what;
    std::string file;
    bool read_to_end;
    int restored;
  } cases[] = {
      {"first length 200001", Framed(RecordOfSize(200001)), false, 0},
      {"length 200000", Framed(RecordOfSize(200000)), true, 1},
      {"negative length", Length(0x80000000u) + "xxxx", false, 0},
      {"record shorter than its length", good + Length(50) + "0123456789", false, 1},
      {"record that is no tagged record", good + Framed("\x0A\x09\x01"), false, 1},
      {"record with bytes after its end", good + Framed(SessionRecord(2) + "x"), false, 1},
      {"search phrase over 149 bytes", good + Framed(SessionRecord(2, std::string(150, 'p'))),
       false, 1},
      {"length 0 and no more", good + Length(0), true, 1},
      {"length 0, then what the run carries", good + Length(0) + Framed(Carried(2, {})), true, 1},
      {"length 0, then no carried record", good + Length(0) + "garbage", false, 1},
      {"carried record of no kind", good + Length(0) + Framed(Carried(7, {})), false, 1},
      {"carried visitor counted on no day",
       good + Length(0) + Framed(Carried(2, [](std::string& r) { RecordPutDouble(r, 33, -1); })),
       false, 1},
      {"a second length 0", good + Length(0) + Length(0), false, 1},
      {"a piece of a length ends the file", good + "\x05\x00", true, 1},
      {"two whole records", good + Framed(SessionRecord(2, std::string(149, 'p'))), true, 2},
  };
  for (const auto& c : cases) {
    test::WriteFile(SessionsFile(), c.file);
    site().ClearError();
    // RestoreSessions returns true only when it read the file to its end.
    EXPECT_EQ(RestoreSessions(site()), c.read_to_end) << c.what;
    EXPECT_EQ(site().history.stRestoredSessions, c.restored) << c.what;
    int open = 0;
    for (CSession* s = site().run.sessions.open_sessions.front(); s != nullptr; s = s->next.get()) {
      ++open;
    }
    // Records read before a fault stay restored and open.
    EXPECT_EQ(open, c.restored) << c.what;
    // A file read to its end stays, and a damaged one is deleted.
    EXPECT_EQ(std::filesystem::exists(SessionsFile()), c.read_to_end) << c.what;
    EXPECT_EQ(site().ErrorText(), c.read_to_end ? "" : "The saved session file is corrupt")
        << c.what;
    // Closing every restored visit leaves none open for the next case.
    SessionFlush(site(), 0, true);
  }
}

TEST_F(SessionTest, ValuesNoRunCanSaveMakeTheFileCorrupt) {
  using Fields = std::function<void(std::string&)>;
  // Writes each (tag, value) pair as an integer field.
  auto ints = [](std::vector<std::pair<std::uint32_t, std::uint32_t>> values) -> Fields {
    return [values](std::string& r) {
      for (auto [tag, value] : values) RecordPutInt(r, tag, value);
    };
  };
  // Writes tags 11 and 12, which win over SessionRecord's own times because they go first.
  auto times = [](double first, double last) -> Fields {
    return [first, last](std::string& r) {
      RecordPutDouble(r, 11, first);
      RecordPutDouble(r, 12, last);
    };
  };
  auto pages = [](std::vector<std::pair<std::int32_t, double>> hits) -> Fields {
    return [hits](std::string& r) {
      // One nested page record per hit, tagged from 100 upward, with times as offsets from the
      // saved first hit.
      std::uint32_t tag = 100;
      for (auto [id, offset] : hits) RecordPutBlob(r, tag++, PageRecord(id, kSavedFirstHit + offset));
    };
  };
  // Folded hits of one page, a step to another, and their sums.
  struct Fold {
    std::int32_t page, hits;
    double view_time, offset;  // the page's latest hit after the first hit
    std::int32_t from, to;
    // The number of folded intervals.
    double intervals;
  };
  auto folded = [](Fold f) -> Fields {
    return [f](std::string& r) {
      auto bytes = [](auto value) {
        // The value's raw bytes as they lie in memory, packed side by side into the fold's
        // entries.
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
      };
      std::string fold;
      // Tags 1 and 2 hold the interval count and the view time.
      RecordPutDouble(fold, 1, f.intervals);
      RecordPutDouble(fold, 2, f.view_time);
      RecordPutInt(fold, 3, 1);
      RecordPutInt(fold, 4, 1);
      // Tag 6 holds one page entry: page, hits, view time and latest hit time.
      RecordPutBlob(fold, 6, bytes(f.page) + bytes(f.hits) + bytes(f.view_time) +
                                 bytes(kSavedFirstHit + f.offset));
      // Tag 7 holds one step: from, to and a hit count of 1.
      RecordPutBlob(fold, 7, bytes(f.from) + bytes(f.to) + bytes(std::int32_t{1}));
      RecordPutEnd(fold);
      // The whole fold is nested under tag 26.
      RecordPutBlob(r, 26, fold);
    };
  };
  auto referrer = [](std::uint32_t id, std::uint32_t category, const char* name) -> Fields {
    return [=](std::string& r) {
      RecordPutInt(r, 15, id);
      RecordPutInt(r, 16, category);
      RecordPutString(r, 20, name);
    };
  };
  const std::int32_t a = Page("/a.htm")->ItemID;
  const std::int32_t b = Page("/b.htm")->ItemID;
  // Refused: more hour hits than day hits; day hits of 0x7FFFFFFF or 0xFFFFFFFF; flag 2 in tag 23
  // or 24; targets not in whole 4-byte ids, or 0; times backward, NaN, infinite or negative;
  // referrer category 1, item 0xFFFFFFFF, or a name without an item; pages out of order, outside
  // the visit or of item 0; folds with item 0, no hits, a late hit, fractional view time, a
  // self-step, fewer intervals than hits, or a torn entry.
  const struct {
    const char* what;
    Fields fields;
    bool sound;
  } cases[] = {
      {"hour and day hits", ints({{13, 3}, {14, 40}}), true},
      {"hour hits of 0x7FFFFFFF", ints({{13, 0x7FFFFFFF}, {14, 0x7FFFFFFF}}), false},
      {"day hits of 0x7FFFFFFF", ints({{14, 0x7FFFFFFF}}), false},
      {"day hits of 0xFFFFFFFF", ints({{14, 0xFFFFFFFF}}), false},
      {"more hits in the hour than in the day", ints({{13, 5}, {14, 4}}), false},
      {"user agent counted", ints({{23, 1}}), true},
      {"user agent flag 2", ints({{23, 2}}), false},
      {"phrase counted", ints({{24, 1}}), true},
      {"phrase flag 2", ints({{24, 2}}), false},
      {"target pages", [](std::string& r) { RecordPutBlob(r, 25, std::string("\x07\0\0\0\x08\0\0\0", 8)); },
       true},
      {"target page of 3 bytes", [](std::string& r) { RecordPutBlob(r, 25, "\x07\0\0"); }, false},
      {"target page 0", [](std::string& r) { RecordPutBlob(r, 25, std::string(4, '\0')); }, false},
      {"last hit before the first", times(kSavedFirstHit, kSavedFirstHit - 1), false},
      {"first hit not a number", times(std::nan(""), kSavedFirstHit), false},
      {"last hit infinite", times(kSavedFirstHit, HUGE_VAL), false},
      {"negative first hit", times(-1, kSavedFirstHit), false},
      {"referring site", referrer(5, 302, "other.example.org"), true},
      {"search engine", referrer(5, 401, "Engine"), true},
      {"referrer of another category", referrer(5, 1, "other.example.org"), false},
      {"negative referrer item", referrer(0xFFFFFFFF, 302, "other.example.org"), false},
      {"referrer name without its item", referrer(0, 0, "other.example.org"), false},
      {"pages in time order", pages({{a, 0}, {b, 30}, {a, 60}}), true},
      {"page after the last hit", pages({{a, 0}, {b, 61}}), false},
      {"pages out of order", pages({{a, 30}, {b, 10}}), false},
      {"page before the first hit", pages({{a, -1}}), false},
      {"page of item 0", pages({{0, 0}}), false},
      {"page that is no record", [](std::string& r) { RecordPutBlob(r, 100, "xx"); }, false},
      {"folded hits", folded({a, 2, 30, 30, a, b, 2}), true},
      {"folded page of item 0", folded({0, 2, 30, 30, a, b, 2}), false},
      {"folded page never hit", folded({a, 0, 30, 30, a, b, 2}), false},
      {"folded page hit after the last hit", folded({a, 2, 30, 61, a, b, 2}), false},
      {"folded view time not whole", folded({a, 2, 30.5, 30, a, b, 2}), false},
      {"folded step from a page to itself", folded({a, 2, 30, 30, b, b, 2}), false},
      {"fewer folded intervals than hits", folded({a, 2, 30, 30, a, b, 1}), false},
      {"folded pages of 5 bytes", [](std::string& r) {
         std::string fold;
         RecordPutDouble(fold, 1, 1);
         RecordPutBlob(fold, 6, "12345");
         RecordPutEnd(fold);
         RecordPutBlob(r, 26, fold);
       }, false},
  };
  const std::string good = Framed(SessionRecord(kClient));
  for (const auto& c : cases) {
    // The sound record for kClient comes first, so a fault in the second record still leaves one
    // visit restored.
    test::WriteFile(SessionsFile(), good + Framed(SessionRecord(kClientOf, "", c.fields)));
    site().ClearError();
    EXPECT_EQ(RestoreSessions(site()), c.sound) << c.what;
    EXPECT_EQ(site().history.stRestoredSessions, c.sound ? 2 : 1) << c.what;
    // The second client has an open visit only when its record is sound.
    EXPECT_EQ(FindVisitor(site(), kClientOf, "")->session != nullptr, c.sound) << c.what;
    EXPECT_EQ(site().ErrorText(), c.sound ? "" : "The saved session file is corrupt") << c.what;
    SessionFlush(site(), 0, true);
  }
}

TEST_F(SessionTest, MissingFileRestoresNothing) {
  std::filesystem::remove(SessionsFile());
  // A missing file restores nothing, returns false and reports no error.
  EXPECT_FALSE(RestoreSessions(site()));
  EXPECT_EQ(site().ErrorText(), "");
  EXPECT_EQ(site().run.sessions.open_sessions.front(), nullptr);
}

TEST_F(SessionTest, PageThatNoLongerExistsEndsTheRestoredPages) {
  std::string record = SessionRecord(kClient);
  record.pop_back();  // the end byte: the pages follow
  std::uint32_t tag = 100;
  // Item 999999 names no page on the site.
  for (std::int32_t id : {Page("/a.htm")->ItemID, 999999, Page("/b.htm")->ItemID}) {
    RecordPutBlob(record, tag++, PageRecord(id, kSavedFirstHit));
  }
  RecordPutEnd(record);
  test::WriteFile(SessionsFile(), Framed(record));
  ASSERT_TRUE(RestoreSessions(site()));
  ASSERT_NE(OpenSession(kClient), nullptr) << "the session is still restored";
  // The pages stop at the unknown item, so /b.htm after it is dropped too, and the last page is
  // the last one kept.
  EXPECT_EQ(PageNames(*OpenSession(kClient)), std::vector<std::string>{"/a.htm"});
  EXPECT_EQ(OpenSession(kClient)->last_page, Page("/a.htm"));
}

// --- Whole runs ---------------------------------------------------------------------

TEST(SessionRunTest, AbsentReferrerNeitherSplitsAVisitNorHidesWhereItCameFrom) {
  test::StatisticsSite shop;
  const std::string other = "http://other.example.org/links.htm";
  shop.WriteLog("a.log", {test::LineOf("192.0.2.1", "07/Jan/2007:10:00:00", "/a.htm", other),
                          test::LineOf("192.0.2.2", "07/Jan/2007:10:00:00", "/a.htm"),
                          test::LineOf("192.0.2.3", "07/Jan/2007:10:00:00", "/a.htm"),
                          test::LineOf("192.0.2.1", "07/Jan/2007:10:05:00", "/b.htm"),
                          test::LineOf("192.0.2.2", "07/Jan/2007:10:05:00", "/b.htm", other),
                          test::LineOf("192.0.2.3", "07/Jan/2007:10:05:00", "/b.htm"),
                          test::LineOf("192.0.2.2", "07/Jan/2007:10:10:00", "/c.htm"),
                          // Closes the three visits above, idle since 10:10.
                          test::LineOf("192.0.2.4", "07/Jan/2007:11:00:00", "/a.htm")});
  ASSERT_EQ(shop.Run(), 1);
  // The three visits closed by the 11:00 line give Hits 3.
  EXPECT_EQ(shop.Rows("SELECT Hits FROM tblDay WHERE Category = 201"), Rows{"3"});
  // Both visits with a referrer count other.example.org, even where it came on the second hit, and
  // only the visit without one counts "(unknown origin)".
  EXPECT_EQ(shop.Rows("SELECT d.Name, h.SessionCount FROM tblDay h JOIN tblData d "
                      "ON d.ItemID = h.ItemID WHERE h.Category = 302 ORDER BY 1"),
            (Rows{"(unknown origin)|1", "other.example.org|2"}));
}

TEST(SessionRunTest, OpenSessionsAreSavedAndTheNextRunGoesOnWithThem) {
  test::StatisticsSite shop;
  shop.WriteLog("a.log", {test::LineOf("192.0.2.1", "07/Jan/2007:10:00:00", "/a.htm"),
                          test::LineOf("192.0.2.2", "07/Jan/2007:10:01:00", "/a.htm"),
                          test::LineOf("192.0.2.1", "07/Jan/2007:10:02:00", "/b.htm")});
  ASSERT_EQ(shop.Run(), 1);
  Rows log = shop.EventLog();
  // Both visits still open at the end of the run are saved.
  EXPECT_NE(std::find(log.begin(), log.end(), "Saved 2 active sessions"), log.end());
  EXPECT_EQ(shop.site().history.stSavedSessions, 2);
  // The first run counts none of them.
  EXPECT_EQ(shop.Rows("SELECT count(*) FROM tblDay WHERE Category = 201"), Rows{"0"});

  // 192.0.2.1 goes on within the limit; 192.0.2.2 idles out at 11:00.
  shop.WriteLog("b.log", {test::LineOf("192.0.2.1", "07/Jan/2007:10:20:00", "/c.htm"),
                          test::LineOf("192.0.2.3", "07/Jan/2007:11:00:00", "/a.htm")});
  ASSERT_EQ(shop.Run(), 1);
  log = shop.EventLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Restored 2 saved sessions"), log.end());
  EXPECT_EQ(shop.site().history.stRestoredSessions, 2);
  EXPECT_EQ(shop.Rows("SELECT EntryDate, Hits FROM tblHour WHERE Category = 201"),
            Rows{"2007-01-07 10:00:00|2"})
      << "both sessions of the first run, each once, closed by the 11:00 record";
  EXPECT_EQ(shop.Rows("SELECT d.Name, h.SessionCount, h.EntryCount, h.ExitCount FROM tblDay h "
                      "JOIN tblData d ON d.ItemID = h.ItemID WHERE h.Category = 1 ORDER BY 1"),
            (Rows{"/a.htm|2|2|1", "/b.htm|1|0|0", "/c.htm|1|0|1"}));
}

}  // namespace
}  // namespace tf
