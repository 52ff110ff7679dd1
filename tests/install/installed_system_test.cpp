// The package's install as root and the group's members meet it. The test
// process takes a mount namespace of its own in which /etc, /opt and
// /var/lib are overlays whose changes go to a scratch folder: there it
// installs the build into /opt/tallyfox and runs the package's postinst, as
// dpkg does, and then acts as root and as a member of the group. Nothing
// outside the process sees any of it. The package's folders that this
// machine holds (an install of its own, with its sites) are hidden in the
// overlays: the test starts as on a machine without the package, whatever
// this one holds. Needs root and overlay mounts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyze/analyze_process.h"
#include "platform/registry/registry.h"
#include "setacc/set_access.h"
#include "support/test_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrefix = "/opt/tallyfox";
constexpr const char* kData = "/var/lib/tallyfox";
constexpr const char* kSettings = "/etc/tallyfox";
constexpr const char* kRegistry = "/etc/tallyfox/registry";
constexpr const char* kMember = "tfmember";
constexpr const char* kOverlaid[] = {"/etc", "/opt", "/var/lib"};
// What the package makes in each of them.
constexpr const char* kPackageFolder = "tallyfox";

// Runs a program with the installed system's environment (no
// TALLYFOX_REGISTRY); standard error is captured.
analyze::AnalyzeResult RunCommand(const std::vector<std::string>& command) {
  return analyze::RunTfAnalyze(command.front(), {command.begin() + 1, command.end()}, true);
}

std::vector<std::string> AsMember(std::vector<std::string> command) {
  command.insert(command.begin(), {"/usr/bin/setpriv", std::string("--reuid=") + kMember,
                                   std::string("--regid=") + kMember, "--init-groups"});
  return command;
}

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

Owner OwnerOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return Owner{static_cast<uid_t>(-1), 0, 0};
  return Owner{info.st_uid, info.st_gid, info.st_mode & 07777};
}

uid_t UserId(const char* name) {
  const passwd* entry = getpwnam(name);
  return entry != nullptr ? entry->pw_uid : static_cast<uid_t>(-1);
}

// The files below the folders that belong to root.
std::vector<std::string> RootsFiles(const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (OwnerOf(entry.path()).uid == 0) found.push_back(entry.path());
    }
  }
  return found;
}

// The sandbox for one test process: the namespace, its overlays and the
// installed package.
class InstalledSystem {
 public:
  // Empty when the sandbox stands, else why this machine cannot have it.
  std::string Enter() {
    if (geteuid() != 0) return "only root installs the package";
    if (unshare(CLONE_NEWNS) != 0) return "no mount namespace of our own";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts not private";
    for (const char* target : kOverlaid) {
      const std::string name = fs::path(target).filename();
      const std::string upper = scratch_.File("upper-" + name), work = scratch_.File("work-" + name);
      fs::create_directories(upper);
      fs::create_directories(work);
      // A whiteout in the changes (a character device 0:0, as the overlay
      // records a removal) hides the machine's folder beneath; nothing of
      // the machine is touched.
      const std::string machines = std::string(target) + "/" + kPackageFolder;
      struct stat found {};
      if (lstat(machines.c_str(), &found) == 0 &&
          mknod((upper + "/" + kPackageFolder).c_str(), S_IFCHR, makedev(0, 0)) != 0) {
        return "cannot hide " + machines + " in the overlay";
      }
      const std::string options = "lowerdir=" + std::string(target) + ",upperdir=" + upper +
                                  ",workdir=" + work;
      if (mount("overlay", target, "overlay", 0, options.c_str()) != 0) return "no overlay mounts";
      mounted_.push_back(target);
    }
    return {};
  }

