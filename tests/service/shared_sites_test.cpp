// One installation, several programs: every member's console, the service
// and tf-analyze open the same sites, one after the other and at once, and
// each goes on from what the others stored. The console and the service run
// here, each on an installation of its own (its own connections, locks and
// site list, as a program of its own has them; the service is asked through
// its protocol); tf-analyze runs as cron runs it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <set>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../engine/store/install_folder.h"
#include "analyze/analyze_process.h"
#include "bench/loggen/log_generator.h"
#include "console/console_scheduler.h"
#include "console/exit_sequence.h"
#include "console/site_commands.h"
#include "console/site_sheet_edit.h"
#include "engine/common/message_box.h"
#include "engine/common/time_value.h"
#include "engine/host/analysis_host.h"
#include "engine/logs/log_stream.h"
#include "engine/run/run_analysis.h"
#include "engine/run/reset_statistics.h"
#include "engine/site/installation.h"
#include "engine/site/projects_database.h"
#include "engine/site/site.h"
#include "engine/site/site_follow.h"
#include "engine/site/site_status_hook.h"
#include "engine/store/stored_date.h"
#include "platform/db/connection.h"
#include "service/command_server.h"
#include "service/event_log.h"
#include "service/frame.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "service/service_host.h"
#include "service/service_scheduler.h"
#include "service_fixture.h"
#include "support/test_support.h"
#include "largest_site.h"
#include "test_client.h"

namespace tf::service::test {
namespace {

namespace fs = std::filesystem;
using tf::console::ConsoleScheduler;

// The daily rows of what the records count whichever program reads them:
// requests by kind, the site's totals and its visitors, as rows | hits.
// (Sessions and what they count depend also on the search engines the
// program learned from referrers, which it keeps only while it runs.)
std::string DayTotals(tf::test::InstallFolder& install, const std::string& database) {
  const std::string rows = " FROM tblDay WHERE Category < 300 AND Category <> 201";
  return install.Value(database, "SELECT count(*)" + rows) + "|" +
         install.Value(database, "SELECT total(Hits)" + rows);
}

// A site's program: what a user of it does to a site.
class Program {
 public:
  explicit Program(std::string name) : name_(std::move(name)) {}
  virtual ~Program() = default;
  const std::string& name() const { return name_; }

  // One analysis to its end; the error text it left ("" when none).
  virtual std::string Run(const std::string& site) = 0;
  // What the program's view of its sites says after it followed the store
  // (at its next tick); only for programs that keep sites listed.
  virtual void Follow() {}
  virtual bool keeps_a_list() const { return true; }
  // The site as this program sees it, or nullptr.
  virtual CSite* Listed(const std::string&) { return nullptr; }
  // A change of the site's settings through the program's own way of
  // editing (false when it has none or it was refused).
  virtual bool Edit(const std::string&, const std::function<void(CSite&)>&) { return false; }
  virtual bool Reset(const std::string&) { return false; }
  // An error text, "" when removed.
  virtual std::string Remove(const std::string&) { return "cannot remove"; }
  // A new site over the pattern, set up by `setup` as the program's user
  // sets one up; false when it was not made.
  virtual bool Create(const std::string& name, const std::string& pattern,
                      const std::function<void(CSite&)>& setup) = 0;
  // The program's end: the console's Exit, the service's stop.
  virtual void End() {}

 private:
  std::string name_;
};

// The installation's databases opened as a program opens them at its start.
void OpenInstallation(Installation& installation) {
  ASSERT_TRUE(installation.ProjectsDatabase.Open());
  ASSERT_TRUE(installation.ProjectsDatabase.LoadSystemSettings());
  ASSERT_TRUE(installation.SystemData.OpenSystemDatabase());
  ASSERT_TRUE(installation.SystemData.LoadReferenceTables());
  ASSERT_TRUE(installation.ProjectsDatabase.LoadProjects());
}

CSite* FindNamed(Installation& installation, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(installation.SiteList.mutex());
  for (const auto& site : installation.SiteList.sites()) {
    if (site->ProjectName == name) return site.get();
  }
  return nullptr;
}

class ConsoleProgram : public Program {
 public:
  ConsoleProgram() : Program("console") {
    OpenInstallation(installation_);
    scheduler_ = std::make_unique<ConsoleScheduler>(installation_);
  }
  ~ConsoleProgram() override { scheduler_.reset(); }

  std::string Run(const std::string& name) override {
    CSite* site = Listed(name);
    if (site == nullptr || !FollowSite(installation_, *site)) return "not listed";
    scheduler_->Analyze(site);
    EXPECT_TRUE(Eventually([&] { return site->state == kSiteIdle; }));
    return site->ErrorText();
  }
  void Follow() override {
    FollowStoredSites(installation_);
    scheduler_->Tick();
  }
  CSite* Listed(const std::string& name) override { return FindNamed(installation_, name); }
  bool Edit(const std::string& name, const std::function<void(CSite&)>& change) override {
    CSite* site = Listed(name);
    if (site == nullptr || !FollowSite(installation_, *site)) return false;
    console::SiteCommandWindows windows;
    windows.edit_site = [&](console::SiteSheetEdit& edit, const std::string&, bool) {
      change(edit.site());
      return true;
    };
    return console::EditProperties(installation_, *site, windows) !=
           console::PropertiesResult::kRemoved;
  }
  bool Reset(const std::string& name) override {
    CSite* site = Listed(name);
    return site != nullptr && FollowSite(installation_, *site) && ResetStatistics(*site);
  }
  std::string Remove(const std::string& name) override {
    CSite* site = Listed(name);
    if (site == nullptr || !FollowSite(installation_, *site)) return "not listed";
    MessageBoxHandler previous = SetMessageBoxHandler(
        [&](std::string_view text, std::string_view, unsigned) {
          if (text.rfind("Delete ", 0) == 0) return kIdOk;
          told_ = std::string(text);
          return kIdOk;
        });
    console::RemoveResult result = console::RemoveSite(installation_, site);
    SetMessageBoxHandler(previous);
    return result == console::RemoveResult::kRemoved ? "" : told_;
  }
  bool Create(const std::string& name, const std::string& pattern,
              const std::function<void(CSite&)>& setup) override {
    console::SiteCommandWindows windows;
    windows.edit_site = [&](console::SiteSheetEdit& edit, const std::string&, bool) {
      CSite& site = edit.site();
      site.ProjectName = name;
      site.log_streams.push_back(std::make_unique<CLogStream>(pattern));
      setup(site);
      return true;
    };
    return console::AddProject(installation_, windows) != nullptr;
  }
  // The sheet of the site, open while `meanwhile` runs, then OK with the
  // change: whether the site was still there to store.
  console::PropertiesResult EditWhile(const std::string& name, const std::function<void()>& meanwhile,
                                      const std::function<void(CSite&)>& change) {
    CSite* site = Listed(name);
    console::SiteCommandWindows windows;
    windows.edit_site = [&](console::SiteSheetEdit& edit, const std::string&, bool) {
      change(edit.site());
      meanwhile();
      return true;
    };
    return console::EditProperties(installation_, *site, windows);
  }
  Installation& installation() { return installation_; }
  void End() override { console::ShutDown(*scheduler_, console::EngineShutdown(installation_)); }

 private:
  Installation installation_;
  std::unique_ptr<ConsoleScheduler> scheduler_;
  std::string told_;
};

class ServiceProgram : public Program {
 public:
  ServiceProgram() : Program("service") {
    OpenInstallation(installation_);
    scheduler_ = std::make_unique<ServiceScheduler>(
        installation_, clients_, [this] { return NowLocalSeconds() + skew_; },
        ServiceScheduler::ServiceRun());
    CommandServer::Options options = CommandServer::DefaultOptions();
    options.trusted_group = getegid();
    server_ = std::make_unique<CommandServer>(installation_, clients_, *scheduler_, options);
    EXPECT_TRUE(server_->Start(Loopback(1), 0));
    EXPECT_TRUE(client_.Connect(server_->endpoint(), Loopback(1)));
    EXPECT_TRUE(client_.NextWithCode(MSG_LOGON_STATE));
  }
  ~ServiceProgram() override {
    server_.reset();
    scheduler_->StopAll();
    scheduler_.reset();
  }

