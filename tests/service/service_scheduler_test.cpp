// The service's scheduler ticks with a set clock, and the engine's hooks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common/tagged_record.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "service/event_log.h"
#include "service/protocol.h"
#include "service_fixture.h"

namespace tf::service::test {
namespace {

// Index into RunSchedule. The fixture's fixed day is a Wednesday, so these hours are the ones the
// ticks look at.
constexpr int kWednesday = 3;

class SchedulerTest : public ServiceTest {
 protected:
  // Find's result is dereferenced unchecked, so the id must be listed.
  CSite& Site(std::int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    return *sites().Find(id);
  }
  // A site due every hour of Wednesday from 12 on.
  std::int32_t AddScheduledSite(const std::string& name) {
    std::int32_t id = AddSite(name);
    CSite& site = Site(id);
    site.settings.EnableSchedule = 1;
    // One bit per hour with bit 0 at midnight, as 1 << 3 is 3:00 below: 0xFFF000 sets bits 12 to
    // 23.
    site.settings.RunSchedule[kWednesday] = 0xFFF000;
    return id;
  }
  // Changes only the hour and minute of the fixture's day. The scheduler sees the new time at its
  // next Tick.
  void At(int hour, int minute) { now_ = ComposeTime(2007, 1, 10, hour, minute, 0); }
  // Status frames the client gets before the ack of a harmless command.
  int StatusesBeforeAck(TestClient& client, std::int32_t id) {
    // Stopping an idle site is the harmless command, and its MSG_ACK marks where the earlier
    // frames end, so only statuses sent before it are counted. If the connection ends first, the
    // count so far is returned.
    client.Send(CMD_STOP_ANALYSIS, static_cast<std::uint32_t>(id));
    int statuses = 0;
    while (auto message = client.Next()) {
      if (message->code == MSG_ACK) break;
      if (message->code == MSG_SITE_STATUS) ++statuses;
    }
    return statuses;
  }
};

TEST_F(SchedulerTest, SecondDueSiteWaitsForTheSlotAndStartsAtTheNextTick) {
  // With a single slot, the second due site cannot start while the first one runs.
  installation().ChangeSettings([](SystemSettings& system) { system.MaxAnalyses = 1; });
  std::int32_t second = AddScheduledSite("Second");
  // Added last, yet listed first, so the one tick starts it and fills the only slot.
  std::int32_t first = AddScheduledSite("First");  // head of the list
  At(12, 0);
  scheduler_->Tick();
  EXPECT_EQ(Site(first).state, kSiteRunning);
  EXPECT_EQ(Site(second).state, kSitePending);
  EXPECT_EQ(Site(second).StatusText(), "Waiting for other analyses to finish");
  runs_.Release(Site(first));
  // The run's thread gives its slot back after the site turns idle.
  ASSERT_TRUE(Eventually([&] { return scheduler_->running_analyses() == 0; }));
  // The same time again: the pending site starts at the next tick of the same hour, instead of
  // waiting for the next hour.
  At(12, 0);
  scheduler_->Tick();
  EXPECT_EQ(Site(second).state, kSiteRunning);
}

TEST_F(SchedulerTest, SiteBusyAtTheHoursFirstTickIsNotStartedLaterThatHour) {
  std::int32_t id = AddScheduledSite("Busy");
  auto client = LoggedOnClient();
  // The console starts the site before any tick, so at 13:00 it is running under the gate and the
  // scheduled start finds it busy.
  client->Send(CMD_START_ANALYSIS, static_cast<std::uint32_t>(id));
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  At(13, 0);
  scheduler_->Tick();
  runs_.Release(Site(id));
  ASSERT_TRUE(Eventually([&] { return Site(id).state == kSiteIdle; }));
  // A later tick in the same hour does not make up the missed start, so started() stays at 1,
  // which is the console's run.
  At(13, 30);
  scheduler_->Tick();
  EXPECT_EQ(Site(id).state, kSiteIdle);
  EXPECT_EQ(runs_.started(), 1);
  At(14, 0);
  scheduler_->Tick();
  // 14:00 is a new due hour, so a second run is started. Eventually is used because the run is
  // entered on the run's own thread.
  EXPECT_TRUE(Eventually([this] { return runs_.started() == 2; }));
}

TEST_F(SchedulerTest, ChangedNextRunIsBroadcastOnce) {
  std::int32_t id = AddSite("Planned");
  // The 9:00 tick comes before the client connects, so nothing it broadcasts is counted.
  At(9, 0);
  scheduler_->Tick();
  auto client = LoggedOnClient();
  {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    CSite& site = *sites().Find(id);
    site.settings.EnableSchedule = 1;
    // The schedule is changed directly on the site, so only the scheduler's next tick can notice
    // that the next run moved.
    site.settings.RunSchedule[5] = 1 << 3;  // Friday 3:00
  }
  scheduler_->Tick();
  // The first tick after the change sends one status for the new next run. The second tick sends
  // none because nothing changed since.
  EXPECT_EQ(StatusesBeforeAck(*client, id), 1);
  scheduler_->Tick();
  EXPECT_EQ(StatusesBeforeAck(*client, id), 0);
}

TEST_F(SchedulerTest, SiteErrorGoesToTheEventLogAndTheConsoles) {
  // Shared with the sink, which server threads may still call after the
  // test's body.
  struct Entries {
    std::mutex lock;
    std::vector<std::string> errors;
  };
  auto entries = std::make_shared<Entries>();
  SetEventSink([entries](Severity severity, std::string_view text) {
    std::lock_guard<std::mutex> lock(entries->lock);
    if (severity == Severity::kError) entries->errors.emplace_back(text);
  });
  std::int32_t id = AddSite("Broken");
  auto client = LoggedOnClient();
  // The tab shows how error lines are written: the expected entry has a space in its place, after
  // a prefix naming the site.
  Site(id).SetError("Unable to open the\tlog file");
  auto status = client->NextWithCode(MSG_SITE_STATUS);
  ASSERT_TRUE(status);
  std::lock_guard<std::mutex> lock(entries->lock);
  ASSERT_EQ(entries->errors.size(), 1u);
  EXPECT_EQ(entries->errors[0], "Error for Broken: Unable to open the log file");
}

TEST_F(SchedulerTest, AScheduleChangedByAConsoleCountsFromTheNextTick) {
  std::int32_t id = AddScheduledSite("Replanned");
  // The stored schedule starts at 13, so the 12:00 tick finds the site not due.
  Site(id).settings.RunSchedule[kWednesday] = 0xFFE000;  // from 13 on
  At(12, 0);
  scheduler_->Tick();  // hour 12 looked at: not due
  auto client = LoggedOnClient();
  std::string record;
  // A hand-built modify record whose day entry under tag 1000 + kWednesday moves Wednesday's start
  // back to 12. RecordPutEnd closes it.
  RecordPutString(record, 100, "Replanned");
  RecordPutInt(record, 40, 1);
  RecordPutInt(record, 1000 + kWednesday, 0xFFF000);  // from 12 on
  RecordPutEnd(record);
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), record);
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  // 12:30 falls in the hour the 12:00 tick already looked at, yet the run starts. So a changed
  // schedule is judged afresh at the next tick, not only at the next hour.
  At(12, 30);
  scheduler_->Tick();
  EXPECT_TRUE(Eventually([this] { return runs_.started() == 1; }));
}

