/*
 * Generates synthetic web server logs in NCSA combined or common, W3C extended or IIS basic form
 * by simulating visits to a made-up site, with one seeded random engine driving every choice so
 * the same options give the same lines. LogGenerator::State keeps sessions in a vector and their
 * timed requests in a priority queue. Next either starts a new session, when the next arrival
 * comes no later than the earliest queued event, or pops that event, serves it, formats one line
 * and schedules what follows, so lines come out in non-decreasing time. WriteLog drives Next into
 * one file or one file per UTC day, and KeepLog writes a log only when its file is missing.
 */
#include "bench/loggen/log_generator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ctime>
#include <numbers>
#include <queue>
#include <random>
#include <vector>

namespace tf::bench {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// ---- The site: pages with their embedded files ----------------------------

struct Resource {
  std::string path;
  int bytes;
};

struct Page {
  std::string path;   // stem
  std::string query;  // "" or a template with %d
  int bytes;
  int section;
  bool form;                   // a script page that may be posted to
  std::vector<int> resources;  // indexes into Site::resources
};

// The made-up site: pages refer to resources by index, and popularity has one cumulative entry per
// page in the same order.
struct Site {
  std::vector<Page> pages;
  std::vector<Resource> resources;
  std::vector<double> popularity;  // cumulative, for picking an entry page
};

// Indexed by a page's section number: 0 products through 5 downloads; the home and index pages
// take 4 and the search page 3.
const char* const kSections[] = {"products", "blog", "support", "shop", "about", "downloads"};
const char* const kWords[] = {"garden",  "tools",   "spring", "planting", "roses",  "compost",
                              "hedge",   "trimmer", "seeds",  "greenhouse", "watering", "lawn",
                              "pruning", "soil",    "herbs",  "tomatoes", "bulbs",  "mulch"};

// pages_per_section 12 gives the small site of the even mix.
Site BuildSite(int pages_per_section) {
  // Resources 0 to 3 go on every page outside downloads, and 4, the banner, on every third page of
  // a section.
  Site site;
  site.resources = {{"/css/site.css", 18422}, {"/js/site.js", 40960}, {"/images/logo.png", 6120},
                    {"/favicon.ico", 1150},   {"/images/banner.jpg", 48230}};
  // Every page starts with the shared resources 0 to 3; BuildSite adjusts the list afterwards.
  auto add_page = [&](std::string path, std::string query, int bytes, int section, bool form) {
    Page page{std::move(path), std::move(query), bytes, section, form, {0, 1, 2, 3}};
    site.pages.push_back(std::move(page));
  };
  // The first three pages stay at indexes 0, 1 and 2, which PickNextPage and kMonitorPages rely
  // on: home, index and the search form.
  add_page("/", "", 11240, 4, false);
  add_page("/index.htm", "", 11240, 4, false);
  add_page("/search.php", "q=%s", 8300, 3, true);
  // w counts pages across all sections and drives slug, size and images, so each page differs in a
  // repeatable way.
  int w = 0;
  for (int s = 0; s < 6; ++s) {
    for (int i = 0; i < pages_per_section; ++i, ++w) {
      // Example: w = 0 gives kWords[0] and kWords[3], "garden-planting"; the pair repeats every 18
      // values of w, so beyond 12 pages per section the index suffix keeps slugs within a section
      // apart.
      std::string slug = std::string(kWords[w % 18]) + "-" + kWords[(w * 7 + 3) % 18];
      if (pages_per_section > 12) slug += "-" + std::to_string(i);
      std::string section = kSections[s];
      // Page sizes fall between 6,000 and 35,999 bytes.
      int bytes = 6000 + (w * 7919) % 30000;
      switch (s) {
        case 0: add_page("/products/" + slug + ".htm", "", bytes, s, false); break;
        case 1: add_page("/blog/2024/" + slug + ".html", "", bytes, s, false); break;
        // Support and shop pages share one script stem per section, told apart only by their
        // query, and count as form pages.
        case 2: add_page("/support/article.aspx", "id=" + std::to_string(100 + w), bytes, s, true); break;
        case 3: add_page("/shop/item.php", "sku=" + std::to_string(4000 + w), bytes, s, true); break;
        case 4: add_page("/about/" + slug + ".htm", "", bytes, s, false); break;
        // Downloads are about 260,000 to 560,000 bytes.
        default: add_page("/downloads/" + slug + ".pdf", "", 200000 + bytes * 10, s, false); break;
      }
      Page& page = site.pages.back();
      // Download pages carry no embedded files, so no image requests follow them.
      if (s == 5) {
        page.resources.clear();
        continue;
      }
      if (i % 3 == 0) page.resources.push_back(4);
      // Each page gets 1 to 4 images of its own, appended to the shared list and referenced by
      // their new indexes; k alternates jpg and png, and sizes run from 9,000 to 68,999 bytes.
      for (int k = 0; k < 1 + w % 4; ++k) {
        site.resources.push_back({"/images/" + section + "/" + slug + "-" + std::to_string(k) +
                                      (k % 2 ? ".png" : ".jpg"),
                                  9000 + (w * 131 + k * 977) % 60000});
        page.resources.push_back(static_cast<int>(site.resources.size()) - 1);
      }
      if (s == 3) page.resources.push_back(static_cast<int>(site.resources.size()));
    }
  }
  site.resources.push_back({"/images/shop/cart.gif", 1830});
  // Zipf-like popularity over the page list.
  double total = 0;
  // Weights 1 / (i + 1)^0.9 are summed into a running total: the first page weighs 1, the second
  // about 0.536; after the division the last entry is 1, and the home page is the likeliest entry.
  for (size_t i = 0; i < site.pages.size(); ++i) {
    total += 1.0 / std::pow(static_cast<double>(i + 1), 0.9);
    site.popularity.push_back(total);
  }
  for (double& p : site.popularity) p /= total;
  return site;
}

// ---- Who visits ----------------------------------------------------------

// The heavy mix: its site, its clients, and its share of heavy sessions
// (17 in 1,000 sessions give about half of the lines).
constexpr int kHeavyPagesPerSection = 500;
constexpr int kHeavyMixClients = 20000;
constexpr int kHeavyClients = 300;
constexpr int kHeavySessionsPerMille = 17;

// The steady clients of the monitor mix, each one endless session: an
// uptime monitor asking for a few pages at a nearly fixed pace, then two
// crawlers and a proxy (whose browsers' embedded files it keeps).
struct SteadyClient {
  int per_mille;      // its share of the lines
  const char* agent;  // nullptr: a browser's
  bool monitor;
};
// The shares add up to kSteadyPerMille, 460, leaving 540 per mille of the lines to ordinary
// sessions.
constexpr SteadyClient kSteadyClients[] = {
    {280, "Mozilla/5.0 (compatible; SiteWatch/3.1; +http://monitor.example.net/)", true},
    {40, "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", false},
    {60, nullptr, false},
    {80, "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", false},
};
// Must equal the sum of the per_mille values above; Schedule takes it off the lines left for
// ordinary visits.
constexpr int kSteadyPerMille = 280 + 40 + 60 + 80;
// What the monitor asks for in turn: the home page, the index, the search.
constexpr int kMonitorPages[] = {0, 1, 2};

const char* const kBrowsers[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 Safari/537.36 Edg/121.0.2277.128",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:123.0) Gecko/20100101 Firefox/123.0",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.3 Safari/605.1.15",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36",
    "Mozilla/5.0 (X11; Linux x86_64; rv:123.0) Gecko/20100101 Firefox/123.0",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_3_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.3 Mobile/15E148 Safari/604.1",
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.6261.64 Mobile Safari/537.36",
    "Mozilla/5.0 (Linux; Android 13; SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36",
    "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1",
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727)",
    "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko",
    "Opera/9.80 (Windows NT 6.1; U; en) Presto/2.12.388 Version/12.16",
};
// One weight per entry of kBrowsers; they add up to 100, so each is the browser's percentage for
// browser_pick.
const int kBrowserWeights[] = {30, 10, 9, 8, 5, 3, 3, 14, 9, 3, 2, 1, 2, 1};