  std::string Run(const std::string& name) override {
    CSite* site = Listed(name);
    return RunById(site != nullptr ? static_cast<std::uint32_t>(site->ProjectID) : 0, name);
  }
  // A run of the site of that number, as a console that knows the site
  // asks for it.
  std::string RunById(std::uint32_t id, const std::string& name) {
    std::string refusal;
    if (!CommandById(CMD_START_ANALYSIS, id, {}, &refusal)) return refusal;
    EXPECT_TRUE(Eventually([&] { return scheduler_->running_analyses() == 0; }));
    CSite* site = Listed(name);
    return site != nullptr ? site->ErrorText() : "removed";
  }
  void Follow() override {
    skew_ += AnalysisHost::kFollowSeconds;  // the next tick is one that follows
    scheduler_->Tick();
  }
  // The scheduler's next tick, to the end of the runs it started.
  // The service's clock in the middle of the hour, so that the ticks a test
  // makes (a few, ten seconds apart) cross into no other hour's schedule.
  void ClockAtMidHour() {
    const TimeValue now = NowLocalSeconds();
    skew_ = 1800 - std::fmod(now, 3600);
  }
  void NextTick() {
    Follow();
    EXPECT_TRUE(Eventually([&] { return scheduler_->running_analyses() == 0; }));
  }
  CSite* Listed(const std::string& name) override { return FindNamed(installation_, name); }
  bool Edit(const std::string& name, const std::function<void(CSite&)>& change) override {
    // As a remote console edits: the record it was sent, changed, sent back.
    CSite* site = Listed(name);
    if (site == nullptr) return false;
    Installation console;
    CSite copy(console);
    client_.Send(CMD_GET_ALL);
    for (;;) {
      auto record = client_.NextWithCode(MSG_SITE_RECORD);
      if (!record) return false;
      if (static_cast<std::int32_t>(record->parameter) == site->ProjectID) {
        DecodeSiteRecord(record->body, copy);
        break;
      }
    }
    change(copy);
    return Command(CMD_MODIFY_SITE, name, EncodeSiteRecord(copy), nullptr);
  }
  bool Reset(const std::string& name) override { return Command(CMD_RESET_SITE, name, {}, nullptr); }
  void End() override { EndServiceWork(installation_, *scheduler_, *server_); }
  std::string Remove(const std::string& name) override {
    std::string refusal;
    return Command(CMD_REMOVE_SITE, name, {}, &refusal) ? "" : refusal;
  }
  bool Create(const std::string& name, const std::string& pattern,
              const std::function<void(CSite&)>& setup) override {
    Installation console;
    CSite site(console);
    site.ProjectName = name;
    site.log_streams.push_back(std::make_unique<CLogStream>(pattern));
    setup(site);
    return CommandById(CMD_CREATE_SITE, 0, EncodeSiteRecord(site), nullptr);
  }
  // A command on the site of that name as this service lists it; false
  // with the error box's text when refused.
  bool Command(std::uint32_t code, const std::string& name, std::string body, std::string* refusal) {
    CSite* site = Listed(name);
    std::uint32_t id = site != nullptr ? static_cast<std::uint32_t>(site->ProjectID) : 0;
    return CommandById(code, id, std::move(body), refusal);
  }
  Installation& installation() { return installation_; }
  TestClient& client() { return client_; }
  bool CommandById(std::uint32_t code, std::uint32_t id, std::string body, std::string* refusal) {
    client_.Send(code, id, std::move(body));
    for (;;) {
      auto answer = client_.Next();
      if (!answer) return false;
      if (answer->code == MSG_ERROR_BOX) {
        if (refusal != nullptr) *refusal = DecodeTextBox(answer->body).text;
        return false;
      }
      if (answer->code != MSG_ACK) continue;
      // The acknowledgement may come before the work: the connection's
      // next command is answered once it is done, and a refusal of the
      // work comes before that answer.
      client_.Send(CMD_GET_ALL);
      for (;;) {
        auto told = client_.Next();
        if (!told) return false;
        if (told->code == MSG_SITE_LIST_END) return true;
        if (told->code == MSG_ERROR_BOX) {
          if (refusal != nullptr) *refusal = DecodeTextBox(told->body).text;
          client_.NextWithCode(MSG_SITE_LIST_END);
          return false;
        }
      }
    }
  }

 private:
  Installation installation_;
  ClientList clients_;
  std::atomic<double> skew_{0};
  std::unique_ptr<ServiceScheduler> scheduler_;
  std::unique_ptr<CommandServer> server_;
  TestClient client_;
};

// As cron runs it: over the installation the registry names.
class TfAnalyzeProgram : public Program {
 public:
  explicit TfAnalyzeProgram(std::vector<std::string> patterns)
      : Program("tf-analyze"), patterns_(std::move(patterns)) {}

  std::string Run(const std::string& name) override {
    analyze::AnalyzeResult result = Analyze(name, {});
    return result.status == 0 ? "" : result.errors;
  }
  bool keeps_a_list() const override { return false; }
  // With its own defaults: a new site is set up by tf-analyze alone.
  bool Create(const std::string& name, const std::string&,
              const std::function<void(CSite&)>&) override {
    return Analyze(name, {}).status == 0;
  }
  analyze::AnalyzeResult Analyze(const std::string& name, std::vector<std::string> options) {
    std::vector<std::string> args = {"--site", name};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), patterns_.begin(), patterns_.end());
    return analyze::RunTfAnalyze(tf::test::BuildPath("analyze/tf-analyze"), args, true,
                               tf::test::RegistryFile());
  }

 private:
  std::vector<std::string> patterns_;
};

enum class Kind { kConsole, kService, kTfAnalyze };
const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kConsole: return "console";
    case Kind::kService: return "service";
    case Kind::kTfAnalyze: return "tf-analyze";
  }
  return "?";
}

// Every ordered pair of two programs, and a program with itself as the
// reference.
std::vector<std::pair<Kind, Kind>> Pairs() {
  std::vector<std::pair<Kind, Kind>> pairs;
  for (Kind a : {Kind::kConsole, Kind::kService, Kind::kTfAnalyze}) {
    for (Kind b : {Kind::kConsole, Kind::kService, Kind::kTfAnalyze}) pairs.emplace_back(a, b);
  }
  return pairs;
}

// One installation's sites over the bundled NCSA sample, whose 3,000 lines
// come in three parts of 1,000 appended to the site's log as a web server
// appends them, and the programs that share them.
class SharedInstall {
 public:
  SharedInstall() {
    std::ifstream sample(std::string(TF_SOURCE_DIR) + "/data/samples/ncsa-combined.log");
    std::string line;
    for (int n = 0; std::getline(sample, line); ++n) parts_[std::min(n / 1000, 2)] += line + "\n";
    log_ = logs_.File("access.log");
  }
  ~SharedInstall() { programs_.clear(); }

  Program& Make(Kind kind) {
    switch (kind) {
      case Kind::kConsole: programs_.push_back(std::make_unique<ConsoleProgram>()); break;
      case Kind::kService: programs_.push_back(std::make_unique<ServiceProgram>()); break;
      case Kind::kTfAnalyze:
        programs_.push_back(std::make_unique<TfAnalyzeProgram>(std::vector<std::string>{log_}));
        break;
    }
    return *programs_.back();
  }
  // A program of each kind; one program when both are of one kind.
  std::pair<Program*, Program*> MakePair(Kind a, Kind b) {
    Program* first = &Make(a);
    return {first, a == b ? first : &Make(b)};
  }

  // A site as tf-analyze makes one (record times as written, no lookups,
  // no reports) over the patterns, made by a program of its own; its
  // database's name.
  std::string MakeSite(const std::string& name, const std::vector<std::string>& patterns) {
    Installation maker;
    OpenInstallation(maker);
    auto site = std::make_unique<CSite>(maker);
    site->ProjectName = name;
    for (const std::string& pattern : patterns) {
      site->log_streams.push_back(std::make_unique<CLogStream>(pattern));
    }
    SiteSettings& settings = site->settings;
    settings.AutoTimezone = 0;
    settings.Timezone = 0;
    settings.VisitorsDomains = 0;
    settings.DayStats &= ~0x4000000;  // regions: no lookups
    settings.RptUseSchedule = 0;
    site->SetUpNewSite();
    EXPECT_EQ(maker.ProjectsDatabase.AddProject(*site), CProjectsDatabase::AddResult::kAdded);
    site->settings_changed = true;
    site->StoreSettings();
    site->CloseSiteDatabase();
    return site->DatabaseName;
  }
  void Append(int part) { Append(part, log_); }
  void Append(int part, const std::string& log) { std::ofstream(log, std::ios::app) << parts_[part]; }
  std::string Totals(const std::string& database) { return DayTotals(install_, database); }
  std::string Value(const std::string& database, const std::string& query) {
    return install_.Value(database, query);
  }
  std::string Setting(const std::string& database, const std::string& table, const std::string& key) {
    std::string column = table == "Integer" ? "IntegerValue"
                         : table == "Real"  ? "RealValue"
                         : table == "Date"  ? "DateValue"
                                            : "StringValue";
    return Value(database, "SELECT " + column + " FROM tblSettings" + table + " WHERE Name='" + key + "'");
  }
  void Sql(const std::string& database, const std::string& statements) {
    install_.Sql(database, statements);
  }
  bool Exists(const std::string& file) { return fs::exists(install_.File(file)); }
  const std::string& path() const { return install_.path(); }
  const std::string& LogFolder() const { return logs_.path(); }
  std::string File(const std::string& name) { return install_.File(name); }
  // The lock file of the site of that database.
  std::string LockFile(const std::string& database) {
    return File(database.substr(0, database.rfind('.')) + ".ldb");
  }
  std::string Contents(const std::string& file) { return tf::test::ReadFile(install_.File(file)); }
  const std::string& log() const { return log_; }
  std::string LogFile(const std::string& name) { return logs_.File(name); }

 private:
  tf::test::InstallFolder install_;
  tf::test::TempDir logs_;
  std::string parts_[3];
  std::string log_;
  std::vector<std::unique_ptr<Program>> programs_;
};

// The largest change a program hands over is what one frame's body holds.
static_assert(kMaxHandedChangeBytes == kMaxFrameLength - kFrameHeaderSize);

class SharedSitesTest : public testing::Test {
 protected:
  void SetUp() override { SetEventSink([](Severity, std::string_view) {}); }
  void TearDown() override { SetEventSink({}); }
};

// For each ordered pair of programs (a program with itself first, as the
// reference): the first program runs the site after part 1, the second
// after part 2, the first again after part 3.
TEST_F(SharedSitesTest, EveryRunGoesOnFromWhatTheOtherProgramsRead) {
  std::vector<std::string> reference;
  for (auto [a, b] : Pairs()) {
    SCOPED_TRACE(std::string(NameOf(a)) + " then " + NameOf(b));
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto [first, second] = install.MakePair(a, b);
    std::vector<std::string> figures;
    Program* turns[] = {first, second, first};
    for (int part = 0; part < 3; ++part) {
      install.Append(part);
      EXPECT_EQ(turns[part]->Run("shop"), "");
      figures.push_back(install.Totals(database));
    }
    if (reference.empty()) reference = figures;  // the console alone
    EXPECT_EQ(figures, reference);
  }
}

// The figures of one program alone (the console) after each part. Its
// installation is registered while it is made: the first call comes
// before a test makes its own.
const std::vector<std::string>& AloneFigures() {
  static const std::vector<std::string> figures = [] {
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    Program& alone = install.Make(Kind::kConsole);
    std::vector<std::string> after;
    for (int part = 0; part < 3; ++part) {
      install.Append(part);
      alone.Run("shop");
      after.push_back(install.Totals(database));
    }
    return after;
  }();
  return figures;
}

