// The command server over loopback: logon, the commands, bad frames, and
// connections that end in every state.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/common/message_box.h"
#include "engine/common/tagged_record.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "service/frame.h"
#include "service/message_bodies.h"
#include "service/event_log.h"
#include "service/protocol.h"
#include "largest_site.h"
#include "service_fixture.h"
#include "support/tallyfox_key.h"

namespace tf::service::test {
namespace {

std::string SiteRecordNamed(const std::string& name) {
  std::string record;
  RecordPutString(record, 100, name);
  RecordPutInt(record, 101, 77);  // a client's wish for the ID
  RecordPutEnd(record);
  return record;
}

// The answer to the command just sent: "CAPTION (FLAGS): TEXT" for an
// error box, else its code.
std::string Answer(TestClient& client) {
  auto answer = client.Next();
  if (!answer) return "no answer";
  if (answer->code != MSG_ERROR_BOX) return "code " + std::to_string(answer->code);
  TextBox box = DecodeTextBox(answer->body);
  return box.caption + " (" + std::to_string(box.flags) + "): " + box.text;
}

// The largest body a frame takes (20 header bytes, 1,000,000 in all): one
// string field (tag 98, the include filter) and the end mark.
std::string LargestFrameBody() {
  std::string record;
  RecordPutString(record, 98, std::string(1000000 - 20 - 5, 'x'));
  RecordPutEnd(record);
  return record;
}

// The service's end of a client's connection: the server runs in the
// test's process, so its descriptor is among the process's own.
int ServiceEndOf(const TestClient& client) {
  net::Endpoint own;
  if (net::LocalEndpoint(client.socket(), own) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (fd == client.socket().descriptor() ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
      continue;
    }
    if (peer.sin_family == AF_INET && ntohs(peer.sin_port) == own.port &&
        std::memcmp(&peer.sin_addr, &own.address, sizeof own.address) == 0) {
      return fd;
    }
  }
  return -1;
}

using ServerTest = ServiceTest;

TEST_F(ServerTest, LocalClientIsLoggedOnAtOnceAndHearsItsStateFirst) {
  auto client = Connect();
  auto state = client->Next();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, MSG_LOGON_STATE);
  EXPECT_EQ(state->message_class, kMessageCommand);
  EXPECT_EQ(IntField(state->body, 10), 0u);  // not remote
}

// A frame written after another (an answer after notices) is not held
// back until the console acknowledges the one before.
TEST_F(ServerTest, EveryConnectionSendsEachFrameAsItIsWritten) {
  AllowRemote("admin", "secret");
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    auto client = Connect(remote);
    ASSERT_TRUE(client->Next());  // its logon state or challenge: it is served
    const int end = ServiceEndOf(*client);
    ASSERT_GE(end, 0);
    int on = 0;
    socklen_t size = sizeof on;
    ASSERT_EQ(getsockopt(end, IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0);
  }
}

TEST_F(ServerTest, EngineMessageBoxWithNoClientReachesTheNextClientThatLogsOn) {
  ShowMessageBox("Unable to open the database", "Database error", 16);
  auto client = Connect();
  auto alert = client->Next();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->code, MSG_ALERT);
  EXPECT_EQ(alert->message_class, kMessageNotification);
  EXPECT_EQ(DecodeTextBox(alert->body).text, "Unable to open the database");
  auto state = client->Next();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, MSG_LOGON_STATE);
}

TEST_F(ServerTest, AlertWaitsWhileOnlyAPeerThatHasNotLoggedOnIsConnected) {
  AllowRemote("admin", "secret");
  auto stranger = Connect(true);
  ASSERT_TRUE(stranger->NextWithCode(MSG_LOGON_CHALLENGE));
  ShowMessageBox("Template missing", "Error", 16);
  stranger->FinishSending();
  int frames = -1;
  EXPECT_TRUE(stranger->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
  auto client = Connect();
  auto alert = client->Next();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->code, MSG_ALERT);
}

TEST_F(ServerTest, RefusedRemoteClientGetsExactlyOneErrorBoxAndNoChallenge) {
  // Remote access off, then on without a logon name and password.
  for (bool allowed : {false, true}) {
    installation().ChangeSettings(
        [allowed](SystemSettings& system) { system.AllowRemoteAccess = allowed; });
    auto client = Connect(true);
    auto box = client->Next();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->code, MSG_ERROR_BOX);
    TextBox text = DecodeTextBox(box->body);
    EXPECT_EQ(text.text, "This Tallyfox server does not allow remote connections");
    EXPECT_EQ(text.caption, "Connecton rejected");
    EXPECT_EQ(text.flags, 16u);
    client->FinishSending();
    int more = -1;
    EXPECT_TRUE(client->WaitForClose(&more));
    EXPECT_EQ(more, 0);
  }
  EXPECT_TRUE(Eventually([this] { return server_->session_count() == 0; }));
}

