// What the service lets through on a shared machine: local accounts other
// than root and the service's group, paths from consoles, connections that
// never log on, guessed passwords, consoles that half-close, and the
// commands whose work must not hold the site list (reset, reports,
// schedule changes, status floods).
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common/tagged_record.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "service/connection_notices.h"
#include "service/event_log.h"
#include "service/frame.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "private_network.h"
#include "program_run.h"
#include "service_fixture.h"

namespace tf::service::test {
namespace {

using namespace std::chrono_literals;

// What the console probe printed, run as the account `user`.
std::string RunProbeAs(const passwd& user, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {TF_CONSOLE_PROBE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunForOutputAs(user, command).output;
}

// A second account of the machine beside "nobody", which needs no entry of
// its own to hold sockets.
passwd OtherAccount() {
  passwd other{};
  other.pw_uid = other.pw_gid = 4242;
  return other;
}

// `count` consoles of the account at `from` that wait for their logon and
// never send it, kept until the run goes; its first line tells how many
// the service challenged ("challenged N").
std::unique_ptr<RunningProgram> IdleConsolesOf(const passwd& user, const std::string& port,
                                               std::size_t count, const std::string& from) {
  return std::make_unique<RunningProgram>(
      AsUser(user, {TF_IDLE_CONSOLE_PROBE, port, std::to_string(count), from}));
}

std::string SiteRecord(const std::string& name, std::uint32_t tag = 0, const std::string& path = {}) {
  std::string record;
  RecordPutString(record, 100, name);
  if (tag != 0) RecordPutString(record, tag, path);
  RecordPutEnd(record);
  return record;
}

// What the create and then the modify of the site `id` answer a site record
// with: "CAPTION: TEXT" of an error box, else the code of the answer.
std::vector<std::string> RefusalsOf(TestClient& client, std::int32_t id, const std::string& record) {
  std::vector<std::string> answers;
  for (std::uint32_t code : {CMD_CREATE_SITE, CMD_MODIFY_SITE}) {
    client.Send(code, code == CMD_MODIFY_SITE ? static_cast<std::uint32_t>(id) : 0, record);
    auto answer = client.Next();
    if (!answer || answer->code != MSG_ERROR_BOX) {
      answers.push_back(answer ? "code " + std::to_string(answer->code) : "no answer");
      continue;
    }
    TextBox box = DecodeTextBox(answer->body);
    answers.push_back(box.caption + ": " + box.text);
  }
  return answers;
}

std::vector<std::string> BothRefuse(const std::string& text) {
  return {"Site update error: " + text, "Site update error: " + text};
}

// A console at 127.0.0.<last> of the server.
std::unique_ptr<TestClient> ConnectFrom(const CommandServer& server, int last) {
  auto client = std::make_unique<TestClient>();
  EXPECT_TRUE(client->Connect(server.endpoint(), Loopback(last)));
  return client;
}

// Whether a console logs on with the name and password; false at once when
// it is refused instead of challenged.
bool LogsOn(TestClient& client, const std::string& name, const std::string& password) {
  auto first = client.Next();
  if (!first || first->code != MSG_LOGON_CHALLENGE) return false;
  client.Send(CMD_LOGON, 0,
              EncodeLogonRecord(name, password, LogonCheck(name, password, first->parameter)));
  auto answer = client.Next();
  return answer && answer->code == MSG_LOGON_STATE;
}

using GuardedAccessTest = ServiceTest;

TEST_F(GuardedAccessTest, ALocalAccountOutsideTheServiceGroupLogsOnLikeARemoteConsole) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the probe console as \"nobody\"";
  const passwd* found = getpwnam("nobody");
  ASSERT_NE(found, nullptr);
  const passwd nobody = *found;
  const std::string port = std::to_string(server_->endpoint().port);
  // Remote access off: refused as a remote console is.
  EXPECT_EQ(RunProbeAs(nobody, {port}), "first 6 remote 0\n");
  // On: challenged, and logged on with the remote name and password only.
  AllowRemote("admin", "secret");
  EXPECT_EQ(RunProbeAs(nobody, {port, "admin", "secret"}),
            "first 14 remote 0\nlogon 15 remote 1\n");
  // A member of the trusted group is logged on at once.
  CommandServer::Options options = TestOptions();
  options.trusted_group = nobody.pw_gid;
  RestartServer(options);
  EXPECT_EQ(RunProbeAs(nobody, {std::to_string(server_->endpoint().port)}),
            "first 15 remote 0\n");
}

// The attack as a local account would run it: connections left pending
// keep the listener busy, while one more sends a new remote logon and
// settings that open remote access, and closes before it is accepted. By
// then the kernel shows its end with uid 0, as if root's.
TEST_F(GuardedAccessTest, ALocalAccountCannotPassOffAConnectionItClosedAsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the console as \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string port = std::to_string(server_->endpoint().port);
  constexpr int kTries = 8;
  int logged_on = 0;
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(i);
    installation().ChangeSettings([](SystemSettings& system) {
      system.AllowRemoteAccess = false;
      system.RemoteLogonName = system.RemotePassword = "";
    });
    ProgramRun attack =
        RunForOutputAs(*nobody, {TF_CLOSING_CONSOLE_PROBE, port, "150", "mallory", "stolen"});
    ASSERT_EQ(attack.status, 0);
    ASSERT_TRUE(Eventually([this] { return server_->session_count() == 0; }));
    auto console = Connect(true);
    logged_on += LogsOn(*console, "mallory", "stolen");
  }
  EXPECT_EQ(logged_on, 0) << "of " << kTries;
}

TEST_F(GuardedAccessTest, RelativeOrClimbingPathsOrControlCharactersAreRefusedByCreateAndModify) {
  std::int32_t id = AddSite("Kept");
  auto client = LoggedOnClient();
  struct Case {
    std::uint32_t tag;
    std::string path;
    std::string field;
  } cases[] = {
      {65, "reports", "The report folder"},
      {65, "/srv/reports/a/../../escaped", "The report folder"},
      {2000, "logs/*.log", "The log file specification"},
      {2000, "/var/log/../../root/*.log", "The log file specification"},
      {17, "archive/..", "The log file archive folder"},
      {96, "/srv/../etc", "The local folder for FTP downloads"},
      // A NUL ends the path where it is opened, behind the check.
      {65, std::string("/x/..\0", 6), "The report folder"},
      {17, std::string("/x/..\0", 6), "The log file archive folder"},
      {96, std::string("/x/..\0", 6), "The local folder for FTP downloads"},
      {2000, std::string("/x/..\0/*.log", 12), "The log file specification"},
      {65, "/srv/re\nports", "The report folder"},
      {2000, "/var/log/\x1b[2J*.log", "The log file specification"},
      {17, "/srv/archive\x7f", "The log file archive folder"},
      // The C1 controls U+0080 to U+009F, and bytes that are no UTF-8.
      {65, "/srv/re\xC2\x85ports", "The report folder"},
      {2000, "/var/log/\xC2\x9B" "2J*.log", "The log file specification"},
      {17, "/srv/archive\xC2\x80", "The log file archive folder"},
      {96, "/srv/ftp\xC2\x9F", "The local folder for FTP downloads"},
      {65, "/srv/\xFF\xFE", "The report folder"},
      {2000, "/var/log/caf\xE9/*.log", "The log file specification"},
      {17, "/srv/\xC0\xAE\xC0\xAE/x", "The log file archive folder"},  // ".." overlong
      {96, "/srv/ftp\xE2\x82", "The local folder for FTP downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(RefusalsOf(*client, id, SiteRecord("Changed", c.tag, c.path)),
              BothRefuse(c.field + " must be a full path without \"..\" segments: " + c.path));
  }
  // A full path is taken.
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id),
               SiteRecord("Changed", 65, "/srv/reports/kept"));
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().sites().size(), 1u);
  EXPECT_EQ(sites().Find(id)->settings.RepDirectory, "/srv/reports/kept");
}