// Asked at the same moment, the two runs take the site in turn (or the
// later one is told the site is in use): each record counts once.
TEST_F(SharedSitesTest, RunsAskedAtOnceCountEveryRecordOnce) {
  const std::vector<std::string>& alone = AloneFigures();
  for (auto [a, b] : Pairs()) {
    if (a == b) continue;
    SCOPED_TRACE(std::string(NameOf(a)) + " and " + NameOf(b));
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto [first, second] = install.MakePair(a, b);
    for (int part = 0; part < 3; ++part) {
      install.Append(part);
      std::string told[2];
      std::thread other([&, second = second] { told[1] = second->Run("shop"); });
      told[0] = first->Run("shop");
      other.join();
      for (const std::string& text : told) {
        EXPECT_TRUE(text.empty() || text == "The site is in use by another program") << text;
      }
      // The one that was told runs at its next turn: all is read.
      Program* asked[] = {first, second};
      for (int k = 0; k < 2; ++k) {
        if (!told[k].empty()) {
          EXPECT_EQ(asked[k]->Run("shop"), "");
        }
      }
      EXPECT_EQ(install.Totals(database), alone[part]) << "after part " << part + 1;
    }
  }
}

// A reset by another program is where the next run starts: it reads the
// logs from their beginning. A pattern another program added is read by the
// next run and stays the site's.
TEST_F(SharedSitesTest, AResetOrAPatternOfAnotherProgramIsWhereTheNextRunStarts) {
  const std::vector<std::string>& alone = AloneFigures();
  for (auto [a, b] : Pairs()) {
    if (a == b || b == Kind::kTfAnalyze) continue;  // tf-analyze neither resets nor edits
    SCOPED_TRACE(std::string(NameOf(b)) + " resets and adds a pattern, then " + NameOf(a) + " runs");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto [runner, other] = install.MakePair(a, b);
    install.Append(0);
    ASSERT_EQ(runner->Run("shop"), "");
    ASSERT_TRUE(other->Reset("shop"));
    install.Append(1);
    ASSERT_EQ(runner->Run("shop"), "");
    EXPECT_EQ(install.Totals(database), alone[1]);

    const std::string added = install.LogFile("added.log");
    install.Append(2, added);
    ASSERT_TRUE(other->Edit("shop", [&](CSite& site) {
      site.log_streams.push_back(std::make_unique<CLogStream>(added));
    }));
    ASSERT_EQ(runner->Run("shop"), "");
    EXPECT_EQ(install.Value(database, "SELECT count(*) FROM tblSettingsString WHERE Name LIKE "
                                      "'LogStream%' AND StringValue LIKE '%added.log%'"),
              "1")
        << "the added pattern stays the site's";
    // tf-analyze reads only the patterns it is given.
    std::string read = a == Kind::kTfAnalyze ? "0" : "1000";
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), read);
  }
}

// The console's sheet is open while another program runs the site: OK
// stores the changed field over what the run stored, and nothing else of
// the sheet's older copy; OK over a site another program removed says so.
TEST_F(SharedSitesTest, TheSheetStoresItsOwnChangeOverWhatAnotherProgramStoredMeanwhile) {
  const std::vector<std::string>& alone = AloneFigures();
  for (Kind b : {Kind::kService, Kind::kTfAnalyze}) {
    SCOPED_TRACE(std::string("the console's sheet while ") + NameOf(b) + " runs");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
    Program& other = install.Make(b);
    install.Append(0);
    console::PropertiesResult result = console.EditWhile(
        "shop", [&] { EXPECT_EQ(other.Run("shop"), ""); },
        [](CSite& site) { site.settings.SessionTimelimit = 45; });
    EXPECT_EQ(result, console::PropertiesResult::kStored);
    EXPECT_EQ(install.Setting(database, "Integer", "SessionTimelimit"), "45");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000") << "the run's figures";
    EXPECT_NE(install.Setting(database, "Date", "LastRecordDate"), "1900-01-01 00:00:00");
    EXPECT_EQ(install.Totals(database), alone[0]);
  }
  SharedInstall install;
  std::string database = install.MakeSite("shop", {install.log()});
  auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
  Program& service = install.Make(Kind::kService);
  console::PropertiesResult result = console.EditWhile(
      "shop", [&] { EXPECT_EQ(service.Remove("shop"), ""); },
      [](CSite& site) { site.settings.SessionTimelimit = 45; });
  EXPECT_EQ(result, console::PropertiesResult::kRemoved);
  EXPECT_EQ(console.Listed("shop"), nullptr);
  for (const char* extension : {".mdb", ".ldb", ".txt"}) {
    EXPECT_FALSE(install.Exists(fs::path(database).replace_extension(extension))) << extension;
  }
}

// Another program's hold of a site: its run lock, and for a run also its
// database's write transaction, from the run's start to its commit.
class AnotherProgramsHold {
 public:
  AnotherProgramsHold(const std::string& name, bool running) : running_(running) {
    OpenInstallation(installation_);
    site_ = FindNamed(installation_, name);
    EXPECT_TRUE(site_->LockForRun());
    site_->OpenSiteDatabase();
    if (!running) return;
    DatabaseLockGuard lock(site_->database());
    site_->database().JoinBatch();
  }
  // The end of the hold; a run ends as runs end: its store, its commit,
  // its last store.
  void End() {
    if (running_) {
      site_->settings_changed = true;
      site_->StoreSettings();
      DatabaseLockGuard lock(site_->database());
      site_->database().CommitBatch();
    }
    site_->settings_changed = running_;
    if (running_) site_->StoreSettings();
    site_->CloseSiteDatabase();
    site_->UnlockForRun();
  }

 private:
  Installation installation_;
  CSite* site_ = nullptr;
  const bool running_;
};

// Another program's run of a site to its end, as the console's or the
// service's analysis thread runs it; `meanwhile` is done once, on the run's
// thread, when the run first says `when` (while it reads its logs, say).
class AnotherProgramsRun {
 public:
  AnotherProgramsRun(const std::string& name, std::string when, std::function<void()> meanwhile)
      : when_(std::move(when)), meanwhile_(std::move(meanwhile)) {
    OpenInstallation(installation_);
    site_ = FindNamed(installation_, name);
    previous_ = SetSiteStatusHandler([this](CSite& site) {
      if (previous_) previous_(site);
      if (&site != site_ || done_ || site.StatusText().rfind(when_, 0) != 0) return;
      done_ = true;
      meanwhile_();
    });
  }
  ~AnotherProgramsRun() { SetSiteStatusHandler(previous_); }

  // The records the run read; whether `meanwhile` was done.
  std::int32_t Run() {
    site_->state = kSiteRunning;
    MarkAnalysisStart(*site_, NowLocalSeconds());
    RunAnalysis(*site_);
    site_->state = kSiteIdle;
    EXPECT_TRUE(done_) << "the run never said " << when_;
    return site_->history.stTotalRecords;
  }

 private:
  Installation installation_;
  CSite* site_ = nullptr;
  const std::string when_;
  const std::function<void()> meanwhile_;
  bool done_ = false;
  SiteStatusHandler previous_;
};

// The console's Exit and the service's stop used to wait until another
// program let go of a site whose change they had kept to store: the whole
// of a tf-analyze run from cron. Now they end at once, and the change is
// stored with that run's next store, or waits in the projects database for
// the site's next store (a program that loads the site meanwhile sees it).
// A run that takes the change keeps what it read: the next run over the
// same log reads nothing, whether the log is of one day or of several
// (whose every new day the run stores as it goes).
TEST_F(SharedSitesTest, TheExitAndTheStopWaitForNoOtherProgramAndLoseNoChange) {
  enum class Holder { kLock, kRunsNothing, kReadsOneDay, kReadsThreeDays };
  struct Case {
    Kind program;
    Holder holder;
  } cases[] = {{Kind::kConsole, Holder::kLock},         {Kind::kConsole, Holder::kRunsNothing},
               {Kind::kConsole, Holder::kReadsOneDay},  {Kind::kConsole, Holder::kReadsThreeDays},
               {Kind::kService, Holder::kLock},         {Kind::kService, Holder::kRunsNothing},
               {Kind::kService, Holder::kReadsOneDay},  {Kind::kService, Holder::kReadsThreeDays}};
  const char* holders[] = {"the site's lock is held", "a run holds the site",
                           "a run reads a log of one day", "a run reads a log of three days"};
  constexpr std::int64_t kLines = 6000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.program)) + " while " + holders[static_cast<int>(c.holder)]);
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    Program& program = install.Make(c.program);
    auto edit_and_end = [&] {
      ASSERT_TRUE(program.Edit("shop", [](CSite& site) { site.settings.PersonName = "edited"; }));
      auto ended = std::async(std::launch::async, [&] { program.End(); });
      EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready)
          << "the end waited for the other program";
    };
    if (c.holder == Holder::kReadsOneDay || c.holder == Holder::kReadsThreeDays) {
      bench::LogGeneratorOptions options;
      options.lines = kLines;
      options.days = c.holder == Holder::kReadsOneDay ? 1 : 3;
      ASSERT_TRUE(bench::WriteLog(options, install.log(), false));
      // The edit comes while the first day's records are counted; a reset
      // and a removal then are refused.
      AnotherProgramsRun run("shop", "Writing hourly session statistics", [&] {
        EXPECT_FALSE(program.Reset("shop"));
        EXPECT_EQ(program.Remove("shop"), "The site is in use by another program");
        edit_and_end();
      });
      EXPECT_EQ(run.Run(), kLines);
      EXPECT_EQ(install.Setting(database, "String", "PersonName"), "edited");
      TfAnalyzeProgram cron({install.log()});
      EXPECT_EQ(cron.Run("shop"), "");
      EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0")
          << "the next run over the same log";
      EXPECT_EQ(install.Value(database, "SELECT total(Hits) FROM tblDay WHERE Category BETWEEN 101 AND 109"),
                std::to_string(kLines) + ".0")
          << "the days' hits are the log's lines";
      EXPECT_EQ(install.Setting(database, "String", "PersonName"), "edited");
      EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
      continue;
    }
    const bool holder_runs = c.holder == Holder::kRunsNothing;
    AnotherProgramsHold other("shop", holder_runs);
    edit_and_end();
    other.End();
    if (!holder_runs) {
      Installation later;
      OpenInstallation(later);
      CSite* site = FindNamed(later, "shop");
      EXPECT_EQ(site->settings.PersonName, "edited") << "a program that loads the site sees it";
      site->settings_changed = true;
      site->StoreSettings();
    }
    EXPECT_EQ(install.Setting(database, "String", "PersonName"), "edited");
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0")
        << "taken by the store";
  }
}

