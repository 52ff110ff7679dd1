// The console's tick and exit path over the host layer, with a set clock
// and analyses that block until released or stopped.
#include "console/console_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "console/exit_sequence.h"
#include "console/site_list_model.h"
#include "console_fixture.h"
#include "engine/common/busy.h"
#include "support/message_box_recorder.h"

namespace tf::console::test {
namespace {

// Fixture over SiteListTest. The tests set the clock through now_, and BlockingRuns supplies
// analyses that block until Finish releases them. Each test adds its sites and changes its
// settings before MakeScheduler builds the scheduler.
class ConsoleSchedulerTest : public SiteListTest {
 protected:
  void MakeScheduler() {
    // The clock lambda reads now_ on every call, so a test that assigns now_ later (as the
    // mid-hour test does with 14:59) moves the scheduler's time without building it again.
    scheduler_ = std::make_unique<ConsoleScheduler>(
        installation_, [this] { return now_.load(); }, runs_.Run());
  }
  void TearDown() override {
    // Runs still blocked in BlockingRuns are stopped before the scheduler that hosts them is
    // destroyed; a test that never called MakeScheduler skips this.
    if (scheduler_) scheduler_->host().StopAll();
    scheduler_.reset();
    // The base teardown comes last, because the scheduler was built over installation_ and its
    // site list.
    SiteListTest::TearDown();
  }
  // Lets the site's run end and waits until it gave its slot back.
  void Finish(const std::string& name) {
    // Release unblocks only this site's run; the two waits that follow make the next Tick see a
    // freed slot.
    runs_.Release(Site(name));
    ASSERT_TRUE(Eventually([&] { return Site(name).state == kSiteIdle; })) << name;
    // Its thread gives the slot back a moment after the site turns idle.
    ASSERT_TRUE(Eventually([&] { return scheduler_->host().running_analyses() == Running(); }))
        << name;
  }
  // Counts the sites that still hold a slot, the running and the stopping ones, read under the
  // site list's mutex. Finish compares the host's running_analyses with it.
  int Running() {
    std::lock_guard<std::recursive_mutex> lock(installation_.SiteList.mutex());
    int running = 0;
    for (const auto& site : installation_.SiteList.sites()) {
      // The comparison adds 0 or 1 for each site.
      running += site->state == kSiteRunning || site->state == kSiteStopping;
    }
    return running;
  }

