/*
 * Tests the parsing layer that turns one log line into a CLogRecord: the tokenizer, client and
 * server address conversion, and the NCSA, IIS basic and W3C line parsers. NextToken splits a line
 * into blank- or comma-separated tokens, and the record parsers take a line, a LogParseOptions and
 * a record to fill, returning kRecord or kSkip. A W3C reader needs its #Fields mapping before
 * ParseDataLine can place values, and reports missing required columns to a FakeLogSite. Several
 * tests reuse one record across parses, so each parse must write or clear every field it owns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/common/address.h"
#include "engine/logs/client_address.h"
#include "engine/logs/line_reader.h"
#include "engine/logs/log_parse.h"
#include "engine/logs/w3c_log_reader.h"
#include "fake_log_site.h"

namespace tf {
namespace {

using test::FakeLogSite;

// Midnight of 7 January 2007; the tests add seconds to it, so 13:05:09 is kJan7 + 47109 (13 × 3600
// + 5 × 60 + 9).
const TimeValue kJan7 = ComposeDate(2007, 1, 7);

// Each call returns the position after the token just read; the loop ends when that reaches the
// line's length, so a trailing comma adds no empty token.
TEST(NextTokenTest, QuotedUnquotedAndDashes) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // A lone unquoted dash reads as an empty token, while "--", "-x" and a quoted "-" keep their
  // text; an unclosed quote runs to the end of the line.
  const Case cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"1.2.3.4, -, 1/7/07,", {"1.2.3.4", "", "1/7/07"}},
      {"\"GET / HTTP/1.0\" 200 \"-\" -", {"GET / HTTP/1.0", "200", "-", ""}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"\"\" x", {"", "x"}},
      {"--", {"--"}},
      {"-x -a - -", {"-x", "-a", "", ""}},
      // A quote or backslash the server escaped is text of the quoted
      // token; any other backslash stays as written.
      {R"("a\"b, c" d)", {R"(a"b, c)", "d"}},
      {R"("a\\" b)", {R"(a\)", "b"}},
      {R"("\\\"\\" x)", {R"(\"\)", "x"}},
      {R"("\x41\"" x)", {R"(\x41")", "x"}},
      {R"(a\"b "c)", {R"(a\"b)", "c"}},
      // A line that ends inside the token: its escape, or a lone backslash.
      {R"("ends \")", {R"(ends ")"}},
      {R"("ends \)", {R"(ends \)"}},
  };
  for (const Case& c : cases) {
    std::string_view text = c.text;
    std::vector<std::string> got;
    size_t pos = 0;
    // Shared across calls: a token whose escapes are removed no longer matches any run of the
    // line's bytes, so it needs storage of its own.
    std::string unescaped;
    while (pos < text.size()) {
      std::string_view token;
      // The token is copied into got at once, before the next call can write over what it views.
      pos = NextToken(text, pos, token, unescaped);
      got.emplace_back(token);
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

// Field lengths from 1 to 40 cover every remainder of a block-wise scan; the high bytes check that
// they are not taken for stops.
TEST(NextTokenTest, ATokenEndsAtItsFirstStopWhateverItsLength) {
  std::string unescaped;
  for (std::size_t length = 1; length <= 40; ++length) {
    for (char stop : {' ', ','}) {
      std::string field(length, 'x');
      for (std::size_t i = 3; i < length; i += 7) field[i] = '\xE9';
      std::string text = field + stop + std::string(20, 'y') + " z";
      std::string_view token;
      std::size_t pos = NextToken(text, 0, token, unescaped);
      EXPECT_EQ(token, field) << length;
      // For length 5 and a blank, 5 is returned, the blank's own place; with a comma, 6 is
      // returned, just past it.
      EXPECT_EQ(pos, stop == ',' ? length + 1 : length) << length;  // a comma is passed over
      // The second token starts after any blank and ends at the blank before "z": with length 5
      // the text has 28 bytes, so 26 is returned.
      EXPECT_EQ(NextToken(text, pos, token, unescaped), text.size() - 2) << length;
      EXPECT_EQ(token, std::string(20, 'y')) << length;
    }
    // At the end of the line, unquoted and quoted (a quoted token may hold
    // blanks and commas, and its closing quote may be the line's last byte).
    std::string field(length, 'x');
    std::string_view token;
    EXPECT_EQ(NextToken(field, 0, token, unescaped), length);
    EXPECT_EQ(token, field) << length;
    // Blanks fall at 1, 13, 25 and 37 and commas at 7, 19 and 31; once the field is quoted,
    // neither may end the token.
    for (std::size_t i = 1; i < length; i += 6) field[i] = i % 4 == 1 ? ' ' : ',';
    for (std::string tail : {"", " y"}) {
      std::string text = "\"" + field + "\"" + tail;
      // The result is just past the closing quote, length + 2, whether the line ends there or a
      // blank follows.
      EXPECT_EQ(NextToken(text, 0, token, unescaped), length + 2) << length << tail;
      EXPECT_EQ(token, field) << length << tail;
      // An escaped quote wherever it stands leaves the token open.
      for (std::size_t at = 0; at <= length; ++at) {
        // The backslash and quote add two bytes to the field, so the token ends at length + 4
        // while its text gains one quote.
        std::string escaped = "\"" + field.substr(0, at) + "\\\"" + field.substr(at) + "\"" + tail;
        EXPECT_EQ(NextToken(escaped, 0, token, unescaped), length + 4) << length << tail << at;
        EXPECT_EQ(token, field.substr(0, at) + '"' + field.substr(at)) << length << tail << at;
      }
    }
  }
}

TEST(ClientAddressTest, DottedMappedAndStandIns) {
  std::string name;
  EXPECT_EQ(ClientAddressFromText("192.0.2.1", name), 0x010200C0u);
  EXPECT_EQ(name, "");
  // An IPv4 address written in IPv6-mapped form gives the same key as its dotted form.
  EXPECT_EQ(ClientAddressFromText("::ffff:192.0.2.1", name), 0x010200C0u);
  EXPECT_EQ(ClientAddressFromText("", name), 0u);

  // IPv6 spellings of one address share a key; host names ignore case.
  std::uint32_t v6 = ClientAddressFromText("2001:db8::1", name);
  EXPECT_EQ(name, "2001:db8::1");
  EXPECT_TRUE(IsStandInAddress(v6));
  EXPECT_EQ(ClientAddressFromText("2001:0DB8:0:0::0001", name), v6);
  // The name keeps its case as written, while the key is the same for any case, as the next
  // lowercase lookup shows.
  std::uint32_t host = ClientAddressFromText("Crawler.Example.NET", name);
  EXPECT_EQ(name, "Crawler.Example.NET");
  EXPECT_TRUE(IsStandInAddress(host));
  EXPECT_EQ(ClientAddressFromText("crawler.example.net", name), host);
  EXPECT_NE(host, v6);
  EXPECT_FALSE(IsStandInAddress(ClientAddressFromText("203.0.113.9", name)));

  // Clients in a row, as a log's lines give them, with the server read
  // between them: again, changed in a byte or in length, or no address.
  const std::pair<const char*, std::uint32_t> clients[] = {
      {"192.0.2.1", 0x010200C0u},  {"192.0.2.1", 0x010200C0u}, {"192.0.2.2", 0x020200C0u},
      {"192.0.2.22", 0x160200C0u}, {"192.0.2.2", 0x020200C0u}, {"192.0.2.x", 0},
      {"192.0.2.2", 0x020200C0u},
  };
  // Repeats, a one-byte change, a longer text, text that is no address, then a shorter one: each
  // result must depend on its own text only, even with a server address parsed between calls.
  for (const auto& [text, address] : clients) {
    std::uint32_t got = ClientAddressFromText(text, name);
    if (address != 0) {
      EXPECT_EQ(got, address) << text;
      EXPECT_EQ(name, "") << text;
    } else {
      EXPECT_TRUE(IsStandInAddress(got)) << text;
      EXPECT_EQ(name, text);
    }
    EXPECT_EQ(ServerAddressFromText("198.51.100.1"), 0x016433C6u);
  }
  EXPECT_EQ(ServerAddressFromText("198.51.100.x"), 0u);
  EXPECT_EQ(ServerAddressFromText("198.51.100.2"), 0x026433C6u);

  // Three parts, an octet above 255, five parts, an empty part, a five-digit part and a leading
  // blank are each rejected with 0.
  for (const char* bad : {"1.2.3", "1.2.3.256", "1.2.3.4.5", "1..2.3", "01234.1.1.1", " 1.2.3.4"}) {
    EXPECT_EQ(ParseDottedAddress(bad), 0u) << bad;
  }
}

TEST(NcsaParseTest, CommonAndCombinedLines) {
  LogParseOptions options;
  // With no line zone honoured, time is the written time minus zone_offset: 13:05:09 − 3600 gives
  // 12:05:09, kJan7 + 43509.
  options.zone_offset = 3600;
  CLogRecord r;

  ASSERT_EQ(ParseNcsaText("192.0.2.7 - alice [07/Jan/2007:13:05:09 -0500] "
                          "\"GET /a.php?x=1&y=2 HTTP/1.1\" 200 123456789012",
                          options, r),
            LineResult::kRecord);
  EXPECT_EQ(r.client_address, 0x070200C0u);
  EXPECT_EQ(r.user_name, "alice");
  EXPECT_EQ(r.time, kJan7 + 47109 - 3600);  // as written, whatever its zone
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.uri_stem, "/a.php");
  EXPECT_EQ(r.uri_query, "x=1&y=2");
  EXPECT_EQ(r.protocol, "HTTP/1.1");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.bytes_sent, 123456789012);  // beyond 32 bits
  // A common-format line without referrer or agent still sets has_referrer, with both texts empty.
  EXPECT_TRUE(r.has_referrer);
  EXPECT_EQ(r.referrer, "");
  EXPECT_EQ(r.user_agent, "");

  ASSERT_EQ(ParseNcsaText("198.51.100.2 - - [07/Jan/2007:13:05:09 +0000] \"GET / HTTP/1.0\" "
                          "304 - \"-\" \"-\"",
                          options, r),
            LineResult::kRecord);
  EXPECT_EQ(r.user_name, "");
  // A dash in the byte field gives 0.
  EXPECT_EQ(r.bytes_sent, 0);
  EXPECT_EQ(r.referrer, "-");  // a quoted dash stays
  EXPECT_EQ(r.user_agent, "-");

  ASSERT_EQ(ParseNcsaText("crawler.example.net - - [07/Jan/2007:13:05:09 +0000] "
                          "\"GET /x HTTP/1.0\" 200 5 \"http://example.org/p?q=a b\" \"Agent/1.0 (X)\"",
                          options, r),
            LineResult::kRecord);
  EXPECT_TRUE(IsStandInAddress(r.client_address));
  EXPECT_EQ(r.client_name, "crawler.example.net");
  EXPECT_EQ(r.referrer, "http://example.org/p?q=a b");
  EXPECT_EQ(r.user_agent, "Agent/1.0 (X)");

  // Behind proxies the client is the first of a list.
  ASSERT_EQ(ParseNcsaText("203.0.113.5, 10.0.0.1,10.0.0.2 - bob [07/Jan/2007:13:05:09 +0000] "
                          "\"GET /p HTTP/1.0\" 200 5",
                          options, r),
            LineResult::kRecord);
  // The user name after the list is still found, so the whole comma list is passed over before it.
  EXPECT_EQ(r.client_address, ParseDottedAddress("203.0.113.5"));
  EXPECT_EQ(r.user_name, "bob");
  EXPECT_EQ(r.uri_stem, "/p");

  // An unknown month, a missing bracketed time, an address alone, or a client list with empty
  // entries makes the line a skip.
  for (const char* bad : {"192.0.2.7 - - [07/Foo/2007:13:05:09 -0500] \"GET / HTTP/1.0\" 200 1",
                          "192.0.2.7 - - \"GET / HTTP/1.0\" 200 1", "192.0.2.7", "192.0.2.7,",
                          "192.0.2.7, ,,"}) {
    EXPECT_EQ(ParseNcsaText(bad, options, r), LineResult::kSkip) << bad;
  }
}

TEST(NcsaParseTest, RequestsSplitIntoMethodTargetQueryAndProtocol) {
  struct Case {
    const char* request;
    const char* method;
    const char* stem;
    const char* query;
    const char* protocol;
  };
  // The stem ends at the first '?', and every later '?' belongs to the query; blanks around the
  // parts are dropped, and a request with fewer parts leaves the rest empty yet still gives a
  // record.
  const Case cases[] = {
      {"GET /a?b?c HTTP/1.1", "GET", "/a", "b?c", "HTTP/1.1"},
      {"GET /a? HTTP/1.1", "GET", "/a", "", "HTTP/1.1"},
      {"GET ?q", "GET", "", "q", ""},
      {"  GET   /a   HTTP/1.0  ", "GET", "/a", "", "HTTP/1.0"},
      {"GET /a/path/longer/than/two/blocks?with=a&query=longer&than=two&blocks HTTP/1.1", "GET",
       "/a/path/longer/than/two/blocks", "with=a&query=longer&than=two&blocks", "HTTP/1.1"},
      {"GET", "GET", "", "", ""},
      {"", "", "", "", ""},
  };
  CLogRecord r;
  for (const Case& c : cases) {
    std::string line = std::string("192.0.2.7 - - [07/Jan/2007:13:05:09 -0500] \"") + c.request +
                       "\" 200 1";
    ASSERT_EQ(ParseNcsaText(line, LogParseOptions{}, r), LineResult::kRecord) << line;
    EXPECT_EQ(r.method, c.method) << line;
    EXPECT_EQ(r.uri_stem, c.stem) << line;
    EXPECT_EQ(r.uri_query, c.query) << line;
    EXPECT_EQ(r.protocol, c.protocol) << line;
  }
}

// A quote or backslash a client sent is written escaped ("\"", "\\") in
// the request, the referrer and the agent: each field keeps it as its text
// and ends at its own closing quote, so the fields after it are read.
TEST(NcsaParseTest, EscapedQuotesAndBackslashesStayInTheirField) {
  struct Case {
    const char* request;
    const char* referrer;
    const char* agent;
    const char* stem;
    const char* query;
    const char* protocol;
    const char* referrer_text;
    const char* agent_text;
  };
  // In the third case the request has no protocol, so protocol is empty, and each field's last
  // byte is an escaped backslash.
  const Case cases[] = {
      {R"("GET /a\"b.html HTTP/1.1")", R"("-")", R"("-")", R"(/a"b.html)", "", "HTTP/1.1", "-", "-"},
      {R"("GET /a\\b.html?q=\"x\" HTTP/1.1")", R"("-")", R"("-")", R"(/a\b.html)", R"(q="x")",
       "HTTP/1.1", "-", "-"},
      // A field that ends in an escaped backslash.
      {R"("GET /dir\\")", R"("http://r.example/\\")", R"("Agent\\")", R"(/dir\)", "", "",
       R"(http://r.example/\)", R"(Agent\)"},
      {R"("GET / HTTP/1.0")", R"("http://r.example/?q=\"a, b\"")", R"("Bot \"1\" [\\x]")", "/", "",
       "HTTP/1.0", R"(http://r.example/?q="a, b")", R"(Bot "1" [\x])"},
      // Other backslashes are as the server wrote them.
      {R"("GET /caf\xc3\xa9 HTTP/1.1")", R"("-")", R"("\t")", R"(/caf\xc3\xa9)", "", "HTTP/1.1",
       "-", R"(\t)"},
  };
  CLogRecord r;
  for (const Case& c : cases) {
    std::string line = std::string("192.0.2.7 - - [07/Jan/2007:13:05:09 +0000] ") + c.request +
                       " 404 100 " + c.referrer + " " + c.agent;
    ASSERT_EQ(ParseNcsaText(line, LogParseOptions{}, r), LineResult::kRecord) << line;
    EXPECT_EQ(r.method, "GET") << line;
    EXPECT_EQ(r.uri_stem, c.stem) << line;
    EXPECT_EQ(r.uri_query, c.query) << line;
    EXPECT_EQ(r.protocol, c.protocol) << line;
    EXPECT_EQ(r.status, 404) << line;
    EXPECT_EQ(r.bytes_sent, 100) << line;
    EXPECT_EQ(r.referrer, c.referrer_text) << line;
    EXPECT_EQ(r.user_agent, c.agent_text) << line;
    // No field was left unread: every field after an escaped one was still found.
    EXPECT_EQ(r.unread_fields, 0) << line;
  }
}

TEST(NcsaParseTest, ZoneWrittenInTheLineCountsOnlyWithTheMachineZone) {
  const char* line = "192.0.2.7 - - [07/Jan/2007:13:05:09 -0500] \"GET / HTTP/1.0\" 200 1";
  CLogRecord r;
  // The machine runs at UTC+1 (offset -3600): 18:05:09 UTC is 19:05:09 there.
  LogParseOptions machine{-3600, 0, true};
  ASSERT_EQ(ParseNcsaText(line, machine, r), LineResult::kRecord);
  // 13:05:09 at −0500 is 18:05:09 UTC; a machine at UTC+1 shows 19:05:09, so 19 × 3600 + 5 × 60 +
  // 9 = 68709 seconds past kJan7.
  EXPECT_EQ(r.time, kJan7 + 19 * 3600 + 5 * 60 + 9);
  // A fixed site zone keeps the written time.
  LogParseOptions fixed{-3600, 0, false};
  ASSERT_EQ(ParseNcsaText(line, fixed, r), LineResult::kRecord);
  // Written time minus zone_offset: 13:05:09 + 3600 gives 14:05:09, ignoring the −0500 in the
  // line.
  EXPECT_EQ(r.time, kJan7 + 14 * 3600 + 5 * 60 + 9);
  // Without a zone in the line the written time is the machine's own.
  ASSERT_EQ(ParseNcsaText("192.0.2.7 - - [07/Jan/2007:13:05:09] \"GET / HTTP/1.0\" 200 1",
                          machine, r),
            LineResult::kRecord);
  // With no zone in the line, the machine-zone option falls back to the written time minus
  // zone_offset, as the fixed case does.
  EXPECT_EQ(r.time, kJan7 + 14 * 3600 + 5 * 60 + 9);
}

TEST(ByteFieldTest, OnlyByteCountsAreKept) {
  struct Case {
    const char* text;
    std::int64_t value;
    int unread;
  };
  // Blank or empty text is 0 and not counted; a leading '+' is accepted; digits stop at the first
  // other byte without a count; anything beyond INT64_MAX, any minus sign, or text with no digits
  // is 0 and counted once as unread.
  const Case cases[] = {
      {"", 0, 0},
      {"  ", 0, 0},
      {"10432", 10432, 0},
      {"+7", 7, 0},
      {"12a", 12, 0},
      {"999999999999999999", 999999999999999999, 0},
      {"9223372036854775807", INT64_MAX, 0},
      {"9223372036854775808", 0, 1},
      {"99999999999999999999", 0, 1},
      {"-1500", 0, 1},
      {"-9223372036854775809", 0, 1},
      {"lots", 0, 1},
  };
  for (const Case& c : cases) {
    CLogRecord r;
    EXPECT_EQ(r.ReadBytes(c.text), c.value) << c.text;
    EXPECT_EQ(r.unread_fields, c.unread) << c.text;
  }
  // Each reader counts its byte fields that way.
  LogParseOptions options;
  CLogRecord r;
  // Bytes received is the ninth field and bytes sent the tenth: -1 and a value beyond 64 bits.
  ASSERT_EQ(ParseIisBasicText("192.0.2.9, -, 1/7/07, 13:05:09, W3SVC1, WEB01, 198.51.100.1, 15, -1, "
                              "99999999999999999999, 200, 0, GET, /a.htm,",
                              options, r),
            LineResult::kRecord);
  EXPECT_EQ(r.bytes_received, 0);
  EXPECT_EQ(r.bytes_sent, 0);
  // One unread count for each of the two rejected byte fields.
  EXPECT_EQ(r.unread_fields, 2);
}

// A record is read over the last one its storage held: each parser writes
// or clears every field, so that nothing of a line before (a W3C line
// that filled every field) stays in the record of the next.
TEST(LineParseTest, ARecordReadOverAUsedOneEqualsANewOne) {
  FakeLogSite site;
  CW3cLogReader w3c;
  // Maps every column the W3C reader knows, so a data line can fill every field of the record.
  ASSERT_TRUE(w3c.MapW3cFields(
      site,
      "date time c-ip cs-username s-sitename s-computername s-ip s-port cs-method cs-uri-stem "
      "cs-uri-query sc-status sc-win32-status sc-bytes cs-bytes time-taken cs-version cs-host "
      "cs(User-Agent) cs(Referer) cs_protocol"));
  const char* every_field =
      "2007-01-07 13:05:09 2001:db8::1 bob site1 WEB01 198.51.100.1 8080 POST /form q=1 500 5 "
      "-7 20 30 HTTP/1.1 www.example.com Agent http://r.example/ https";
  using Parser = LineResult (*)(std::string_view, const LogParseOptions&, CLogRecord&);
  const std::pair<Parser, const char*> lines[] = {
      {ParseNcsaText, "192.0.2.7 - - [07/Jan/2007:13:05:09 -0500] \"GET /a.htm HTTP/1.0\" 200 1"},
      {ParseNcsaText,
       "192.0.2.7 - ann [07/Jan/2007:13:05:09 -0500] \"GET /a?b HTTP/1.1\" 304 - \"-\" \"x\""},
      {ParseIisBasicText,
       "192.0.2.9, -, 1/7/07, 13:05:09, W3SVC1, WEB01, 198.51.100.1, 15, 310, 4520, 200, 0, "
       "GET, /,"},
  };
  LogParseOptions options;
  // For each parser, a record is first filled by the W3C line, then parsed over and compared with
  // a new record parsed from the same line.
  for (const auto& [parse, line] : lines) {
    CLogRecord used;
    ASSERT_EQ(w3c.ParseDataLine(every_field, options, used), LineResult::kRecord);
    used.valid = false;
    CLogRecord fresh;
    ASSERT_EQ(parse(line, options, fresh), LineResult::kRecord) << line;
    ASSERT_EQ(parse(line, options, used), LineResult::kRecord) << line;
    // Any field the second parse failed to write or clear would keep its W3C value and break the
    // equality.
    EXPECT_TRUE(used == fresh) << line;
  }
}

TEST(IisBasicParseTest, FieldsAndDateOrders) {
  const char* line =
      "192.0.2.9, -, 1/7/07, 13:05:09, W3SVC1, WEB01, 198.51.100.1, 15, 310, 4520, 200, 0, GET, "
      "/docs/a page.htm, q=1,";
  LogParseOptions options;
  CLogRecord r;
  // Fields are split on commas only: the stem keeps its blank.
  ASSERT_EQ(ParseIisBasicText(line, options, r), LineResult::kRecord);
  EXPECT_EQ(r.client_address, 0x090200C0u);
  EXPECT_EQ(r.user_name, "");
  // Month first by default: 1/7/07 is 7 January 2007, and 13:05:09 adds 47109 seconds.
  EXPECT_EQ(r.time, kJan7 + 47109);
  EXPECT_EQ(r.computer_name, "WEB01");
  EXPECT_EQ(r.server_address, 0x016433C6u);
  EXPECT_EQ(r.time_taken, 15);
  EXPECT_EQ(r.bytes_received, 310);
  EXPECT_EQ(r.bytes_sent, 4520);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.uri_stem, "/docs/a page.htm");
  EXPECT_EQ(r.uri_query, "");

  options.date_order = 1;  // d/m/y: 1 July
  ASSERT_EQ(ParseIisBasicText(line, options, r), LineResult::kRecord);
  EXPECT_EQ(r.time, ComposeTime(2007, 7, 1, 13, 5, 9));
  options.date_order = 2;  // y/m/d: 2001-07-07
  ASSERT_EQ(ParseIisBasicText(line, options, r), LineResult::kRecord);
  EXPECT_EQ(r.time, ComposeTime(2001, 7, 7, 13, 5, 9));
  // An hour of 25 makes the line a skip.
  EXPECT_EQ(ParseIisBasicText("192.0.2.9, -, 1/7/07, 25:00:00, W3SVC1", options, r),
            LineResult::kSkip);
}

TEST(W3cReaderTest, DateDirectiveWithoutDateColumn) {
  FakeLogSite site;
  CW3cLogReader reader;
  // Directives are read one by one; #Date supplies the day for data lines whose fields have no
  // date column.
  reader.ParseW3cDirective(site, "#Software: Example Web Server 6.0");
  reader.ParseW3cDirective(site, "#Version: 1.0");
  reader.ParseW3cDirective(site, "#Date: 2007-01-07 00:00:00");
  reader.ParseW3cDirective(site, "#Fields: time c-ip cs-method cs-uri-stem sc-status");
  EXPECT_EQ(reader.software(), "Example Web Server 6.0");
  EXPECT_EQ(reader.version(), "1.0");
  ASSERT_TRUE(reader.fields_known());
  // The site's errors were cleared once over the four directives.
  EXPECT_EQ(site.error_clears, 1);

  LogParseOptions options;
  options.zone_offset = -3600;
  CLogRecord r;
  ASSERT_EQ(reader.ParseDataLine("13:05:09 192.0.2.1 GET /index.htm 200", options, r),
            LineResult::kRecord);
  // The day comes from #Date; with zone_offset of −3600 the written 13:05:09 becomes 14:05:09.
  EXPECT_EQ(r.time, kJan7 + 47109 + 3600);
  EXPECT_EQ(r.uri_stem, "/index.htm");
  // has_referrer is false when there is no cs(Referer) column.
  EXPECT_FALSE(r.has_referrer);
}

TEST(W3cReaderTest, IncompleteFieldsReportEachMissingPart) {
  struct Case {
    const char* fields;
    std::vector<std::string> errors;
  };
  // Date, time, c-ip and cs-uri-stem are required; each missing one adds its own message, in that
  // order, and field names match in any case.
  const Case cases[] = {
      {"date time c-ip cs-method", {"Log file is missing the URL field"}},
      {"cs-method",
       {"Log file is missing the Date field", "Log file is missing the Time field",
        "Log file is missing the IP field", "Log file is missing the URL field"}},
      {"DATE TIME C-IP CS-URI-STEM", {}},
  };
  for (const Case& c : cases) {
    FakeLogSite site;
    CW3cLogReader reader;
    reader.MapW3cFields(site, c.fields);
    EXPECT_EQ(site.errors, c.errors) << c.fields;
    EXPECT_EQ(reader.fields_known(), c.errors.empty()) << c.fields;
  }
}

TEST(W3cReaderTest, ValuesMapToColumns) {
  FakeLogSite site;
  CW3cLogReader reader;
  // cs(Cookie) and x-unknown have no record field; the values in their places are passed over, and
  // values beyond the last column are ignored.
  reader.MapW3cFields(site,
                      "date time s-sitename s-computername s-ip cs-method cs-uri-stem "
                      "cs-uri-query s-port cs-username c-ip cs-version cs(User-Agent) cs(Cookie) "
                      "cs(Referer) cs-host sc-status sc-win32-status sc-bytes cs-bytes time-taken "
                      "cs_protocol x-unknown");
  LogParseOptions options;
  CLogRecord r;
  const std::string user(80, 'u');
  std::string line = "2007-01-07 13:05:09 W3SVC1 WEB01 198.51.100.1 GET /a/b.asp id=3 80 " + user +
                     " 2001:db8::7 HTTP/1.1 Mozilla/5.0+(X11) c=1 http://example.org/ "
                     "www.example.com 404 2 5000000000 300 47 http extra more";
  ASSERT_EQ(reader.ParseDataLine(line, options, r), LineResult::kRecord);
  EXPECT_EQ(r.time, kJan7 + 47109);
  EXPECT_EQ(r.site_name, "W3SVC1");
  EXPECT_EQ(r.computer_name, "WEB01");
  EXPECT_EQ(r.server_address, 0x016433C6u);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.uri_stem, "/a/b.asp");
  EXPECT_EQ(r.uri_query, "id=3");
  EXPECT_EQ(r.server_port, 80);
  // The 80-byte user name is cut to 59 bytes.
  EXPECT_EQ(r.user_name, user.substr(0, 59));
  EXPECT_TRUE(IsStandInAddress(r.client_address));
  EXPECT_EQ(r.client_name, "2001:db8::7");
  EXPECT_EQ(r.protocol_version, "HTTP/1.1");
  EXPECT_EQ(r.user_agent, "Mozilla/5.0+(X11)");
  EXPECT_EQ(r.referrer, "http://example.org/");
  EXPECT_EQ(r.host, "www.example.com");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.win32_status, 2);
  // sc-bytes is kept past 32 bits.
  EXPECT_EQ(r.bytes_sent, 5000000000);
  EXPECT_EQ(r.bytes_received, 300);
  EXPECT_EQ(r.time_taken, 47);
  EXPECT_EQ(r.protocol, "http");

  // Fewer values leave the rest empty; a dash leaves its field untouched.
  ASSERT_EQ(reader.ParseDataLine("2007-01-07 13:05:09 - - - GET /x", options, r),
            LineResult::kRecord);
  // A dash leaves site_name empty even though the line before set it.
  EXPECT_EQ(r.site_name, "");
  EXPECT_EQ(r.uri_stem, "/x");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.has_referrer);
}

TEST(W3cReaderTest, LinesWithoutUsableDateOrTimeAreSkipped) {
  FakeLogSite site;
  CW3cLogReader reader;
  reader.MapW3cFields(site, "date time c-ip cs-uri-stem");
  LogParseOptions options;
  CLogRecord r;
  // Month 13, hour 25, a dash for the date or the time, and a line that stops after its date are
  // each skipped.
  for (const char* line : {"2007-13-07 13:05:09 192.0.2.1 /", "2007-01-07 25:05:09 192.0.2.1 /",
                           "- 13:05:09 192.0.2.1 /", "2007-01-07 - 192.0.2.1 /", "2007-01-07"}) {
    EXPECT_EQ(reader.ParseDataLine(line, options, r), LineResult::kSkip) << line;
  }
}

}  // namespace
}  // namespace tf