// Runs that take the site as a run does: refused while another program
// holds it.
class HeldSiteSchedulerTest : public SchedulerTest {
 protected:
  // Replaces the gated runs. Each run tries the site's run lock itself and counts either a refusal
  // or a run, without waiting for the test.
  AnalysisHost::AnalysisRun Runs() override {
    return [this](CSite& site) {
      if (!site.LockForRun()) {
        ++refused_;
        return;
      }
      ++ran_;
      site.UnlockForRun();
    };
  }
  std::atomic<int> ran_{0}, refused_{0};
};

// The service's ticks come as far apart as a held scheduled run waits to
// look again; its first look used to only set the time of the next, so
// the run came a tick later than it could.
TEST_F(HeldSiteSchedulerTest, AScheduledRunThatFoundItsSiteHeldRunsAtTheNextTick) {
  std::int32_t id = AddScheduledSite("Held");
  const TimeValue due = ComposeTime(2007, 1, 10, 12, 0, 0);
  // kTickInterval in seconds as a double, so adding it to a TimeValue moves the clock exactly one
  // tick.
  const double interval = std::chrono::duration<double>(ServiceScheduler::kTickInterval).count();
  auto tick_at = [&](TimeValue time) {
    now_ = time;
    scheduler_->Tick();
    return Eventually([&] { return scheduler_->running_analyses() == 0; });
  };
  // An exclusive flock on the site's lock file, taken on its own open file description, so the
  // first tick's run finds the site held, as it would if another program held it.
  const int other = open(Site(id).SideFilePath("ldb").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  ASSERT_TRUE(tick_at(due));
  EXPECT_EQ(refused_, 1);
  // Closing the descriptor drops the flock, so the site is free before the next tick.
  close(other);
  ASSERT_TRUE(tick_at(due + interval));
  EXPECT_EQ(ran_, 1);
  // A third tick must not run the site again, so ran_ stays at 1.
  ASSERT_TRUE(tick_at(due + 2 * interval));
  EXPECT_EQ(ran_, 1) << "once";
}

TEST(FtpStatusTest, ProgressIsInformationWithDetailsAndAnErrorWithout) {
  Installation installation;
  std::vector<std::pair<Severity, std::string>> entries;
  SetEventSink([&](Severity severity, std::string_view text) { entries.emplace_back(severity, text); });
  CSite site(installation);
  site.ProjectName = "Mirror";
  // With FtpLogDetails set, progress is logged as information. With it cleared, the failure is
  // still logged, as an error.
  site.settings.FtpLogDetails = 1;
  FtpStatusCallback("Connected to 127.0.0.1", site);
  site.settings.FtpLogDetails = 0;
  FtpStatusCallback("Unable to connect", site);
  SetEventSink({});
  EXPECT_EQ(entries, (std::vector<std::pair<Severity, std::string>>{
                         {Severity::kInformation, "FTP status for Mirror: Connected to 127.0.0.1"},
                         {Severity::kError, "FTP error for Mirror: Unable to connect"}}));
}

TEST(EventLogTest, LinesAreSanitised) {
  std::vector<std::pair<Severity, std::string>> entries;
  SetEventSink([&](Severity severity, std::string_view text) { entries.emplace_back(severity, text); });
  // The tab becomes a space, and the two non-ASCII bytes and the trailing spaces are dropped, as
  // the first expected entry shows.
  LogWarning("tab\there, accent \xC3\xA9  ");
  // Event ids become fixed texts: kEventStarted quotes the name, and kEventCannotOpen appends the
  // code as ErrorCode:5.
  ReportEventId(kEventStarted, "Tallyfox");
  ReportEventCode(kEventCannotOpen, 5);
  SetEventSink({});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].second, "tab here, accent");
  EXPECT_EQ(entries[0].first, Severity::kWarning);
  EXPECT_EQ(entries[1].second, "\"Tallyfox\" started successfully.");
  EXPECT_EQ(entries[2].second, "Failed to open the service, ErrorCode:5.");
  EXPECT_EQ(entries[2].first, Severity::kError);
}

}  // namespace
}  // namespace tf::service::test