// With the projects database's numbers for changes handed over used up
// (a row planted at the last one and deleted), a console's edit of a site
// another program holds is acknowledged and kept by the service alone. Its
// stop stores the edit when the site is free by then; else it names the
// site whose edit is lost, without waiting for the other program.
TEST_F(SharedSitesTest, TheStopStoresAnEditItKeptOrNamesTheSiteWhoseEditIsLost) {
  std::mutex told_lock;
  std::vector<std::string> errors;
  SetEventSink([&](Severity severity, std::string_view text) {
    std::lock_guard<std::mutex> guard(told_lock);
    if (severity == Severity::kError) errors.emplace_back(text);
  });
  for (bool free_at_stop : {true, false}) {
    SCOPED_TRACE(free_at_stop ? "the site is free at the stop" : "the site is held at the stop");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    install.Sql("Tallyfox.mdb",
                "CREATE TABLE IF NOT EXISTS tblPendingChanges (ChangeID INTEGER PRIMARY KEY "
                "AUTOINCREMENT, ProjectID INTEGER NOT NULL, Changes TEXT);"
                "INSERT INTO tblPendingChanges VALUES (9223372036854775807, 0, '');"
                "DELETE FROM tblPendingChanges");
    {
      std::lock_guard<std::mutex> guard(told_lock);
      errors.clear();
    }
    Program& service = install.Make(Kind::kService);
    AnotherProgramsHold other("shop", false);
    ASSERT_TRUE(service.Edit("shop", [](CSite& site) { site.settings.PersonName = "edited"; }));
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
    if (free_at_stop) other.End();
    auto ended = std::async(std::launch::async, [&] { service.End(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the stop waited for the other program";
    ended.get();
    if (!free_at_stop) other.End();
    EXPECT_EQ(install.Setting(database, "String", "PersonName") == "edited", free_at_stop);
    std::lock_guard<std::mutex> guard(told_lock);
    EXPECT_EQ(errors, free_at_stop ? std::vector<std::string>{}
                                   : std::vector<std::string>{
                                         "Changes to the site shop could be neither stored nor "
                                         "handed over: they are lost"});
  }
  SetEventSink([](Severity, std::string_view) {});
}

// 2,000 lines of one day, in two halves of 1,000.
std::vector<std::string> OneDayInHalves(const std::string& scratch) {
  bench::LogGeneratorOptions options;
  options.lines = 2000;
  EXPECT_TRUE(bench::WriteLog(options, scratch, false));
  std::ifstream log(scratch);
  std::vector<std::string> halves(2);
  std::string line;
  for (int n = 0; std::getline(log, line); ++n) halves[n < 1000 ? 0 : 1] += line + "\n";
  return halves;
}

// A change handed over while another program held the site only for a
// moment (its store, its reset) is stored once the site is free, by the
// program that handed it over at its next look or by the service at its
// next look, so that every program sees it as it sees any store. Whoever
// runs the site next reads the new records once.
TEST_F(SharedSitesTest, AChangeHandedOverIsStoredOnceTheSiteIsFreeAndMovesNoRun) {
  struct Case {
    Kind editor;
    Kind storer;  // the editor itself, or the other program once the editor ended
    Kind runner;
  } cases[] = {{Kind::kConsole, Kind::kConsole, Kind::kConsole},
               {Kind::kService, Kind::kService, Kind::kService},
               {Kind::kConsole, Kind::kService, Kind::kService},
               {Kind::kConsole, Kind::kConsole, Kind::kTfAnalyze}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.editor)) + " hands over, " + NameOf(c.storer) + " stores, " +
                 NameOf(c.runner) + " runs");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    // One day's log, written in two halves: a run stores its streams' places
    // only at a new day and at its end.
    const std::vector<std::string> halves = OneDayInHalves(install.LogFile("day.log"));
    std::ofstream(install.log()) << halves[0];
    TfAnalyzeProgram cron({install.log()});
    ASSERT_EQ(cron.Run("shop"), "");
    std::map<Kind, Program*> programs = {{Kind::kConsole, &install.Make(Kind::kConsole)},
                                         {Kind::kService, &install.Make(Kind::kService)},
                                         {Kind::kTfAnalyze, &cron}};
    Program& editor = *programs[c.editor];
    {
      AnotherProgramsHold store("shop", false);
      ASSERT_TRUE(editor.Edit("shop", [](CSite& site) {
        site.settings.PersonName = "edited";
        site.settings.SessionTimelimit = 45;
      }));
    }
    if (c.storer != c.editor) editor.End();
    programs[c.storer]->Follow();
    EXPECT_EQ(install.Setting(database, "String", "PersonName"), "edited");
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
    for (Kind kind : {Kind::kConsole, Kind::kService}) {
      if (kind == c.editor && c.storer != c.editor) continue;  // ended
      programs[kind]->Follow();
      ASSERT_NE(programs[kind]->Listed("shop"), nullptr);
      EXPECT_EQ(programs[kind]->Listed("shop")->settings.SessionTimelimit, 45)
          << NameOf(kind) << " sees it";
    }

    std::ofstream(install.log(), std::ios::app) << halves[1];
    ASSERT_EQ(programs[c.runner]->Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000");
    ASSERT_EQ(cron.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0") << "read once";
    EXPECT_EQ(install.Setting(database, "Integer", "SessionTimelimit"), "45");
  }
}

// A console's edit is what it changed of the copy the service sent it: a
// pattern that tf-analyze added to the site after that copy was sent (and
// read the logs of) stays the site's, so the next run over the same logs
// reads nothing.
TEST_F(SharedSitesTest, AConsolesEditKeepsWhatAnotherProgramStoredAfterItsCopy) {
  SharedInstall install;
  std::string database = install.MakeSite("shop", {install.log()});
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  const std::string added = install.LogFile("added.log");
  install.Append(0, added);
  TfAnalyzeProgram cron({added});
  ASSERT_TRUE(service.Edit("shop", [&](CSite& copy) {
    EXPECT_EQ(cron.Run("shop"), "");
    copy.settings.Notes = "the console's note";
  }));
  EXPECT_EQ(install.Setting(database, "String", "Notes"), "the console's note");
  EXPECT_EQ(install.Value(database, "SELECT count(*) FROM tblSettingsString WHERE Name LIKE "
                                    "'LogStream%' AND StringValue LIKE '%added.log%'"),
            "1");
  ASSERT_EQ(cron.Run("shop"), "");
  EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0") << "read once";
}

// A pattern tf-analyze added and read leaves the site: by a console's
// modify from a copy the console kept while the service told it of the
// pattern; by the console's own list, changed on a sheet opened before the
// pattern was added; or by a modify handed over while another program's
// run reads the pattern's log, and taken by that run's store. Named again
// by tf-analyze, the pattern goes on from where its reading had reached:
// the next run reads only what is new, and the days' hits are the log's
// lines, over a log of one day as over one of several.
TEST_F(SharedSitesTest, APatternDroppedAndNamedAgainIsReadOnce) {
  enum class Drop { kFromAnOlderCopy, kByTheConsolesOwnList, kDuringARunThatReadsIt };
  struct Case {
    const char* name;
    Drop drop;
    bool one_day;
  } cases[] = {
      {"the service's modify from an older copy", Drop::kFromAnOlderCopy, false},
      {"the console's own list from an older copy", Drop::kByTheConsolesOwnList, false},
      {"the service's modify taken by a run over one day", Drop::kDuringARunThatReadsIt, true},
      {"the service's modify taken by a run over several days", Drop::kDuringARunThatReadsIt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    const std::string added = install.LogFile("added.log");
    std::vector<std::string> halves(2);
    if (c.one_day) {
      halves = OneDayInHalves(install.LogFile("day.log"));
    }
    auto append = [&](int half) {
      if (c.one_day) {
        std::ofstream(added, std::ios::app) << halves[half];
      } else {
        install.Append(half, added);
      }
    };
    append(0);
    TfAnalyzeProgram cron({added});
    auto drop = [&](CSite& copy) {
      TakeLogStream(copy.log_streams, [&](const CLogStream& s) { return s.file_pattern() == added; });
      copy.settings.Notes = "the console's note";
    };
    if (c.drop == Drop::kByTheConsolesOwnList) {
      auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
      console.EditWhile(
          "shop", [&] { ASSERT_EQ(cron.Run("shop"), ""); },
          [&](CSite& site) {
            site.log_streams.push_back(std::make_unique<CLogStream>(install.LogFile("own.log")));
            drop(site);
          });
      append(1);
    } else if (c.drop == Drop::kFromAnOlderCopy) {
      auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
      ASSERT_TRUE(service.Edit("shop", [&](CSite& copy) {
        ASSERT_EQ(cron.Run("shop"), "");
        service.Follow();  // the service tells its consoles of the pattern
        drop(copy);        // the console's copy has no such pattern
      }));
      append(1);
    } else {
      ASSERT_EQ(cron.Run("shop"), "");
      auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
      append(1);
      AnotherProgramsRun run("shop", "Writing hourly session statistics",
                             [&] { ASSERT_TRUE(service.Edit("shop", drop)); });
      EXPECT_EQ(run.Run(), 1000);
    }
    EXPECT_EQ(install.Setting(database, "String", "Notes"), "the console's note");
    ASSERT_EQ(install.Value(database, "SELECT count(*) FROM tblSettingsString WHERE Name LIKE "
                                      "'LogStream%' AND StringValue LIKE '%added.log%'"),
              "0")
        << "dropped";

    ASSERT_EQ(cron.Run("shop"), "");
    const std::string read = c.drop == Drop::kDuringARunThatReadsIt ? "0" : "1000";
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), read) << "only what is new";
    ASSERT_EQ(cron.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0");
    EXPECT_EQ(install.Value(database, "SELECT total(Hits) FROM tblDay WHERE Category BETWEEN 101 AND 109"),
              "2000.0")
        << "the days' hits are the log's lines";
  }
}

// A pattern tf-analyze read, dropped by a remote console's modify and named
// again by tf-analyze in another spelling of the same files (another letter
// case, a path through a linked folder), goes on from where its reading had
// reached: the next run reads only what is new, and the days' hits are the
// log's lines. A log written anew under the name meanwhile is read whole.
TEST_F(SharedSitesTest, APatternNamedAgainInAnotherSpellingIsReadOnce) {
  struct Case {
    const char* name;
    const char* spelled;  // the log's name, from the logs' folder
    bool written_anew;
  } cases[] = {{"in other letter case", "ADDED.Log", false},
               {"through a linked folder", "link/added.log", false},
               {"in other letter case, the log written anew", "Added.LOG", true},
               {"through a linked folder, the log written anew", "link/added.log", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    const std::string added = install.LogFile("added.log");
    std::filesystem::create_directory_symlink(".", install.LogFile("link"));
    install.Append(0, added);
    TfAnalyzeProgram cron({added});
    ASSERT_EQ(cron.Run("shop"), "");
    auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
    service.Follow();
    ASSERT_TRUE(service.Edit("shop", [&](CSite& copy) {
      TakeLogStream(copy.log_streams, [&](const CLogStream& s) { return s.file_pattern() == added; });
    }));
    service.End();
    if (c.written_anew) {
      std::filesystem::remove(added);
      install.Append(2, added);
    } else {
      install.Append(1, added);
    }

    TfAnalyzeProgram back({install.LogFile(c.spelled)});
    ASSERT_EQ(back.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000") << "only what is new";
    ASSERT_EQ(back.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0");
    EXPECT_EQ(install.Value(database, "SELECT total(Hits) FROM tblDay WHERE Category BETWEEN 101 AND 109"),
              "2000.0")
        << "the days' hits are the log's lines";
  }
}

// A place goes only to a pattern that names the files it was reached in:
// tf-analyze naming a folder after a link it read through moved away from
// it, or naming a folder made anew through a link, reads the folder's log
// whole, whether the service's modify dropped the old text or tf-analyze
// names both. A pattern dropped while a twin spelling of its files was
// listed, the twin dropped after it and its link removed, goes on from its
// own place when named again.
TEST_F(SharedSitesTest, APlaceGoesOnlyToTheFilesItWasReachedIn) {
  struct Shop {
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});

    std::string Path(const std::string& name) { return install.LogFile(name); }
    void Read(const std::vector<std::string>& names, const char* records) {
      std::vector<std::string> patterns;
      for (const std::string& name : names) patterns.push_back(Path(name));
      TfAnalyzeProgram cron(patterns);
      ASSERT_EQ(cron.Run("shop"), "");
      EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), records);
    }
    // A remote console's modify through the service.
    void Drop(const std::string& name) {
      auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
      service.Follow();
      ASSERT_TRUE(service.Edit("shop", [&](CSite& copy) {
        TakeLogStream(copy.log_streams, [&](const CLogStream& s) { return s.file_pattern() == Path(name); });
      }));
      service.End();
    }
    void Link(const std::string& link, const std::string& folder) { tf::test::LinkFolder(Path(link), folder); }
    void MakeFolder(const std::string& folder) { tf::test::MakeFolderAnew(Path(folder)); }
  };
  // cur/ pointed at new/, whose newer lines tf-analyze read; then at old/,
  // whose older lines no pattern has read.
  auto link_moved = [](Shop& shop) {
    shop.MakeFolder("new");
    shop.MakeFolder("old");
    shop.Link("cur", "new");
    shop.install.Append(1, shop.Path("new/access.log"));
    shop.Read({"cur/*.log"}, "1000");
    shop.Link("cur", "old");
    shop.install.Append(0, shop.Path("old/access.log"));
  };
  struct Case {
    const char* name;
    std::function<void(Shop&)> steps;
  } cases[] = {
      {"a link moved away, its text dropped by the service",
       [&](Shop& shop) {
         link_moved(shop);
         shop.Drop("cur/*.log");
         shop.Read({"old/*.log"}, "1000");
       }},
      {"a link moved away, both texts named",
       [&](Shop& shop) {
         link_moved(shop);
         shop.Read({"cur/*.log", "old/*.log"}, "1000");
       }},
      {"a folder made anew, named through a link",
       [](Shop& shop) {
         shop.MakeFolder("d");
         shop.install.Append(1, shop.Path("d/access.log"));
         shop.Read({"d/*.log"}, "1000");
         shop.Drop("d/*.log");
         shop.MakeFolder("d");
         shop.install.Append(0, shop.Path("d/access.log"));
         shop.Link("lnk", "d");
         shop.Read({"lnk/*.log"}, "1000");
       }},
      {"twins dropped one after the other, the link removed",
       [](Shop& shop) {
         shop.MakeFolder("t");
         shop.Link("lnk", "t");
         shop.install.Append(0, shop.Path("t/access.log"));
         shop.Read({"t/access.log", "lnk/access.log"}, "1000");
         shop.Drop("t/access.log");
         shop.Drop("lnk/access.log");
         std::filesystem::remove(shop.Path("lnk"));
         shop.install.Append(1, shop.Path("t/access.log"));
         shop.Read({"t/access.log"}, "1000");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shop shop;
    c.steps(shop);
    EXPECT_EQ(shop.install.Value(shop.database,
                                 "SELECT total(Hits) FROM tblDay WHERE Category BETWEEN 101 AND 109"),
              "2000.0")
        << "the days' hits are the logs' lines";
  }
}

// A pattern handed over while another program's run reads the logs is
// the site's from that run's end: the run's streams keep what they read,
// and the next run reads the added pattern's files alone.
TEST_F(SharedSitesTest, APatternHandedOverDuringARunIsReadByTheNextRun) {
  for (Kind editor_kind : {Kind::kConsole, Kind::kService}) {
    SCOPED_TRACE(std::string(NameOf(editor_kind)) + " adds the pattern");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    for (int part = 0; part < 3; ++part) install.Append(part);
    const std::string added = install.LogFile("added.log");
    install.Append(0, added);
    Program& editor = install.Make(editor_kind);
    AnotherProgramsRun run("shop", "Writing hourly session statistics", [&] {
      ASSERT_TRUE(editor.Edit("shop", [&](CSite& site) {
        site.log_streams.push_back(std::make_unique<CLogStream>(added));
      }));
    });
    EXPECT_EQ(run.Run(), 3000);
    EXPECT_EQ(install.Value(database, "SELECT count(*) FROM tblSettingsString WHERE Name LIKE "
                                      "'LogStream%'"),
              "2");
    Program& console = editor_kind == Kind::kConsole ? editor : install.Make(Kind::kConsole);
    console.Follow();
    ASSERT_EQ(console.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000") << "the added log alone";
    ASSERT_EQ(console.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "0");
  }
}

// Changes handed over are numbered by the projects database in 64 bits: a
// row numbered past 32 bits is taken once, as any other, and so are those
// after it; one that cannot be read (numbered up to the last number there
// is) is dropped with a line in the event log, never taken again. Taken by
// a program's store between runs, the line is at the end of the last run's
// log; taken by tf-analyze's store before its run, in that run's log.
TEST_F(SharedSitesTest, EveryChangeHandedOverIsTakenOnceWhateverItsNumber) {
  struct Case {
    bool by_tf_analyze;
    const char* unreadable;
    const char* text;  // the planted row's, as SQL
  } cases[] = {{false, "4294967298", "'not a change'"},
               // hex, but longer than any change a program hands over
               {true, "9223372036854775806", "hex(zeroblob(1000000))"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by_tf_analyze ? "taken by tf-analyze" : "taken by a program's store");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    install.Append(0);
    auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
    TfAnalyzeProgram cron({install.log()});
    auto hand_over = [&](const std::string& person) {
      AnotherProgramsHold store("shop", false);
      ASSERT_TRUE(console.Edit("shop", [&](CSite& site) { site.settings.PersonName = person; }));
    };
    auto take = [&] {
      if (c.by_tf_analyze) {
        EXPECT_EQ(cron.Run("shop"), "");
      } else {
        Installation later;
        OpenInstallation(later);
        CSite* site = FindNamed(later, "shop");
        site->settings_changed = true;
        site->StoreSettings();
      }
      return install.Setting(database, "String", "PersonName");
    };
    hand_over("planted");
    install.Sql("Tallyfox.mdb", std::string("UPDATE tblPendingChanges SET ChangeID = 4294967297;") +
                                    "INSERT INTO tblPendingChanges (ChangeID, ProjectID, Changes) "
                                    "SELECT " + c.unreadable + ", ProjectID, " + c.text + " FROM tblProjects");
    EXPECT_EQ(take(), "planted");
    EXPECT_EQ(install.Setting(database, "Integer", "PendingChangesTaken"), c.unreadable);
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
    const std::string told = install.Contents(fs::path(database).replace_extension(".txt"));
    EXPECT_NE(told.find("Handed-over change " + std::string(c.unreadable) + " cannot be read: dropped"),
              std::string::npos)
        << told;

    ASSERT_TRUE(console.Edit("shop", [](CSite& site) { site.settings.PersonName = "later"; }));
    EXPECT_EQ(take(), "later") << "the planted change is not taken again";
    hand_over("handed after it");
    EXPECT_EQ(take(), "handed after it");
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
    // Past the last number there is, the console keeps its change and
    // stores it once the site is free.
    hand_over("kept by the console");
    console.Follow();
    EXPECT_EQ(install.Setting(database, "String", "PersonName"), "kept by the console");
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
  }
}

// The largest site every bound allows, set by a console while another
// program holds the site: the whole change is handed over (it fits what a
// store takes) and the next program's store takes all of it.
TEST_F(SharedSitesTest, TheLargestChangeOfASiteIsHandedOverWhole) {
  SharedInstall install;
  std::string database = install.MakeSite("shop", {install.log()});
  auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
  Installation local;
  CSite largest(local);
  tf::test::FillLargestSite(largest);
  {
    AnotherProgramsHold store("shop", false);
    ASSERT_TRUE(console.Edit("shop", [](CSite& site) { tf::test::FillLargestSite(site); }));
  }
  ASSERT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "1")
      << "handed over, not kept by the console";
  EXPECT_LE(std::stoul(install.Value("Tallyfox.mdb", "SELECT length(Changes) FROM tblPendingChanges")),
            2 * kMaxHandedChangeBytes);
  {
    Installation later;
    OpenInstallation(later);
    CSite* site = FindNamed(later, largest.ProjectName);
    ASSERT_NE(site, nullptr);
    site->settings_changed = true;
    site->StoreSettings();
  }
  EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
  EXPECT_EQ(install.Setting(database, "String", "PersonName"), largest.settings.PersonName);
  EXPECT_EQ(install.Value(database, "SELECT length(StringValue) FROM tblSettingsMemo WHERE Name = "
                                    "'LogExcludeFilter'"),
            std::to_string(largest.settings.LogExcludeFilter.size()));
  EXPECT_EQ(install.Value(database, "SELECT count(*) FROM tblTargetPages"),
            std::to_string(largest.target_pages.size()));
  EXPECT_EQ(install.Value(database, "SELECT count(*) FROM tblSettingsString WHERE Name LIKE 'LogStream%'"),
            std::to_string(largest.log_streams.size()));
}

// The projects database put back from a backup, the site databases left
// as they are: its table numbers the changes handed over from where the
// backup stood again, below what the site took since. A change handed over
// then is taken by the next program all the same, and those the backup
// brings back, which the site took before, are not taken again.
TEST_F(SharedSitesTest, AChangeHandedOverAfterTheProjectsDatabaseWasPutBackIsTaken) {
  for (Kind editor : {Kind::kConsole, Kind::kService}) {
    SCOPED_TRACE(std::string(NameOf(editor)) + " hands over");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    install.Append(0);
    // Each time by a program of its own, ended before the file is copied:
    // none has the database open then.
    auto hand_over = [&](const std::function<void(CSite&)>& change) {
      std::unique_ptr<Program> program;
      if (editor == Kind::kConsole) {
        program = std::make_unique<ConsoleProgram>();
      } else {
        program = std::make_unique<ServiceProgram>();
      }
      AnotherProgramsHold store("shop", false);
      ASSERT_TRUE(program->Edit("shop", change));
    };
    const std::string projects = install.File("Tallyfox.mdb");
    const std::string backup = install.File("Tallyfox.mdb.bak");

    hand_over([](CSite& site) { site.settings.PersonName = "before the backup"; });
    ASSERT_FALSE(fs::exists(projects + "-wal"));
    fs::copy_file(projects, backup);
    hand_over([](CSite& site) { site.settings.Notes = "after the backup"; });
    hand_over([](CSite& site) { site.settings.PersonName = "taken last"; });
    {
      Installation later;
      OpenInstallation(later);
      CSite* site = FindNamed(later, "shop");
      site->settings_changed = true;
      site->StoreSettings();
    }
    ASSERT_EQ(install.Setting(database, "String", "PersonName"), "taken last");
    ASSERT_EQ(install.Setting(database, "Integer", "PendingChangesTaken"), "3");

    ASSERT_FALSE(fs::exists(projects + "-wal"));
    fs::copy_file(backup, projects, fs::copy_options::overwrite_existing);
    ASSERT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "1");
    hand_over([](CSite& site) { site.settings.EmailAddress = "after the restore"; });
    TfAnalyzeProgram cron({install.log()});
    EXPECT_EQ(cron.Run("shop"), "");
    EXPECT_EQ(install.Setting(database, "String", "EmailAddress"), "after the restore");
    EXPECT_EQ(install.Setting(database, "String", "PersonName"), "taken last")
        << "a change from the backup was taken again";
    EXPECT_EQ(install.Setting(database, "String", "Notes"), "after the backup");
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
  }
}

// The console and the service both schedule the site. The service's
// scheduled run found the site held by the console, and once it was free
// ran anyway: it read nothing and wrote its event log over that of the
// console's run. It runs only when the console did not run the site
// meanwhile (its hold was a store of settings).
TEST_F(SharedSitesTest, AScheduledRunThatWaitedRunsOnlyWhenTheHolderDidNotRunTheSite) {
  for (bool console_runs : {true, false}) {
    SCOPED_TRACE(console_runs ? "the console ran the site" : "the console stored its settings");
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
    ASSERT_TRUE(console.Edit("shop", [](CSite& site) {
      site.settings.EnableSchedule = 1;
      for (std::int32_t& day : site.settings.RunSchedule) day = 0xFFFFFF;
    }));
    auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
    service.ClockAtMidHour();
    install.Append(0);
    {
      AnotherProgramsHold console_holds("shop", false);
      service.NextTick();  // its first: the site is due
      EXPECT_EQ(service.Listed("shop")->ErrorText(), "The site is in use by another program");
      console_holds.End();
    }
    if (console_runs) {
      ASSERT_EQ(console.Run("shop"), "");
    } else {
      ASSERT_TRUE(console.Edit("shop", [](CSite& site) { site.settings.PersonName = "edited"; }));
    }
    service.NextTick();
    service.NextTick();
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000");
    const std::string event_log = install.Contents(fs::path(database).replace_extension(".txt"));
    EXPECT_NE(event_log.find("Total log records processed: 1,000"), std::string::npos)
        << "the log of the run that read the records";
  }
}

// What another program added, scheduled, ran, renamed and removed shows in
// every running program's list at its next tick.
TEST_F(SharedSitesTest, EveryListFollowsWhatTheOthersAddScheduleRunRenameAndRemove) {
  auto no_lookups = [](CSite& site) {
    site.settings.VisitorsDomains = 0;
    site.settings.DayStats &= ~0x4000000;
    site.settings.RptUseSchedule = 0;
  };
  for (auto [a, b] : Pairs()) {
    if (a == b || a == Kind::kTfAnalyze) continue;  // tf-analyze keeps no list
    SCOPED_TRACE(std::string(NameOf(a)) + " follows " + NameOf(b));
    SharedInstall install;
    std::string database = install.MakeSite("shop", {install.log()});
    auto [follower, other] = install.MakePair(a, b);
    install.Append(0);

    ASSERT_TRUE(other->Create("blog", install.log(), no_lookups));
    ASSERT_EQ(other->Run("shop"), "");
    follower->Follow();
    ASSERT_NE(follower->Listed("blog"), nullptr) << "a site another program made";
    CSite* shop = follower->Listed("shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(StoredDateText(shop->history.LastScanDate),
              install.Setting(database, "Date", "LastScanDate"))
        << "the other's run is the last analysis";
    EXPECT_EQ(shop->history.stTotalRecords, 1000);
    if (b == Kind::kTfAnalyze) continue;  // it neither schedules, renames nor removes

    ASSERT_TRUE(other->Edit("shop", [](CSite& site) {
      site.settings.EnableSchedule = 1;
      for (std::int32_t& day : site.settings.RunSchedule) day = 0xFFFFFF;
      site.ProjectName = "shop two";
    }));
    ASSERT_EQ(other->Remove("blog"), "");
    follower->Follow();
    EXPECT_EQ(follower->Listed("blog"), nullptr) << "a site another program removed";
    shop = follower->Listed("shop two");
    ASSERT_NE(shop, nullptr) << "renamed";
    EXPECT_EQ(shop->settings.EnableSchedule, 1);
    EXPECT_NE(NextScheduledRun(*shop), 0) << "scheduled";
  }
}

// A console that made a site asks the service to run it at once: the
// service, which follows the stored sites only every so often, looks at
// the stored list before it says it knows no such site.
TEST_F(SharedSitesTest, TheServiceRunsASiteAnotherProgramMadeAMomentAgo) {
  SharedInstall install;
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  install.MakeSite("shop", {install.log()});
  install.Append(0);
  ASSERT_EQ(service.Listed("shop"), nullptr) << "not followed yet";
  const auto id = static_cast<std::uint32_t>(
      std::stoul(install.Value("Tallyfox.mdb", "SELECT ProjectID FROM tblProjects")));
  EXPECT_EQ(service.RunById(id, "shop"), "");
  CSite* shop = service.Listed("shop");
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->history.stTotalRecords, 1000);
}

// When another program ran every site (the nightly schedule), the service
// takes them one at a time: a console's command waits for one site's reload
// at most, not for all of them.
TEST_F(SharedSitesTest, ACommandWaitsForOneReloadOfTheServicesFollowAtMost) {
  constexpr int kSites = 20;
  SharedInstall install;
  for (int n = 0; n < kSites; ++n) install.MakeSite("site " + std::to_string(n), {install.log()});
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  {
    Installation other;
    OpenInstallation(other);
    std::lock_guard<std::recursive_mutex> lock(other.SiteList.mutex());
    for (const auto& site : other.SiteList.sites()) {
      site->history.stTotalRecords += 1000;
      site->settings_changed = true;
      ASSERT_TRUE(site->StoreSettings());
    }
  }
  CSiteList& sites = service.installation().SiteList;
  const auto asked = static_cast<std::uint32_t>(service.Listed("site 7")->ProjectID);
  // The follow and the command both wait for the list until it is let go.
  std::unique_lock<std::recursive_mutex> held(sites.mutex());
  std::thread follow([&] { service.Follow(); });
  service.client().Send(CMD_GET_SITE_STATUS, asked);
  ASSERT_TRUE(Eventually([&] { return sites.waiting() == 1; }));
  held.unlock();

  // What the service told before the answer: a site's record comes with
  // its status right after it, which is not the answer.
  int records_before = 0;
  bool after_its_record = false;
  for (;;) {
    std::optional<QueueMessage> told = service.client().Next();
    ASSERT_TRUE(told.has_value());
    if (told->code == MSG_SITE_STATUS && told->parameter == asked && !after_its_record) break;
    after_its_record = told->code == MSG_SITE_RECORD && told->parameter == asked;
    if (told->code == MSG_SITE_RECORD) ++records_before;
  }
  EXPECT_LE(records_before, 1);
  follow.join();
  int records = records_before;
  while (records < kSites && service.client().NextWithCode(MSG_SITE_RECORD)) ++records;
  EXPECT_EQ(records, kSites) << "every site the other program ran is followed";
}

// Whether a program holds the file's lock, as /proc/locks shows it: a look
// that took the lock itself would make a store that comes meanwhile find
// the site held.
bool LockHeld(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return false;
  const std::string inode = ":" + std::to_string(file.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A change of the site that a third program hands over while another holds
// the site; the hold ends after it.
void HandOverWhileHeld(const std::string& name, const std::string& person) {
  AnotherProgramsHold hold(name, false);
  Installation editor;
  OpenInstallation(editor);
  CSite* site = FindNamed(editor, name);
  site->settings.PersonName = person;
  site->settings_changed = true;
  EXPECT_TRUE(site->StoreSettingsIfFree());
}

// Another connection writing a site's database: a store of the site, once
// it holds the site, waits at its first write until this one ends.
class DatabaseWriter {
 public:
  explicit DatabaseWriter(const std::string& path) {
    writer_.Open(path);
    writer_.BeginTrans();
  }
  ~DatabaseWriter() { End(); }
  void End() {
    if (!writing_) return;
    writer_.RollbackTrans();
    writing_ = false;
  }

 private:
  db::Connection writer_;
  bool writing_ = true;
};

// What a console got while the service's follow looked at the site "shop"
// aside (`looking` says it does) and waited for what the test holds, until
// `release` let it go on: the statuses of "shop" and "other", and the
// person of "shop" in the list meanwhile and in the record told after.
struct AnsweredDuringLook {
  bool within_look = false;  // every answer came while the look waited
  std::set<std::string> statuses;
  std::string listed_name;
  std::string listed_person;
  std::string told_person;
};

AnsweredDuringLook AskDuringLook(ServiceProgram& service, const std::function<bool()>& looking,
                                 const std::function<void()>& release) {
  const auto shop = static_cast<std::uint32_t>(service.Listed("shop")->ProjectID);
  const auto other = static_cast<std::uint32_t>(service.Listed("other")->ProjectID);
  const std::map<std::uint32_t, std::string> names = {{shop, "shop"}, {other, "other"}};
  TestClient& console = service.client();
  AnsweredDuringLook answered;
  Installation console_side;
  auto person_of = [&](const std::string& record, std::string* name = nullptr) {
    CSite site(console_side);
    DecodeSiteRecord(record, site);
    if (name != nullptr) *name = site.ProjectName;
    return site.settings.PersonName;
  };
  std::thread follow([&] { service.Follow(); });
  answered.within_look = Eventually(looking);
  if (answered.within_look) {
    for (const auto& [id, name] : names) {
      console.Send(CMD_GET_SITE_STATUS, id);
      std::optional<QueueMessage> status = console.NextWithCode(MSG_SITE_STATUS);
      if (status && status->parameter == id) answered.statuses.insert(name);
    }
    console.Send(CMD_GET_ALL);
    while (std::optional<QueueMessage> told = console.Next()) {
      if (told->code == MSG_SITE_RECORD && told->parameter == shop) {
        answered.listed_person = person_of(told->body, &answered.listed_name);
      }
      if (told->code == MSG_SITE_LIST_END) break;
    }
    answered.within_look = looking();
  }
  release();
  follow.join();
  std::optional<QueueMessage> told;
  while ((told = console.NextWithCode(MSG_SITE_RECORD)) && told->parameter != shop) {
  }
  if (told) answered.told_person = person_of(told->body);
  return answered;
}

// The service stores what another program handed over without the site
// list's lock, holding the site: while that store waits for the site's
// database, a console gets the statuses and the list, which has the site
// as it was; the site's new record follows the store.
TEST_F(SharedSitesTest, AStoreOfHandedOverChangesKeepsNoConsoleWaiting) {
  SharedInstall install;
  const std::string database = install.MakeSite("shop", {install.log()});
  install.MakeSite("other", {install.log()});
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  HandOverWhileHeld("shop", "handed over");
  ASSERT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "1");
  const std::string lock_file = install.LockFile(database);

  DatabaseWriter writer(install.File(database));
  const AnsweredDuringLook answered = AskDuringLook(
      service, [&] { return LockHeld(lock_file); }, [&] { writer.End(); });
  ASSERT_TRUE(answered.within_look);
  EXPECT_EQ(answered.statuses, (std::set<std::string>{"shop", "other"}));
  EXPECT_EQ(answered.listed_name, "shop");
  EXPECT_NE(answered.listed_person, "handed over");
  EXPECT_EQ(answered.told_person, "handed over");
  EXPECT_EQ(install.Setting(database, "String", "PersonName"), "handed over");
  EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblPendingChanges"), "0");
}

// The same for what another program stored: the service reloads the site
// without the list's lock, and the reloaded site's status is answered too.
TEST_F(SharedSitesTest, AReloadOfAChangedSiteKeepsNoConsoleWaiting) {
  SharedInstall install;
  install.MakeSite("shop", {install.log()});
  install.MakeSite("other", {install.log()});
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  {
    Installation elsewhere;
    OpenInstallation(elsewhere);
    CSite* site = FindNamed(elsewhere, "shop");
    site->settings.PersonName = "stored elsewhere";
    site->settings_changed = true;
    ASSERT_TRUE(site->StoreSettings());
  }
  CSite& shop = *service.Listed("shop");

  // The reload waits for the site's database, which the test holds.
  std::optional<DatabaseLockGuard> database(std::in_place, shop.database());
  const AnsweredDuringLook answered = AskDuringLook(
      service, [&] { return shop.HeldHere(); }, [&] { database.reset(); });
  ASSERT_TRUE(answered.within_look);
  EXPECT_EQ(answered.statuses, (std::set<std::string>{"shop", "other"}));
  EXPECT_EQ(answered.listed_name, "shop");
  EXPECT_NE(answered.listed_person, "stored elsewhere");
  EXPECT_EQ(answered.told_person, "stored elsewhere");
}

// A new site, which stores every changed site, waits for no store of what
// another program handed over, and for one at most: once it asks, the next
// store waits for it.
TEST_F(SharedSitesTest, ANewSiteWaitsForOneStoreOfHandedOverChangesAtMost) {
  SharedInstall install;
  const std::vector<std::string> databases = {install.MakeSite("first", {install.log()}),
                                              install.MakeSite("second", {install.log()})};
  auto& service = static_cast<ServiceProgram&>(install.Make(Kind::kService));
  for (const char* name : {"first", "second"}) HandOverWhileHeld(name, "handed over");
  std::vector<std::unique_ptr<DatabaseWriter>> writers;
  for (const std::string& database : databases) {
    writers.push_back(std::make_unique<DatabaseWriter>(install.File(database)));
  }

  // The console asks for the new site before the follow begins: the list
  // is held until the request waits for it.
  CSiteList& sites = service.installation().SiteList;
  std::unique_lock<std::recursive_mutex> held(sites.mutex());
  std::thread follow([&] { service.Follow(); });
  bool created = false;
  std::thread create(
      [&] { created = service.Create("new", install.log(), [](CSite&) {}); });
  ASSERT_TRUE(Eventually([&] { return sites.waiting() == 1; }));
  held.unlock();
  // Whichever store comes first ends; the other waits for its database.
  std::size_t first = databases.size();
  EXPECT_TRUE(Eventually([&] {
    for (std::size_t n = 0; n < databases.size(); ++n) {
      if (LockHeld(install.LockFile(databases[n]))) first = n;
    }
    return first < databases.size();
  }));
  if (first < databases.size()) writers[first]->End();
  create.join();
  writers.clear();
  follow.join();
  EXPECT_TRUE(created);
  EXPECT_NE(service.Listed("new"), nullptr);
  for (const std::string& database : databases) {
    EXPECT_EQ(install.Setting(database, "String", "PersonName"), "handed over") << database;
  }
}

// A removed site lives on in no program: a command of a program that still
// listed it makes none of its files again, and its number is never given
// to a new site. A removal waits for no run: while another program holds
// the site, it is refused.
TEST_F(SharedSitesTest, ARemovedSiteLivesOnNowhereAndItsNumberIsNeverGivenAgain) {
  for (Kind stale : {Kind::kConsole, Kind::kService}) {
    SCOPED_TRACE(std::string("the ") + NameOf(stale) + " held the removed site");
    SharedInstall install;
    std::string removed_database = install.MakeSite("old", {install.log()});
    std::string database = install.MakeSite("shop", {install.log()});
    Program& holder = install.Make(stale);
    auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
    Program& cron = install.Make(Kind::kTfAnalyze);
    install.Append(0);

    // While tf-analyze's run holds "shop", no program removes it.
    {
      Installation running;
      OpenInstallation(running);
      CSite* held = FindNamed(running, "shop");
      ASSERT_TRUE(held->LockForRun());
      EXPECT_EQ(holder.Remove("shop"), "The site is in use by another program");
      held->UnlockForRun();
    }
    EXPECT_TRUE(install.Exists(database));

    ASSERT_EQ(console.Remove("old"), "");
    holder.Run("old");
    holder.Reset("old");
    for (const char* extension : {".mdb", ".ldb", ".txt", ".ses"}) {
      EXPECT_FALSE(install.Exists(fs::path(removed_database).replace_extension(extension)))
          << extension << " made again";
    }
    EXPECT_EQ(holder.Listed("old"), nullptr);
    ASSERT_TRUE(cron.Create("new", install.log(), {}));
    EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT ProjectID FROM tblProjects WHERE ProjectName='new'"),
              "3")
        << "1 + the highest number ever given";
  }
}

// Sites made at once by several programs: none fails for another's, and a
// name made meanwhile is the site that has it.
TEST_F(SharedSitesTest, SitesMadeAtOnceAreEachMadeOnce) {
  const std::vector<std::string>& alone = AloneFigures();
  SharedInstall install;
  install.Append(0);
  std::vector<std::unique_ptr<TfAnalyzeProgram>> cron;
  std::vector<std::thread> runs;
  std::vector<std::string> told(9);
  for (int n = 0; n < 9; ++n) {
    cron.push_back(std::make_unique<TfAnalyzeProgram>(std::vector<std::string>{install.log()}));
    std::string name = n < 6 ? "par" + std::to_string(n) : "dupname";
    // The program itself, not its place in a list that grows meanwhile.
    TfAnalyzeProgram* program = cron.back().get();
    runs.emplace_back([&told, n, name, program] { told[n] = program->Run(name); });
  }
  for (std::thread& run : runs) run.join();
  for (const std::string& text : told) EXPECT_EQ(text, "");
  EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblProjects"), "7");
  EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(DISTINCT DatabaseName) FROM tblProjects"), "7");
  std::string dupname =
      install.Value("Tallyfox.mdb", "SELECT DatabaseName FROM tblProjects WHERE ProjectName='dupname'");
  EXPECT_EQ(install.Totals(dupname), alone[0]) << "three runs, each record once";
}

// Members in other time zones: the stored dates are the machine's local
// time, so a member's run under another TZ finds the log files that came
// since another member's run.
TEST_F(SharedSitesTest, ProgramsInOtherTimeZonesReadTheSameNewLogs) {
  SharedInstall install;
  const std::string pattern = install.LogFile("*.log");
  std::string database = install.MakeSite("shop", {pattern});
  TfAnalyzeProgram cron({pattern});
  struct Turn {
    const char* zone;
    std::int32_t records;
  } turns[] = {{"Asia/Kathmandu", 1000}, {"UTC", 1000}, {"America/Los_Angeles", 0}};
  const char* zone_before = std::getenv("TZ");
  std::string saved = zone_before ? zone_before : "";
  for (int k = 0; k < 3; ++k) {
    // The log is rotated, and the new one gets the next part.
    if (k == 1) fs::rename(install.log(), install.LogFile("access.1.log"));
    if (turns[k].records > 0) install.Append(k);
    setenv("TZ", turns[k].zone, 1);
    EXPECT_EQ(cron.Run("shop"), "") << turns[k].zone;
    EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"),
              std::to_string(turns[k].records))
        << turns[k].zone;
  }
  if (zone_before) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
}

