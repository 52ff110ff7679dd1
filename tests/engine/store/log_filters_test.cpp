// The prepared log filters give the answers of the plain loop over the
// filter text, pattern by pattern (MatchesFilterList), for every line.
#include "engine/site/log_filters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/common/ascii.h"
#include "tests/support/crowded_head.h"
#include "engine/common/text.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

namespace tf {
namespace {

using Search = CaselessLiteralSet::Search;
using Verdict = LogFilters::Verdict;

Verdict ReferenceVerdict(std::string_view include, std::string_view exclude, std::string_view line) {
  if (!include.empty() && !MatchesFilterList(include, line)) return Verdict::kRejectedByInclude;
  if (!exclude.empty() && MatchesFilterList(exclude, line)) return Verdict::kRejectedByExclude;
  return Verdict::kPasses;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Both searches of the prepared filters against the definition.
void ExpectSameVerdicts(const std::string& include, const std::string& exclude,
                        const std::vector<std::string>& lines) {
  LogFilters one_pass(include, exclude);
  LogFilters each_in_turn(include, exclude, Search::kEachInTurn);
  for (const CaselessLiteralSet* set : {&one_pass.include(), &one_pass.exclude()}) {
    if (set->size() > 0) {
      ASSERT_EQ(set->search(), Search::kOnePass) << "the automaton was not prepared";
    }
  }
  for (const std::string& line : lines) {
    Verdict expected = ReferenceVerdict(include, exclude, line);
    EXPECT_EQ(one_pass.Judge(line), expected) << testing::PrintToString(include) << " / "
                                              << testing::PrintToString(exclude) << " on "
                                              << testing::PrintToString(line);
    EXPECT_EQ(each_in_turn.Judge(line), expected) << "each in turn";
  }
}

TEST(LogFiltersTest, CasesAtTheEdgesOfTheDefinition) {
  using namespace std::string_literals;
  const std::string a198 = Repeat('a', 198);
  struct Case {
    std::string include;
    std::string exclude;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Blanks and line breaks before a pattern are skipped; blanks inside
      // and at its end belong to it; a tab is part of the pattern.
      {"", " \r\n  foo bar \r\n", {"xfoo bar y", "foo bar", "foo  bar ", "foo bar x"}},
      {"", "\tbot\r\n", {"a\tbot", "a bot", "bot"}},
      // CR, LF and their mixes separate patterns.
      {"", "one\rtwo\n\nthree\r\n\r\rfour", {"ONE", "xtwo", "threE", "four", "fiv", "\r"}},
      // Letters fold, A-Z only: bytes from 0x80 compare as themselves.
      {"", "GET /Shop", {"get /shop/x", "GET /SHOP", "GET /Sho"}},
      {"", "\xC9t\xC9", {"\xE9t\xE9", "\xC9T\xC9", "\xC9t\xC9"}},
      {"", "caf\xC3\x89", {"CAF\xC3\xA9", "caf\xC3\x89", "CAF\xC3\x89!"}},
      {"", "[\\]^_`{|}~@", {"[\\]^_`{|}~@", "{\\}~_@[|]^`", "[\\]^_`[|]^@"}},
      // Patterns of 199 bytes stay whole; longer ones are cut to 199, or
      // to less where the cut would split a UTF-8 character.
      {"", Repeat('a', 199) + "\r\n", {Repeat('a', 199), Repeat('a', 198) + "b"}},
      {"", Repeat('a', 199) + "XYZ", {Repeat('a', 199), Repeat('A', 199) + "q"}},
      {"", a198 + "\xC3\xA9", {a198 + "\xC3\xA9", a198 + "e", a198}},
      {"", Repeat('a', 197) + "\xE2\x82\xAC" + "b", {Repeat('a', 197) + "x", Repeat('a', 196)}},
      {"", a198 + "b\xC3\xA9", {a198 + "b", a198 + "B\xC3"}},
      // A pattern longer than the line, and an empty line.
      {"", "longer than the line", {"longer", "", "longer than the line!"}},
      // NUL and other control bytes inside patterns and lines.
      {"", "a\0b"s + "\n\x01\x7F", {"xa\0by"s, "ab", "a\x01", "\x7F\x01"}},
      // An empty include filter takes every line; one of blanks and line
      // breaks only takes none.
      {"", "", {"anything", ""}},
      {" \r\n \n\r  ", "", {"anything", " ", ""}},
      {"\r\n", "x", {"x", "y"}},
      // The include filter is tested first.
      {"GET", "bot", {"GET bot", "POST bot", "GET page", "post"}},
      // Patterns inside and overlapping each other.
      {"", "abcd\nbc\nabcx", {"xbcy", "abcabcd", "ABCX", "abx"}},
      // Long patterns that end alike or begin alike, one the start of
      // another: found by a part of them, then compared whole.
      {"",
       "/a/1/page.htm\n/a/2/page.htm\n/b/22/page.htm\nwww.one.example.com\nwww.two.example.com\n"
       "abcdefghij\nabcdefghijk\nABCDEFGHIJ",
       {"GET /a/3/page.htm /a/2/page.htm", "/a/1/page.ht", "/A/1/PAGE.HTM", "/b/2/page.htm",
        "x.example.com www.two.example.co", "www.ONE.example.comx", "abcdefghi", "xABCDEFGHIJ"}},
  };
  for (const Case& c : cases) ExpectSameVerdicts(c.include, c.exclude, c.lines);
}

// The bounds of a pattern with their answers written out, so that a wrong
// size, line-break test or UTF-8 cut fails here even where the definition
// above shares it with the prepared filters.
TEST(LogFiltersTest, EdgesOfAPatternHaveTheirWrittenAnswers) {
  const std::string a197 = Repeat('a', 197), a198 = Repeat('a', 198), a199 = Repeat('a', 199);
  struct Edge {
    const char* what;
    std::string filter;
    std::string line;
    bool found;
  };
  const Edge edges[] = {
      {"199 bytes stay whole", a198 + "b", a198 + "b", true},
      {"199 bytes stay whole", a198 + "b", a198 + "c", false},
      {"the 200th byte is cut", a199 + "b", a199 + "c", true},
      {"the 200th byte is cut", a199 + "b", a198, false},
      {"2 bytes across the cut", a198 + "\xC3\xA9", a198 + "e", true},
      {"3 bytes across the cut", a197 + "\xE2\x82\xAC", a197 + "x", true},
      {"3 bytes across the cut", a197 + "\xE2\x82\xAC", Repeat('a', 196), false},
      {"2 bytes ending at the cut", a197 + "\xC3\xA9" + "b", a197 + "\xC3\xA9" + "c", true},
      {"2 bytes ending at the cut", a197 + "\xC3\xA9" + "b", a197 + "\xC3", false},
      {"CR", "one\rtwo", "two", true},
      {"LF", "one\ntwo", "two", true},
      {"CR LF", "one\r\ntwo", "two", true},
      {"LF CR", "one\n\rtwo", "two", true},
      {"a break ends a pattern of 199", a198 + "b\r\nzz", "zz", true},
      {"a break ends a pattern of 199", a198 + "b\r\nzz", a198 + "b", true},
      {"tab", "one\ttwo", "two", false},
      {"vertical tab", "one\vtwo", "two", false},
      {"form feed", "one\ftwo", "two", false},
      {"NUL", std::string("one\0two", 7), "two", false},
      {"U+0085", "one\xC2\x85two", "two", false},
      {"U+2028", "one\xE2\x80\xA8two", "two", false},
      {"U+2028", "one\xE2\x80\xA8two", "xONE\xE2\x80\xA8TWOx", true},
  };
  for (const Edge& edge : edges) {
    SCOPED_TRACE(std::string(edge.what) + ": " + testing::PrintToString(edge.filter) + " on " +
                 testing::PrintToString(edge.line));
    EXPECT_EQ(MatchesFilterList(edge.filter, edge.line), edge.found) << "the definition";
    for (Search search : {Search::kOnePass, Search::kEachInTurn}) {
      LogFilters filters(edge.filter, edge.filter, search);
      EXPECT_EQ(filters.Judge(edge.line),
                edge.found ? Verdict::kRejectedByExclude : Verdict::kRejectedByInclude);
    }
  }
}

// A text of the bytes that make filters interesting: letters of both cases,
// blanks, line breaks, UTF-8 and Latin-1 bytes, NUL.
class RandomText {
 public:
  explicit RandomText(unsigned seed) : random_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Filter() {
    std::string filter;
    int patterns = Below(7);
    for (int p = 0; p < patterns; ++p) {
      filter += Separator();
      filter += Below(12) == 0 ? Bytes(195 + Below(10)) : Bytes(1 + Below(6));
    }
    if (Below(2) == 0) filter += Separator();
    return filter;
  }

  // A line, often with one of the filter's pieces in it, its case changed.
  std::string Line(const std::string& filter) {
    std::string line = Bytes(Below(30));
    if (!filter.empty() && Below(2) == 0) {
      std::size_t from = Below(static_cast<int>(filter.size()));
      std::string piece = filter.substr(from, 1 + Below(Below(5) == 0 ? 210 : 8));
      for (char& c : piece) {
        if (Below(2) == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      line += piece + Bytes(Below(10));
    }
    return line;
  }

 private:
  std::string Separator() {
    static const char* const kSeparators[] = {"\r\n", "\n", "\r", " ", "\r\n  ", "\n\n", ""};
    return kSeparators[Below(7)];
  }

  std::string Bytes(int n) {
    static const char kAlphabet[] = {'a', 'b', 'A', 'B', 'z', 'Z', ' ', ' ', '\r', '\n', '\0', '\t',
                                     '.', '1', '\xC3', '\xA9', '\x89', '\xE9', '\xC9', '\xFF', '@', '['};
    std::string text;
    for (int i = 0; i < n; ++i) text += kAlphabet[Below(sizeof kAlphabet)];
    return text;
  }

  std::mt19937 random_;
};

TEST(LogFiltersTest, SeededRandomFiltersAndLinesGiveTheDefinitionsAnswers) {
  RandomText random(20240301);
  int rejected = 0, passed = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string include = random.Below(3) == 0 ? "" : random.Filter();
    std::string exclude = random.Filter();
    LogFilters one_pass(include, exclude);
    LogFilters each_in_turn(include, exclude, Search::kEachInTurn);
    for (int n = 0; n < 20; ++n) {
      std::string line = random.Line(n % 2 == 0 ? include : exclude);
      Verdict expected = ReferenceVerdict(include, exclude, line);
      ASSERT_EQ(one_pass.Judge(line), expected)
          << testing::PrintToString(include) << " / " << testing::PrintToString(exclude) << " on "
          << testing::PrintToString(line);
      ASSERT_EQ(each_in_turn.Judge(line), expected);
      (expected == Verdict::kPasses ? passed : rejected) += 1;
    }
  }
  // Both answers are common, or the table above would be all the test is.
  EXPECT_GT(passed, 10000);
  EXPECT_GT(rejected, 10000);
}

// Filters whose patterns share long parts (a block list of paths or host
// names), and lines that hold those parts whole and broken.
TEST(LogFiltersTest, PatternsSharingLongPartsGiveTheDefinitionsAnswers) {
  static const char* const kPieces[] = {"/shop/", "item", ".html", "www.", ".example.com",
                                        "A",      "b1",   "\xC3\xA9", "/page.htm", "2026"};
  RandomText random(20261213);
  auto pieces = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += kPieces[random.Below(std::size(kPieces))];
    return text;
  };
  for (int round = 0; round < 500; ++round) {
    std::string exclude;
    for (int p = random.Below(40); p >= 0; --p) exclude += pieces(1 + random.Below(6)) + "\r\n";
    LogFilters one_pass("", exclude);
    for (int n = 0; n < 20; ++n) {
      std::string line = pieces(random.Below(12));
      if (random.Below(3) == 0) line.insert(random.Below(static_cast<int>(line.size()) + 1), "X");
      ASSERT_EQ(one_pass.Judge(line), ReferenceVerdict("", exclude, line))
          << testing::PrintToString(exclude) << " on " << testing::PrintToString(line);
    }
  }
}

// A block list long enough to be prepared in parts gives the same answers.
TEST(LogFiltersTest, ALongBlockListGivesTheDefinitionsAnswers) {
  RandomText random(7);
  std::string exclude;
  for (int n = 0; n < 6000; ++n) {
    exclude += std::to_string(random.Below(256)) + "." + std::to_string(random.Below(256)) + "." +
               std::to_string(random.Below(256)) + "." + std::to_string(n % 256) + " \r\n";
  }
  LogFilters one_pass("", exclude);
  ASSERT_EQ(one_pass.exclude().search(), Search::kOnePass);
  int rejected = 0;
  for (int n = 0; n < 300; ++n) {
    std::size_t from = random.Below(static_cast<int>(exclude.size()) - 40);
    std::string line = "GET /a " + exclude.substr(from, random.Below(30)) + " 200";
    Verdict expected = ReferenceVerdict("", exclude, line);
    ASSERT_EQ(one_pass.Judge(line), expected) << testing::PrintToString(line);
    rejected += expected == Verdict::kRejectedByExclude;
  }
  EXPECT_GT(rejected, 30);
}

// Many patterns that the automaton finds by one head and tells apart only
// after it: their rests differ in cased letters and in bytes above 0x7F,
// some start others, and lines hold the head before them whole, cut,
// broken, and more than once.
TEST(LogFiltersTest, PatternsCrowdedAtOneHeadGiveTheDefinitionsAnswers) {
  const std::string head = "Head/AbC";
  // Told apart by their second byte: 0xE9, and 'e' below it.
  const std::string a = "q\xE9Yz/1:.", b = "qEyZ/1:.";
  RandomText random(31337);
  auto blocks = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += random.Below(2) == 0 ? a : b;
    return text;
  };
  auto recased = [&](std::string text) {
    for (char& c : text) {
      if (IsAsciiLetter(c) && random.Below(2) == 0) c = static_cast<char>(c ^ 0x20);
    }
    return text;
  };
  struct Crowd {
    std::vector<std::string> patterns;
    std::vector<std::string> tails;  // after the head, for lines to hold
  };
  auto crowd_of = [&](const std::vector<std::string>& tails) {
    Crowd crowd{CrowdedHeadCompanions(head, a, b, tails.size()), tails};
    for (const std::string& tail : tails) crowd.patterns.push_back(recased(head + tail));
    return crowd;
  };
  // Long enough for only some to start others, cut anywhere.
  std::vector<std::string> tails;
  for (int n = 0; n < 60; ++n) tails.push_back(blocks(6 + random.Below(4)) + a.substr(0, random.Below(8)));
  std::vector<std::string> with_head_alone = tails;
  with_head_alone.push_back("");
  const Crowd crowds[] = {{CrowdedHeadPatterns(head, a, b, 40), {}}, crowd_of(tails),
                          crowd_of(with_head_alone)};
  for (const Crowd& crowd : crowds) {
    std::string exclude;
    for (const std::string& pattern : crowd.patterns) exclude += pattern + "\r\n";
    const std::vector<std::string_view> split = FilterPatterns(exclude);
    // Each companion has a head of its own.
    const std::size_t companions = crowd.tails.empty() ? 41 : crowd.tails.size() + 1;
    ASSERT_EQ(CaselessLiteralSet(split).heads(), companions + 1) << "the patterns no longer crowd at one head";
    std::vector<std::string> lines;
    for (int n = 0; n < 400; ++n) {
      std::string line = Repeat('.', random.Below(4));
      for (int held = 1 + random.Below(2); held > 0; --held) {
        const bool tail = !crowd.tails.empty() && random.Below(2) == 0;
        line += head + (tail ? crowd.tails[random.Below(static_cast<int>(crowd.tails.size()))] : "") +
                blocks(random.Below(tail ? 3 : 11));
      }
      line.resize(line.size() - std::min<std::size_t>(line.size(), random.Below(10)));
      if (!line.empty() && random.Below(4) == 0) line[random.Below(static_cast<int>(line.size()))] ^= 0x04;
      lines.push_back(recased(line));
    }
    ExpectSameVerdicts("", exclude, lines);
  }
}

// What each filter rejected is counted apart; outside a run the filters
// follow their texts, while a run keeps those it began with.
TEST(LogFiltersTest, TheSiteCountsRejectsAndPreparesForTheTextsInForce) {
  Installation installation;
  CSite site(installation);
  site.settings.LogIncludeFilter = "GET\r\n";
  site.settings.LogExcludeFilter = "bot\r\n";
  EXPECT_TRUE(site.PassesLogFilters("GET /a"));
  EXPECT_FALSE(site.PassesLogFilters("POST /a"));
  EXPECT_FALSE(site.PassesLogFilters("GET /a bot"));
  EXPECT_FALSE(site.PassesLogFilters("get /a BOT"));
  EXPECT_EQ(site.history.stRejectInclude, 1);
  EXPECT_EQ(site.history.stRejectExclude, 2);

  site.settings.LogExcludeFilter = "/a";
  EXPECT_FALSE(site.PassesLogFilters("GET /a"));
  site.PrepareRunLogFilters();
  site.settings.LogExcludeFilter.clear();
  EXPECT_FALSE(site.PassesLogFilters("GET /a")) << "the run's filters";
  site.ReleaseRunLogFilters();
  EXPECT_TRUE(site.PassesLogFilters("GET /a"));
  EXPECT_EQ(site.history.stRejectInclude, 1);
  EXPECT_EQ(site.history.stRejectExclude, 4);
}

}  // namespace
}  // namespace tf