TEST_F(ServerTest, LogonAnswersTheChallenge) {
  AllowRemote("Admin", "Secret");
  auto client = Connect(true);
  auto challenge = client->Next();
  ASSERT_TRUE(challenge);
  ASSERT_EQ(challenge->code, MSG_LOGON_CHALLENGE);
  std::uint32_t c = challenge->parameter;
  // Before logon: the second logon code, and any other command, are ignored.
  client->Send(CMD_LOGON2, 0, EncodeLogonRecord("Admin", "Secret", LogonCheck("Admin", "Secret", c)));
  client->Send(CMD_GET_ALL);
  // A check made with another challenge fails.
  client->Send(CMD_LOGON, 0,
               EncodeLogonRecord("Admin", "Secret", LogonCheck("Admin", "Secret", c + 1)));
  auto failure = client->Next();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, MSG_ERROR_BOX);
  EXPECT_EQ(DecodeTextBox(failure->body).caption, "Logon failure");
  // Name and password compare without regard to case.
  client->Send(CMD_LOGON, 0, EncodeLogonRecord("ADMIN", "secret", LogonCheck("ADMIN", "secret", c)));
  auto state = client->Next();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, MSG_LOGON_STATE);
  EXPECT_EQ(IntField(state->body, 10), 1u);
  EXPECT_EQ(IntField(state->body, 11), 1u);
  // After logon the second logon code is served too.
  client->Send(CMD_LOGON2, 0, EncodeLogonRecord("admin", "SECRET", LogonCheck("admin", "SECRET", c)));
  EXPECT_EQ(client->Next()->code, MSG_LOGON_STATE);
}

TEST_F(ServerTest, EmptyLogonNeverOpensTheService) {
  AllowRemote("", "");
  auto client = Connect(true);
  auto first = client->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, MSG_ERROR_BOX);
}

TEST_F(ServerTest, FiveFailedLogonsCloseTheConnection) {
  AllowRemote("admin", "secret");
  auto client = Connect(true);
  ASSERT_TRUE(client->NextWithCode(MSG_LOGON_CHALLENGE));
  for (int i = 0; i < 5; ++i) {
    client->Send(CMD_LOGON, 0, EncodeLogonRecord("admin", "guess", LogonCheck("admin", "guess", client->challenge())));
  }
  int boxes = 0;
  EXPECT_TRUE(client->WaitForClose(&boxes));
  EXPECT_EQ(boxes, 5);
}

TEST_F(ServerTest, LogonFieldsOverNinetyNineBytesAreRefused) {
  std::string long_name(100, 'a');
  AllowRemote(long_name, "secret");  // even when it would match
  auto client = Connect(true);
  auto challenge = client->NextWithCode(MSG_LOGON_CHALLENGE);
  ASSERT_TRUE(challenge);
  client->Send(CMD_LOGON, 0, EncodeLogonRecord(long_name, "secret", LogonCheck(long_name, "secret", challenge->parameter)));
  EXPECT_EQ(client->Next()->code, MSG_ERROR_BOX);
}

TEST_F(ServerTest, GetAllSendsTheListInOrderWithFreshSequences) {
  AddSite("One");
  AddSite("Two");
  AddSite("Three");
  auto client = LoggedOnClient();
  client->Send(CMD_GET_ALL);
  std::vector<std::uint32_t> codes;
  std::set<std::uint32_t> sequences;
  std::vector<std::string> names;
  while (auto message = client->Next()) {
    EXPECT_EQ(message->message_class, kMessageCommand);
    EXPECT_TRUE(sequences.insert(client->last_sequence()).second);
    codes.push_back(message->code);
    if (message->code == MSG_SITE_RECORD) names.push_back(TextField(message->body, 100));
    if (message->code == MSG_SITE_LIST_END) break;
  }
  std::vector<std::uint32_t> expected = {MSG_SYSTEM_SETTINGS, MSG_SITE_LIST_BEGIN};
  for (int i = 0; i < 3; ++i) {
    expected.push_back(MSG_SITE_RECORD);
    expected.push_back(MSG_SITE_STATUS);
  }
  expected.push_back(MSG_SITE_LIST_END);
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(names, (std::vector<std::string>{"Three", "Two", "One"}));
}

TEST_F(ServerTest, FrameLengthsOutsideTheLimitsEndTheConnection) {
  for (std::uint32_t length : {19u, 1000001u}) {
    auto client = LoggedOnClient();
    std::string header(kFrameHeaderSize, '\0');
    EncodeFrameHeader(FrameHeader{length, 1, CMD_GET_ALL, 0, 1}, header.data());
    client->SendRaw(header);
    EXPECT_TRUE(client->WaitForClose()) << length;
  }
  EXPECT_TRUE(Eventually([this] { return server_->session_count() == 0; }));
}

