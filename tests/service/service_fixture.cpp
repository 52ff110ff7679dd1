/*
 * Builds the shared fixture for service tests. Each SetUp makes a fresh install folder and opens
 * its projects database. It fixes the scheduler's clock at a set time through now_ and starts a
 * command server on Loopback(1) at a port the system chooses. The scheduler gets its analyses from
 * Runs(), which by default are GatedRuns: each run blocks until Release or ReleaseAll lets it go,
 * or until its site is stopping. TearDown opens every gate before it destroys the server, the
 * scheduler and the install folder, in that order.
 */
#include "service_fixture.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/common/tagged_record.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/item_category.h"
#include "engine/site/site.h"
#include "service/event_log.h"
#include "service/message_bodies.h"
#include "service/protocol.h"

namespace tf::service::test {

using namespace std::chrono_literals;

// The site belongs to a local Installation, not to the fixture's, and only its encoded record
// leaves this function.
std::string SampleSiteRecord(const std::string& name) {
  Installation console;  // the console's own, which made the record
  CSite site(console);
  site.ProjectName = name;
  site.log_streams.push_back(
      std::make_unique<CLogStream>(std::string(TF_SOURCE_DIR) + "/data/samples/ncsa-combined.log"));
  SiteSettings& settings = site.settings;
  settings.VisitorsDomains = 0;  // no name lookups: no network
  settings.DayStats &= ~CategoryStatBit(kCategoryRegion);
  settings.RptUseSchedule = 0;
  settings.AutoTimezone = 0;
  settings.EnableSchedule = 1;
  // Each entry is one bit per hour of a day, as 1 << 3 is Friday 3:00 in the scheduler tests, so
  // setting the low 24 bits schedules every hour.
  for (std::int32_t& day : settings.RunSchedule) day = 0xFFFFFF;
  return EncodeSiteRecord(site);
}

// Starts at 0 and ignores whether RecordGetInt found the tag, so a caller cannot tell a missing
// field from a stored 0.
std::uint32_t IntField(const std::string& record, std::uint32_t tag) {
  std::uint32_t value = 0;
  RecordGetInt(record, tag, value);
  return value;
}

std::string TextField(const std::string& record, std::uint32_t tag) {
  std::string text;
  RecordGetText(record, tag, text);
  return text;
}

// The condition is tested first, so one that already holds returns at once. Otherwise it is
// retried about every millisecond for 30 seconds of steady-clock time, and it is not tested again
// once the deadline has passed.
bool Eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Counts lines, not occurrences: a line holding part twice adds 1, through the bool-to-int
// conversion. The lock is held because server threads may still be appending.
int EventLines::Count(std::string_view part) {
  std::lock_guard<std::mutex> guard(lock);
  int count = 0;
  for (const std::string& line : lines) count += line.find(part) != std::string::npos;
  return count;
}

std::shared_ptr<EventLines> RecordEvents() {
  auto events = std::make_shared<EventLines>();
  // The sink holds its own copy of the shared_ptr, so the lines stay alive for server threads even
  // after the caller drops its copy. TearDown's SetEventSink({}) replaces the sink.
  SetEventSink([events](Severity, std::string_view text) {
    std::lock_guard<std::mutex> guard(events->lock);
    events->lines.emplace_back(text);
  });
  return events;
}

// started_ is incremented before the wait, so started() counts runs that have been entered,
// including ones still blocked. The wait polls every millisecond as well as waking on notify,
// because a change of site.state to kSiteStopping sends no notify here. On leaving, the run erases
// its site's release, so the next run of that site waits again.
AnalysisHost::AnalysisRun GatedRuns::Run() {
  return [this](CSite& site) {
    ++started_;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!all_released_ && released_.count(&site) == 0 && site.state != kSiteStopping) {
      gate_.wait_for(lock, 1ms);
    }
    released_.erase(&site);
  };
}