// A name of bytes that are no UTF-8 is refused as well; names and paths
// of any UTF-8 text, bytes 0x80 to 0x9F continuing their characters, are
// taken as the console's sheet sends them.
TEST_F(GuardedAccessTest, NamesAreUtf8TextAndUtf8PathsAreTaken) {
  const std::int32_t id = AddSite("Kept");
  auto client = LoggedOnClient();
  for (const std::string name : {"\xFF\xFE", "Caf\xE9", "Shop\xE2\x82"}) {
    EXPECT_EQ(RefusalsOf(*client, id, SiteRecord(name)),
              BothRefuse("The project name must be UTF-8 text"))
        << testing::PrintToString(name);
  }
  // "Café € 日本": C3 A9, E2 82 AC, E6 97 A5 E6 9C AC.
  const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
  CSite sheet(installation());
  sheet.ProjectName = text;
  sheet.settings.EnableSchedule = 0;  // no run meanwhile
  sheet.settings.RepDirectory = "/srv/" + text;
  sheet.settings.LogFileArchiveDirectory = "/srv/archive/" + text;
  sheet.settings.FtpLocalFolder = "/srv/ftp/" + text;
  sheet.log_streams.push_back(std::make_unique<CLogStream>("/var/log/" + text + "/*.log"));
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), EncodeSiteRecord(sheet));
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  const CSite& site = *sites().Find(id);
  EXPECT_EQ(site.ProjectName, text);
  EXPECT_EQ(site.settings.RepDirectory, sheet.settings.RepDirectory);
  EXPECT_EQ(site.settings.LogFileArchiveDirectory, sheet.settings.LogFileArchiveDirectory);
  EXPECT_EQ(site.settings.FtpLocalFolder, sheet.settings.FtpLocalFolder);
  ASSERT_EQ(site.log_streams.size(), 1u);
  EXPECT_EQ(site.log_streams.front()->file_pattern(), sheet.log_streams.front()->file_pattern());
}