TEST_F(ServerTest, LargestFrameIsAcceptedAndOtherClassesAreDropped) {
  std::int32_t id = AddSite("Only");
  auto client = LoggedOnClient();
  const std::string record = LargestFrameBody();
  ASSERT_EQ(record.size() + 20, 1000000u);
  client->Send(9, 0, record);  // a code nobody serves, in the largest frame
  client->Send(CMD_GET_SITE_STATUS, static_cast<std::uint32_t>(id), {}, kMessageNotification);
  client->Send(CMD_GET_SITE_STATUS, static_cast<std::uint32_t>(id), {}, 0);
  client->Send(CMD_GET_SITE_STATUS, 999);  // no such site: nothing at all
  client->Send(CMD_STOP_ANALYSIS, static_cast<std::uint32_t>(id));  // idle: only an ack
  auto reply = client->Next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, MSG_ACK);
  client->Send(CMD_GET_SITE_STATUS, static_cast<std::uint32_t>(id));
  auto status = client->Next();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, MSG_SITE_STATUS);
  EXPECT_EQ(status->message_class, kMessageNotification);
}

TEST_F(ServerTest, MalformedBodyEndsTheConnection) {
  auto client = LoggedOnClient();
  client->SendRaw(BuildFrame(QueueMessage{1, CMD_CREATE_SITE, 0, std::string{'\x64', '\x05', 'a', 'b'}}, 3));
  EXPECT_TRUE(client->WaitForClose());
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_TRUE(sites().sites().empty());
}

TEST_F(ServerTest, CreateTakesANewIdAndRefusesADuplicateName) {
  std::int32_t first = AddSite("Shop");
  auto client = LoggedOnClient();
  auto watcher = LoggedOnClient();
  client->Send(CMD_CREATE_SITE, 0, SiteRecordNamed("Blog"));
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  auto record = watcher->NextWithCode(MSG_SITE_RECORD);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->message_class, kMessageNotification);
  EXPECT_EQ(static_cast<std::int32_t>(record->parameter), first + 1);
  EXPECT_EQ(TextField(record->body, 100), "Blog");
  EXPECT_EQ(watcher->Next()->code, MSG_SITE_STATUS);

  client->Send(CMD_CREATE_SITE, 0, SiteRecordNamed("sHOP"));
  auto refusal = client->NextWithCode(MSG_ERROR_BOX);
  ASSERT_TRUE(refusal);
  TextBox box = DecodeTextBox(refusal->body);
  EXPECT_EQ(box.caption, "Duplicate project name");
  EXPECT_EQ(box.flags, 17u);
  EXPECT_EQ(box.text,
            "An existing project already has the name 'sHOP'.\nPlease choose a different name "
            "for this project.");
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().sites().size(), 2u);
  EXPECT_NE(sites().Find(first + 1), nullptr);
  EXPECT_EQ(sites().Find(first + 1)->DatabaseName, DefaultDatabaseName(first + 1));
}