// tf-analyze from cron over a site its owner set up: only what an option
// names changes, and the patterns only by a new one.
TEST_F(SharedSitesTest, TfAnalyzeKeepsTheSettingsOfASiteItDidNotMake) {
  SharedInstall install;
  const std::string other = install.LogFile("other.log");
  std::string database = install.MakeSite("shop", {other, install.log()});
  {
    auto& console = static_cast<ConsoleProgram&>(install.Make(Kind::kConsole));
    ASSERT_TRUE(console.Edit("shop", [](CSite& site) {
      site.settings.Timezone = -3600;
      site.settings.DayStats = 0x5FB3F3E;  // no pages by name
      site.settings.PersonName = "owner";
    }));
  }
  install.Append(0);
  const std::string keys =
      "SELECT group_concat(Name || '=' || IntegerValue, ' ') FROM tblSettingsInteger WHERE Name IN "
      "('AutoTimezone', 'DayStats', 'HourStats', 'SessionTimelimit')";
  const std::string before = install.Value(database, keys);
  const std::string streams =
      "SELECT group_concat(pattern, ' ') FROM (SELECT substr(StringValue, 1, instr(StringValue, "
      "' {') - 1) AS pattern FROM tblSettingsString WHERE Name LIKE 'LogStream%' ORDER BY 1)";
  const std::string listed = install.Value(database, streams);
  TfAnalyzeProgram cron({install.log()});
  ASSERT_EQ(cron.Run("shop"), "");
  EXPECT_EQ(install.Value(database, keys), before);
  EXPECT_EQ(install.Setting(database, "Real", "Timezone"), "-3600.0");
  EXPECT_EQ(install.Setting(database, "String", "PersonName"), "owner");
  EXPECT_EQ(install.Value(database, streams), listed) << "the patterns stay as they were";
  EXPECT_EQ(install.Setting(database, "Integer", "stTotalRecords"), "1000");

  ASSERT_EQ(cron.Analyze("shop", {"--timezone", "7200"}).status, 0);
  EXPECT_EQ(install.Setting(database, "Real", "Timezone"), "7200.0") << "what an option names";
  EXPECT_EQ(install.Value(database, keys), before);
}