// Indexed by Session::agent when the session is a spider.
const char* const kSpiders[] = {
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
    "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
    "Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)",
    "msnbot/2.0b (+http://search.msn.com/msnbot.htm)",
    "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)",
};

// Each holds one %s that EntryReferrer fills with a search phrase.
const char* const kSearchEngines[] = {
    "https://www.google.com/search?q=%s&hl=en",
    "https://www.google.co.uk/search?q=%s",
    "https://www.bing.com/search?q=%s&form=QBLH",
    "https://search.yahoo.com/search?p=%s&fr=yfp-t",
    "https://duckduckgo.com/?q=%s",
    "http://search.msn.com/results.aspx?q=%s",
    "http://www.ask.com/web?q=%s",
    "https://www.ecosia.org/search?q=%s",
};

const char* const kPhrases[] = {
    "garden+tools",      "best+hedge+trimmer", "how+to+plant+roses", "compost+bin",
    "greenhouse+kits",   "tomato+seeds",       "lawn+care+tips",     "when+to+prune+roses",
    "watering+system",   "herb+garden+ideas",  "mulch+vs+compost",   "spring+bulbs",
    "soil+ph+test",      "cheap+garden+tools", "organic+fertilizer", "raised+bed+garden",
};

// Templates with %d get a number from 1000 to 9999; those without ignore the extra argument.
const char* const kOtherSites[] = {
    "http://gardenforum.example.net/viewtopic.php?t=%d",
    "https://news.example.org/home-and-garden/%d",
    "https://www.example.org/links.html",
    "http://blog.example.net/2024/03/favourite-tools-%d.html",
    "https://social.example.com/post/%d",
    "https://mail.example.com/",
};