// Whether a process waits for a flock on the file, as the kernel shows it.
bool SomeoneWaitsFor(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(file.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A name another program gives while the service waits to add its site:
// the site is refused as a duplicate, with OK and Cancel as any duplicate
// name is.
TEST_F(ServerTest, NameGivenElsewhereMeanwhileIsRefusedAsADuplicate) {
  auto client = LoggedOnClient();
  // Another program adds a site meanwhile: it holds the list's lock.
  int other = open(install_->File("Tallyfox.ldb").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  client->Send(CMD_CREATE_SITE, 0, SiteRecordNamed("Shop"));
  // The service waits for the list before it looks at the name.
  ASSERT_TRUE(Eventually([&] { return SomeoneWaitsFor(install_->File("Tallyfox.ldb")); }));
  install_->Sql("Tallyfox.mdb",
                "INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) "
                "VALUES (50, 'shop', 'Project0050.mdb')");
  close(other);
  auto refusal = client->NextWithCode(MSG_ERROR_BOX);
  ASSERT_TRUE(refusal);
  TextBox box = DecodeTextBox(refusal->body);
  EXPECT_EQ(box.caption, "Duplicate project name");
  EXPECT_EQ(box.flags, 17u);
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_TRUE(sites().sites().empty());
}

// While another program added or removed a site (holding the list's lock
// file), a create or a removal through the service waited for it holding
// the site list: every listing waited too, and timed out. Only the change
// of the list waits now.
TEST_F(ServerTest, WhileAnotherProgramChangesTheListOnlyAChangeOfTheListWaits) {
  std::int32_t shop = AddSite("Shop");
  struct Case {
    std::uint32_t code;
    std::uint32_t site;
    std::string body;
  } cases[] = {{CMD_CREATE_SITE, 0, SiteRecordNamed("Blog")}, {CMD_REMOVE_SITE, static_cast<std::uint32_t>(shop), ""}};
  auto changer = LoggedOnClient();
  auto lister = LoggedOnClient();
  const std::string list_lock = install_->File("Tallyfox.ldb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int held = open(list_lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    changer->Send(c.code, c.site, c.body);
    ASSERT_TRUE(Eventually([&] { return SomeoneWaitsFor(list_lock); }));
    lister->Send(CMD_GET_ALL);
    EXPECT_TRUE(lister->NextWithCode(MSG_SITE_LIST_END)) << "the listing is answered meanwhile";
    close(held);
    EXPECT_TRUE(changer->NextWithCode(MSG_ACK)) << "the change is made once the list is free";
  }
}

TEST_F(ServerTest, RunningSiteIsNeitherRemovedNorResetNorModified) {
  std::int32_t id = AddSite("Busy");
  auto client = LoggedOnClient();
  client->Send(CMD_START_ANALYSIS, static_cast<std::uint32_t>(id));
  EXPECT_EQ(client->NextWithCode(MSG_ACK)->code, MSG_ACK);
  struct Case {
    std::uint32_t code;
    std::string caption;
  } cases[] = {{CMD_REMOVE_SITE, "Cannot remove site"},
               {CMD_RESET_SITE, "Cannot reset site"},
               {CMD_MODIFY_SITE, "Cannot modify site"},
               {CMD_GENERATE_REPORTS, "Cannot generate reports"}};
  for (const Case& c : cases) {
    client->Send(c.code, static_cast<std::uint32_t>(id), SiteRecordNamed("Busy"));
    auto box = client->NextWithCode(MSG_ERROR_BOX);
    ASSERT_TRUE(box);
    EXPECT_EQ(DecodeTextBox(box->body).caption, c.caption);
  }
  // Starting a running site only acknowledges: no second run takes a slot.
  client->Send(CMD_START_ANALYSIS, static_cast<std::uint32_t>(id));
  EXPECT_TRUE(client->NextWithCode(MSG_ACK));
  EXPECT_EQ(scheduler_->running_analyses(), 1);
  // The run's thread begins on its own time: the answers above need not
  // have waited for it.
  EXPECT_TRUE(Eventually([this] { return runs_.started() == 1; }));
}

TEST_F(ServerTest, UnknownSitesGetTheirErrorBoxes) {
  auto client = LoggedOnClient();
  struct Case {
    std::uint32_t code;
    std::string caption;
  } cases[] = {{CMD_REMOVE_SITE, "Error removing site"},
               {CMD_RESET_SITE, "Error resetting site"},
               {CMD_GENERATE_REPORTS, "Error for site"},
               {CMD_MODIFY_SITE, "Site update error"},
               {CMD_START_ANALYSIS, "Site error"},
               {CMD_STOP_ANALYSIS, "Site error"}};
  for (const Case& c : cases) {
    client->Send(c.code, 42, SiteRecordNamed("x"));
    auto box = client->Next();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->code, MSG_ERROR_BOX);
    EXPECT_EQ(DecodeTextBox(box->body).caption, c.caption);
  }
}

TEST_F(ServerTest, RemoveAcknowledgesAndTellsEveryone) {
  std::int32_t id = AddSite("Gone");
  auto client = LoggedOnClient();
  auto watcher = LoggedOnClient();
  client->Send(CMD_REMOVE_SITE, static_cast<std::uint32_t>(id));
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  auto removed = watcher->NextWithCode(MSG_SITE_REMOVED);
  ASSERT_TRUE(removed);
  EXPECT_EQ(static_cast<std::int32_t>(removed->parameter), id);
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().Find(id), nullptr);
}

TEST_F(ServerTest, StartWithNoFreeSlotMakesTheSitePending) {
  installation().ChangeSettings([](SystemSettings& system) { system.MaxAnalyses = 1; });
  std::int32_t first = AddSite("First");
  std::int32_t second = AddSite("Second");
  auto client = LoggedOnClient();
  client->Send(CMD_START_ANALYSIS, static_cast<std::uint32_t>(first));
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  client->Send(CMD_START_ANALYSIS, static_cast<std::uint32_t>(second));
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  CSite* site = sites().Find(second);
  EXPECT_EQ(site->state, kSitePending);
  EXPECT_EQ(site->StatusText(), "Waiting for other analyses to finish");
}

TEST_F(ServerTest, ModifyStoresTheSiteAndBroadcastsIt) {
  std::int32_t id = AddSite("Old name");
  auto client = LoggedOnClient();
  std::string record;
  RecordPutString(record, 100, "New name");
  RecordPutInt(record, 101, 999);
  RecordPutString(record, 2000, "/var/log/site/*.log");
  RecordPutEnd(record);
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), record);
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  auto broadcast = client->NextWithCode(MSG_SITE_RECORD);
  ASSERT_TRUE(broadcast);
  EXPECT_EQ(TextField(broadcast->body, 100), "New name");
  EXPECT_EQ(static_cast<std::int32_t>(IntField(broadcast->body, 101)), id);
  // The record goes out before the store; the connection's next command
  // is served once the change is stored.
  client->Send(CMD_GET_ALL);
  ASSERT_TRUE(client->NextWithCode(MSG_SITE_LIST_END));
  EXPECT_EQ(install_->Value("Tallyfox.mdb",
                            "SELECT ProjectName FROM tblProjects WHERE ProjectID=" + std::to_string(id)),
            "New name");
}

