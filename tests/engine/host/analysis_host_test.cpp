// The scheduler driven tick by tick with a set clock and fake runs that
// block until the test lets them end.
#include "engine/host/analysis_host.h"
#include "support/listed_sites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_status_hook.h"
#include "engine/store/stored_date.h"
#include "install_folder.h"
#include "support/foreign_lock.h"

namespace tf {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Wednesday 2007-01-10 on the system's day count (weekday 3).
constexpr int kWednesday = 3;
TimeValue Wednesday(int hour, int minute, double second = 0) {
  return ComposeTime(2007, 1, 10, hour, minute, 0) + second;
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Polls until the condition holds or a generous deadline passes.
bool Eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Analyses that block until the test releases their site, or, when asked
// to, until the site is told to stop.
class FakeRuns {
 public:
  AnalysisHost::AnalysisRun Run(bool end_on_stop = false) {
    return [this, end_on_stop](CSite& site) {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.push_back(site.ProjectName);
      while (released_.count(&site) == 0 && !(end_on_stop && site.state == kSiteStopping)) {
        gate_.wait_for(lock, 1ms);
      }
      released_.erase(&site);
      ended_.push_back(site.ProjectName);
    };
  }
  void Release(const CSite& site) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_.insert(&site);
    gate_.notify_all();
  }
  Names started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  Names ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable gate_;
  std::set<const CSite*> released_;
  Names started_;
  Names ended_;
};

class AnalysisHostTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_hook_ = SetSiteStatusHandler([this](CSite& site) {
      std::lock_guard<std::mutex> lock(notified_mutex_);
      notified_.push_back(site.ProjectName + ":" + std::to_string(site.state));
    });
  }
  void TearDown() override {
    for (const auto& site : installation_.SiteList.sites()) runs_.Release(*site);
    host_.reset();
    installation_.SiteList.Clear();
    SetSiteStatusHandler(previous_hook_);
  }

  // Sites A, B, ... in list order.
  void AddSites(int count) {
    for (int i = count - 1; i >= 0; --i) {
      auto site = std::make_unique<CSite>(installation_);
      site->ProjectID = i + 1;
      site->ProjectName = std::string(1, static_cast<char>('A' + i));
      installation_.SiteList.Add(std::move(site));
    }
  }
  CSite& Site(const std::string& name) {
    return tf::test::ListedSite(installation_.SiteList, name);
  }
  Names States() { return tf::test::ListedSiteStates(installation_.SiteList); }
  void SetMaxAnalyses(std::int32_t analyses) {
    installation_.ChangeSettings(
        [analyses](SystemSettings& system) { system.MaxAnalyses = analyses; });
  }
  void MakeHost(bool end_on_stop = false) {
    host_ = std::make_unique<AnalysisHost>(installation_, [this] { return now_.load(); },
                                           runs_.Run(end_on_stop));
  }
  // Lets the site's run end and waits until its thread gave the slot back.
  void Finish(const std::string& name) {
    int running = host_->running_analyses();
    runs_.Release(Site(name));
    ASSERT_TRUE(Eventually([&] { return host_->running_analyses() < running; })) << name;
    EXPECT_EQ(Site(name).state, kSiteIdle);
  }
  Names Notified() {
    std::lock_guard<std::mutex> lock(notified_mutex_);
    return notified_;
  }

  Installation installation_;
  std::atomic<TimeValue> now_{Wednesday(14, 30)};
  FakeRuns runs_;
  std::unique_ptr<AnalysisHost> host_;
  SiteStatusHandler previous_hook_;
  std::mutex notified_mutex_;
  Names notified_;
};

TEST_F(AnalysisHostTest, AnalyzeAllRunsTwoAndStartsThePendingInListOrderAsSlotsFree) {
  AddSites(5);
  MakeHost();
  host_->StartOrQueueAll();
  EXPECT_EQ(States(), (Names{"A:2", "B:2", "C:1", "D:1", "E:1"}));
  for (const char* name : {"C", "D", "E"}) {
    EXPECT_EQ(Site(name).StatusText(), "Waiting for other analyses to finish") << name;
  }
  ASSERT_TRUE(Eventually([&] { return runs_.started().size() == 2; }));

  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:2", "B:2", "C:1", "D:1", "E:1"})) << "no slot is free";

  Finish("B");
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:2", "B:0", "C:2", "D:1", "E:1"}));
  Finish("A");
  Finish("C");
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:0", "B:0", "C:0", "D:2", "E:2"}));
  Finish("D");
  Finish("E");
  EXPECT_TRUE(Eventually([&] { return runs_.ended().size() == 5; }));
  EXPECT_EQ(Sorted(runs_.started()), (Names{"A", "B", "C", "D", "E"})) << "one run each";
  EXPECT_EQ(Site("C").StatusText(), "") << "run fields cleared at the end";
}

