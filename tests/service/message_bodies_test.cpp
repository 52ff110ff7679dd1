// The records of the service's messages.
#include "service/message_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/scrambler.h"
#include "engine/common/tagged_record.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "engine/site/site_changes.h"
#include "largest_site.h"
#include "service/frame.h"

namespace tf::service {
namespace {

// The patterns in the site's current list order, so tests can check the order decoding leaves.
std::vector<std::string> Patterns(const CSite& site) {
  std::vector<std::string> patterns;
  for (const auto& stream : site.log_streams) patterns.push_back(stream->file_pattern());
  return patterns;
}

// A record of the given fields, ended.
std::string Record(const std::vector<std::pair<std::uint32_t, std::string>>& texts) {
  // Lets a test feed the decoder any set of tags, including gaps and counts that EncodeSiteRecord
  // never writes.
  std::string record;
  for (const auto& [tag, text] : texts) RecordPutString(record, tag, text);
  RecordPutEnd(record);
  return record;
}

TEST(SiteRecordTest, RoundTripKeepsTheSettings) {
  Installation installation;
  CSite sent(installation);
  sent.ProjectName = "Shop";
  sent.settings.DomainName = "www.shop.example";
  sent.settings.HourStats = 0x1234;
  sent.settings.Timezone = -7200;
  sent.settings.RunSchedule[3] = 1 << 14;
  sent.settings.LogExcludeFilter = std::string(5000, 'e');
  sent.site_address = 0x0100007F;
  sent.target_pages.push_back(CTargetPage{{"buy.html", 0, 12345.5, 0}});
  std::string record = EncodeSiteRecord(sent);
  // The record's own size matches its length, so nothing follows the end mark.
  ASSERT_EQ(RecordSize(record), record.size());

  CSite got(installation);
  DecodeSiteRecord(record, got);
  EXPECT_EQ(got.ProjectName, "Shop");
  EXPECT_EQ(got.settings.HourStats, 0x1234);
  EXPECT_EQ(got.settings.Timezone, -7200);
  EXPECT_EQ(got.settings.RunSchedule[3], 1 << 14);
  EXPECT_EQ(got.settings.LogExcludeFilter, sent.settings.LogExcludeFilter);
  EXPECT_EQ(got.site_address, 0x0100007Fu);
  EXPECT_EQ(got.normalized_domain, "shop.example");
  ASSERT_EQ(got.target_pages.size(), 1u);
  EXPECT_EQ(got.target_pages[0].Name, "buy.html");
  EXPECT_EQ(got.target_pages[0].DateAdded, 12345.5);
  // Decoding marks the settings as changed.
  EXPECT_TRUE(got.settings_changed);
}

TEST(SiteRecordTest, MissingTagsClearTheirFields) {
  Installation installation;
  CSite site(installation);
  site.settings.LogIncludeFilter = "keep me?";
  site.settings.HourStats = 77;
  site.log_streams.push_back(std::make_unique<CLogStream>("/logs/a*.log"));
  // Only tag 100 is present. Decoding replaces the site's fields rather than merging, so the
  // filter and HourStats become empty and zero, and the existing log stream is dropped.
  DecodeSiteRecord(Record({{100, "Bare"}}), site);
  EXPECT_EQ(site.settings.LogIncludeFilter, "");
  EXPECT_EQ(site.settings.HourStats, 0);
  EXPECT_TRUE(site.log_streams.empty());
}

TEST(SiteRecordTest, SiteWithoutLogFilesSendsNoListTag) {
  Installation installation;
  CSite site(installation);
  std::string record = EncodeSiteRecord(site);
  // Tag 2000 starts the log file patterns and tag 1100 the target page names. An empty site writes
  // neither.
  EXPECT_EQ(RecordFieldLength(record, 2000), 0u);
  std::string value;
  EXPECT_FALSE(RecordGetText(record, 2000, value));
  EXPECT_FALSE(RecordGetText(record, 1100, value));
}

TEST(SiteRecordTest, ListsReadBackInReverseOrderOfTheirTags) {
  Installation installation;
  CSite site(installation);
  // Two patterns at 2000 and 2001 and two pages at 1100 and 1101 come back reversed: B before A,
  // and p2 first.
  DecodeSiteRecord(Record({{2000, "A"}, {2001, "B"}, {1100, "p1"}, {1101, "p2"}}), site);
  EXPECT_EQ(Patterns(site), (std::vector<std::string>{"B", "A"}));
  ASSERT_EQ(site.target_pages.size(), 2u);
  EXPECT_EQ(site.target_pages[0].Name, "p2");
}

TEST(SiteRecordTest, ListStopsAtTheFirstMissingTag) {
  Installation installation;
  CSite site(installation);
  // Tag 2001 is missing, so the reader never reaches 2002.
  DecodeSiteRecord(Record({{2000, "A"}, {2002, "C"}}), site);
  EXPECT_EQ(Patterns(site), (std::vector<std::string>{"A"}));
}

// A site's list goes out no longer than a site may have it, so a console
// can send it back; a list that a reader would take past the bound is told
// apart, one with a gap before it is not.
TEST(SiteRecordTest, LogFileListKeepsToTheBound) {
  Installation installation;
  CSite site(installation);
  // The `<=` makes one more stream than the bound, 1001 with the bound of 1000.
  for (std::size_t n = 0; n <= kMaxLogFilePatterns; ++n) {
    site.log_streams.push_back(std::make_unique<CLogStream>("/logs/" + std::to_string(n) + ".log"));
  }
  std::string record = EncodeSiteRecord(site);
  std::string last;
  // The encoder stops at tag 2000 + 999, so the extra stream is not sent and tag 3000 is absent.
  EXPECT_TRUE(RecordGetText(record, 2999, last));
  EXPECT_EQ(last, "/logs/999.log");
  EXPECT_EQ(RecordFieldLength(record, 3000), 0u);
  EXPECT_EQ(RecordPastBoundText(record), "");

  std::vector<std::pair<std::uint32_t, std::string>> fields;
  // Tags 2000 to 3000 inclusive make 1001 patterns, one past the bound.
  for (std::uint32_t tag = 2000; tag <= 3000; ++tag) fields.push_back({tag, "/logs/x.log"});
  EXPECT_EQ(RecordPastBoundText(Record(fields)), "A site can have at most 1000 log file specifications.");
  // Removing the 501st field leaves a gap at tag 2500. The reader stops at 2499 with 500 patterns,
  // within the bound.
  fields.erase(fields.begin() + 500);
  EXPECT_EQ(RecordPastBoundText(Record(fields)), "") << "read up to the gap";
}

// A console that changes nothing of the lists and sends the record back
// leaves the site as it was: with the most pages a site may have, the
// first page's date lies at the tag after the last name.
TEST(SiteRecordTest, TheMostTargetPagesAreSentAndSentBackWhole) {
  Installation installation;
  CSite site(installation);
  for (std::size_t n = 0; n < kMaxTargetPages; ++n) {
    site.target_pages.push_back(CTargetPage{{"page" + std::to_string(n), 0, 100.0 + n, 0}});
  }
  std::string record = EncodeSiteRecord(site);
  EXPECT_EQ(RecordPastBoundText(record), "");
  CSite console(installation);
  DecodeSiteRecord(record, console);
  // A change outside the lists, to check the lists survive a send-back unchanged.
  console.settings.Notes = "changed";
  CSite back(installation);
  DecodeSiteRecord(EncodeSiteRecord(console), back);
  ASSERT_EQ(back.target_pages.size(), kMaxTargetPages);
  // Compared sorted, because each decode reverses the lists.
  EXPECT_EQ(tf::test::SortedPages(back), tf::test::SortedPages(site));
  EXPECT_EQ(back.settings.Notes, "changed");
}

// Each bound, and one past it: the record is refused with what a site may
// have, and what the decoder keeps stays within the bound.
TEST(SiteRecordTest, WhatPassesABoundIsToldApartAndNotKept) {
  Installation installation;
  // Names go at 1100 + n and dates at 1500 + n, the same layout the encoder uses for pages.
  auto pages = [](std::size_t count) {
    std::string record;
    for (std::uint32_t n = 0; n < count; ++n) {
      RecordPutString(record, 1100 + n, "p" + std::to_string(n));
      RecordPutDouble(record, 1500 + n, 1.0 + n);
    }
    RecordPutEnd(record);
    return record;
  };
  // The 20-byte line is repeated, then cut or padded to exactly `size`. With a bound of 250000,
  // the bound-sized filter ends on "\r\n" and the one a byte longer ends in a single 'x'. Tags 98
  // and 99 each carry a filter.
  auto filter = [](std::uint32_t tag, std::size_t size) {
    std::string lines;
    while (lines.size() < size) lines += "a line of a filter\r\n";
    lines.resize(size, 'x');
    std::string record;
    RecordPutString(record, tag, lines);
    RecordPutEnd(record);
    return record;
  };
  const std::string too_many_pages = "A site can have at most 400 target pages.";
  const std::string too_long = "A log filter can be at most 250000 bytes long.";
  struct Case {
    std::string record;
    std::string refusal;
  } cases[] = {
      {pages(400), ""},
      {pages(401), too_many_pages},
      {pages(950), too_many_pages},  // its dates and names run into the patterns' tags
      {filter(98, kMaxLogFilterLength), ""},
      {filter(98, kMaxLogFilterLength + 1), too_long},
      {filter(99, kMaxLogFilterLength + 1), too_long},
  };
  for (const Case& c : cases) {
    // An empty text means the record is within every bound; otherwise it is the refusal naming the
    // bound.
    EXPECT_EQ(RecordPastBoundText(c.record), c.refusal);
    CSite site(installation);
    // The decoder is run even on refused records, to show that what it keeps stays within the
    // bounds.
    DecodeSiteRecord(c.record, site);
    EXPECT_LE(site.target_pages.size(), kMaxTargetPages);
    EXPECT_LE(site.settings.LogIncludeFilter.size(), kMaxLogFilterLength);
    EXPECT_LE(site.settings.LogExcludeFilter.size(), kMaxLogFilterLength);
    // A filter is kept in whole lines.
    for (const std::string* kept : {&site.settings.LogIncludeFilter, &site.settings.LogExcludeFilter}) {
      if (!kept->empty()) {
        EXPECT_EQ(kept->back(), '\n');
      }
    }
  }
}

// The largest site every bound allows goes out in one frame, comes back
// whole, and what one program hands over of it fits a frame too.
TEST(SiteRecordTest, TheLargestSiteFitsOneFrameAndComesBackWhole) {
  Installation installation;
  CSite largest(installation);
  test::FillLargestSite(largest);
  // Sent out only: they do not come back.
  largest.history.LastScanDate = largest.history.LastRecordDate = largest.history.LastFileDate = 0;
  const std::string record = EncodeSiteRecord(largest);
  // RecordProperty adds the size to the test's report.
  RecordProperty("largest_site_record_bytes", static_cast<int>(record.size()));
  // The record must fit a frame's body, which is the frame length less its header.
  EXPECT_LE(record.size(), kMaxFrameLength - kFrameHeaderSize);
  EXPECT_EQ(RecordPastBoundText(record), "");

  CSite there(installation);
  DecodeSiteRecord(record, there);
  EXPECT_EQ(there.log_streams.size(), kMaxLogFilePatterns);
  EXPECT_EQ(tf::test::SortedPages(there), tf::test::SortedPages(largest));
  EXPECT_EQ(there.settings.LogIncludeFilter, largest.settings.LogIncludeFilter);
  EXPECT_EQ(there.settings.LogExcludeFilter, largest.settings.LogExcludeFilter);
  CSite back(installation);
  DecodeSiteRecord(EncodeSiteRecord(there), back);
  // Encoding after two decodes gives back the same bytes. So decoding loses nothing and encoding
  // depends only on what was decoded, list order included.
  EXPECT_EQ(EncodeSiteRecord(back), record) << "sent, sent back and sent again";

  // The change from an empty stored site carries every field, so it is the largest change this
  // site can produce.
  StoredSite nothing;
  const std::string change = SiteChanges::Between(largest, nothing).Encode();
  RecordProperty("largest_change_bytes", static_cast<int>(change.size()));
  EXPECT_LE(change.size(), kMaxFrameLength - kFrameHeaderSize);
}

TEST(SiteRecordTest, KnownPatternKeepsHowFarItsFilesWereRead) {
  Installation installation;
  CSite site(installation);
  auto stream = std::make_unique<CLogStream>("/logs/a*.log");
  // This stream has read up to record date 200, so the test can see whether decoding keeps that
  // progress.
  stream->SetProgress(100, 200, LogPosition{});
  site.log_streams.push_back(std::move(stream));
  DecodeSiteRecord(Record({{2000, "/logs/a*.log"}, {2001, "/logs/b*.log"}}), site);
  // The known pattern "/logs/a*.log" keeps its stream, with last record date 200, and is now
  // second. The new "/logs/b*.log" starts at 0.
  ASSERT_EQ(Patterns(site), (std::vector<std::string>{"/logs/b*.log", "/logs/a*.log"}));
  EXPECT_EQ(site.log_streams[1]->last_record_date(), 200);
  EXPECT_EQ(site.log_streams[0]->last_record_date(), 0);
}

TEST(SiteRecordTest, TextsAreCutToTheirWidth) {
  Installation installation;
  CSite site(installation);
  // Tag 100 is ProjectName and 103 is UserName. Each is cut to its width less one: 250 becomes 199
  // and 80 becomes 59.
  DecodeSiteRecord(Record({{100, std::string(250, 'n')}, {103, std::string(80, 'u')}}), site);
  EXPECT_EQ(site.ProjectName, std::string(199, 'n'));
  EXPECT_EQ(site.UserName, std::string(59, 'u'));
}

TEST(SiteRecordTest, IdentityIsNeverTakenFromARecord) {
  Installation installation;
  CSite site(installation);
  site.ProjectID = 4;
  site.DatabaseName = "Project0004.mdb";
  std::string record;
  // Tag 101 carrying 9 changes neither ProjectID nor the database name.
  RecordPutInt(record, 101, 9);
  RecordPutEnd(record);
  DecodeSiteRecord(record, site);
  EXPECT_EQ(site.ProjectID, 4);
  EXPECT_EQ(site.DatabaseName, "Project0004.mdb");
}

// The fixed cache gets the Visitors page's range; the numbers that the
// pages take as they read are kept as sent.
TEST(SiteRecordTest, SettingsGetThePagesRanges) {
  Installation installation;
  CSite site(installation);
  std::string record;
  // DomainCacheSize 5 is raised to 100. SessionTimelimit 0, RptCustomdaysValue 5000 and
  // VisitorsTop -3 come back as sent.
  RecordPutInt(record, 32, 5);  // DomainCacheSize
  RecordPutInt(record, 37, 0);  // SessionTimelimit
  RecordPutInt(record, 75, 5000);  // RptCustomdaysValue
  RecordPutInt(record, 34, static_cast<std::uint32_t>(-3));  // VisitorsTop
  RecordPutEnd(record);
  DecodeSiteRecord(record, site);
  EXPECT_EQ(site.settings.DomainCacheSize, 100);
  EXPECT_EQ(site.settings.SessionTimelimit, 0);
  EXPECT_EQ(site.settings.RptCustomdaysValue, 5000);
  EXPECT_EQ(site.settings.VisitorsTop, -3);
}

TEST(SiteRecordTest, ZeroIntegerTakesOneValueByte) {
  Installation installation;
  CSite site(installation);
  site.settings.OldLogAction = 0;
  std::string record = EncodeSiteRecord(site);
  // Tag 19 holds OldLogAction. A zero takes one value byte, against the four that -1 takes in the
  // largest site.
  EXPECT_EQ(RecordFieldLength(record, 19), 1u);
}

TEST(SiteStatusTest, CarriesStateAndTexts) {
  Installation installation;
  CSite site(installation);
  site.state = kSitePending;
  site.SetStatus("Waiting for other analyses to finish");
  std::string record = EncodeSiteStatus(site);
  std::uint32_t state = 0;
  // The pending state goes out as 1 at tag 10, and the status text at tag 11.
  ASSERT_TRUE(RecordGetInt(record, 10, state));
  EXPECT_EQ(state, 1u);
  std::string text;
  RecordGetText(record, 11, text);
  EXPECT_EQ(text, "Waiting for other analyses to finish");
  EXPECT_EQ(RecordFieldLength(record, 22), 1u);
}

TEST(SystemSettingsTest, RoundTripWithoutTheLogon) {
  SystemSettings sent;
  sent.MaxAnalyses = 4;
  sent.DefaultHomePage = "default.htm";
  sent.AllowRemoteAccess = true;
  sent.RemoteLogonName = "secret";
  std::string record = EncodeSystemSettings(sent);
  std::string text;
  std::uint32_t number = 0;
  ASSERT_TRUE(RecordGetInt(record, 16, number));
  EXPECT_EQ(number, 23u);
  // The logon name is not in the record's bytes; the other three fields make the round trip.
  EXPECT_EQ(record.find("secret"), std::string::npos);
  SystemSettings got;
  DecodeSystemSettings(record, got);
  EXPECT_EQ(got.MaxAnalyses, 4);
  EXPECT_EQ(got.DefaultHomePage, "default.htm");
  EXPECT_TRUE(got.AllowRemoteAccess);
}

TEST(SystemSettingsTest, ValuesGetTheSystemPagesRanges) {
  struct Case {
    std::int32_t max_analyses, max_threads, time_limit, priority;
    std::int32_t want_analyses, want_threads, want_limit, want_priority;
  } cases[] = {
      {0, 0, 0, 0, 1, 1, 5, 2},
      {-5, 5000, 9999, 3, 1, 1000, 1440, 3},
      {7, 10, 60, 1, 7, 10, 60, 1},
  };
  for (const Case& c : cases) {
    std::string record;
    RecordPutInt(record, 10, static_cast<std::uint32_t>(c.priority));
    RecordPutInt(record, 11, static_cast<std::uint32_t>(c.max_analyses));
    RecordPutInt(record, 12, static_cast<std::uint32_t>(c.max_threads));
    RecordPutInt(record, 13, static_cast<std::uint32_t>(c.time_limit));
    // Tag 14 holds the default home page; 300 bytes are cut to 199.
    RecordPutString(record, 14, std::string(300, 'h'));
    RecordPutEnd(record);
    SystemSettings got;
    DecodeSystemSettings(record, got);
    EXPECT_EQ(got.MaxAnalyses, c.want_analyses);
    EXPECT_EQ(got.MaxDomainThreads, c.want_threads);
    EXPECT_EQ(got.DefaultSessionTimelimit, c.want_limit);
    EXPECT_EQ(got.RunPriority, c.want_priority);
    EXPECT_EQ(got.DefaultHomePage.size(), 199u);
  }
}

TEST(LogonRecordTest, NameAndPasswordTravelScrambled) {
  std::uint32_t check = LogonCheck("admin", "pw", 0x11223344);
  std::string record = EncodeLogonRecord("admin", "pw", check);
  // The name does not appear in plain text in the record.
  EXPECT_EQ(record.find("admin"), std::string::npos);
  LogonFields fields;
  ASSERT_TRUE(DecodeLogonRecord(record, fields));
  EXPECT_EQ(fields.name, "admin");
  EXPECT_EQ(fields.password, "pw");
  EXPECT_EQ(fields.check, check);
  // The check depends on the third argument, so one added to it gives a different check.
  EXPECT_NE(LogonCheck("admin", "pw", 0x11223345), check);
}

TEST(LogonRecordTest, FieldsOverNinetyNineBytesAreRefused) {
  LogonFields fields;
  // 99 bytes are the most accepted; 100 in either the name or the password makes the decoder
  // return false.
  EXPECT_TRUE(DecodeLogonRecord(EncodeLogonRecord(std::string(99, 'n'), "p", 0), fields));
  EXPECT_FALSE(DecodeLogonRecord(EncodeLogonRecord(std::string(100, 'n'), "p", 0), fields));
  EXPECT_FALSE(DecodeLogonRecord(EncodeLogonRecord("n", std::string(100, 'p'), 0), fields));
}

TEST(TextBoxTest, RoundTrip) {
  // Text, caption and flags survive one encode and decode.
  TextBox box = DecodeTextBox(EncodeTextBox("text", "caption", 17));
  EXPECT_EQ(box.text, "text");
  EXPECT_EQ(box.caption, "caption");
  EXPECT_EQ(box.flags, 17u);
}

}  // namespace
}  // namespace tf::service
