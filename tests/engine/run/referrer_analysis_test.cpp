/*
 * Tests the referrer analysis used on each log line. NormalizePhrase turns a raw query value into
 * a lowercase phrase of words. AnalyzeReferrer matches a referrer URL against the engine list in
 * CSystemData, fills a ReferrerInfo, and may add unknown engines or new query keys to that shared
 * list. The fixture gives each test a freshly loaded list, so engines learned in one test never
 * reach another. ReferrerMemo caches answers and serves them only while the engine list's state,
 * the statistics flags and the own domain stay unchanged.
 */
#include "engine/recognise/referrer_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/site/referrer_memo.h"
#include "loaded_system_data.h"

namespace tf {
namespace {

// NormalizePhrase returns a phrase only when phrase or keyword statistics are on. AnalyzeReferrer
// reports an engine when any of these three flags is set.
constexpr std::uint32_t kAllSearchStats = kSearchEngineStats | kSearchPhraseStats | kKeywordStats;

TEST(NormalizePhrase, KeepsWordsOnly) {
  struct Case {
    std::string value;
    std::string phrase;
  };
  // Values are percent-decoded and '+' becomes a space. Every non-word character then separates
  // words. For example, "C%2B%2B+Tutorial" decodes to "C++ Tutorial"; both '+' become separators
  // and the result is "c tutorial". A '%' without two hex digits after it is just a separator. The
  // output is capped at 149 bytes: 148 'x' plus a 2-byte 'é' is 150 bytes, so the whole 'é' is
  // dropped.
  const Case cases[] = {
      {"cheap+flights", "cheap flights"},
      {"  Cheap,,  FLIGHTS!! ", "cheap flights"},
      {"C%2B%2B+Tutorial", "c tutorial"},
      {"%41%62c", "abc"},
      {"100%+sure", "100 sure"},
      {"50%zz", "50 zz"},  // not an escape: the '%' separates
      {"ab%4", "ab 4"},
      {"a__b-c`d[e]^f", "a__b-c`d e f"},
      // UTF-8 letters are word characters; only ASCII letters are lowered.
      {"caf\xC3\xA9 au lait", "caf\xC3\xA9 au lait"},
      {"M\xC3\x9CNCHEN+%E6%97%A5%E6%9C%AC,%E8%AA%9E", "m\xC3\x9Cnchen \xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E"},
      {std::string(148, 'x') + "\xC3\xA9", std::string(148, 'x')},  // never half a character
      {"!!!...", ""},
      {std::string(200, 'x'), std::string(149, 'x')},
      // A cached page's query keeps the words after the address.
      {"cache:AbCd12:www.example.com/page red shoes", "red shoes"},
      {"CACHE:x.example.com  !\"#red", "red"},
      {"cache:x.example.com", ""},
      {"cache:x.example.com \xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"cache:x.example.com   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizePhrase(kAllSearchStats, c.value), c.phrase) << c.value;
  }
  EXPECT_EQ(NormalizePhrase(kKeywordStats, "Red Shoes"), "red shoes");
  EXPECT_EQ(NormalizePhrase(kSearchPhraseStats, "Red Shoes"), "red shoes");
  // With only engine statistics counted, no phrase is built, even from plain words.
  EXPECT_EQ(NormalizePhrase(kSearchEngineStats, "Red Shoes"), "");
}

// Phrase keys of an engine, newest first.
std::vector<std::string> Keys(const SearchEngineEntry& engine) {
  std::vector<std::string> keys;
  // Learned keys are put at the head of this list, so walking from the loaded head lists the
  // newest first.
  for (auto* d = engine.delimiters.load(); d != nullptr; d = d->next) keys.push_back(d->StartString);
  return keys;
}

class ReferrerAnalysisTest : public testing::Test {
 protected:
  std::size_t Engines() const {
    std::size_t n = 0;
    for (auto* e = engines_.search_engines(); e != nullptr; e = e->next) ++n;
    return n;
  }

  struct Result {
    bool engine = false;
    std::string name, phrase, url;
  };
  // The URL is taken by value because AnalyzeReferrer may rewrite it in place. r.url keeps the
  // string as it stands after the call.
  Result Analyze(std::string url, std::uint32_t day_stats = kAllSearchStats) {
    ReferrerInfo info;
    Result r;
    r.engine = AnalyzeReferrer(engines_, day_stats, url, info);
    r.name = info.referrer_name;
    r.phrase = info.search_phrase;
    r.url = url;
    return r;
  }