TEST_F(GuardedAccessTest, AConsoleThatDoesNotLogOnInTimeIsClosed) {
  CommandServer::Options options = TestOptions();
  options.logon_deadline = 200ms;
  RestartServer(options);
  AllowRemote("admin", "secret");
  auto client = Connect(true);
  ASSERT_TRUE(client->NextWithCode(MSG_LOGON_CHALLENGE));
  int frames = -1;
  EXPECT_TRUE(client->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
}

TEST_F(GuardedAccessTest, BeforeLogonAFrameLargerThanALogonEndsTheConnection) {
  AllowRemote("admin", "secret");
  auto client = Connect(true);
  ASSERT_TRUE(client->NextWithCode(MSG_LOGON_CHALLENGE));
  std::string record;
  RecordPutString(record, 10, std::string(kMaxLogonFrameLength, 'a'));
  RecordPutEnd(record);
  client->Send(CMD_LOGON, 0, record);
  int frames = -1;
  EXPECT_TRUE(client->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
}

TEST_F(GuardedAccessTest, AfterARemoteLogonItsVeryNextFrameMayBeLarge) {
  AllowRemote("admin", "secret");
  auto client = Connect(true);
  ASSERT_TRUE(client->LogOn("admin", "secret"));
  const std::string site = SampleSiteRecord("Made at once");
  ASSERT_GT(kFrameHeaderSize + site.size(), kMaxLogonFrameLength);
  client->Send(CMD_CREATE_SITE, 0, site);
  auto answer = client->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, MSG_ACK);
}

TEST_F(GuardedAccessTest, ConnectionsWaitingForTheirLogonAreCappedButLocalOnesStillCome) {
  auto events = RecordEvents();
  CommandServer::Options options = TestOptions();
  options.most_waiting_for_logon = 2;
  RestartServer(options);
  AllowRemote("admin", "secret");
  auto first = Connect(true);
  auto second = Connect(true);
  ASSERT_TRUE(second->NextWithCode(MSG_LOGON_CHALLENGE));
  auto third = Connect(true);
  int frames = -1;
  EXPECT_TRUE(third->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(events->Count("Connection from IP 127.0.0.2 refused: 2 connections are waiting"), 1);
  EXPECT_TRUE(LoggedOnClient());
  // One that logs on makes room.
  ASSERT_TRUE(first->LogOn("admin", "secret"));
  auto fourth = Connect(true);
  EXPECT_TRUE(fourth->NextWithCode(MSG_LOGON_CHALLENGE));
}

// Consoles logged on, local or remote, may each hold a frame of a
// megabyte half sent and three threads: only so many are kept at once. One
// more local console is refused when it connects, a remote one at its
// logon, each told once; those within the bound are answered as before,
// and one that leaves makes room.
TEST_F(GuardedAccessTest, ConsolesLoggedOnAtOnceAreBounded) {
  auto events = RecordEvents();
  CommandServer::Options options = TestOptions();
  options.most_consoles = 2;
  RestartServer(options);
  AllowRemote("admin", "secret");
  auto holding = LoggedOnClient();
  char head[kFrameHeaderSize];
  EncodeFrameHeader(FrameHeader{kMaxFrameLength, kMessageCommand, CMD_CREATE_SITE, 0, 1}, head);
  holding->SendRaw(std::string(head, sizeof head));  // and never the body
  auto answered = LoggedOnClient();
  auto local = Connect();
  int frames = -1;
  EXPECT_TRUE(local->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
  auto remote = Connect(true);
  EXPECT_FALSE(LogsOn(*remote, "admin", "secret"));
  EXPECT_TRUE(remote->WaitForClose());
  answered->Send(CMD_GET_ALL);
  EXPECT_TRUE(answered->NextWithCode(MSG_SITE_LIST_END));
  EXPECT_EQ(events->Count("Connection from IP 127.0.0.1 refused: 2 consoles are logged on"), 1);
  EXPECT_EQ(events->Count("Logon for admin from 127.0.0.2 refused: 2 consoles are logged on"), 1);

  holding->Close();
  ASSERT_TRUE(Eventually([this] { return server_->session_count() == 1; }));
  auto next = Connect(true);
  EXPECT_TRUE(LogsOn(*next, "admin", "secret"));
}

TEST_F(GuardedAccessTest, ASourceHoldingEveryPlaceWithIdleConnectionsKeepsNoOtherOut) {
  auto events = RecordEvents();
  CommandServer::Options options = TestOptions();
  options.local_sources_by_account = false;  // 127.0.0.2 and 127.0.0.3 stand for two machines
  RestartServer(options);
  AllowRemote("admin", "secret");
  // Accepted in turn: the first few wait, the rest are refused at once.
  std::vector<std::unique_ptr<TestClient>> idle;
  for (std::size_t i = 0; i <= options.most_waiting_for_logon; ++i) {
    idle.push_back(ConnectFrom(*server_, 2));
  }
  auto other = ConnectFrom(*server_, 3);
  EXPECT_TRUE(LogsOn(*other, "admin", "secret"));
  EXPECT_GT(events->Count("Connection from IP 127.0.0.2 refused: " +
                          std::to_string(options.most_waiting_per_source) +
                          " connections from IP 127.0.0.2 are waiting for their logon"),
            0);
  // The places of the idle ones stay kept for them.
  EXPECT_TRUE(LogsOn(*idle.front(), "admin", "secret"));
}

TEST_F(GuardedAccessTest, WrongLogonsFromTheMachineSlowItsNextConnectionsAndEachIsTold) {
  auto events = RecordEvents();
  CommandServer::Options options = TestOptions();
  options.throttle.first_wait = 1ms;
  options.throttle.longest_wait = 4ms;
  RestartServer(options);
  AllowRemote("admin", "secret");
  auto guess = [](TestClient& client, const std::string& password) {
    client.Send(CMD_LOGON, 0,
                EncodeLogonRecord("admin", password,
                                  LogonCheck("admin", password, client.challenge())));
  };
  auto first = ConnectFrom(*server_, 2);
  EXPECT_FALSE(first->LogOn("admin", "guess"));  // takes the challenge
  for (int i = 0; i < 4; ++i) guess(*first, "guess");
  EXPECT_TRUE(first->WaitForClose());
  // A new connection of the same account, even from another loopback
  // address, starts no new count: its tries wait, and the right password
  // still opens it.
  auto second = ConnectFrom(*server_, 3);
  EXPECT_FALSE(second->LogOn("admin", "again"));
  for (int i = 0; i < 3; ++i) guess(*second, "again");
  guess(*second, "secret");
  auto state = second->NextWithCode(MSG_LOGON_STATE);
  ASSERT_TRUE(state);
  // The start of the waits is told once, and every wrong logon on its own.
  EXPECT_EQ(events->Count("Further logons from the local account with uid " +
                          std::to_string(geteuid()) + " wait: 5 wrong logons in a row"),
            1);
  EXPECT_EQ(events->Count("Invalid logon using name admin"), 9);
}

// One account of the machine holding its places with idle connections over
// loopback, renewed as they time out, kept every other account's console
// out, one tunnelled in over SSH included.
TEST_F(GuardedAccessTest, IdleConsolesOfOneLocalAccountKeepNoOtherLocalAccountOut) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run consoles as other accounts";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  AllowRemote("admin", "secret");
  const std::string port = std::to_string(server_->endpoint().port);
  const std::size_t places = TestOptions().most_waiting_per_source;
  auto idle = IdleConsolesOf(*nobody, port, places, "127.0.0.1");
  ASSERT_EQ(idle->ReadLine(), "challenged " + std::to_string(places));
  // Its own next one waits for no place ...
  EXPECT_EQ(IdleConsolesOf(*nobody, port, 1, "127.0.0.1")->ReadLine(), "challenged 0");
  // ... but another account's console logs on.
  EXPECT_EQ(RunProbeAs(OtherAccount(), {port, "admin", "secret"}),
            "first 14 remote 0\nlogon 15 remote 1\n");
}

// A local account flooding the service with connections had three event
// lines written for each (received, not in the group, refused), thousands
// a minute. Its connections beyond the first few of a minute are counted,
// and told in one line.
TEST_F(GuardedAccessTest, AFloodOfOneAccountsConnectionsIsToldInAFewLines) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run consoles as other accounts";
  auto events = RecordEvents();
  AllowRemote("admin", "secret");
  const std::string port = std::to_string(server_->endpoint().port);
  const std::size_t places = TestOptions().most_waiting_per_source;
  constexpr std::size_t kFlood = 200;
  auto flood = IdleConsolesOf(OtherAccount(), port, kFlood, "127.0.0.1");
  ASSERT_EQ(flood->ReadLine(), "challenged " + std::to_string(places));
  {
    std::lock_guard<std::mutex> guard(events->lock);
    EXPECT_LE(events->lines.size(), 2u * ConnectionNotices::kToldPerMinute);
  }
  server_->Stop();
  const std::size_t untold = kFlood - ConnectionNotices::kToldPerMinute;
  EXPECT_EQ(events->Count(std::to_string(untold) +
                          " further connections from the local account with uid 4242 within a "
                          "minute, " +
                          std::to_string(untold) + " of them refused, are not told one by one"),
            1);
}

// An address of the machine other than a loopback one (here in a network
// of the test's own) counted as a source of its own: its account had its
// guesses and its waiting places twice over.
TEST_F(GuardedAccessTest, AnotherAddressOfTheMachineGainsItsAccountNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run consoles as other accounts";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  auto events = RecordEvents();
  std::uint32_t second_address = 0;
  ASSERT_TRUE(net::ParseIpv4("192.0.2.2", second_address));
  const char* const kAddresses[] = {"127.0.0.1", "127.0.0.5", "192.0.2.2"};
  std::string failure;
  bool ran = RunInPrivateNetwork(second_address, [&] {
    CommandServer::Options options = TestOptions();
    options.throttle.first_wait = 1ms;
    options.throttle.longest_wait = 4ms;
    RestartServer(options);
    AllowRemote("admin", "secret");
    const std::string port = std::to_string(server_->endpoint().port);
    // The account's free tries are spent once, whichever address it tries from.
    for (const char* from : kAddresses) {
      for (int i = 0; i < options.throttle.free_tries; ++i) {
        EXPECT_EQ(RunProbeAs(*nobody, {port, "admin", "guess", from}),
                  "first 14 remote 0\nlogon 6 remote 0\n")
            << from;
      }
    }
    EXPECT_EQ(events->Count("Further logons from"), 1);
    // So are its waiting places; another account's are its own.
    ASSERT_TRUE(Eventually([this] { return server_->session_count() == 0; }));
    const std::size_t places = options.most_waiting_per_source;
    auto idle = IdleConsolesOf(*nobody, port, places, kAddresses[0]);
    ASSERT_EQ(idle->ReadLine(), "challenged " + std::to_string(places));
    for (const char* from : kAddresses) {
      EXPECT_EQ(IdleConsolesOf(*nobody, port, places, from)->ReadLine(), "challenged 0") << from;
    }
    EXPECT_EQ(IdleConsolesOf(OtherAccount(), port, 1, "192.0.2.2")->ReadLine(), "challenged 1");
  }, failure);
  if (!ran) GTEST_SKIP() << "no network of the test's own: " << failure;
}

// Guesses sent at once from many addresses of the machine are checked one
// after another, each after the wait the last one's failure set, not all
// together when one wait ends.
TEST_F(GuardedAccessTest, LogonsFromTheMachineAreCheckedOneAtATime) {
  constexpr auto kWait = 200ms;
  constexpr int kGuessers = 6;
  CommandServer::Options options = TestOptions();
  options.throttle = {1, kWait, kWait};
  RestartServer(options);
  AllowRemote("admin", "secret");
  auto first = ConnectFrom(*server_, 2);
  EXPECT_FALSE(first->LogOn("admin", "guess"));  // the waits begin
  const auto waits_began = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<TestClient>> guessers;
  std::vector<std::string> guesses;
  for (int i = 0; i < kGuessers; ++i) {
    guessers.push_back(ConnectFrom(*server_, 3 + i));
    auto challenge = guessers.back()->NextWithCode(MSG_LOGON_CHALLENGE);
    ASSERT_TRUE(challenge);
    guesses.push_back(
        EncodeLogonRecord("admin", "guess", LogonCheck("admin", "guess", challenge->parameter)));
  }
  for (int i = 0; i < kGuessers; ++i) guessers[i]->Send(CMD_LOGON, 0, guesses[i]);
  for (auto& guesser : guessers) {
    auto answer = guesser->Next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, MSG_ERROR_BOX);
  }
  // The last was checked a whole wait after each earlier one (less one
  // wait for what the clocks may differ by).
  EXPECT_GE(std::chrono::steady_clock::now() - waits_began, (kGuessers - 1) * kWait);
}