// A rename is the choice of a name, as an addition is: another site's name
// in any letter case, listed here or stored by another program and not
// listed yet, is refused with the duplicate box and nothing is stored; the
// site's own name in another case is its own.
TEST_F(ServerTest, ARenameTakesNoOtherSitesNameButItsOwnInAnotherCase) {
  AddSite("Alpha");
  const std::int32_t beta = AddSite("Beta");
  install_->Sql("Tallyfox.mdb",
                "INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) "
                "VALUES (50, 'Gamma', 'Project0050.mdb')");
  auto client = LoggedOnClient();
  auto stored_name = [&] {
    return install_->Value("Tallyfox.mdb", "SELECT ProjectName FROM tblProjects WHERE ProjectID=" +
                                               std::to_string(beta));
  };
  // A name is taken without the blanks around it, as the console's sheet
  // takes it.
  const std::pair<std::string, std::string> names[] = {
      {"ALPHA", "ALPHA"}, {"alpha", "alpha"}, {"gAMMA", "gAMMA"}, {" Alpha\t", "Alpha"}};
  for (const auto& [sent, name] : names) {
    client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(beta), SiteRecordNamed(sent));
    EXPECT_EQ(Answer(*client), "Duplicate project name (17): An existing project already has the "
                               "name '" + name + "'.\nPlease choose a different name for this project.");
    EXPECT_EQ(stored_name(), "Beta");
  }
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(beta), SiteRecordNamed("BETA"));
  EXPECT_EQ(Answer(*client), "code " + std::to_string(MSG_ACK));
  client->Send(CMD_GET_ALL);
  ASSERT_TRUE(client->NextWithCode(MSG_SITE_LIST_END));
  EXPECT_EQ(stored_name(), "BETA");
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().Find(beta)->ProjectName, "BETA");
}

// A site record without a name, or with blanks for one, is none a console
// sends (its sheet asks for a name): refused, and nothing stored.
TEST_F(ServerTest, ARecordWithoutANameIsRefused) {
  const std::int32_t id = AddSite("Shop");
  auto client = LoggedOnClient();
  std::string no_name;
  RecordPutInt(no_name, 101, 77);
  RecordPutString(no_name, 2000, "/var/log/site/*.log");
  RecordPutEnd(no_name);
  for (const std::string& record : {no_name, SiteRecordNamed(" \t ")}) {
    for (std::uint32_t code : {CMD_CREATE_SITE, CMD_MODIFY_SITE}) {
      client->Send(code, static_cast<std::uint32_t>(id), record);
      EXPECT_EQ(Answer(*client), "Site update error (16): You must specify a project name") << code;
    }
  }
  EXPECT_EQ(install_->Value("Tallyfox.mdb", "SELECT group_concat(ProjectName) FROM tblProjects"),
            "Shop");
  std::lock_guard<std::recursive_mutex> lock(sites().mutex());
  EXPECT_EQ(sites().sites().size(), 1u);
  EXPECT_TRUE(sites().Find(id)->log_streams.empty());
}

// The two commands that carry a site record, each as it names the site
// (`id` for the modify) and the caption it refuses a record with.
struct RecordCommand {
  std::uint32_t code;
  std::uint32_t parameter;
  std::string caption;
};
std::vector<RecordCommand> CreateAndModify(std::int32_t id) {
  return {{CMD_CREATE_SITE, 0, "Error creating site"},
          {CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), "Site update error"}};
}