  // Installs the package's files and configures it; empty when that worked.
  std::string Install() {
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    for (const char* part : {"runtime", "components", "programs"}) {
      analyze::AnalyzeResult installed = RunCommand({TF_CMAKE_COMMAND, "--install", TF_BINARY_DIR,
                                            "--prefix", kPrefix, "--component", part});
      if (installed.status != 0) return "cmake --install: " + installed.output + installed.errors;
    }
    std::string failure = Configure();
    if (!failure.empty()) return failure;
    analyze::AnalyzeResult member = RunCommand({"/usr/sbin/useradd", "--no-create-home", "--groups",
                                       "tallyfox", "--shell", "/bin/sh", kMember});
    if (member.status != 0) return "useradd: " + member.errors;
    return {};
  }

  ~InstalledSystem() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }

  // The package's postinst as dpkg runs it; empty when it succeeded.
  static std::string Configure() {
    analyze::AnalyzeResult configured =
        RunCommand({"/bin/sh", test::BuildPath("install/debian/postinst"), "configure"});
    return configured.status == 0 ? "" : "postinst: " + configured.output + configured.errors;
  }

 private:
  test::TempDir scratch_;
  std::vector<std::string> mounted_;
};

class InstalledSystemTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    system_ = new InstalledSystem;
    skip_ = system_->Enter();
    if (skip_.empty()) failure_ = system_->Install();
  }
  static void TearDownTestSuite() {
    delete system_;
    system_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(failure_, "") << "the package's install failed";
  }

  static InstalledSystem* system_;
  static std::string skip_;
  static std::string failure_;
};

InstalledSystem* InstalledSystemTest::system_ = nullptr;
std::string InstalledSystemTest::skip_;
std::string InstalledSystemTest::failure_;

// What names the code every program loads and the folders they act on is
// root's alone: a member can neither change it nor make root's programs
// wait for her.
TEST_F(InstalledSystemTest, AMemberCannotChangeTheSettingsNorHoldTheirLock) {
  EXPECT_EQ(OwnerOf(kSettings).uid, 0u);
  EXPECT_EQ(OwnerOf(kSettings).mode, 0755u);
  EXPECT_EQ(OwnerOf(kRegistry).uid, 0u);
  EXPECT_EQ(OwnerOf(kRegistry).mode, 0644u);
  EXPECT_EQ(OwnerOf(std::string(kRegistry) + ".lock").mode, 0600u) << "the writers' lock is root's";

  const std::string registry = test::ReadFile(kRegistry);
  EXPECT_EQ(registry.substr(0, registry.find('\n')),
            "; Tallyfox registry. Only root changes it: root's programs under a lock, or root by");
  // A registry of her own, beside the package's folders.
  const std::string hers = "/var/lib/tfmember-registry";
  test::WriteFile(hers, "[HKEY_CLASSES_ROOT\\CLSID]\n");
  ASSERT_EQ(chown(hers.c_str(), UserId(kMember), 0), 0);
  struct Attempt {
    const char* what;
    std::string script;
  };
  const Attempt attempts[] = {
      {"edit the registry", "printf '@=sz:\"x\"\\n' >> /etc/tallyfox/registry"},
      {"replace the registry", "mv -f " + hers + " /etc/tallyfox/registry"},
      {"make a file in the folder", ": > /etc/tallyfox/hers"},
      {"take the writers' lock", "flock -n /etc/tallyfox/registry.lock true"},
  };
  for (const Attempt& attempt : attempts) {
    EXPECT_NE(RunCommand(AsMember(Shell(attempt.script))).status, 0) << attempt.what;
  }
  fs::remove(hers);
  EXPECT_EQ(test::ReadFile(kRegistry), registry);
  EXPECT_FALSE(fs::exists("/etc/tallyfox/hers"));

  // She locks every file of the folder she can open and holds them.
  const std::vector<std::string> hold = AsMember(Shell(
      "lock=/etc/tallyfox/registry.lock; exec 9</etc/tallyfox/registry; flock -x 9; "
      "if (exec 8<$lock) 2>/dev/null; then exec 8<$lock; flock -x 8; fi; exec sleep 120"));
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t holder = analyze::StartTfAnalyze(hold.front(), {hold.begin() + 1, hold.end()}, out);
  close(out);
  ASSERT_GT(holder, 0);
  bool held = false;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !held && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    int fd = open(kRegistry, O_RDONLY | O_CLOEXEC);
    held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
  }
  EXPECT_TRUE(held);
  analyze::AnalyzeResult registered = RunCommand(
      {"/usr/bin/timeout", "20", std::string(kPrefix) + "/tf-register", "--data", kData, kPrefix});
  EXPECT_EQ(registered.status, 0) << "root's tf-register waited for her: " << registered.errors;
  analyze::AnalyzeResult read = RunCommand(AsMember(
      {"/usr/bin/timeout", "20", std::string(kPrefix) + "/TallyfoxGUI", "/d", "/tmp", "/p", "None",
       "/c"}));
  EXPECT_NE(read.status, 124) << "a reader waited for her";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// An older install left the settings to the group: root's programs refuse