TEST_F(AnalysisHostTest, StartingARunningOrPendingSiteChangesNothing) {
  SetMaxAnalyses(1);
  AddSites(2);
  MakeHost();
  using Result = AnalysisHost::StartResult;
  EXPECT_EQ(host_->StartOrQueue(Site("A")), Result::kStarted);
  EXPECT_EQ(host_->StartOrQueue(Site("A")), Result::kUnchanged);
  EXPECT_EQ(host_->StartOrQueue(Site("B")), Result::kQueued);
  EXPECT_EQ(host_->StartOrQueue(Site("B")), Result::kUnchanged);
  EXPECT_EQ(host_->running_analyses(), 1);
}

TEST_F(AnalysisHostTest, ScheduledHourSeenFirstMidHourStartsAtTheFirstTickOnly) {
  AddSites(2);
  Site("A").settings.EnableSchedule = 1;
  Site("A").settings.RunSchedule[kWednesday] = 1 << 14;
  Site("B").settings.RunSchedule[kWednesday] = 1 << 14;  // schedule switched off
  MakeHost();
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:2", "B:0"}));
  ASSERT_TRUE(Eventually([&] { return runs_.started().size() == 1; }));
  EXPECT_EQ(Site("A").history.LastScanDate, Wednesday(14, 30)) << "from the host's clock";
  Finish("A");

  now_ = Wednesday(14, 50);
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:0", "B:0"})) << "the hour was seen already";

  host_->ForgetSeenHour(Site("A"));  // the schedule was edited
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:2", "B:0"}));
}

TEST_F(AnalysisHostTest, SiteBusyAtTheFirstTickOfItsHourIsNotStartedLaterInIt) {
  AddSites(1);
  CSite& a = Site("A");
  a.settings.EnableSchedule = 1;
  a.settings.RunSchedule[kWednesday] = 1 << 14 | 1 << 15;
  now_ = Wednesday(13, 59, 59.5);
  MakeHost();
  host_->Tick();
  EXPECT_EQ(a.state, kSiteIdle) << "hour 13 is not scheduled";
  host_->StartOrQueue(a);  // by hand, before the hour

  now_ = Wednesday(13, 59, 59.7);  // counts as 14:00
  host_->Tick();
  Finish("A");
  now_ = Wednesday(14, 20);
  host_->Tick();
  EXPECT_EQ(a.state, kSiteIdle) << "not started again in hour 14";

  now_ = Wednesday(15, 0, 0.1);
  host_->Tick();
  EXPECT_EQ(a.state, kSiteRunning);
  EXPECT_TRUE(Eventually([&] { return runs_.started() == Names{"A", "A"}; }));
}

TEST_F(AnalysisHostTest, StopMakesAPendingSiteIdleAndARunningSiteStopping) {
  SetMaxAnalyses(1);
  AddSites(3);
  MakeHost();
  host_->StartOrQueueAll();
  ASSERT_EQ(States(), (Names{"A:2", "B:1", "C:1"}));
  ASSERT_TRUE(Eventually([&] { return runs_.started().size() == 1; }));

  host_->Stop(Site("B"));
  EXPECT_EQ(Site("B").state, kSiteIdle);
  EXPECT_EQ(Site("B").StatusText(), "") << "run fields cleared";
  host_->Stop(Site("A"));
  host_->Stop(Site("A"));
  EXPECT_EQ(Site("A").state, kSiteStopping);

  Finish("A");
  host_->Tick();
  EXPECT_EQ(States(), (Names{"A:0", "B:0", "C:2"})) << "the stopped pending site stays idle";
  EXPECT_EQ(host_->running_analyses(), 1);

  Names notified = Notified();
  for (const char* change : {"A:2", "B:1", "B:0", "A:3", "A:0"}) {
    EXPECT_NE(std::find(notified.begin(), notified.end(), change), notified.end()) << change;
  }
  EXPECT_EQ(std::count(notified.begin(), notified.end(), "A:3"), 1) << "the second stop did nothing";
}

