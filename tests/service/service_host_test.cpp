// TFserver's switches, its unit file, and the service manager's messages.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "program_run.h"
#include "service_fixture.h"
#include "service/command_server.h"
#include "service/event_log.h"
#include "platform/svchost/service_manager.h"
#include "service/service_host.h"
#include "support/test_support.h"

// Needed for posix_spawn below, which hands the child this process's environment, including
// TALLYFOX_EVENT_MIRROR set just before.
extern char** environ;

namespace tf::service {
namespace {

// The rows show how the switches are parsed. The last recognised switch decides the mode. Letter
// case is ignored. An argument with neither a leading '-' nor '/' is passed over. An unknown
// switch anywhere gives kUnknownSwitch.
TEST(ServiceSwitchesTest, LastRecognisedSwitchWins) {
  struct Case {
    std::vector<std::string> arguments;
    ServiceMode mode;
  } cases[] = {
      {{}, ServiceMode::kService},
      {{"-install"}, ServiceMode::kInstall},
      {{"/INSTALL"}, ServiceMode::kInstall},
      {{"install"}, ServiceMode::kService},  // neither "-" nor "/"
      {{"-remove"}, ServiceMode::kUninstall},
      {{"/Uninstall"}, ServiceMode::kUninstall},
      {{"-debug"}, ServiceMode::kDebug},
      {{"-?"}, ServiceMode::kHelp},
      {{"/help"}, ServiceMode::kHelp},
      {{"-foreground"}, ServiceMode::kForeground},
      {{"-install", "stray", "-remove"}, ServiceMode::kUninstall},
      {{"-help", "-bogus"}, ServiceMode::kUnknownSwitch},
      {{"/nonsense", "-install"}, ServiceMode::kUnknownSwitch},
  };
  for (const Case& c : cases) {
    // PrintToString puts the case's arguments into the failure message, since the loop itself does
    // not say which case failed.
    EXPECT_EQ(ParseServiceSwitches(c.arguments), c.mode) << ::testing::PrintToString(c.arguments);
  }
}

// Runs the built TFserver binary. Help goes to standard output with status 0, while the usage for
// an unknown switch is read from the error stream with status 2.
TEST(ProgramSwitchesTest, HelpNamesEverySwitchAndAnUnknownOneGetsTheUsageAndStatus2) {
  const std::string program = tf::test::BuildPath("service/TFserver");
  service::test::ProgramRun help = service::test::RunForOutput({program, "-help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, UsageText());
  // Each name is checked on its own as well, so a usage text that lacks one of these switches
  // fails even when output and UsageText agree.
  for (const char* name : {"-install", "-remove", "-uninstall", "-foreground", "-debug", "-help",
                           "-?"}) {
    EXPECT_NE(help.output.find(name), std::string::npos) << name;
  }
  service::test::ProgramRun wrong = service::test::RunForOutput({program, "-bogus"}, service::test::Stream::kErrors);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.output, UsageText());
}

TEST(UnitFileTest, NotifyServiceRestartedOnFailure) {
  std::string text = svchost::ServiceUnitText({"Tallyfox web analyzer",
                                               "/opt/tallyfox/TFserver",
                                               {"TALLYFOX_REGISTRY=/x/registry"},
                                               "tallyfox",
                                               "tallyfox",
                                               "0007"});
  // Each expected line includes its newline, so a match must end the value there: User=tallyfoxes
  // would not pass for User=tallyfox.
  for (const char* line : {"Type=notify\n", "ExecStart=\"/opt/tallyfox/TFserver\"\n",
                           "Restart=on-failure\n", "Environment=\"TALLYFOX_REGISTRY=/x/registry\"\n",
                           "User=tallyfox\n", "Group=tallyfox\n", "UMask=0007\n",
                           "WantedBy=multi-user.target\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// Runs TFserver with the switch; its exit status.
int RunTfserver(const std::string& option, const std::string& unit_folder) {
  // TALLYFOX_UNIT_DIR is set only around the child's run and unset right after, so it does not
  // leak into later tests.
  setenv("TALLYFOX_UNIT_DIR", unit_folder.c_str(), 1);
  shell::StartOptions options;
  options.wait = true;
  shell::StartResult result =
      shell::StartProgram(tf::test::BuildPath("service/TFserver"), {option}, options);
  unsetenv("TALLYFOX_UNIT_DIR");
  // A child ended by a signal yields -1, which no expected status equals.
  return result.exited ? result.exit_code : -1;
}

// The order matters: -install must leave the file, /uninstall must delete it, and a second removal
// with nothing left must exit 1.
TEST(UnitFileTest, InstallWritesTheUnitAndRemoveDeletesIt) {
  tf::test::TempDir units;
  std::string unit = units.File("tallyfox.service");
  EXPECT_EQ(RunTfserver("-install", units.path()), 0);
  std::string text = tf::test::ReadFile(unit);
  EXPECT_NE(text.find("Type=notify"), std::string::npos);
  EXPECT_NE(text.find("TFserver\""), std::string::npos);
  EXPECT_EQ(RunTfserver("/uninstall", units.path()), 0);
  EXPECT_FALSE(std::filesystem::exists(unit));
  EXPECT_EQ(RunTfserver("-remove", units.path()), 1);  // nothing left to remove
}

TEST(NotifyTest, MessageReachesTheServiceManagersSocket) {
  tf::test::TempDir dir;
  std::string path = dir.File("notify");
  int receiver = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most sun_path's size minus one, and address{} zeroed the rest, so the path stays
  // zero-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // With NOTIFY_SOCKET unset, the notify must fail, which shows that it finds the socket through
  // that variable.
  unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(svchost::NotifyServiceManager("READY=1"));
  setenv("NOTIFY_SOCKET", path.c_str(), 1);
  EXPECT_TRUE(svchost::StartedByServiceManager());
  EXPECT_TRUE(svchost::NotifyServiceManager("READY=1\nSTATUS=Running"));
  unsetenv("NOTIFY_SOCKET");
  // recv reads at most 99 bytes into a zero-filled buffer. A failed recv returns -1, which is
  // mapped to an empty string instead of a negative length.
  char buffer[100] = {};
  ssize_t n = recv(receiver, buffer, sizeof buffer - 1, 0);
  close(receiver);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "READY=1\nSTATUS=Running");
}

// The debug loop's controls: the user-defined ones double and halve its
// interval, the shutdown control is reported, and a stop ends it.
TEST(DebugLoopTest, ControlsMoveTheIntervalAndAreReported) {
  // The child writes its event lines to this mirror file. The variable is set only around
  // posix_spawn, so the child inherits it through environ and later tests do not.
  tf::test::TempDir dir;
  const std::string mirror = dir.File("events.txt");
  setenv("TALLYFOX_EVENT_MIRROR", mirror.c_str(), 1);
  std::string program = tf::test::BuildPath("service/TFserver");
  std::string option = "-debug";
  char* argv[] = {program.data(), option.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null so that it does not mix with the test's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Ends the loop if the test stops early.
  struct Child {
    pid_t pid = -1;
    // Kills and reaps the child only while pid is set. After a normal end, pid is -1, so nothing
    // is signalled.
    ~Child() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } child;
  ASSERT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("TALLYFOX_EVENT_MIRROR");
  auto logged = [&](const std::string& line) {
    // The mirror may not exist until the child writes its first line, so existence is checked
    // before each read. Every poll reads the whole file again.
    return service::test::Eventually([&] {
      return std::filesystem::exists(mirror) &&
             tf::test::ReadFile(mirror).find(line) != std::string::npos;
    });
  };
  EXPECT_TRUE(logged("I \"Tallyfox\" started successfully."));
  // Each signal is sent only after the previous line has appeared, so the intervals follow in
  // order: 1000 doubled gives 2000, then two halvings give 1000 and 500.
  struct Step {
    int signal;
    std::string line;
  } steps[] = {{SIGUSR1, "I Beep Interval has been set to 2000 milliseconds."},
               {SIGUSR2, "I Beep Interval has been set to 1000 milliseconds."},
               {SIGUSR2, "I Beep Interval has been set to 500 milliseconds."},
               {SIGPWR, "I \"Tallyfox\" was successfully shutdown."},
               {SIGTERM, "I \"Tallyfox\" stopped successfully."}};
  for (const Step& step : steps) {
    kill(child.pid, step.signal);
    EXPECT_TRUE(logged(step.line)) << step.line;
  }
  int status = 0;
  // The SIGTERM step ended the loop, so waitpid must reap this child with exit status 0. Clearing
  // pid keeps Child's destructor from signalling a reaped process.
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  child.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HostAddressTest, EachFailureIsLoggedWithItsText) {
  std::vector<std::string> lines;
  SetEventSink([&](Severity, std::string_view text) { lines.emplace_back(text); });
  // named and unnamed play the host-name step, returning 0 with a name or EACCES. found and
  // unknown play the address step, where an empty returned string means no error text.
  auto named = [](std::string& name) {
    name = "tally-host";
    return 0;
  };
  auto unnamed = [](std::string&) { return EACCES; };
  // Succeeds but gives address 0, so the third case fails on the address alone and logs only the
  // final line, with no error text.
  auto found = [](const std::string&, std::uint32_t& address) {
    address = 0;
    return std::string();
  };
  auto unknown = [](const std::string&, std::uint32_t&) { return std::string("Name or service not known"); };
  struct Case {
    HostLookup lookup;
    std::vector<std::string> lines;
  } cases[] = {
      {{unnamed, found},
       {std::string("Error on gethostname: ") + std::strerror(EACCES),
        "Unable to get local IP address and host name"}},
      {{named, unknown},
       {"Error on gethostbyname: Name or service not known",
        "Unable to get local IP address and host name"}},
      {{named, found}, {"Unable to get local IP address"}},
  };
  for (const Case& c : cases) {
    lines.clear();
    EXPECT_EQ(GetServiceAddress(c.lookup), 0u);
    // One line more than the case lists: after the failure lines comes the account line, which
    // rfind at position 0 tests as a prefix.
    ASSERT_EQ(lines.size(), c.lines.size() + 1);  // and the account line
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
    EXPECT_EQ(lines.back().rfind("Logged on as ", 0), 0u);
  }
  SetEventSink({});
}

}  // namespace
}  // namespace tf::service
