// TFserver -foreground as a whole: readiness told to a stand-in service
// manager, a site with the bundled samples created through the protocol and
// analysed on its schedule, its status changes broadcast, and SIGTERM
// ending it with status 0 and the site's statistics stored.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/store/install_folder.h"
#include "engine/site/item_category.h"
#include "engine/common/tagged_record.h"
#include "engine/logs/log_stream.h"
#include "engine/site/site.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "support/tallyfox_key.h"
#include "program_run.h"
#include "service_fixture.h"
#include "test_client.h"

extern char** environ;

namespace tf::service::test {
namespace {

constexpr int kDeadlineMs = 120000;

// A datagram socket where the service's notifications arrive, as systemd's.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    descriptor_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    timeval limit{kDeadlineMs / 1000, 0};
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~NotifySocket() { close(descriptor_); }
  // Messages until one contains `word`; false when none came in time.
  bool WaitFor(const std::string& word) {
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(descriptor_, buffer, sizeof buffer, 0);
      if (n < 0) return false;
      if (std::string(buffer, static_cast<std::size_t>(n)).find(word) != std::string::npos) {
        return true;
      }
    }
  }

 private:
  std::string path_;
  int descriptor_ = -1;
};

int FreePort() {
  net::Socket probe;
  net::Listen(probe, net::Endpoint{Loopback(1), 0}, 1);
  net::Endpoint at;
  net::LocalEndpoint(probe, at);
  return at.port;
}

// Whether a client end of a connection to `port` waits for the ack of its
// close (FIN_WAIT1) in the kernel's table.
bool AnyUnacknowledgedClose(int port) {
  char to_port[8];
  std::snprintf(to_port, sizeof to_port, ":%04X", static_cast<unsigned>(port));
  std::istringstream table(tf::test::ReadFile("/proc/net/tcp"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote.size() > 5 && remote.substr(remote.size() - 5) == to_port && state == "04") {
      return true;
    }
  }
  return false;
}