TEST_F(AnalysisHostTest, StopAllLeavesPendingSitesIdleAndWaitsForEveryRun) {
  AddSites(3);
  MakeHost();
  host_->StartOrQueueAll();
  ASSERT_TRUE(Eventually([&] { return runs_.started().size() == 2; }));

  Names at_return;
  int running_at_return = -1;
  std::thread exit_path([&] {
    host_->StopAll();
    host_->WaitForAll();
    at_return = States();
    running_at_return = host_->running_analyses();
  });
  ASSERT_TRUE(Eventually([&] { return Site("A").state == kSiteStopping &&
                                      Site("B").state == kSiteStopping; }));
  EXPECT_EQ(Site("C").state, kSiteIdle);
  runs_.Release(Site("A"));
  runs_.Release(Site("B"));
  exit_path.join();
  EXPECT_EQ(at_return, (Names{"A:0", "B:0", "C:0"}));
  EXPECT_EQ(running_at_return, 0);
  EXPECT_EQ(Sorted(runs_.ended()), (Names{"A", "B"}));

  host_->Tick();
  EXPECT_EQ(host_->StartOrQueue(Site("C")), AnalysisHost::StartResult::kUnchanged)
      << "nothing starts after the stop";
}

TEST_F(AnalysisHostTest, TickReportsEachChangeOfStateAndNextRunOnce) {
  AddSites(2);
  CSite& a = Site("A");
  a.settings.EnableSchedule = 1;
  a.settings.RunSchedule[kWednesday] = 1 << 18;
  MakeHost();

  auto report = [&] {
    Names seen;
    for (const auto& change : host_->Tick()) {
      seen.push_back(change.site->ProjectName + (change.state_changed ? " state " : " ") +
                     std::to_string(change.state) +
                     (change.next_run_changed ? " next " : " ") +
                     std::to_string(static_cast<long long>(change.next_run)));
    }
    return seen;
  };
  const std::string at18 = std::to_string(static_cast<long long>(Wednesday(18, 0)));
  const std::string at17 = std::to_string(static_cast<long long>(Wednesday(17, 0)));
  EXPECT_EQ(report(), (Names{"A state 0 next " + at18, "B state 0 0"})) << "all at first";
  EXPECT_EQ(report(), Names{});

  a.settings.RunSchedule[kWednesday] |= 1 << 17;
  EXPECT_EQ(report(), (Names{"A 0 next " + at17}));
  EXPECT_EQ(report(), Names{});

  host_->StartOrQueue(Site("B"));
  EXPECT_EQ(report(), (Names{"B state 2 0"}));

  // A run that begins and ends between two ticks leaves the state as it was,
  // yet the site's row and buttons must be shown again.
  Finish("B");
  EXPECT_EQ(report(), (Names{"B state 0 0"}));
  host_->StartOrQueue(Site("B"));
  Finish("B");
  EXPECT_EQ(report(), (Names{"B state 0 0"}));
  EXPECT_EQ(report(), Names{});
}

TEST_F(AnalysisHostTest, PendingSitesStartInTheOrderGivenByTheCaller) {
  SetMaxAnalyses(1);
  AddSites(4);
  MakeHost();
  host_->StartOrQueueAll();
  ASSERT_EQ(States(), (Names{"A:2", "B:1", "C:1", "D:1"}));
  // The caller's order may name a site that is no longer listed.
  CSite gone(installation_);
  const std::vector<CSite*> order = {&Site("A"), &gone, &Site("D"), &Site("B")};
  Finish("A");
  host_->Tick(order);
  EXPECT_EQ(States(), (Names{"A:0", "B:1", "C:1", "D:2"}));
  Finish("D");
  host_->Tick(order);
  EXPECT_EQ(States(), (Names{"A:0", "B:2", "C:1", "D:0"}));
  Finish("B");
  host_->Tick(order);
  EXPECT_EQ(States(), (Names{"A:0", "B:0", "C:2", "D:0"})) << "then the rest in list order";
}

TEST_F(AnalysisHostTest, RunThatThrowsLeavesTheSiteIdleWithItsErrorAndFreesTheSlot) {
  AddSites(1);
  host_ = std::make_unique<AnalysisHost>(installation_, [this] { return now_.load(); },
                                         [](CSite&) { throw std::runtime_error("disk full"); });
  host_->StartOrQueue(Site("A"));
  ASSERT_TRUE(Eventually([&] { return host_->running_analyses() == 0; }));
  EXPECT_EQ(Site("A").state, kSiteIdle);
  EXPECT_EQ(Site("A").ErrorText(), "disk full");
}