// A fixed time zone no run can count in (not a number, infinite, past a
// day) is refused by the create and the modify, and nothing is stored; a
// day either way is taken.
TEST_F(ServerTest, ATimeZoneOutsideADayIsRefusedByCreateAndModify) {
  const std::int32_t id = AddSite("Shop");
  std::string database;
  double zone_before = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    database = sites().Find(id)->DatabaseName;
    zone_before = sites().Find(id)->settings.Timezone;
  }
  auto client = LoggedOnClient();
  auto zoned = [](double zone) {
    std::string record;
    RecordPutString(record, 100, "Zoned");
    RecordPutDouble(record, 36, zone);
    RecordPutEnd(record);
    return record;
  };
  const std::pair<double, std::string> refused[] = {
      {std::nan(""), "nan"}, {HUGE_VAL, "inf"},   {-HUGE_VAL, "-inf"},
      {1e300, "1e+300"},     {86401, "86401"},    {-86400.5, "-86400.5"},
  };
  for (const auto& [zone, told] : refused) {
    for (const RecordCommand& command : CreateAndModify(id)) {
      client->Send(command.code, command.parameter, zoned(zone));
      EXPECT_EQ(Answer(*client), "Site update error (16): The fixed time zone must be within a day "
                                 "(-86400 to 86400): " + told)
          << command.code;
    }
  }
  EXPECT_EQ(install_->Value("Tallyfox.mdb", "SELECT group_concat(ProjectName) FROM tblProjects"),
            "Shop");
  {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    EXPECT_EQ(sites().sites().size(), 1u);
    EXPECT_EQ(sites().Find(id)->settings.Timezone, zone_before);
  }
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), zoned(-86400));
  EXPECT_EQ(Answer(*client), "code " + std::to_string(MSG_ACK));
  client->Send(CMD_GET_ALL);
  ASSERT_TRUE(client->NextWithCode(MSG_SITE_LIST_END));
  EXPECT_EQ(install_->Value(database, "SELECT RealValue FROM tblSettingsReal WHERE Name='Timezone'"),
            "-86400.0");
}

// The largest site the bounds allow goes to the service, comes back to a
// console in one frame, and goes back with only its notes changed: every
// pattern, page (name and date) and filter line stays. A record with one
// thing past a bound is then refused as a whole with what a site may have,
// and the site stays as it was.
TEST_F(ServerTest, TheLargestSiteGoesThroughAndBackAndWhatPassesABoundIsRefused) {
  std::int32_t id = AddSite("Roomy");
  auto client = LoggedOnClient();
  CSite largest(installation());
  tf::test::FillLargestSite(largest);
  largest.settings.EnableSchedule = 0;  // no run meanwhile
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), EncodeSiteRecord(largest));
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  auto sent = client->NextWithCode(MSG_SITE_RECORD);
  ASSERT_TRUE(sent);
  CSite console(installation());
  DecodeSiteRecord(sent->body, console);
  console.settings.Notes = "only the notes";
  client->Send(CMD_MODIFY_SITE, static_cast<std::uint32_t>(id), EncodeSiteRecord(console));
  ASSERT_TRUE(client->NextWithCode(MSG_ACK));
  ASSERT_TRUE(client->NextWithCode(MSG_SITE_RECORD));
  auto check = [&](const char* when) {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    const CSite& site = *sites().Find(id);
    EXPECT_EQ(site.settings.Notes, "only the notes") << when;
    EXPECT_EQ(site.log_streams.size(), kMaxLogFilePatterns) << when;
    EXPECT_EQ(tf::test::SortedPages(site), tf::test::SortedPages(largest)) << when;
    EXPECT_EQ(site.settings.LogIncludeFilter, largest.settings.LogIncludeFilter) << when;
    EXPECT_EQ(site.settings.LogExcludeFilter, largest.settings.LogExcludeFilter) << when;
  };
  check("sent back");

  auto record = [](const std::function<void(std::string&)>& fill) {
    std::string body;
    RecordPutString(body, 100, "refused");
    fill(body);
    RecordPutEnd(body);
    return body;
  };
  struct Case {
    std::string record;
    std::string refusal;
  } cases[] = {
      {record([](std::string& body) {
         for (std::uint32_t n = 0; n <= kMaxLogFilePatterns; ++n) {
           RecordPutString(body, 2000 + n, "/logs/" + std::to_string(n) + ".log");
         }
       }),
       "A site can have at most 1000 log file specifications."},
      {record([](std::string& body) {
         for (std::uint32_t n = 0; n <= kMaxTargetPages; ++n) {
           RecordPutString(body, 1100 + n, "page" + std::to_string(n));
           RecordPutDouble(body, 1500 + n, 1.0);
         }
       }),
       "A site can have at most 400 target pages."},
      // The largest frame's body, one include filter.
      {LargestFrameBody(), "A log filter can be at most 250000 bytes long."},
  };
  for (const Case& c : cases) {
    for (const RecordCommand& command : CreateAndModify(id)) {
      client->Send(command.code, command.parameter, c.record);
      auto box = client->NextWithCode(MSG_ERROR_BOX);
      ASSERT_TRUE(box) << command.caption;
      TextBox refusal = DecodeTextBox(box->body);
      EXPECT_EQ(refusal.caption, command.caption);
      EXPECT_EQ(refusal.text, c.refusal);
      EXPECT_EQ(refusal.flags, 16u);
    }
  }
  client->Send(CMD_GET_ALL);
  EXPECT_TRUE(client->NextWithCode(MSG_SITE_LIST_END));
  {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    EXPECT_EQ(sites().sites().size(), 1u);
  }
  check("after the refusals");
}