TEST_F(GuardedAccessTest, AConsoleThatHalfClosesGetsEveryAnswer) {
  std::int32_t id = AddSite("Answered");
  auto client = LoggedOnClient();
  constexpr int kRequests = 500;
  for (int i = 0; i < kRequests; ++i) client->Send(CMD_STOP_ANALYSIS, static_cast<std::uint32_t>(id));
  client->FinishSending();
  int frames = -1;
  EXPECT_TRUE(client->WaitForClose(&frames));
  EXPECT_EQ(frames, kRequests);
}

TEST_F(GuardedAccessTest, ARestartWithAConsoleStillConnectedBindsItsPortAtOnce) {
  auto client = LoggedOnClient();
  const net::Endpoint at = server_->endpoint();
  server_->Stop();
  server_ = std::make_unique<CommandServer>(installation(), clients_, *scheduler_, TestOptions());
  EXPECT_TRUE(server_->Start(at.address, at.port));
}

TEST_F(GuardedAccessTest, ManyStatusChangesReachTheConsolesPacedWithTheLastOneAlways) {
  std::int32_t id = AddSite("Busy");
  auto client = LoggedOnClient();
  constexpr int kChanges = 1000;
  for (int i = 1; i <= kChanges; ++i) {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    sites().Find(id)->SetStatus("Step " + std::to_string(i));
  }
  int statuses = 0;
  while (auto status = client->NextWithCode(MSG_SITE_STATUS)) {
    ++statuses;
    if (TextField(status->body, 11) == "Step " + std::to_string(kChanges)) break;
  }
  EXPECT_GT(statuses, 0);
  EXPECT_LT(statuses, 100);  // not one frame per change
  EXPECT_FALSE(client->Next(300));  // and nothing after the last
}