TEST_F(AnalysisHostTest, SiteDeletedWhileRunningIsStoppedAndWaitedFor) {
  AddSites(2);
  MakeHost(/*end_on_stop=*/true);
  host_->StartOrQueueAll();
  ASSERT_TRUE(Eventually([&] { return runs_.started().size() == 2; }));
  installation_.SiteList.Remove(&Site("A"));
  EXPECT_EQ(runs_.ended(), Names{"A"}) << "its run ended before the site went away";
  host_->Tick();  // forgets it and joins its thread
  ASSERT_TRUE(Eventually([&] { return host_->running_analyses() == 1; }));
  EXPECT_EQ(States(), Names{"B:2"});
}

// Above a few sites a tick looks only at the sites whose state changed,
// and at all of them when the hour changes and every ten seconds. Each due
// site still starts or is queued at the first tick of its hour, and starts
// once in it, however often the sites are looked at again meanwhile.
TEST_F(AnalysisHostTest, AmongManySitesEachDueSiteStartsOnceInEachOfItsHours) {
  constexpr int kSites = 40;  // well above the sites a tick looks at every time
  auto hours_of = [](int i) { return i % 3 == 0 ? 1 << 14 : i % 3 == 1 ? 1 << 15 : 3 << 14; };
  for (int i = kSites - 1; i >= 0; --i) {
    auto site = std::make_unique<CSite>(installation_);
    site->ProjectID = i + 1;
    site->ProjectName = "site " + std::to_string(i);
    site->settings.EnableSchedule = 1;
    site->settings.RunSchedule[kWednesday] = hours_of(i);
    installation_.SiteList.Add(std::move(site));
  }
  auto due_at = [&](int hour) {
    Names due;
    for (int i = 0; i < kSites; ++i) {
      if (hours_of(i) & 1 << hour) due.push_back("site " + std::to_string(i));
    }
    return Sorted(due);
  };
  auto started_or_queued = [&] {
    Names names;
    for (const auto& site : installation_.SiteList.sites()) {
      if (site->state == kSiteRunning || site->state == kSitePending) names.push_back(site->ProjectName);
    }
    return Sorted(names);
  };
  MakeHost();
  // Ticks 100 ms apart, as the console's; the runs a tick started end
  // before the next.
  auto tick_for = [&](TimeValue from, double seconds) {
    for (int step = 0; step * 0.1 <= seconds; ++step) {
      now_ = from + step * 0.1;
      host_->Tick();
      for (const auto& site : installation_.SiteList.sites()) {
        if (site->state == kSiteRunning) runs_.Release(*site);
      }
      ASSERT_TRUE(Eventually([&] { return host_->running_analyses() == 0; }));
    }
  };
  Names started_before;
  for (int hour : {14, 15}) {
    SCOPED_TRACE(hour);
    const TimeValue start = ComposeTime(2007, 1, 10, hour, 0, 0);
    tick_for(start - 2, 1.5);
    EXPECT_EQ(started_or_queued(), Names{}) << "before the hour";
    now_ = start - 0.3;  // counts as the hour
    host_->Tick();
    EXPECT_EQ(started_or_queued(), due_at(hour)) << "at the hour's first tick";
    tick_for(start, 12);
    tick_for(start + 1800, 12);
    Names started = runs_.started();
    EXPECT_EQ(Sorted(Names(started.begin() + started_before.size(), started.end())), due_at(hour))
        << "each once";
    started_before = started;
  }
}

using test::ForeignLock;

// One scheduled site over a site database of its own (due on Wednesday at
// 14), its host, and runs that take the site as a run does: refused while
// another program holds it.
class HeldScheduledSite {
 public:
  HeldScheduledSite() {
    install_.AddSiteDatabase("Project0001.mdb");
    auto made = std::make_unique<CSite>(installation());
    made->ProjectID = 1;
    made->ProjectName = "A";
    made->DatabaseName = "Project0001.mdb";
    made->settings.EnableSchedule = 1;
    made->settings.RunSchedule[kWednesday] = 1 << 14;
    site_ = &installation().SiteList.Add(std::move(made));
    host_ = std::make_unique<AnalysisHost>(installation(), [this] { return now_.load(); },
                                           [this](CSite& site) {
                                             if (!site.LockForRun()) {
                                               ++refused_;
                                               return;
                                             }
                                             ++ran_;
                                             site.UnlockForRun();
                                           });
  }
  ~HeldScheduledSite() {
    installation().SiteList.Remove(site_);
    host_.reset();
  }