// Named users, given to 3 percent of browser sessions.
const char* const kUsers[] = {"alice", "bob", "carol", "dave", "eve"};

// ---- Time ----------------------------------------------------------------

struct Civil {
  int year, month, day, hour, minute, second;
};

// Breaks a millisecond time into UTC calendar fields, dropping the milliseconds.
Civil ToCivil(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Milliseconds of midnight UTC on the given date.
std::int64_t FromCivil(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- Requests ------------------------------------------------------------

struct Session {
  std::string client;
  std::string user;  // empty: "-"
  int agent = 0;     // index into kBrowsers, or kSpiders when spider
  bool spider = false;
  bool returning = false;
  // Page requests still to make, a first robots.txt included; steady clients get the int maximum,
  // so they never finish.
  int pages_left = 0;
  // The last page requested, -1 after a robots.txt start; FollowUp passes at least 0 to
  // PickNextPage.
  int page = 0;
  std::string referrer;  // of the next page request; empty: none
  int pending = 0;       // its requests waiting in the queue
  bool done = false;     // no more pages to come
  bool heavy = false;    // a long session of the heavy mix
  // A steady client of the monitor mix: the mean gap between its pages.
  std::int64_t steady_gap_ms = 0;
  const char* agent_text = nullptr;  // its own user agent, when it has one
  bool monitor = false;
  int turn = 0;  // the monitor's next page of kMonitorPages
};

struct Event {
  std::int64_t time;
  std::uint64_t order;  // keeps events of one millisecond in a fixed order
  int session;
  int target;  // >= 0 page index; < 0 resource -(index + 1)
  int page;    // for a resource: the page it belongs to
  // Orders by time, then by creation number; with std::greater the queue pops the earliest event
  // first, and ties leave in the order they were pushed.
  bool operator>(const Event& o) const { return time != o.time ? time > o.time : order > o.order; }
};

// One served request, holding what a log line needs; session points into State::sessions, so it
// stays valid only while that vector does not grow.
struct Request {
  std::int64_t time;
  const Session* session;
  std::string method;
  std::string stem;
  std::string query;
  int status;
  // 0 for a 304 outside the monitor mix, which NCSA lines print as "-".
  std::int64_t bytes;
  int time_taken;
};

}  // namespace

// All generator state; the constructor seeds rng from options.seed, so equal options replay the
// same lines.
struct LogGenerator::State {
  LogGeneratorOptions options;
  Site site;
  std::mt19937_64 rng;
  std::vector<Session> sessions;
  // Slots of finished sessions, reused before the vector grows.
  std::vector<int> free_sessions;
  // Pending requests of all sessions, earliest first.
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events;
  std::uint64_t order = 0;
  // The simulated span, start to end, and when the next new session arrives.
  std::int64_t start = 0, end = 0, next_arrival = 0;
  double mean_gap_ms = 1000;
  // Lines emitted so far; Next stops at options.lines.
  std::int64_t produced = 0;
  // UTC day of the last line served, -1 before the first.
  std::int64_t last_day = -1;
  bool header_due = true;
  std::vector<std::string> client_pool;
  std::vector<std::string> heavy_pool;  // proxies and crawlers of the heavy mix
  // Draws a kBrowsers index with the weights of kBrowserWeights.
  std::discrete_distribution<int> browser_pick{std::begin(kBrowserWeights), std::end(kBrowserWeights)};

  // Uniform lies in [0, 1), so 1 - Uniform() lies in (0, 1] and the logarithm in Exponential stays
  // finite.
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  // Needs n of at least 1; returns 0 to n - 1.
  int Below(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
  double Exponential(double mean) { return -mean * std::log(1.0 - Uniform()); }

  // Visitors come more in the day than at night.
  double DayFactor(std::int64_t ms) const {
    // Example: at hour 16 the sine term is 1 and the factor 1.7; at hour 4 it is 0, the minimum
    // 0.3, so arrivals come about five times as fast in the afternoon as before dawn.
    double hour = static_cast<double>((ms / 1000) % 86400) / 3600.0;
    double s = std::sin(std::numbers::pi * (hour - 4.0) / 24.0);
    return (0.3 + 1.4 * s * s) / 1.0;
  }

  std::string NewClient() {
    // The IPv6 share gets a random address under the documentation prefix 2001:db8, with a final
    // group from 1 to 0xfffe.
    if (options.ipv6_percent > 0 && Below(100) < options.ipv6_percent) {
      char text[64];
      std::snprintf(text, sizeof text, "2001:db8:%x:%x::%x", Below(0x10000), Below(0x10000),
                    1 + Below(0xfffe));
      return text;
    }
    // Otherwise a pooled address, so the same client can return in later sessions.
    return client_pool[static_cast<size_t>(Below(static_cast<int>(client_pool.size())))];
  }

  void BuildClientPool() {
    bool heavy = options.mix == VisitorMix::kHeavy;
    // The heavy and monitor mixes both use the large fixed pool.
    bool many = options.mix != VisitorMix::kEven;
    char text[32];
    // The three documentation networks give 3 × 254 = 762 addresses.
    if (options.nets == ClientNets::kDocumentation) {
      const char* const nets[] = {"192.0.2", "198.51.100", "203.0.113"};
      for (const char* net : nets) {
        for (int host = 1; host < 255; ++host) {
          std::snprintf(text, sizeof text, "%s.%d", net, host);
          client_pool.emplace_back(text);
        }
      }
    } else {
      // Example: the even mix with 1,000,000 lines gives 83,333 clients; the clamp keeps the pool
      // between 1,000 and 2,000,000.
      size_t count = many ? kHeavyMixClients
                           : static_cast<size_t>(std::clamp<std::int64_t>(options.lines / 12, 1000, 2000000));
      for (size_t i = 0; i < count; ++i) client_pool.push_back(WideAddress());
    }
    // The heavy clients are among the others on the small networks.
    for (int i = 0; heavy && i < kHeavyClients; ++i) {
      heavy_pool.push_back(options.nets == ClientNets::kDocumentation
                               ? client_pool[static_cast<size_t>(Below(static_cast<int>(client_pool.size())))]
                               : WideAddress());
    }
  }

  std::string WideAddress() {
    char text[32];
    std::snprintf(text, sizeof text, "10.%d.%d.%d", Below(256), Below(256), 1 + Below(254));
    return text;
  }

  // A proxy (browsers behind it, with their embedded files) or a crawler
  // that stays for hours over hundreds of pages.
  void MakeHeavy(Session& s) {
    // Draws one of the heavy pool's kHeavyClients entries, so the pool must hold all of them, as
    // BuildClientPool makes it.
    s.client = heavy_pool[static_cast<size_t>(Below(kHeavyClients))];
    s.spider = Below(100) < 40;
    s.agent = s.spider ? Below(static_cast<int>(std::size(kSpiders))) : browser_pick(rng);
    s.user.clear();
    s.heavy = true;
    // Spiders make 200 to 799 pages, proxies 100 to 599.
    s.pages_left = s.spider ? 200 + Below(600) : 100 + Below(500);
  }

  int PickEntryPage() {
    double u = Uniform();
    // lower_bound finds the first cumulative share at or above u; the min guards against u
    // exceeding the last entry by rounding.
    auto it = std::lower_bound(site.popularity.begin(), site.popularity.end(), u);
    return static_cast<int>(std::min<size_t>(it - site.popularity.begin(), site.pages.size() - 1));
  }

  int PickNextPage(const Session& s, int current) {
    // The monitor cycles home, index and search, one per turn.
    if (s.monitor) return kMonitorPages[s.turn % std::size(kMonitorPages)];
    // Other steady clients pick any page past the first three with equal chance.
    if (s.steady_gap_ms > 0) return 3 + Below(static_cast<int>(site.pages.size()) - 3);
    double u = Uniform();
    // Up to eight random picks look for a page of the current section; when all miss, u is still
    // below 0.62 and the search form is returned.
    if (u < 0.55) {  // another page of the same section
      int section = site.pages[static_cast<size_t>(current)].section;
      for (int tries = 0; tries < 8; ++tries) {
        int p = 3 + Below(static_cast<int>(site.pages.size()) - 3);
        if (site.pages[static_cast<size_t>(p)].section == section) return p;
      }
    }
    // So the search form gets 7 percent plus any failed same-section tries, page 1 the next 5
    // percent, and the rest a popularity-weighted page.
    if (u < 0.62) return 2;  // the search form
    if (u < 0.67) return 1;  // home
    return PickEntryPage();
  }

  std::string EntryReferrer(bool spider) {
    char text[256];
    // Spiders never carry a referrer.
    if (spider) return "-";
    double u = Uniform();
    const bool monitor_mix = options.mix == VisitorMix::kMonitor;
    // Even and heavy mixes: 42 percent from a search engine, 20 percent from other sites, 38
    // percent direct; the monitor mix raises search to 60 percent.
    const double search = monitor_mix ? 0.6 : 0.42;
    if (u < search) {
      const char* engine = kSearchEngines[Below(static_cast<int>(std::size(kSearchEngines)))];
      std::string phrase = kPhrases[Below(static_cast<int>(std::size(kPhrases)))];
      // Many more phrases: a word more, half of the time.
      if (monitor_mix && Below(2) == 0) phrase += std::string("+") + kWords[Below(18)];
      // The engine template supplies the format; the 256-byte buffer cuts off anything longer.
      std::snprintf(text, sizeof text, engine, phrase.c_str());
      return text;
    }
    if (u < search + 0.2) {
      std::snprintf(text, sizeof text, kOtherSites[Below(static_cast<int>(std::size(kOtherSites)))],
                    1000 + Below(9000));
      return text;
    }
    return "-";
  }

  void Push(const Event& e) {
    // pending counts queued events of the session, so its slot is not reused while any event still
    // refers to it.
    ++sessions[static_cast<size_t>(e.session)].pending;
    events.push(e);
  }

  void StartSession(std::int64_t when) {
    int id;
    if (!free_sessions.empty()) {
      id = free_sessions.back();
      free_sessions.pop_back();
    } else {
      id = static_cast<int>(sessions.size());
      sessions.emplace_back();
    }
    Session& s = sessions[static_cast<size_t>(id)];
    // Clears everything left by the slot's previous session.
    s = Session{};
    s.client = NewClient();
    // 6 percent spiders and 30 percent returning visitors, whose embedded files often come back as
    // 304.
    s.spider = Below(100) < 6;
    s.returning = Below(100) < 30;
    s.agent = s.spider ? Below(static_cast<int>(std::size(kSpiders))) : browser_pick(rng);
    if (!s.spider && Below(100) < 3) s.user = kUsers[Below(static_cast<int>(std::size(kUsers)))];
    // Spiders visit 2 to 13 pages; other visitors 1 plus an exponential of mean 3, so about four
    // on average.
    s.pages_left = s.spider ? 2 + Below(12) : 1 + static_cast<int>(Exponential(3.0));
    // In the heavy mix, 17 in 1,000 sessions become heavy, replacing the client, agent and length
    // just chosen.
    if (!heavy_pool.empty() && Below(1000) < kHeavySessionsPerMille) MakeHeavy(s);
    s.referrer = EntryReferrer(s.spider);
    // Half of the spiders start with robots.txt, marked by the target -1000000 while page stays
    // -1.
    int first = s.spider && Below(2) == 0 ? -1 : PickEntryPage();  // -1: robots.txt
    s.page = first;
    Push({when, order++, id, first >= 0 ? first : -1000000, 0});
  }

  // The monitor mix's steady clients, each with its first page somewhere
  // in its first gap.
  void StartSteadyClients() {
    for (const SteadyClient& client : kSteadyClients) {
      // Steady sessions take the first slots, before any ordinary session exists.
      int id = static_cast<int>(sessions.size());
      Session& s = sessions.emplace_back();
      s.client = WideAddress();
      s.agent_text = client.agent;
      s.spider = client.agent != nullptr;
      s.agent = browser_pick(rng);
      s.monitor = client.monitor;
      s.pages_left = std::numeric_limits<int>::max();
      // Example: 1,000,000 lines over 7 days at 280 per mille gives 280,000 lines and a gap of
      // 604,800,000 / 280,000 = 2,160 ms.
      double lines = static_cast<double>(options.lines) * client.per_mille / 1000.0;
      s.steady_gap_ms = std::max<std::int64_t>(1, static_cast<std::int64_t>(
                                                      static_cast<double>(end - start) / std::max(1.0, lines)));
      s.page = PickNextPage(s, 0);
      // The gap is clamped to 2^30 so it fits Below's int argument.
      Push({start + Below(static_cast<int>(std::min<std::int64_t>(s.steady_gap_ms, 1 << 30))), order++, id,
            s.page, 0});
    }
  }

  void Schedule() {
    double seconds = static_cast<double>(end - start) / 1000.0;
    // Lines a session gives on average.
    double per_session = options.mix == VisitorMix::kHeavy     ? 50.0
                         : options.mix == VisitorMix::kMonitor ? 22.0
                                                               : 16.0;
    double visit_lines = static_cast<double>(options.lines);
    if (options.mix == VisitorMix::kMonitor) visit_lines *= (1000 - kSteadyPerMille) / 1000.0;
    double sessions_wanted = visit_lines / per_session;
    // Example: 1,000,000 lines in the even mix at 16 lines a session wants 62,500 sessions; over
    // 604,800 seconds that is a mean gap of about 9,677 ms.
    mean_gap_ms = std::max(1.0, seconds * 1000.0 / std::max(1.0, sessions_wanted));
    next_arrival = start + static_cast<std::int64_t>(Exponential(mean_gap_ms));
  }

  Request Serve(const Event& e) {
    Session& s = sessions[static_cast<size_t>(e.session)];
    Request r{e.time, &s, "GET", "", "", 200, 0, 0};
    // Every request gets a base time_taken with mean 60; page requests add more below.
    r.time_taken = static_cast<int>(Exponential(60.0));
    // robots.txt is missing one time in four, with a 1,245-byte error page.
    if (e.target == -1000000) {
      r.stem = "/robots.txt";
      r.bytes = 212;
      r.status = Below(4) == 0 ? 404 : 200;
      if (r.status == 404) r.bytes = 1245;
      return r;
    }
    if (e.target < 0) {
      const Resource& res = site.resources[static_cast<size_t>(-e.target - 1)];
      r.stem = res.path;
      // A returning visitor gets 304 for 45 percent of embedded files, with header bytes of 120 to
      // 319 only in the monitor mix; 0.4 percent of the rest are 404s.
      if (s.returning && Below(100) < 45) {
        r.status = 304;
        if (options.mix == VisitorMix::kMonitor) r.bytes = 120 + Below(200);  // headers counted
      } else if (Below(1000) < 4) {
        r.status = 404;
        r.bytes = 1245;
      } else {
        r.bytes = res.bytes;
      }
      return r;
    }
    const Page& page = site.pages[static_cast<size_t>(e.target)];
    r.stem = page.path;
    if (!page.query.empty()) {
      char query[128];
      // The search template gets a phrase; other queries are copied through "%s", so a percent
      // sign in them stays literal.
      if (page.query.find("%s") != std::string::npos) {
        std::snprintf(query, sizeof query, page.query.c_str(),
                      kPhrases[Below(static_cast<int>(std::size(kPhrases)))]);
      } else {
        std::snprintf(query, sizeof query, "%s", page.query.c_str());
      }
      r.query = query;
    }
    // Jitters the size by up to 10 percent either way: 11,240 bytes gives 10,116 to 12,364.
    r.bytes = page.bytes + Below(page.bytes / 5 + 1) - page.bytes / 10;
    // Out of 1,000: below 15 a 404 for an old page, 15 and 16 on forms a 500, up to 79 on forms a
    // POST with a 302, below 150 on downloads a 206 of a quarter of the size, below 300 on the
    // home page a 301.
    int roll = Below(1000);
    if (roll < 15) {
      r.stem = "/old/" + std::string(kWords[Below(18)]) + ".htm";
      r.query.clear();
      r.status = 404;
      r.bytes = 1245;
    } else if (roll < 17 && page.form) {
      r.status = 500;
      r.bytes = 3120;
    } else if (page.form && roll < 80) {
      r.method = "POST";
      r.status = 302;
      r.bytes = 240;
    } else if (page.section == 5 && roll < 150) {
      r.status = 206;
      r.bytes = page.bytes / 4;
    } else if (r.stem == "/" && roll < 300) {
      r.status = 301;
      r.bytes = 162;
    }
    // Form pages take longer, with a mean of 180 added against 40 for other pages.
    r.time_taken += static_cast<int>(Exponential(page.form ? 180.0 : 40.0));
    return r;
  }

  // What follows a request: a page's embedded files and the next page.
  void FollowUp(const Event& e, const Request& r) {
    Session& s = sessions[static_cast<size_t>(e.session)];
    // The served event has left the queue.
    --s.pending;
    // Only page and robots.txt requests move the session on; embedded files only release their
    // pending count.
    if (e.target >= 0 || e.target == -1000000) {
      // Embedded files follow only successful page requests of ordinary browser sessions, each 40
      // ms plus an exponential of mean 400 after the page.
      if (e.target >= 0 && !s.spider && s.steady_gap_ms == 0 && r.status == 200) {
        const Page& page = site.pages[static_cast<size_t>(e.target)];
        for (int res : page.resources) {
          Push({e.time + 40 + static_cast<std::int64_t>(Exponential(400.0)), order++, e.session,
                -(res + 1), e.target});
        }
      }
      if (--s.pages_left <= 0) {
        s.done = true;
      } else {
        ++s.turn;
        int next = PickNextPage(s, std::max(0, s.page));
        // The next page is referred by the page just served, query included, except for spiders.
        s.referrer = s.spider ? "-"
                              : "https://" + options.host + r.stem +
                                    (r.query.empty() ? "" : "?" + r.query);
        s.page = next;
        double gap = static_cast<double>(s.steady_gap_ms);
        // Think time: the monitor waits 90 to 110 percent of its gap, other steady clients an
        // exponential of their gap, heavy sessions 1 s plus a mean of 8 s for spiders or 20 s for
        // proxies, spiders 1 s plus 3 s, browsers 3 s plus 45 s.
        double think = s.monitor  ? gap * (0.9 + 0.2 * Uniform())
                       : gap > 0  ? Exponential(gap)
                       : s.heavy  ? 1000 + Exponential(s.spider ? 8000.0 : 20000.0)
                       : s.spider ? 1000 + Exponential(3000.0)
                                  : 3000 + Exponential(45000.0);
        // Gaps are capped at 30 minutes, 1,800,000 ms.
        Push({e.time + static_cast<std::int64_t>(std::min(think, 1800000.0)), order++, e.session,
              next, 0});
      }
    }
    // A session's slot is reused only once nothing of it is left to come.
    if (s.done && s.pending == 0) free_sessions.push_back(e.session);
  }

  // The #Fields line lists the columns in the order AppendLine writes W3C lines; the two must
  // change together.
  void AppendW3cHeader(std::string& out, std::int64_t ms) {
    Civil c = ToCivil(ms);
    char text[160];
    out += "#Software: Example Web Server 10.0\n#Version: 1.0\n";
    std::snprintf(text, sizeof text, "#Date: %04d-%02d-%02d %02d:%02d:%02d\n", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    out += text;
    out +=
        "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
        "cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status sc-bytes time-taken\n";
  }

  void AppendLine(std::string& out, const Request& r, const std::string& referrer) {
    const Session& s = *r.session;
    // A steady client's own agent comes first, then the spider or browser tables by index.
    const char* agent = s.agent_text ? s.agent_text : s.spider ? kSpiders[s.agent] : kBrowsers[s.agent];
    const std::string user = s.user.empty() ? "-" : s.user;
    char head[256];
    switch (options.kind) {
      case LogKind::kNcsaCombined:
      case LogKind::kNcsaCommon: {
        int zone = options.zone_minutes;
        // The time is shifted into the zone before formatting; example: zone_minutes -300 prints
        // the local time with "-0500".
        Civil c = ToCivil(r.time + static_cast<std::int64_t>(zone) * 60000);
        int az = std::abs(zone);
        std::snprintf(head, sizeof head, " - %s [%02d/%s/%04d:%02d:%02d:%02d %c%02d%02d] \"", user.c_str(),
                      c.day, kMonths[c.month - 1], c.year, c.hour, c.minute, c.second,
                      zone < 0 ? '-' : '+', az / 60, az % 60);
        out += s.client;
        out += head;
        out += r.method + " " + r.stem + (r.query.empty() ? "" : "?" + r.query) + " HTTP/1.1\" ";
        out += std::to_string(r.status) + " ";
        // A 304 with no bytes is written as "-".
        out += r.status == 304 && r.bytes == 0 ? "-" : std::to_string(r.bytes);
        if (options.kind == LogKind::kNcsaCombined) {
          out += " \"" + referrer + "\" \"" + agent + "\"";
        }
        out += "\n";
        break;
      }
      case LogKind::kW3c: {
        Civil c = ToCivil(r.time);
        std::string ua = agent;
        // W3C fields are separated by spaces, so spaces in the agent become '+'.
        std::replace(ua.begin(), ua.end(), ' ', '+');
        std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d ", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
        out += head;
        out += options.server_address + " " + r.method + " " + r.stem + " " +
               (r.query.empty() ? "-" : r.query) + " 80 " + user + " " + s.client + " " + ua + " " +
               referrer + " " + std::to_string(r.status) + " 0 " +
               (r.status == 404 ? "2" : "0") + " " + std::to_string(r.bytes) + " " +
               std::to_string(r.time_taken) + "\n";
        break;
      }
      case LogKind::kIisBasic: {
        Civil c = ToCivil(r.time);
        // IIS basic lines are comma-separated, with the date as month/day/two-digit year.
        std::snprintf(head, sizeof head, ", %d/%d/%02d, %d:%02d:%02d, W3SVC1, WEB01, ", c.month, c.day,
                      c.year % 100, c.hour, c.minute, c.second);
        out += s.client + ", " + user + head + options.server_address + ", " +
               std::to_string(r.time_taken) + ", " + std::to_string(300 + r.stem.size() * 3) + ", " +
               std::to_string(r.bytes) + ", " + std::to_string(r.status) + ", " +
               (r.status == 404 ? "2" : "0") + ", " + r.method + ", " + r.stem + ", " +
               (r.query.empty() ? "-" : r.query) + ",\n";
        break;
      }
    }
  }
};

LogGenerator::LogGenerator(const LogGeneratorOptions& options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  s.rng.seed(options.seed);
  // The even mix uses the small site of 12 pages per section, the other mixes 500.
  s.site = BuildSite(options.mix == VisitorMix::kEven ? 12 : kHeavyPagesPerSection);
  s.start = FromCivil(options.year, options.month, options.day);
  // At least one day is simulated, whatever options.days holds.
  s.end = s.start + std::max(1, options.days) * kMsPerDay;
  // The client pool must exist before any session is started, and Schedule and StartSteadyClients
  // need start and end.
  s.BuildClientPool();
  s.Schedule();
  if (options.mix == VisitorMix::kMonitor) s.StartSteadyClients();
}

LogGenerator::~LogGenerator() = default;

// The UTC day of the line Next produced last, -1 before any.
std::int64_t LogGenerator::last_day() const { return state_->last_day; }

// Makes the next W3C line start with a fresh header block.
void LogGenerator::RestartHeader() { state_->header_due = true; }

bool LogGenerator::Next(std::string& out) {
  State& s = *state_;
  if (s.produced >= s.options.lines) return false;
  for (;;) {
    // A new session starts when the queue is empty or its arrival is no later than the earliest
    // event, so arrivals and follow-ups stay in time order.
    if (s.events.empty() || s.next_arrival <= s.events.top().time) {
      s.StartSession(s.next_arrival);
      // Busier hours divide the gap by a larger DayFactor, so sessions come closer together.
      double gap = s.Exponential(s.mean_gap_ms) / s.DayFactor(s.next_arrival);
      s.next_arrival += std::max<std::int64_t>(1, static_cast<std::int64_t>(gap));
      continue;
    }
    Event e = s.events.top();
    s.events.pop();
    Session& session = s.sessions[static_cast<size_t>(e.session)];
    std::string referrer = "-";
    // Embedded files are referred by their page; page and robots.txt requests use the session's
    // referrer.
    if (e.target < 0 && e.target != -1000000) {
      // Embedded files are referred by their page.
      const Page& page = s.site.pages[static_cast<size_t>(e.page)];
      referrer = session.spider ? "-" : "https://" + s.options.host + page.path;
    } else {
      referrer = session.referrer.empty() ? "-" : session.referrer;
    }
    Request r = s.Serve(e);
    std::int64_t day = r.time / kMsPerDay;
    // W3C output repeats the header at the first line, after RestartHeader and whenever the UTC
    // day changes.
    if (s.options.kind == LogKind::kW3c && (s.header_due || day != s.last_day)) {
      s.AppendW3cHeader(out, r.time);
      s.header_due = false;
    }
    s.last_day = day;
    s.AppendLine(out, r, referrer);
    // FollowUp runs after the line is written, so it can read the served request's stem and
    // status.
    s.FollowUp(e, r);
    ++s.produced;
    return true;
  }
}

// W3C logs are named exYYMMDD.log, IIS basic logs inYYMMDD.log, and NCSA logs
// access.log.YYYY-MM-DD, from the UTC date of the day.
std::string DailyLogName(LogKind kind, std::int64_t utc_day) {
  Civil c = ToCivil(utc_day * kMsPerDay);
  char name[64];
  switch (kind) {
    case LogKind::kW3c: std::snprintf(name, sizeof name, "ex%02d%02d%02d.log", c.year % 100, c.month, c.day); break;
    case LogKind::kIisBasic: std::snprintf(name, sizeof name, "in%02d%02d%02d.log", c.year % 100, c.month, c.day); break;
    default: std::snprintf(name, sizeof name, "access.log.%04d-%02d-%02d", c.year, c.month, c.day); break;
  }
  return name;
}

bool WriteLog(const LogGeneratorOptions& options, const std::string& path, bool per_day) {
  LogGenerator generator(options);
  std::string chunk;
  std::string line;
  FILE* out = nullptr;
  std::int64_t file_day = -1;
  bool ok = true;
  // Writes the buffered lines to the open file; a short write turns ok false and ends the loop.
  auto flush = [&] {
    if (out && !chunk.empty() && std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) ok = false;
    chunk.clear();
  };
  if (per_day) {
    // In daily mode path is a folder, and files open inside it as days begin.
    mkdir(path.c_str(), 0777);
  } else if ((out = std::fopen(path.c_str(), "wb")) == nullptr) {
    return false;  // opened first, so that a log of no lines is still an empty file
  }
  while (ok) {
    line.clear();
    if (!generator.Next(line)) break;
    std::int64_t day = generator.last_day();
    // A new file opens at the first line and, in daily mode, whenever a line's UTC day differs
    // from the current file's.
    if (out == nullptr || (per_day && day != file_day)) {
      flush();
      if (out) ok = std::fclose(out) == 0 && ok;
      std::string file = per_day ? path + "/" + DailyLogName(options.kind, day) : path;
      out = std::fopen(file.c_str(), "wb");
      if (out == nullptr) return false;
      file_day = day;
    }
    chunk += line;
    // Lines are buffered and written about once per MiB.
    if (chunk.size() > (1 << 20)) flush();
  }
  flush();
  if (out) ok = std::fclose(out) == 0 && ok;
  return ok;
}

// An existing file is kept as it is; otherwise the log is written under a .tmp name and renamed,
// so path appears only once complete.
bool KeepLog(const LogGeneratorOptions& options, const std::string& path) {
  struct stat there;
  if (stat(path.c_str(), &there) == 0) return true;
  const std::string partial = path + ".tmp";
  return WriteLog(options, partial, false) && std::rename(partial.c_str(), path.c_str()) == 0;
}

bool ParseLogKind(const std::string& text, LogKind& kind) {
  // "ncsa" means the combined form; an unknown text leaves kind unchanged and returns false.
  if (text == "ncsa") kind = LogKind::kNcsaCombined;
  else if (text == "common") kind = LogKind::kNcsaCommon;
  else if (text == "w3c") kind = LogKind::kW3c;
  else if (text == "iis") kind = LogKind::kIisBasic;
  else return false;
  return true;
}

bool ParseVisitorMix(const std::string& text, VisitorMix& mix) {
  // An unknown text leaves mix unchanged and returns false.
  if (text == "even") mix = VisitorMix::kEven;
  else if (text == "heavy") mix = VisitorMix::kHeavy;
  else if (text == "monitor") mix = VisitorMix::kMonitor;
  else return false;
  return true;
}

}  // namespace tf::bench