// the registry until the upgrade's postinst makes it root's alone again.
TEST_F(InstalledSystemTest, RootRefusesARegistryTheGroupMayChangeUntilTheUpgradeMendsIt) {
  ASSERT_EQ(RunCommand(Shell("chgrp tallyfox /etc/tallyfox /etc/tallyfox/registry* && "
                      "chmod 2775 /etc/tallyfox && chmod 0664 /etc/tallyfox/registry*"))
                .status,
            0);
  analyze::AnalyzeResult refused =
      RunCommand({std::string(kPrefix) + "/tf-register", "--data", kData, kPrefix});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("cannot write the registry"), std::string::npos) << refused.errors;

  // The administrator is told to look at the values the group could change.
  analyze::AnalyzeResult upgraded =
      RunCommand({"/bin/sh", test::BuildPath("install/debian/postinst"), "configure"});
  EXPECT_EQ(upgraded.status, 0) << upgraded.errors;
  EXPECT_NE(upgraded.errors.find("could be changed by others than root until now"),
            std::string::npos)
      << upgraded.errors;
  EXPECT_EQ(InstalledSystem::Configure(), "");
  EXPECT_EQ(OwnerOf(kSettings).mode, 0755u);
  EXPECT_EQ(OwnerOf(kSettings).gid, 0u);
  EXPECT_EQ(OwnerOf(kRegistry).mode, 0644u);
  EXPECT_EQ(OwnerOf(std::string(kRegistry) + ".lock").mode, 0600u);
  EXPECT_NE(test::ReadFile(kRegistry).find("\"DataPath\"=sz:\"/var/lib/tallyfox\""),
            std::string::npos);
}