  // Wednesday 14:30 lies inside the hour bit 1 << 14 that the schedule tests set.
  std::atomic<TimeValue> now_{Wednesday(14, 30)};
  BlockingRuns runs_;
  std::unique_ptr<ConsoleScheduler> scheduler_;
};

// In the States strings, 2 marks running, 1 pending and 0 idle. AnalyzeAll starts C and A, the
// first two in list order, and leaves the rest pending. Once a slot frees, the tick starts the
// first pending row in name order (A, B, C, D, E), which is B and not E.
TEST_F(ConsoleSchedulerTest, AnalyzeAllRunsTwoAndThePendingStartInTheRowsNameOrder) {
  // Listed in another order than the rows show them.
  AddSites({"C", "A", "E", "B", "D"});
  MakeScheduler();
  SiteListModel rows(installation_.SiteList);
  // The rows are sorted by name: row 0 is A, row 1 is B and row 2 is C.
  rows.Fill(now_);
  scheduler_->AnalyzeAll();
  EXPECT_EQ(States(), (Names{"C:2", "A:2", "E:1", "B:1", "D:1"})) << "all in list order";
  EXPECT_EQ(Site("E").StatusText(), "Waiting for other analyses to finish");
  // Tick on the rows' sites returns what the rows must show, and Apply writes it in.
  rows.Apply(scheduler_->Tick(rows.Sites())->shown);
  EXPECT_EQ(rows.row(0).last_analysis, "Running");
  EXPECT_EQ(rows.row(1).last_analysis, "Pending");

  Finish("C");
  rows.Apply(scheduler_->Tick(rows.Sites())->shown);
  EXPECT_EQ(States(), (Names{"C:0", "A:2", "E:1", "B:2", "D:1"})) << "B is the first pending row";
  // C's last analysis time is the clock's 14:30, since now_ never moved.
  EXPECT_EQ(rows.row(2).last_analysis, FormatDateOrEmpty(Wednesday(14, 30)))
      << "the last analysis time after the run";
  // A's freed slot goes to D, the next pending row after B.
  Finish("A");
  rows.Apply(scheduler_->Tick(rows.Sites())->shown);
  EXPECT_EQ(States(), (Names{"C:0", "A:0", "E:1", "B:2", "D:2"}));
}

TEST_F(ConsoleSchedulerTest, NoTickRunsWhileBusyOrAfterTheExitBegan) {
  AddSites({"A"});
  Site("A").settings.EnableSchedule = 1;
  // Bit 14 of Wednesday's mask is the clock's hour, so A is due at once.
  Site("A").settings.RunSchedule[kWednesday] = 1 << 14;
  MakeScheduler();
  {
    BusyScope busy;
    // While a BusyScope lives, Tick returns no value and starts nothing.
    EXPECT_FALSE(scheduler_->Tick().has_value());
    EXPECT_EQ(Site("A").state, kSiteIdle) << "the due site waits for the busy work";
  }
  // After Suspend, ticks return nothing and even a direct Analyze reports kUnchanged.
  scheduler_->Suspend();
  EXPECT_FALSE(scheduler_->Tick().has_value());
  EXPECT_EQ(scheduler_->Analyze(&Site("A")), AnalysisHost::StartResult::kUnchanged);
  EXPECT_EQ(Site("A").state, kSiteIdle);
}

TEST_F(ConsoleSchedulerTest, ScheduledSiteStartsAtTheFirstTickEvenMidHour) {
  AddSites({"A"});
  Site("A").settings.EnableSchedule = 1;
  Site("A").settings.RunSchedule[kWednesday] = 1 << 14;
  MakeScheduler();
  ASSERT_TRUE(scheduler_->Tick().has_value());
  EXPECT_EQ(Site("A").state, kSiteRunning);
  Finish("A");
  // Still inside hour 14, so the tick does not start A again.
  now_ = Wednesday(14, 59);
  scheduler_->Tick();
  EXPECT_EQ(Site("A").state, kSiteIdle) << "once per hour";
}

TEST_F(ConsoleSchedulerTest, StopMakesAPendingSiteIdleAndARunningOneStopping) {
  // With one slot, A runs and B pends.
  installation_.ChangeSettings([](SystemSettings& system) { system.MaxAnalyses = 1; });
  AddSites({"A", "B"});
  MakeScheduler();
  scheduler_->AnalyzeAll();
  // A pending site that is stopped turns idle at once.
  scheduler_->Stop(&Site("B"));
  EXPECT_EQ(Site("B").state, kSiteIdle);
  scheduler_->Stop(nullptr);
  ASSERT_TRUE(Eventually([&] { return runs_.started() == 1; }));
  scheduler_->Stop(&Site("A"));
  // A's run ends on its own thread, so A may be stopping or already idle when this is checked.
  EXPECT_TRUE(Site("A").state == kSiteStopping || Site("A").state == kSiteIdle);
  EXPECT_TRUE(Eventually([&] { return Site("A").state == kSiteIdle; }));
}

// --- Exit -------------------------------------------------------------------

class ExitTest : public ConsoleSchedulerTest {
 protected:
  ShutdownSteps Recording() {
    // The four shutdown steps each append their name; "delete sites" also empties the site list.
    return {[this] { steps_.push_back("write back"); },
            [this] { steps_.push_back("stop translation"); },
            [this] {
              steps_.push_back("delete sites");
              installation_.SiteList.Clear();
            },
            [this] { steps_.push_back("close databases"); }};
  }
  Names steps_;
};

TEST_F(ExitTest, CancelWhileRunningChangesNothing) {
  AddSites({"A"});
  MakeScheduler();
  scheduler_->Analyze(&Site("A"));
  tf::test::MessageBoxRecorder boxes;
  // Every box is answered with kIdCancel.
  SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return kIdCancel; });
  EXPECT_FALSE(ConfirmStop(installation_.SiteList, *scheduler_, Recording()));
  EXPECT_EQ(Site("A").state, kSiteRunning);
  EXPECT_TRUE(steps_.empty());
  // Cancelling leaves the scheduler unsuspended and releases the busy count it took.
  EXPECT_FALSE(scheduler_->suspended());
  EXPECT_EQ(BusyCount(), 0);
}

TEST_F(ExitTest, OkWhileTwoRunAndOnePendsWaitsForTheRunsAndStartsNoMore) {
  AddSites({"A", "B", "C"});
  MakeScheduler();
  scheduler_->AnalyzeAll();
  ASSERT_TRUE(Eventually([&] { return runs_.started() == 2; }));
  tf::test::MessageBoxRecorder boxes;
  // A and B hold the two slots while C pends. ConfirmStop returns only after both runs ended, and
  // C never started.
  EXPECT_TRUE(ConfirmStop(installation_.SiteList, *scheduler_, Recording()));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, kRunningQuestion);
  EXPECT_EQ(boxes.boxes()[0].caption, "Confirm stop");
  EXPECT_EQ(runs_.started(), 2) << "the pending site never started";
  EXPECT_EQ(scheduler_->host().running_analyses(), 0);
  EXPECT_EQ(steps_, (Names{"write back", "stop translation", "delete sites", "close databases"}));
  // After the exit, no tick runs.
  EXPECT_FALSE(scheduler_->Tick().has_value());
}

TEST_F(ExitTest, NothingRunningButAScheduleSetAsksTheScheduledQuestion) {
  AddSites({"A", "B"});
  Site("B").settings.EnableSchedule = 1;
  // A schedule on an hour other than the clock's 14 still brings the scheduled question.
  Site("B").settings.RunSchedule[4] = 1 << 3;
  MakeScheduler();
  tf::test::MessageBoxRecorder boxes;
  EXPECT_TRUE(ConfirmStop(installation_.SiteList, *scheduler_, Recording()));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, kScheduledQuestion);
}

TEST_F(ExitTest, NothingRunningOrScheduledEndsWithoutAQuestion) {
  AddSites({"A"});
  MakeScheduler();
  tf::test::MessageBoxRecorder boxes;
  EXPECT_TRUE(ConfirmStop(installation_.SiteList, *scheduler_, Recording()));
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace tf::console::test
