/*
 * Checks how an AgentClassifier, built from pattern lists, turns a user-agent text into category
 * items, and how an AgentClassCache shares those results between texts. A small hand-written set
 * of lists drives table cases for spiders, defaults, versionless names and languages. The full
 * loaded system lists drive a cross-check against simply trying every pattern in order with
 * MatchAgentPattern. The cache tests check that equal or equivalent texts return one class object,
 * and that the cache starts over once it reaches its limit.
 */
#include "engine/recognise/agent_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recognise/agent_class_cache.h"
#include "engine/recognise/agent_pattern.h"
#include "engine/site/item_category.h"
#include "loaded_system_data.h"

namespace tf {
namespace {

using Items = std::vector<AgentItem>;

// The five lists in the shape AgentPatternLists::From takes. The member names are the same ones
// the cross-check reads from the loaded system data.
struct PatternLists {
  std::vector<AgentPattern> browsers, browser_addons, platforms, languages, spiders;
};

// Forty characters long, so the language search must match a code that would not fit a short
// buffer.
const std::string kLongCode = "a-very-long-language-code-of-forty-chars";

// In these patterns a space is written '+'. The MSIE case shows that a '+' matches a space, and
// '#' captures the version. In the names, '#' marks where that version goes.
PatternLists SmallLists() {
  PatternLists l;
  l.spiders = {{"Googlebot", "*Googlebot"}};
  l.languages = {{"English", "en"}, {"German", "de"}, {"Long", kLongCode}};
  l.browsers = {{"Internet Explorer #", "*MSIE+#"}, {"Versionless #", "*Versionless/"}};
  l.browser_addons = {{".NET Framework", "*.NET+CLR"}, {"Toolbar #", "*Toolbar/#"}};
  l.platforms = {{"Windows NT #", "*Windows+NT+#"}, {"Linux", "*Linux"}};
  return l;
}

// Items come in a fixed order: language, browser, browser version, add-on, platform, platform
// version. A missing browser, add-on or platform falls back to "Other", "None" and "Other".
TEST(AgentClassifier, CountsThePartsOfAnAgent) {
  AgentClassifier classifier(AgentPatternLists::From(SmallLists()));
  struct Case {
    std::string agent;
    Items items;
  };
  // The Googlebot case shows that agent patterns ignore case. In the "(X11; de-DE) [en]" case,
  // English wins over German although "de" comes first in the text, because English comes first in
  // the list.
  const Case cases[] = {
      {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.1.4322)",
       {{kCategoryBrowser, "Internet Explorer"},
        {kCategoryBrowserVersion, "Internet Explorer 6.0"},
        {kCategoryBrowserAddon, ".NET Framework"},
        {kCategoryPlatform, "Windows"},
        {kCategoryPlatformVersion, "Windows NT 5.1"}}},
      // A spider is only a spider, whatever else the agent names.
      {"Mozilla/5.0 (compatible; googlebot/2.1; [en]; MSIE 6.0; Windows NT 10.0)", {{kCategorySpider, "Googlebot"}}},
      // Nothing known: no language, and the three defaults.
      {"SomeApp/1.0", {{kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Other"}}},
      // A '#' name whose pattern captures nothing counts no version; an
      // add-on never does.
      {"Versionless/3.0 Toolbar/2.0 (X11; Linux)", {{kCategoryBrowser, "Versionless"}, {kCategoryBrowserAddon, "Toolbar"}, {kCategoryPlatform, "Linux"}}},
      // Languages: searched with case, the first of the list wins.
      {"Mozilla/4.7 [EN] (X11)", {{kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Other"}}},
      {"Mozilla/4.7 (X11; de-DE) [en]", {{kCategoryLanguage, "English"}, {kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Other"}}},
      {"Opera/9.80+(X11;+Linux;+U;+de-AT)", {{kCategoryLanguage, "German"}, {kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Linux"}}},
      {"MSNmde-DE Agent", {{kCategoryLanguage, "German"}, {kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Other"}}},
      // A code longer than any fixed search buffer is still found whole.
      {"X [" + kLongCode + "]", {{kCategoryLanguage, "Long"}, {kCategoryBrowser, "Other"}, {kCategoryBrowserAddon, "None"}, {kCategoryPlatform, "Other"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifier.Classify(c.agent).items, c.items) << c.agent;
  }
}

// PlainItemName drops '#' marks and trailing spaces. PlatformFamilyName keeps the first word.
// VersionItemName puts the captured version in place of the '#'.
TEST(AgentClassifier, ItemNames) {
  EXPECT_EQ(PlainItemName("Netscape 4#"), "Netscape 4");
  EXPECT_EQ(PlainItemName("Edge # #  "), "Edge");
  EXPECT_EQ(PlatformFamilyName("Windows NT #"), "Windows");
  EXPECT_EQ(PlatformFamilyName("Roku"), "Roku");
  EXPECT_EQ(VersionItemName("macOS 10.#", "15"), "macOS 10.15");
  EXPECT_EQ(VersionItemName("Netscape 4#", ".78"), "Netscape 4.78");
}

// The classifier tries only the patterns whose literals occur in the agent;
// it must find what trying every pattern in order finds.
TEST(AgentClassifier, SkipsOnlyPatternsThatCannotMatch) {
  test::LoadedSystemData data;
  const CSystemData& lists = data.system;
  AgentClassifier classifier(AgentPatternLists::From(lists));
  // Reference result: the first entry in list order whose pattern matches, as
  // "DisplayName|version", or empty when none matches.
  auto first = [](const std::vector<AgentPattern>& list, const std::string& agent) -> std::string {
    std::string version;
    for (const AgentPattern& entry : list) {
      if (MatchAgentPattern(agent, entry.Pattern, version)) return entry.DisplayName + "|" + version;
    }
    return "";
  };
  // The name of the first item of the given category, or empty when there is none.
  auto named = [](const Items& items, std::int32_t category) -> std::string {
    for (const AgentItem& item : items) {
      if (item.category == category) return item.name;
    }
    return "";
  };
  // Every pattern of every list, written out as an agent that it matches,
  // plus a few prefixes and suffixes around it.
  int checked = 0;
  // Languages are not part of this cross-check; only these four lists produce the agents.
  for (const auto* list : {&lists.spiders, &lists.browsers, &lists.browser_addons, &lists.platforms}) {
    for (const AgentPattern& entry : *list) {
      std::string text;
      // Turns a pattern into text it matches. For example, "*Windows+NT+#" becomes "x
      // Windows+NT+1.2".
      for (char c : entry.Pattern) text += c == '*' ? "x " : c == '+' ? "+" : c == '#' ? "1.2" : std::string(1, c);
      // Each pattern is tried bare, inside a Mozilla prefix, and with a Gecko suffix, so the
      // literals also occur away from the ends of the text.
      for (const std::string& agent : {text, "Mozilla/5.0 (" + text + ")", text + "; rv:1.0) Gecko/1"}) {
        SCOPED_TRACE(agent);
        Items items = classifier.Classify(agent).items;
        std::string spider = first(lists.spiders, agent);
        EXPECT_EQ(named(items, kCategorySpider), spider.substr(0, spider.find('|')));
        // A matched spider is the agent's only item, so the other categories have nothing to
        // compare.
        if (!spider.empty()) continue;
        std::string browser = first(lists.browsers, agent);
        EXPECT_EQ(named(items, kCategoryBrowser), browser.empty() ? "Other" : PlainItemName(browser.substr(0, browser.find('|'))));
        std::string addon = first(lists.browser_addons, agent);
        EXPECT_EQ(named(items, kCategoryBrowserAddon), addon.empty() ? "None" : PlainItemName(addon.substr(0, addon.find('|'))));
        std::string platform = first(lists.platforms, agent);
        EXPECT_EQ(named(items, kCategoryPlatform), platform.empty() ? "Other" : PlatformFamilyName(platform.substr(0, platform.find('|'))));
        ++checked;
      }
    }
  }
  // The count grows only for agents that are not spiders, so this fails if the loaded lists yield
  // almost nothing to check.
  EXPECT_GT(checked, 100);
}

TEST(AgentClassCache, ClassifiesEachAgentOnce) {
  AgentClassifier classifier(AgentPatternLists::From(SmallLists()));
  AgentClassCache cache(classifier);
  const std::string a = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
  // The same agent as a, with '+' in place of each space.
  const std::string b = "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1)";
  const AgentClass* first = &cache.Classify(a);
  // A fresh copy of the text finds the same entry, so the lookup goes by content and not by the
  // string object.
  EXPECT_EQ(&cache.Classify(std::string(a)), first);
  // Another text of the same class shares the class.
  EXPECT_EQ(&cache.Classify(b), first);
  // Two texts were classified and stored, but they share one class.
  EXPECT_EQ(cache.classified(), 2u);
  EXPECT_EQ(cache.agents(), 2u);
  EXPECT_EQ(cache.classes(), 1u);
}

TEST(AgentClassCache, StartsOverAtItsLimit) {
  AgentClassifier classifier(AgentPatternLists::From(SmallLists()));
  // With a limit of 1000, the check below allows at most 1000 / 64 = 15 agents. The 40 distinct
  // agents per round therefore force restarts.
  AgentClassCache cache(classifier, 1000);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) {
      std::string agent = "Mozilla/4.0 (compatible; MSIE " + std::to_string(i) + ".0; Windows NT 5.1)";
      const AgentClass& got = cache.Classify(agent);
      // A result served after a restart must still equal a direct classification.
      EXPECT_EQ(got, classifier.Classify(agent));
      EXPECT_LE(cache.agents(), 1000u / 64);
    }
  }
  EXPECT_GT(cache.restarts(), 0u);
}

}  // namespace
}  // namespace tf