TEST_F(GuardedAccessTest, ChangeLogonTakesANewNameAndPasswordOnlyWithAValidCheck) {
  AllowRemote("admin", "secret");
  auto local = LoggedOnClient();
  // A local console was never challenged: its challenge is 0.
  local->Send(CMD_CHANGE_LOGON, 0, EncodeLogonRecord("boss", "hidden", LogonCheck("boss", "hidden", 1)));
  auto refusal = local->Next();
  ASSERT_TRUE(refusal);
  ASSERT_EQ(refusal->code, MSG_ERROR_BOX);
  EXPECT_EQ(DecodeTextBox(refusal->body).text, "The new logon information is invalid");
  EXPECT_EQ(DecodeTextBox(refusal->body).caption, "Error");
  local->Send(CMD_CHANGE_LOGON, 0, EncodeLogonRecord("boss", "hidden", LogonCheck("boss", "hidden", 0)));
  EXPECT_EQ(local->Next()->code, MSG_LOGON_STATE);
  auto remote = Connect(true);
  EXPECT_TRUE(remote->LogOn("boss", "hidden"));
  auto stale = Connect(true);
  EXPECT_FALSE(stale->LogOn("admin", "secret"));
}

// Runs of the real engine over the bundled samples.
class RealRunTest : public ServiceTest {
 protected:
  AnalysisHost::AnalysisRun Runs() override { return ServiceScheduler::ServiceRun(); }