// Root's TFSetAcc proposes the data folder the registry names, and no
// folder at all while root does not use the registry, never the default
// install folder with the programs: the window's note tells why.
TEST_F(InstalledSystemTest, RootsTFSetAccProposesNoFolderWithoutARegistryRootUses) {
  const std::string saved = registry::RegistryFilePath();
  unsetenv("TALLYFOX_REGISTRY");
  EXPECT_EQ(setacc::InitialFields().install_folder, kData);
  const std::string refused =
      "The registry file /etc/tallyfox/registry is not used, as others than root could have "
      "changed it: ";
  struct Case {
    std::string script;
    std::string problem;
  };
  const Case cases[] = {
      {"chgrp tallyfox /etc/tallyfox && chmod 2775 /etc/tallyfox",
       refused + "/etc/tallyfox has mode 2775, which lets its group write it."},
      {std::string("chown ") + kMember + " /etc/tallyfox/registry",
       refused + "/etc/tallyfox/registry belongs to " + kMember + " (uid " +
           std::to_string(UserId(kMember)) + "), not to root."},
      {"mv /etc/tallyfox/registry /etc/tallyfox/registry.away",
       "The registry file /etc/tallyfox/registry does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(RunCommand(Shell(c.script)).status, 0);
    const setacc::AccessFields fields = setacc::InitialFields();
    EXPECT_EQ(fields.install_folder, "");
    EXPECT_EQ(fields.web_folder, "");
    EXPECT_EQ(fields.registry_note,
              c.problem + " No Tallyfox folder is proposed: type the one to grant, or run "
                          "TFSetAcc again once the registry names it.");
    EXPECT_EQ(InstalledSystem::Configure(), "");
  }
  setenv("TALLYFOX_REGISTRY", saved.c_str(), 1);
}

// Root's headless runs over the installed system's sites act as tallyfox:
// what they write in the data and report folders is the group's, never
// root's.
TEST_F(InstalledSystemTest, RootsHeadlessRunsActAsTallyfox) {
  const std::string reports = "/var/lib/tfcheck-reports";
  // The viewer's batch writes into a folder that exists.
  for (const std::string& folder : {reports, reports + "/batch"}) {
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), UserId("tallyfox"), 0), 0);
  }
  analyze::AnalyzeResult run =
      RunCommand({std::string(kPrefix) + "/tf-analyze", "--site", "Root's run", "--reports",
           reports + "/site", std::string(kPrefix) + "/samples/ncsa-combined.log"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("report=" + reports + "/site/report.html"), std::string::npos);
  analyze::AnalyzeResult batch = RunCommand({std::string(kPrefix) + "/TallyfoxGUI", "/d", reports + "/batch",
                                    "/p", "Root's run", "/c", "/r", "Check"});
  EXPECT_EQ(batch.status, 0) << batch.errors;
  EXPECT_TRUE(fs::exists(reports + "/batch/Check.html"));
  EXPECT_EQ(RootsFiles({kData, reports}), std::vector<std::string>{});
  EXPECT_EQ(OwnerOf(std::string(kData) + "/Project0001.mdb").uid, UserId("tallyfox"));
}

// A window cannot act as tallyfox on root's display: each desktop program
// says in one line how to run it instead, before it opens anything.
TEST_F(InstalledSystemTest, RootsDesktopProgramsRefuseWithTheirLine) {
  for (const char* program : {"Tallyfox", "TallyfoxGUI", "TFChartTest"}) {
    analyze::AnalyzeResult refused = RunCommand({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        std::string(kPrefix) + "/" + program});
    EXPECT_EQ(refused.status, 1) << program;
    EXPECT_EQ(refused.errors, std::string(program) +
                                  ": not for root: run it as a user of the group tallyfox (as "
                                  "root: adduser NAME tallyfox, then log in again as NAME)\n");
  }
}

int FreePort() {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(client);
  return connected;
}

// The "Uid:" line of /proc/PID/status: real, effective, saved and file ids.
std::string UidLine(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Uid:")) return line;
  }
  return {};
}

TEST_F(InstalledSystemTest, RootsServiceInATerminalActsAsTallyfox) {
  const int port = FreePort();
  {
    const std::string saved = registry::RegistryFilePath();
    unsetenv("TALLYFOX_REGISTRY");
    registry::Key key;
    ASSERT_EQ(registry::Key::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox",
                                  registry::KEY_ALL_ACCESS, &key),
              0);
    EXPECT_EQ(key.SetString("TallyfoxAddress", "127.0.0.1"), 0);
    EXPECT_EQ(key.SetDword("TallyfoxPort", static_cast<std::uint32_t>(port)), 0);
    setenv("TALLYFOX_REGISTRY", saved.c_str(), 1);
  }
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t service =
      analyze::StartTfAnalyze(std::string(kPrefix) + "/TFserver", {"-foreground"}, out, -1, out);
  close(out);
  ASSERT_GT(service, 0);
  bool listening = false;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       !listening && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    listening = Accepts(port);
  }
  EXPECT_TRUE(listening);
  const std::string id = std::to_string(UserId("tallyfox"));
  EXPECT_EQ(UidLine(service), "Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id);
  kill(service, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(service, &status, 0), service);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tf