  // A tick at `time`, to the end of the run it started.
  bool TickAt(TimeValue time) {
    now_ = time;
    host_->Tick();
    return Eventually([&] { return host_->running_analyses() == 0; });
  }
  // The site's last analysis as another program stored it.
  void StoreLastAnalysis(TimeValue time) {
    install_.Sql("Project0001.mdb",
                 "INSERT OR REPLACE INTO tblSettingsDate (Name, DateValue) VALUES "
                 "('LastScanDate', '" + StoredDateText(time) + "')");
  }
  std::string LockFile() const { return install_.File("Project0001.ldb"); }
  Installation& installation() { return install_.installation(); }
  CSite& site() { return *site_; }
  int ran() const { return ran_; }
  int refused() const { return refused_; }

 private:
  tf::test::InstallFolder install_;
  CSite* site_ = nullptr;
  std::atomic<TimeValue> now_{0};
  std::atomic<int> ran_{0}, refused_{0};
  std::unique_ptr<AnalysisHost> host_;
};

// A scheduled run that found its site held by another program (a cron run
// of tf-analyze, or only the moment of its store) used to wait for the
// next scheduled hour. It runs once the site is free, looked at every
// kHeldRetrySeconds, not at every tick.
TEST(HeldSiteTest, AScheduledRunThatFoundItsSiteHeldRunsOnceTheSiteIsFree) {
  HeldScheduledSite held;
  {
    ForeignLock other(held.LockFile());
    ASSERT_TRUE(held.TickAt(Wednesday(14, 0)));
    EXPECT_EQ(held.refused(), 1);
    for (double second : {0.1, 5.0, 30.0, 45.0}) ASSERT_TRUE(held.TickAt(Wednesday(14, 0, second)));
    EXPECT_EQ(held.refused(), 1) << "looked at without a run while held";
  }
  ASSERT_TRUE(held.TickAt(Wednesday(14, 0, 46)));
  EXPECT_EQ(held.ran(), 0) << "not at every tick";
  ASSERT_TRUE(held.TickAt(Wednesday(14, 1)));
  EXPECT_EQ(held.ran(), 1) << "once the site is free";
  ASSERT_TRUE(held.TickAt(Wednesday(14, 5)));
  EXPECT_EQ(held.ran(), 1) << "once";
}

// The console and the service both scheduled the site, and the one that
// waited ran once it was free: it read nothing and wrote its event log
// over that of the run that did the work. A held scheduled run is dropped
// when the site's stored last analysis shows another program ran it in
// the hour, or began a run this program had not seen when the run fell
// due; a store of settings or a reset meanwhile leaves it owed.
TEST(HeldSiteTest, AHeldScheduledRunIsDroppedWhenAnotherProgramRanTheSiteMeanwhile) {
  struct Case {
    const char* other_program;
    TimeValue known;   // the last analysis this program had read when the run fell due
    TimeValue stored;  // what the other program stored while it held the site
    bool runs;
  } cases[] = {
      {"ran in the hour; its store was read", Wednesday(14, 0, 2), Wednesday(14, 0, 2), false},
      {"ran from before the hour", Wednesday(13, 0, 1), Wednesday(13, 59, 30), false},
      {"stored settings only", Wednesday(13, 0, 1), Wednesday(13, 0, 1), true},
      {"reset the site", Wednesday(13, 0, 1), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_program);
    HeldScheduledSite held;
    held.StoreLastAnalysis(c.known);
    held.site().history.LastScanDate = c.known;
    {
      ForeignLock other(held.LockFile());
      ASSERT_TRUE(held.TickAt(Wednesday(14, 0, 5)));
      ASSERT_EQ(held.refused(), 1);
      held.StoreLastAnalysis(c.stored);
    }
    for (double second : {15.0, 30.0, 45.0}) ASSERT_TRUE(held.TickAt(Wednesday(14, 0, second)));
    EXPECT_EQ(held.ran(), c.runs ? 1 : 0);
    EXPECT_EQ(held.refused(), 1);
    if (!c.runs) {
      EXPECT_EQ(held.site().ErrorText(), "") << "the other program did the work";
    }
  }
}

}  // namespace
}  // namespace tf