// Keyed by address. Releasing a site before its run waits still lets that run through once,
// because the pointer stays in the set until a run erases it.
void GatedRuns::Release(const CSite& site) {
  std::lock_guard<std::mutex> lock(mutex_);
  released_.insert(&site);
  gate_.notify_all();
}

void GatedRuns::ReleaseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  all_released_ = true;
  gate_.notify_all();
}

void ServiceTest::SetUp() {
  // Entries go nowhere: the tests read what the consoles receive.
  SetEventSink([](Severity, std::string_view) {});
  install_ = std::make_unique<tf::test::InstallFolder>();
  ASSERT_TRUE(installation().ProjectsDatabase.Open());
  ASSERT_TRUE(installation().ProjectsDatabase.LoadSystemSettings());
  // The clock lambda reads now_ on each query, so tests move the scheduler's time by assigning
  // now_. It is set before the scheduler exists, so the first reading is never 0.
  now_ = ComposeTime(2007, 1, 10, 12, 0, 0);
  scheduler_ = std::make_unique<ServiceScheduler>(
      installation(), clients_, [this] { return now_.load(); }, Runs());
  scheduler_->InstallHooks();
  RestartServer(TestOptions());
}

CommandServer::Options ServiceTest::TestOptions() {
  CommandServer::Options options = CommandServer::DefaultOptions();
  options.trusted_group = getegid();
  return options;
}

void ServiceTest::RestartServer(CommandServer::Options options) {
  // The old server is destroyed before the new one is built. Port 0 asks the system for a free
  // port on each restart.
  server_.reset();
  server_ = std::make_unique<CommandServer>(installation(), clients_, *scheduler_,
                                            std::move(options));
  ASSERT_TRUE(server_->Start(Loopback(1), 0));
}

void ServiceTest::TearDown() {
  // The gates are opened first so that analysis threads blocked in GatedRuns return before the
  // scheduler and server that started them are destroyed. The install folder goes last because
  // both hold its installation.
  runs_.ReleaseAll();
  server_.reset();
  scheduler_.reset();
  install_.reset();
  SetEventSink({});
}

std::unique_ptr<TestClient> ServiceTest::Connect(bool remote) {
  auto client = std::make_unique<TestClient>();
  // Remote clients bind Loopback(2) as their own address, so the server sees them arriving from an
  // address other than the one it listens on.
  EXPECT_TRUE(client->Connect(server_->endpoint(), remote ? Loopback(2) : Loopback(1)));
  return client;
}

std::unique_ptr<TestClient> ServiceTest::LoggedOnClient() {
  auto client = Connect();
  // Consumes the MSG_LOGON_STATE frame so that later reads begin after it. If the frame is
  // missing, this is only an EXPECT failure and the client is still returned.
  auto state = client->NextWithCode(MSG_LOGON_STATE);
  EXPECT_TRUE(state.has_value());
  return client;
}

std::int32_t ServiceTest::AddSite(const std::string& name) {
  CSiteList& sites = installation().SiteList;
  // The list's recursive mutex is held across the add, the projects-database insert and the close,
  // so others taking it never see the site between the list and the database.
  std::lock_guard<std::recursive_mutex> lock(sites.mutex());
  auto made = std::make_unique<CSite>(installation());
  made->ProjectName = name;
  made->SetUpNewSite();
  CSite& site = sites.Add(std::move(made));
  EXPECT_EQ(installation().ProjectsDatabase.AddProject(site), CProjectsDatabase::AddResult::kAdded);
  // The site's database is left closed for the code under test to open.
  site.CloseSiteDatabase();
  return site.ProjectID;
}

void ServiceTest::AllowRemote(const std::string& name, const std::string& password) {
  installation().ChangeSettings([&](SystemSettings& system) {
    system.AllowRemoteAccess = true;
    system.RemoteLogonName = name;
    system.RemotePassword = password;
  });
}

}  // namespace tf::service::test