// TFserver over a fresh install folder, listening on 127.0.0.1 at a free
// port, with a stand-in for systemd's notify socket and its event lines
// mirrored to a file and its standard error kept. With no switch it runs
// as systemd starts it.
class RunningService {
 public:
  explicit RunningService(const std::string& mode_switch)
      : port_(FreePort()), notify_(install_.File("notify")) {
    EXPECT_TRUE(tf::test::SetTallyfoxString("TallyfoxAddress", "127.0.0.1"));
    registry::Key key;
    EXPECT_EQ(registry::Key::Open(tf::test::kTallyfoxKey, registry::KEY_ALL_ACCESS, &key), 0);
    EXPECT_EQ(key.SetDword("TallyfoxPort", static_cast<std::uint32_t>(port_)), 0);
    setenv("NOTIFY_SOCKET", install_.File("notify").c_str(), 1);
    setenv("TALLYFOX_EVENT_MIRROR", install_.File("events.txt").c_str(), 1);
    std::string program = tf::test::BuildPath("service/TFserver");
    std::vector<char*> argv = {program.data()};
    std::string word = mode_switch;
    if (!word.empty()) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, install_.File("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("NOTIFY_SOCKET");
    unsetenv("TALLYFOX_EVENT_MIRROR");
  }
  // Ends a service that a failed test left running.
  ~RunningService() {
    if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
  }
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  bool Ready() { return notify_.WaitFor("READY=1"); }
  // SIGTERM; true when it told systemd it stops and exited with status 0.
  bool Stop() {
    if (kill(pid_, SIGTERM) != 0 || !notify_.WaitFor("STOPPING=1")) return false;
    int status = 0;
    pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  void Pause() { kill(pid_, SIGSTOP); }
  void Resume() { kill(pid_, SIGCONT); }

  net::Endpoint endpoint() const { return {Loopback(1), port_}; }
  tf::test::InstallFolder& install() { return install_; }
  std::string events() const { return tf::test::ReadFile(install_.File("events.txt")); }
  std::string terminal() const { return tf::test::ReadFile(install_.File("stderr.txt")); }

 private:
  tf::test::InstallFolder install_;
  int port_;
  NotifySocket notify_;
  pid_t pid_ = -1;
};

TEST(ForegroundServiceTest, AnalysesOnScheduleAndStopsCleanly) {
  RunningService service("-foreground");
  ASSERT_TRUE(service.Ready());
  TestClient client;
  ASSERT_TRUE(client.Connect(service.endpoint(), Loopback(1)));
  ASSERT_TRUE(client.NextWithCode(MSG_LOGON_STATE, kDeadlineMs));
  client.Send(CMD_CREATE_SITE, 0, SampleSiteRecord());
  ASSERT_TRUE(client.NextWithCode(MSG_ACK, kDeadlineMs));
  // The scheduler's tick starts the due site; the run's end is broadcast.
  bool ran = false;
  while (auto status = client.NextWithCode(MSG_SITE_STATUS, kDeadlineMs)) {
    std::uint32_t state = 0;
    RecordGetInt(status->body, 10, state);
    if (state == kSiteRunning) ran = true;
    if (ran && state == kSiteIdle) break;
  }
  ASSERT_TRUE(ran);

  ASSERT_TRUE(service.Stop());
  tf::test::InstallFolder& install = service.install();
  EXPECT_NE(install.Value("Project0001.mdb", "SELECT COUNT(*) FROM tblDay"), "0");
  EXPECT_NE(install.Value("Project0001.mdb",
                          "SELECT COUNT(*) FROM tblSettingsInteger WHERE Name='stTotalRecords' "
                          "AND IntegerValue > 0"),
            "0");
  std::string events = service.events();
  EXPECT_NE(events.find("I Finished analysis of Sample site."), std::string::npos);
  EXPECT_NE(events.find("I STOP command received"), std::string::npos);
  // In a terminal, the event lines are told there as well.
  std::string told = service.terminal();
  for (const std::string& line :
       std::vector<std::string>{"Listening on port " + std::to_string(service.endpoint().port),
                                "Beginning analysis of Sample site.",
                                "Finished analysis of Sample site."}) {
    EXPECT_NE(told.find("Tallyfox: " + line), std::string::npos) << line;
  }
  // What the service wrote is for its group only.
  for (const char* file : {"Project0001.mdb", "Project0001.txt"}) {
    struct stat status {};
    ASSERT_EQ(stat(install.File(file).c_str(), &status), 0) << file;
    EXPECT_EQ(status.st_mode & 0007, 0u) << file;
  }
}

TEST(ForegroundServiceTest, StartedBySystemdItsEventLinesSaySo) {
  RunningService service("");
  ASSERT_TRUE(service.Ready());
  ASSERT_TRUE(service.Stop());
  std::string events = service.events();
  for (const char* line : {"I Notifying systemd of Tallyfox service",
                           "I systemd successfully notified of Tallyfox service"}) {
    EXPECT_NE(events.find(line), std::string::npos) << line << "\n" << events;
  }
  EXPECT_EQ(events.find("SCM"), std::string::npos);
}

// A local account other than root and the service's group connects while
// the service is busy elsewhere (here: stopped), sends a change of the
// remote logon and settings that open remote access, and closes before the
// service accepts the connection. Its end of it is gone by then, so nothing
// shows who sent the commands: they count as a remote console's, refused.
TEST(ForegroundServiceTest, CommandsOfAConsoleThatClosedBeforeItWasAcceptedAreNotTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the console as \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  RunningService service("");
  ASSERT_TRUE(service.Ready());
  service.Pause();
  ProgramRun attack = RunForOutputAs(
      *nobody, {TF_CLOSING_CONSOLE_PROBE, std::to_string(service.endpoint().port), "0", "mallory",
                "stolen"});
  // As an attacker would: until the close is acknowledged, the kernel
  // still shows the closing account's uid; after, uid 0.
  ASSERT_TRUE(Eventually([&] { return !AnyUnacknowledgedClose(service.endpoint().port); }));
  service.Resume();
  ASSERT_EQ(attack.status, 0);
  // The remote logon it asked for does not open the service.
  TestClient console;
  ASSERT_TRUE(console.Connect(service.endpoint(), Loopback(2)));
  auto first = console.Next(kDeadlineMs);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, MSG_ERROR_BOX);
  EXPECT_EQ(DecodeTextBox(first->body).text,
            "This Tallyfox server does not allow remote connections");
  console.Close();
  ASSERT_TRUE(service.Stop());
  std::string events = service.events();
  EXPECT_NE(events.find("is neither root nor in the group tallyfox"), std::string::npos) << events;
}

TEST(ForegroundServiceTest, AStartThatFailsSaysWhyOnTheTerminal) {
  tf::test::TempDir empty;
  ASSERT_TRUE(tf::test::SetTallyfoxString("Path", empty.path()));
  ProgramRun run =
      RunForOutput({tf::test::BuildPath("service/TFserver"), "-foreground"}, Stream::kErrors);
  EXPECT_EQ(run.status, 1);
  for (const std::string& line : std::vector<std::string>{
           "Tallyfox: warning: Error opening TallyfoxSystem.mdb database: The TallyfoxSystem.mdb "
        "database does not exist",
        "Tallyfox: error: Unable to open TallyfoxSystem.mdb database",
        "Tallyfox: error: The install folder is " + empty.path(),
        "Tallyfox: error: Unable to start Tallyfox service"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tf::service::test