  // Starts the site and waits for its run to end.
  void Analyse(TestClient& client, std::uint32_t id) {
    client.Send(CMD_START_ANALYSIS, id);
    bool ran = false;
    while (auto status = client.NextWithCode(MSG_SITE_STATUS)) {
      if (status->parameter != id) continue;
      std::uint32_t state = IntField(status->body, 10);
      if (state == kSiteRunning) ran = true;
      if (ran && state == kSiteIdle) return;
    }
    ADD_FAILURE() << "the run did not end";
  }
  std::string Hits() {
    return install_->Value("Project0001.mdb",
                           "SELECT SUM(Hits) FROM tblDay WHERE Category BETWEEN 101 AND 109");
  }
};

TEST_F(RealRunTest, AResetThroughTheServiceThenARunCountsTheLogsOnce) {
  auto client = LoggedOnClient();
  client->Send(CMD_CREATE_SITE, 0, SampleSiteRecord());
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  auto record = client->NextWithCode(MSG_SITE_RECORD);
  ASSERT_TRUE(record);
  const std::uint32_t id = record->parameter;
  Analyse(*client, id);
  const std::string once = Hits();
  ASSERT_NE(once, "");
  client->Send(CMD_RESET_SITE, id);
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  ASSERT_TRUE(client->NextWithCode(MSG_SITE_RECORD));  // sent once it is done
  EXPECT_EQ(Hits(), "(null)");  // no row left
  Analyse(*client, id);
  EXPECT_EQ(Hits(), once);
}