TEST_F(ServerTest, SystemSettingsAreClampedStoredAndBroadcast) {
  auto client = LoggedOnClient();
  SystemSettings wanted;
  wanted.MaxAnalyses = 0;
  wanted.MaxDomainThreads = 5000;
  client->Send(CMD_SET_SYSTEM_SETTINGS, 0, EncodeSystemSettings(wanted));
  EXPECT_EQ(client->Next()->code, MSG_ACK);
  auto settings = client->Next();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->code, MSG_SYSTEM_SETTINGS);
  EXPECT_EQ(IntField(settings->body, 11), 1u);
  EXPECT_EQ(IntField(settings->body, 12), 1000u);
  EXPECT_EQ(install_->Value("Tallyfox.mdb",
                            "SELECT IntegerValue FROM tblSettingsInteger WHERE Name='MaxAnalyses'"),
            "1");
}

TEST_F(ServerTest, BroadcastReachesOnlyLoggedOnClientsByteForByte) {
  AllowRemote("admin", "secret");
  std::vector<std::unique_ptr<TestClient>> logged_on;
  for (int i = 0; i < 3; ++i) logged_on.push_back(LoggedOnClient());
  auto stranger = Connect(true);
  ASSERT_TRUE(stranger->NextWithCode(MSG_LOGON_CHALLENGE));
  std::int32_t id = AddSite("Watched");
  {
    std::lock_guard<std::recursive_mutex> lock(sites().mutex());
    scheduler_->BroadcastSiteRecord(*sites().Find(id));
  }
  std::string first_body;
  for (auto& client : logged_on) {
    auto record = client->NextWithCode(MSG_SITE_RECORD);
    ASSERT_TRUE(record);
    if (first_body.empty()) first_body = record->body;
    EXPECT_EQ(record->body, first_body);
  }
  stranger->FinishSending();
  int frames = -1;
  EXPECT_TRUE(stranger->WaitForClose(&frames));
  EXPECT_EQ(frames, 0);
}

// Each notice of a site (its record, then its status) leaves in one
// write, whenever the sender wakes: a packet socket shows each write as one
// packet. Frames keep their order, and each its own sequence.
TEST_F(ServerTest, ASitesRecordAndStatusLeaveInOneWrite) {
  const std::int32_t id = AddSite("Watched");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  net::Socket console(pair[1]);
  CClientConnection connection(net::Socket(pair[0]), 0, false, LogonSource{});
  clients_.LinkClient(connection);
  connection.StartThreads();
  constexpr int kNotices = 50;
  std::thread notices([&] {
    for (int i = 0; i < kNotices; ++i) {
      std::lock_guard<std::recursive_mutex> lock(sites().mutex());
      scheduler_->BroadcastSiteRecord(*sites().Find(id));
    }
  });
  int records = 0;
  std::size_t frames = 0;
  std::set<std::uint32_t> sequences;
  std::vector<char> packet(1 << 20);
  while (records < kNotices) {
    net::Transfer got = net::Receive(console, packet.data(), packet.size(), 30000);
    ASSERT_EQ(got.error, 0);
    ASSERT_GT(got.bytes, 0u);
    // A status may come alone (the engine's, paced); a record never does.
    bool status_due = false;
    for (std::size_t at = 0; at < got.bytes;) {
      ASSERT_GE(got.bytes - at, kFrameHeaderSize);
      const FrameHeader header = DecodeFrameHeader(packet.data() + at);
      ASSERT_GE(header.length, kFrameHeaderSize);
      ASSERT_LE(header.length, got.bytes - at) << "a frame split across writes";
      if (status_due) {
        EXPECT_EQ(header.code, MSG_SITE_STATUS) << "a record's status follows it";
      }
      status_due = header.code == MSG_SITE_RECORD;
      if (status_due) ++records;
      ++frames;
      sequences.insert(header.sequence);
      at += header.length;
    }
    EXPECT_FALSE(status_due) << "a record left without its status";
  }
  notices.join();
  EXPECT_EQ(sequences.size(), frames);
  clients_.UnlinkClient(connection);
}

TEST_F(ServerTest, DisconnectInAnyStateLeavesNoThreadBehind) {
  AllowRemote("admin", "secret");
  {
    auto challenged = Connect(true);
    ASSERT_TRUE(challenged->NextWithCode(MSG_LOGON_CHALLENGE));
    auto local = LoggedOnClient();
    local->Send(CMD_DISCONNECT);
    EXPECT_TRUE(local->WaitForClose());
  }
  EXPECT_TRUE(Eventually([this] { return server_->session_count() == 0 && clients_.Count() == 0; }));
}