  test::LoadedSystemData data_;
  // Declared after data_, so the reference is bound only after data_ has been constructed.
  CSystemData& engines_ = data_.system;
};

TEST_F(ReferrerAnalysisTest, KnownEnginesGiveTheirPhrase) {
  struct Case {
    const char* url;
    const char* name;
    const char* phrase;
  };
  // A host matches on the engine's name label, whatever sub-domain or country suffix surrounds it.
  // A URL on an engine's host counts as that engine even when no usable phrase is found.
  const Case cases[] = {
      {"http://www.google.com/search?hl=en&q=cheap+flights", "google", "cheap flights"},
      {"https://www.google.de/search?q=g%C3%BCnstige+Fl%C3%BCge&client=firefox", "google", "g\xC3\xBCnstige fl\xC3\xBCge"},
      {"https://www.bing.com/search?q=Weather%20Paris&form=QBLH", "bing", "weather paris"},
      {"https://search.yahoo.com/search?p=red+shoes&fr=yfp", "yahoo", "red shoes"},
      {"https://uk.search.yahoo.com/search?p=tea", "yahoo", "tea"},
      {"https://www.baidu.com/s?ie=utf-8&wd=hotel+beijing", "baidu", "hotel beijing"},
      {"https://yandex.ru/search/?text=%D0%BA+moscow&lr=213", "yandex", "\xD0\xBA moscow"},
      {"https://duckduckgo.com/?q=privacy+tools&t=h_", "duckduckgo", "privacy tools"},
      // A sub-domain in front, an unlisted national suffix behind.
      {"http://images.google.de/images?q=cats", "google", "cats"},
      {"http://www.google.co.aa/search?q=dogs", "google", "dogs"},
      {"http://www2.google.com.xx/search?q=birds", "google", "birds"},
      // A cached page's query.
      {"http://www.google.com/search?q=cache:AbCd12:www.example.com/page+red+shoes&hl=en", "google", "red shoes"},
      // An engine without a phrase is still the referrer.
      {"https://www.google.com/", "google", ""},
      {"https://www.google.com/url?sa=t&q=&url=x", "google", ""},
      {"https://www.google.com/search?q=%21%21%3F", "google", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result r = Analyze(c.url);
    EXPECT_TRUE(r.engine);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.phrase, c.phrase);
  }
}

TEST_F(ReferrerAnalysisTest, AnEngineIsDecodedInPlaceAnythingElseIsLeft) {
  // Only a URL recognised as an engine has its escapes and '+' decoded inside the caller's string.
  // The second URL is returned byte for byte.
  EXPECT_EQ(Analyze("http://www.google.com/search?q=red%20shoes+x").url, "http://www.google.com/search?q=red shoes x");
  EXPECT_EQ(Analyze("http://example.com/a%20b?id=7+8").url, "http://example.com/a%20b?id=7+8");
}

TEST_F(ReferrerAnalysisTest, NotSearchEngines) {
  const std::size_t known = Engines();
  for (const char* url : {
           "http://example.com/page.html",
           "http://example.com/page?id=12&ref=x",
           "http://example.com/find?q=123",  // no letter in the value
           "http://192.0.2.7/find?q=widgets",
           "http://localhost/find?q=widgets",  // no '.'
           "-",
           "",
           "http://notgoogle.com/x?y=1",
       }) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(Analyze(url).engine);
  }
  // A URL that is not an engine must not be learned, so the engine count stays the same.
  EXPECT_EQ(Engines(), known);
  // With none of the search statistics counted, even an engine is not one.
  EXPECT_FALSE(Analyze("http://www.google.com/search?q=cheap+flights", ~kAllSearchStats).engine);
  EXPECT_TRUE(Analyze("http://www.google.com/search?q=cheap+flights", kSearchEngineStats).engine);
}

TEST_F(ReferrerAnalysisTest, LearnsAnUnknownEngine) {
  const std::size_t known = Engines();
  Result first = Analyze("http://search.example.org/find?query=Blue%20Widgets&x=1");
  EXPECT_TRUE(first.engine);
  EXPECT_EQ(first.name, "example.org");
  EXPECT_EQ(first.phrase, "blue widgets");
  ASSERT_EQ(Engines(), known + 1);
  SearchEngineEntry* learned = engines_.FindSearchEngine("example.org");
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(Keys(*learned), std::vector<std::string>{"query"});

  // Found directly from then on.
  Result second = Analyze("http://www.example.org/other?x=2&query=red+shoes");
  EXPECT_TRUE(second.engine);
  EXPECT_EQ(second.phrase, "red shoes");
  EXPECT_EQ(Engines(), known + 1);
  EXPECT_EQ(Keys(*learned), std::vector<std::string>{"query"});

  // Even without a phrase: example.org is an engine now.
  EXPECT_TRUE(Analyze("http://example.org/").engine);
}

TEST_F(ReferrerAnalysisTest, LearnsOnlyFromWordyValuesOfBoundedLength) {
  // 101 characters is one too many to learn from; 100 is accepted.
  EXPECT_FALSE(Analyze("http://a.example/find?q=" + std::string(101, 'w')).engine);
  EXPECT_EQ(engines_.FindSearchEngine("a.example"), nullptr);
  EXPECT_TRUE(Analyze("http://a.example/find?q=" + std::string(100, 'w')).engine);
  // Letters of another script are letters too.
  Result utf8 = Analyze("http://b.example/find?q=\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(utf8.engine);
  EXPECT_EQ(utf8.phrase, "\xE6\x97\xA5\xE6\x9C\xAC");

  // A domain name that holds an engine's name inside a label is not that
  // engine; with a query key it is learned under its own name.
  Result r = Analyze("http://www.clubbing.com/?q=house+music");
  EXPECT_TRUE(r.engine);
  EXPECT_EQ(r.name, "clubbing.com");
}

TEST_F(ReferrerAnalysisTest, LearnsAKeyOfAKnownEngineOnce) {
  SearchEngineEntry* google = engines_.FindSearchEngine("google.com");
  ASSERT_NE(google, nullptr);
  const std::vector<std::string> keys = Keys(*google);

  // A value shorter than 4 characters teaches nothing.
  Result r = Analyze("http://www.google.com/custom?query=ab");
  EXPECT_TRUE(r.engine);
  EXPECT_EQ(r.phrase, "");
  EXPECT_EQ(Keys(*google), keys);

  // Learning "query" puts it in front of google.com's existing keys, as the expected vector shows.
  r = Analyze("http://www.google.com/custom?query=red+shoes");
  EXPECT_EQ(r.phrase, "red shoes");
  std::vector<std::string> learned = keys;
  learned.insert(learned.begin(), "query");
  EXPECT_EQ(Keys(*google), learned);

  // A URL whose known key is empty at its first place but not at another
  // gives the phrase without adding the key again, however often it comes.
  for (int i = 0; i < 3; ++i) {
    // This runs three times to show that repeated hits leave the key list unchanged.
    r = Analyze("http://www.google.com/search?q=abcd&q=");
    EXPECT_EQ(r.phrase, "abcd");
  }
  EXPECT_EQ(Keys(*google), learned);
}

TEST_F(ReferrerAnalysisTest, SitesLearnTogether) {
  // Several analysis threads meet the same unknown engines at once.
  constexpr int kThreads = 8;
  constexpr int kHosts = 40;
  const std::size_t known = Engines();
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  // Each thread writes only its own slot of `wrong`, so the counters need no locking.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (int h = 0; h < kHosts; ++h) {
          // Thread t starts its host rotation at offset t, so threads reach the same hosts in
          // different orders. For example, h=3 and t=5 give host finder8x.example and phrase "word
          // 3".
          std::string url = "http://finder" + std::to_string((h + t) % kHosts) + "x.example/s?terms=word+" +
                            std::to_string(h);
          ReferrerInfo info;
          bool engine = AnalyzeReferrer(engines_, kAllSearchStats, url, info);
          if (!engine || info.search_phrase != "word " + std::to_string(h)) ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // Exactly one entry per host means no racing threads added a duplicate engine.
  EXPECT_EQ(Engines(), known + kHosts);
}

TEST(ReferrerMemo, HoldsAnswersForOneStateOfTheListSettingsAndDomainAndStaysBounded) {
  // Remember takes no conditions. In this test every Remember follows a Find whose conditions the
  // stored answer is then found under.
  ReferrerMemo memo(1000);
  const ReferrerMemo::Conditions first{1, kAllSearchStats, "shop.example"};
  EXPECT_EQ(memo.Find("http://a.example/", first), nullptr);
  ReferrerInfo engine;
  engine.referrer_name = "a.example";
  engine.search_phrase = "red shoes";
  memo.Remember("http://a.example/", engine);
  const ReferrerInfo* answer = memo.Find("http://a.example/", first);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->search_phrase, "red shoes");
  const ReferrerMemo::Conditions changed[] = {
      {2, kAllSearchStats, "shop.example"},  // the engine list changed
      {2, kSearchEngineStats, "shop.example"},  // other statistics
      {2, kSearchEngineStats, "other.example"},  // another own domain
  };
  for (const ReferrerMemo::Conditions& now : changed) {
    // Changing any single field of the conditions makes the earlier answer unavailable.
    EXPECT_EQ(memo.Find("http://a.example/", now), nullptr) << now.engine_list << " " << now.own_domain;
    memo.Remember("http://a.example/", engine);
  }

  for (int i = 0; i < 100; ++i) {
    std::string url = "http://a.example/" + std::to_string(i);
    EXPECT_EQ(memo.Find(url, changed[2]), nullptr);
    memo.Remember(url, {});
    EXPECT_NE(memo.Find(url, changed[2]), nullptr);
    // The bound is 1000u / 160, which is 6 in integer division. After 100 distinct URLs, the memo
    // still holds no more than 6 entries.
    EXPECT_LE(memo.size(), 1000u / 160);
  }
}

}  // namespace
}  // namespace tf