TEST_F(GuardedAccessTest, ReportsAreWrittenWithoutHoldingTheSiteList) {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, released = false;
  };
  auto gate = std::make_shared<Gate>();
  CommandServer::Options options = TestOptions();
  options.make_reports = [gate](CSite&, std::string&, std::size_t) {
    std::unique_lock<std::mutex> lock(gate->lock);
    gate->started = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->released; });
    return true;
  };
  RestartServer(options);
  std::int32_t id = AddSite("Reported");
  std::int32_t other = AddSite("Other");
  auto asking = LoggedOnClient();
  auto other_console = LoggedOnClient();
  asking->Send(CMD_GENERATE_REPORTS, static_cast<std::uint32_t>(id));
  ASSERT_TRUE(asking->NextWithCode(MSG_ACK));
  {
    std::unique_lock<std::mutex> lock(gate->lock);
    ASSERT_TRUE(gate->changed.wait_for(lock, 30s, [&] { return gate->started; }));
  }
  // Meanwhile the scheduler ticks and other consoles are served ...
  scheduler_->Tick();
  other_console->Send(CMD_GET_ALL);
  EXPECT_TRUE(other_console->NextWithCode(MSG_SITE_LIST_END));
  other_console->Send(CMD_STOP_ANALYSIS, static_cast<std::uint32_t>(other));
  EXPECT_TRUE(other_console->NextWithCode(MSG_ACK));
  // ... but a removal of the reported site waits for its reports.
  other_console->Send(CMD_REMOVE_SITE, static_cast<std::uint32_t>(id));
  EXPECT_FALSE(other_console->Next(300));
  {
    std::lock_guard<std::mutex> lock(gate->lock);
    gate->released = true;
  }
  gate->changed.notify_all();
  EXPECT_TRUE(other_console->NextWithCode(MSG_ACK));
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().Find(id), nullptr);
}

}  // namespace
}  // namespace tf::service::test