// A site's database that is there but shut to the account (root's, for
// root alone) is told by every program as the projects database is: it
// cannot be opened, and why. The programs said "Connection failure: unable
// to open database file", and the viewer's batch that the site had no
// processed information. Each runs as a member of the group; the database
// stays as it was, and nothing is made in its place.
TEST_F(SharedSitesTest, EveryProgramSaysASiteDatabaseShutToItCannotBeOpenedAndWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can shut a database to another account";
  // An account the system lists, so that the service trusts its console as
  // a member's: nobody, of the group nogroup.
  constexpr uid_t kMember = 65534;
  constexpr gid_t kGroup = 65534;
  SharedInstall install;
  const std::string database = install.MakeSite("shut1", {install.log()});
  install.Append(0);
  // The viewer finds the installation through the components.
  tf::test::StageInstall(install.path(), {"components"});
  tf::test::ShareInstallWithGroup(install.path(), kGroup);
  tf::test::ShareInstallWithGroup(install.LogFolder(), kGroup);
  const std::string shut = install.File(database);
  ASSERT_EQ(chmod(shut.c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(stat(shut.c_str(), &before), 0);
  const std::string content = tf::test::ReadFile(shut);
  tf::test::TempDir out;
  ASSERT_EQ(chmod(out.path().c_str(), 0777), 0);
  const std::string told = out.File("told");

  const auto view = [&] {
    return analyze::RunTfAnalyze(tf::test::BuildPath("viewer/TallyfoxGUI"),
                                 {"/d", out.path(), "/p", "shut1", "/s", "05/01/2025-05/31/2025"},
                                 true, tf::test::RegistryFile());
  };
  // Each program's line: what it says and, for the command-line ones, its
  // exit status.
  ASSERT_EQ(tf::test::RunAsMember(kMember, kGroup, 0007, [&] {
              std::string lines;
              {
                ConsoleProgram console;
                lines += "console||" + console.Run("shut1") + "\n";
              }
              {
                ServiceProgram service;
                lines += "service||" + service.Run("shut1") + "\n";
              }
              const analyze::AnalyzeResult analyzed =
                  TfAnalyzeProgram({install.log()}).Analyze("shut1", {});
              lines += "tf-analyze|" + std::to_string(analyzed.status) + "|" + analyzed.errors;
              const analyze::AnalyzeResult viewed = view();
              lines += "viewer batch|" + std::to_string(viewed.status) + "|" + viewed.errors;
              tf::test::WriteFile(told, lines);
              return 0;
            }),
            0);
  // The viewer's batch on the projects database shut the same way.
  const std::string projects = install.File("Tallyfox.mdb");
  ASSERT_EQ(chmod(projects.c_str(), 0600), 0);
  ASSERT_EQ(tf::test::RunAsMember(kMember, kGroup, 0007, [&] {
              const analyze::AnalyzeResult viewed = view();
              tf::test::WriteFile(told, tf::test::ReadFile(told) + "viewer batch, list shut|" +
                                            std::to_string(viewed.status) + "|" + viewed.errors);
              return 0;
            }),
            0);
  ASSERT_EQ(chmod(projects.c_str(), 0660), 0);
  const std::string cause =
      "The " + database + " database cannot be opened: The file could not be accessed.";
  const struct {
    const char *program, *status;
    std::string says;
  } table[] = {
      {"console", "", cause},
      {"service", "", cause},
      {"tf-analyze", "1",
       "tf-analyze: the site shut1: " + cause + "\ntf-analyze: the analysis did not run: " + cause},
      {"viewer batch", "1", "Report Error: The report could not be made: " + cause},
      {"viewer batch, list shut", "1",
       "Tallyfox Desktop Report Viewer: The project list cannot be read from '" + projects +
           "': The Tallyfox.mdb database cannot be opened: The file could not be accessed."},
  };
  std::string expected;
  for (const auto& row : table) {
    expected += std::string(row.program) + "|" + row.status + "|" + row.says + "\n";
  }
  EXPECT_EQ(tf::test::ReadFile(told), expected);

  struct stat after {};
  ASSERT_EQ(stat(shut.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(tf::test::ReadFile(shut), content);
  EXPECT_FALSE(fs::exists(shut + "-wal"));
  EXPECT_EQ(install.Value("Tallyfox.mdb", "SELECT count(*) FROM tblProjects"), "1")
      << "no site made";
}

}  // namespace
}  // namespace tf::service::test