TEST_F(ServerTest, ListenerOutlivesRunningOutOfDescriptors) {
  auto accept_failed = std::make_shared<std::atomic<bool>>(false);
  SetEventSink([accept_failed](Severity, std::string_view text) {
    if (text.find("Error accepting socket connection") != std::string_view::npos) *accept_failed = true;
  });
  std::size_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  rlimit previous{};
  getrlimit(RLIMIT_NOFILE, &previous);
  // The consoles' sockets take 8 of the 12 descriptors left, so the service
  // can accept 4 of them and runs out at the fifth.
  std::vector<std::unique_ptr<TestClient>> consoles(8);
  for (auto& console : consoles) {
    console = std::make_unique<TestClient>();
    ASSERT_TRUE(console->Open(Loopback(1)));
  }
  rlimit tight = previous;
  tight.rlim_cur = open + 12;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  for (auto& console : consoles) ASSERT_TRUE(console->ConnectTo(server_->endpoint()));
  bool ran_out = Eventually([&] { return accept_failed->load(); });
  for (int i = 0; i < 4; ++i) consoles[static_cast<std::size_t>(i)]->Close();
  setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_TRUE(ran_out);
  // The listener went on: the consoles that waited are served.
  for (std::size_t i = 4; i < consoles.size(); ++i) {
    EXPECT_TRUE(consoles[i]->NextWithCode(MSG_LOGON_STATE)) << i;
  }
}

// Whether the kernel still lists a TCP connection with that end, in its
// own notation ("0200007F:C350" for 127.0.0.2, port 50000).
bool ConnectionListed(net::Endpoint end) {
  char key[16];
  std::snprintf(key, sizeof key, "%08X:%04X", end.address, static_cast<unsigned>(end.port));
  return tf::test::ReadFile("/proc/net/tcp").find(key) != std::string::npos;
}

// A connection reset while it waits to be accepted has no peer by the time
// the service asks for one: it was told, and counted, as a client at
// 0.0.0.0. It is told with the address it came from.
TEST_F(ServerTest, AConnectionResetBeforeItIsAcceptedIsToldWithItsAddress) {
  // The listener is held in the line of a first connection while a second
  // one comes and is reset.
  auto events = std::make_shared<EventLines>();
  auto held = std::make_shared<std::atomic<bool>>(false);
  // Let go however the test ends, so that the server can stop.
  struct Release {
    std::promise<void> promise;
    bool done = false;
    void operator()() {
      if (!std::exchange(done, true)) promise.set_value();
    }
    ~Release() { (*this)(); }
  } release;
  std::shared_future<void> released = release.promise.get_future().share();
  SetEventSink([events, held, released](Severity, std::string_view text) {
    {
      std::lock_guard<std::mutex> guard(events->lock);
      events->lines.emplace_back(text);
    }
    if (text.find("client connection received") != std::string_view::npos && !held->exchange(true)) {
      released.wait();
    }
  });
  auto first = Connect();
  ASSERT_TRUE(Eventually([&] { return held->load(); }));
  net::Socket reset;
  ASSERT_EQ(net::OpenStream(reset), 0);
  ASSERT_EQ(net::Bind(reset, {Loopback(2), 0}), 0);
  ASSERT_EQ(net::ConnectWithin(reset, server_->endpoint(), TestClient::kDeadlineMs), 0);
  net::Endpoint from;
  ASSERT_EQ(net::LocalEndpoint(reset, from), 0);
  net::SetLinger(reset, 0);  // the close resets the connection
  close(reset.Release());
  const bool gone = Eventually([&] { return !ConnectionListed(from); });
  release();
  ASSERT_TRUE(gone);
  ASSERT_TRUE(Eventually([&] { return events->Count("client connection received") == 2; }));
  EXPECT_EQ(events->Count("0.0.0.0"), 0);
  EXPECT_EQ(events->Count("Remote client connection received from IP 127.0.0.2"), 1);
}

TEST_F(ServerTest, APortThatCannotBeBoundIsNeverSaidToBeListenedOn) {
  auto events = RecordEvents();
  const net::Endpoint taken = server_->endpoint();
  CommandServer second(installation(), clients_, *scheduler_, TestOptions());
  EXPECT_FALSE(second.Start(taken.address, taken.port));
  EXPECT_EQ(events->Count("Unable to bind to port " + std::to_string(taken.port)), 1);
  EXPECT_EQ(events->Count("Listening on port"), 0);
  RestartServer(TestOptions());
  EXPECT_EQ(events->Count("Listening on port " + std::to_string(server_->endpoint().port)), 1);
}

// The install writes the port; the registry is not the service's to write.
TEST_F(ServerTest, WithoutAPortValueTheServiceUsesItsDefaultAndWritesNothing) {
  tf::test::DeleteTallyfoxValue("TallyfoxPort");
  const std::string registry = tf::test::ReadFile(tf::test::RegistryFile());
  EXPECT_EQ(GetServicePort(), 5579);
  EXPECT_EQ(tf::test::ReadFile(tf::test::RegistryFile()), registry);
}

}  // namespace
}  // namespace tf::service::test
