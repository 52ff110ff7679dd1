/*
 * Tests the registry, which keeps keys and typed values in a text file named by TALLYFOX_REGISTRY,
 * and keeps the current user's keys in a file under that user's configuration folder. Before each
 * test the fixture points the variable at a new file in a temporary folder, and afterwards it puts
 * back the path that was saved. Because of this, every test works on a file that no other test
 * touches. The tests cover key paths, value types, names compared without regard to case,
 * deletion, locking between processes and the file's format. Tests that switch accounts or give
 * files to other owners run only as root and are skipped otherwise.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "support/test_support.h"

namespace tf::registry {
namespace {

using tf::test::ReadFile;
using tf::test::TempDir;
using tf::test::WriteFile;

constexpr std::string_view kTallyfox = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox";

// Each test gets its own registry file, so tests may run in one process.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { UseFile(dir_.File("etc/registry")); }
  // saved_ is read when the fixture is built, before SetUp changes the variable, so this restores
  // the path the process had before the test.
  void TearDown() override { setenv("TALLYFOX_REGISTRY", saved_.c_str(), 1); }

  // file_ holds the path for tests that read, break or lock the file directly, while the variable
  // decides which file the keys use, as the test at 149 shows by switching it.
  void UseFile(const std::string& path) {
    file_ = path;
    setenv("TALLYFOX_REGISTRY", path.c_str(), 1);
  }

  // EXPECT is used because ASSERT cannot appear in a function that returns a value. A failed
  // create is recorded, and the test goes on with whatever key Create left.
  Key CreateKey(std::string_view path) {
    Key key;
    EXPECT_EQ(Key::Create(path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    return key;
  }

  TempDir dir_;
  std::string file_;
  std::string saved_ = RegistryFilePath();
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripThroughTheFile) {
  // Missing folders of the file are created by the first write.
  Key key = CreateKey(kTallyfox);
  // The explicit length of 32 keeps exactly the first 32 bytes of the literal. These bytes mix
  // quotes, a backslash, a line break, a tab and a control byte, all of which have meaning in the
  // file's quoted text.
  const std::string awkward("quote\" back\\slash\nline\ttab \x01 nul\0 caf\xc3\xa9", 32);
  const std::string blob("\x00\x7f\xff", 3);
  ASSERT_EQ(key.SetString("Path", "/opt/tallyfox"), ERROR_SUCCESS);
  // The empty name is the key's unnamed value. A hand-written file spells it @, as the test at 194
  // shows.
  ASSERT_EQ(key.SetString("", "default"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Awkward \"name\"", awkward), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("TallyfoxPort", 5579), ERROR_SUCCESS);
  ASSERT_EQ(key.SetValue("Blob", REG_BINARY, blob), ERROR_SUCCESS);
  ASSERT_EQ(key.SetValue("Empty", REG_BINARY, ""), ERROR_SUCCESS);

  // Read back through a fresh key, with other spellings of the names.
  Key again;
  // An abbreviated root and different letter case still find the key, and path() gives back the
  // spelling stored when the key was created.
  ASSERT_EQ(Key::Open("hklm\\software\\TALLYFOX", KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(again.path(), kTallyfox);
  std::string text;
  ValueType type = REG_NONE;
  EXPECT_EQ(again.QueryString("PATH", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "/opt/tallyfox");
  EXPECT_EQ(again.QueryString("", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "default");
  EXPECT_EQ(again.QueryValue("awkward \"NAME\"", &type, &text), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(text, awkward);
  std::uint32_t port = 0;
  EXPECT_EQ(again.QueryDword("tallyfoxport", &port), ERROR_SUCCESS);
  EXPECT_EQ(port, 5579u);
  EXPECT_EQ(again.QueryValue("Blob", &type, &text), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(text, blob);
  EXPECT_EQ(again.QueryValue("Empty", &type, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "");
  // A typeless reader sees a number's raw bytes; a typed one refuses text.
  EXPECT_EQ(again.QueryString("TallyfoxPort", &text), ERROR_SUCCESS);
  // 5579 is 0x000015CB, and QueryString returns its four bytes lowest first: cb 15 00 00.
  EXPECT_EQ(text, std::string("\xcb\x15\0\0", 4));
  EXPECT_EQ(again.QueryDword("Path", &port), ERROR_UNSUPPORTED_TYPE);

  // Setting a value again replaces it and keeps the name as first written.
  ASSERT_EQ(key.SetString("path", "/srv/tallyfox"), ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(again.EnumValues(&names), ERROR_SUCCESS);
  // Values enumerate in the order they were first set. Overwriting "Path" as "path" changes its
  // data but keeps both its place and its first spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"Path", "", "Awkward \"name\"", "TallyfoxPort", "Blob",
                                             "Empty"}));

  // The file stays readable by a person.
  std::string file = ReadFile(file_);
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox]\n"), std::string::npos);
  EXPECT_NE(file.find("\"Path\"=sz:\"/srv/tallyfox\"\n"), std::string::npos);
  // A dword is written as eight hex digits, so 5579 becomes 000015cb.
  EXPECT_NE(file.find("\"TallyfoxPort\"=dword:000015cb\n"), std::string::npos);
}

TEST_F(RegistryTest, QueryHonoursTheCallersSize) {
  Key key = CreateKey(kTallyfox);
  ASSERT_EQ(key.SetString("Path", "12345"), ERROR_SUCCESS);
  std::string text = "stale";
  ValueType type = REG_NONE;
  // The last argument is the largest size the caller accepts. The 5-byte string fits in 5, but
  // with 4 the call returns ERROR_MORE_DATA, still reports the type, and leaves the output empty
  // instead of stale or cut.
  EXPECT_EQ(key.QueryValue("Path", &type, &text, 5), ERROR_SUCCESS);
  EXPECT_EQ(text, "12345");
  EXPECT_EQ(key.QueryValue("Path", &type, &text, 4), ERROR_MORE_DATA);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(text, "");
}

TEST_F(RegistryTest, MissingKeysValuesAndBadPathsAreReported) {
  Key key;
  EXPECT_EQ(Key::Open(kTallyfox, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.is_open());
  // In order, these are rejected: an empty path, a path with no root, an unknown root, a trailing
  // separator, an empty component between two separators, and a control character inside a name.
  const char* bad_paths[] = {"", "SOFTWARE\\Tallyfox", "HKEY_NOWHERE\\X", "HKLM\\", "HKLM\\a\\\\b",
                             "HKLM\\tab\there"};
  for (const char* path : bad_paths) {
    EXPECT_EQ(Key::Create(path, KEY_ALL_ACCESS, &key), ERROR_INVALID_PARAMETER) << path;
  }

  key = CreateKey(kTallyfox);
  std::string text;
  EXPECT_EQ(key.QueryString("Path", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.DeleteValue("Path"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.DeleteSubKey("Nothing"), ERROR_FILE_NOT_FOUND);

  // A key opened for reading cannot change anything.
  Key reader;
  ASSERT_EQ(Key::Open(kTallyfox, KEY_READ, &reader), ERROR_SUCCESS);
  EXPECT_EQ(reader.SetString("Path", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reader.DeleteSubKey("x"), ERROR_ACCESS_DENIED);

  // A key deleted behind an open handle.
  Key software;
  // Deleting the key through its parent makes every other handle to it fail with ERROR_KEY_DELETED
  // rather than ERROR_FILE_NOT_FOUND, for reads and writes alike.
  ASSERT_EQ(Key::Open("HKEY_LOCAL_MACHINE\\SOFTWARE", KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
  ASSERT_EQ(software.DeleteSubKey("tallyfox"), ERROR_SUCCESS);
  EXPECT_EQ(reader.QueryString("Path", &text), ERROR_KEY_DELETED);
  EXPECT_EQ(key.SetString("Path", "x"), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, UnwritableFileDeniesChangesButNotReads) {
  // The registry file's folder cannot exist: its parent is a plain file.
  WriteFile(dir_.File("plain"), "");
  UseFile(dir_.File("plain/tallyfox/registry"));
  Key key;
  EXPECT_EQ(Key::Create(kTallyfox, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  // Asking for any write access, even KEY_SET_VALUE alongside KEY_READ, is denied when the file
  // cannot be created. A read-only open of a root key succeeds with no file at all.
  EXPECT_EQ(Key::Open("HKEY_LOCAL_MACHINE", KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(Key::Open("HKEY_LOCAL_MACHINE", KEY_READ | KEY_SET_VALUE, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(Key::Open("HKEY_LOCAL_MACHINE", KEY_READ, &key), ERROR_SUCCESS);
  // Without a file no subkey exists. The same key object is both the parent and the output here.
  EXPECT_EQ(key.OpenSubKey("SOFTWARE", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteSubKeyRemovesTheWholeTreeOnly) {
  const std::string clsid = "HKEY_CLASSES_ROOT\\CLSID";
  CreateKey(clsid + "\\{A}\\InprocServer32").SetString("ThreadingModel", "Apartment");
  CreateKey(clsid + "\\{A}\\Programmable");
  CreateKey(clsid + "\\{A}x");
  CreateKey(clsid + "\\{A}-2\\Sub");
  Key parent = CreateKey(clsid);
  // The name is matched without regard to case, and the whole subtree under {A} goes with it.
  // Siblings whose names merely start with "{A}", such as {A}x and {A}-2, stay.
  ASSERT_EQ(parent.DeleteSubKey("{a}"), ERROR_SUCCESS);

  std::vector<std::string> names;
  ASSERT_EQ(parent.EnumSubKeys(&names), ERROR_SUCCESS);
  // '-' sorts before 'x', so "{A}-2" comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"{A}-2", "{A}x"}));
  Key gone;
  EXPECT_EQ(Key::Open(clsid + "\\{A}\\InprocServer32", KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(parent.OpenSubKey("{A}-2\\Sub", KEY_READ, &gone), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SubkeysEnumerateByNameWithoutRegardToCase) {
  Key root = CreateKey("HKEY_CURRENT_USER\\Order");
  for (const char* name : {"beta", "Alpha", "gamma\\deep", "Delta"}) {
    Key ignored;
    // "gamma\\deep" creates gamma and deep beneath it in one call, but only the direct child gamma
    // is enumerated under root.
    ASSERT_EQ(root.CreateSubKey(name, KEY_READ, &ignored), ERROR_SUCCESS);
  }
  bool created = true;
  Key existing;
  // Creating a key that already exists opens it, sets the created flag to false, and keeps the
  // spelling the key was first given.
  ASSERT_EQ(root.CreateSubKey("ALPHA", KEY_READ, &existing, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  EXPECT_EQ(existing.path(), "HKEY_CURRENT_USER\\Order\\Alpha");
  std::vector<std::string> names;
  ASSERT_EQ(root.EnumSubKeys(&names), ERROR_SUCCESS);
  // The order ignores case, so "beta" falls between "Alpha" and "Delta".
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
}

TEST_F(RegistryTest, HandWrittenFileIsReadAndABrokenOneIsLeftAlone) {
  std::filesystem::create_directories(dir_.File("etc"));
  // The reader accepts CRLF line ends, comment lines starting with ';', an abbreviated root, and
  // any value type given as hex(n) bytes. The C++ literal puts C:\\Tools with a trailing space in
  // the file, and it reads back as C:\Tools with its space kept.
  WriteFile(file_,
            "; written by hand\r\n"
            "[HKLM\\Software\\Tallyfox\\Deep]\r\n"
            "\"Path\"=sz:\"C:\\\\Tools \"\r\n"
            "@=hex(7):61,00\n");
  Key key;
  ASSERT_EQ(Key::Open(std::string(kTallyfox) + "\\deep", KEY_READ, &key), ERROR_SUCCESS);
  std::string text;
  ValueType type = REG_NONE;
  EXPECT_EQ(key.QueryString("path", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "C:\\Tools ");
  EXPECT_EQ(key.QueryValue("", &type, &text), ERROR_SUCCESS);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(text, std::string("a\0", 2));
  // The parent that the file leaves out exists all the same.
  ASSERT_EQ(Key::Open(kTallyfox, KEY_READ, &key), ERROR_SUCCESS);

  const std::string broken = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Path\"=sz:\"unterminated\n";
  WriteFile(file_, broken);
  Key writer;
  // An unterminated string makes the whole file unreadable. Reads and writes both return
  // ERROR_BADDB, and the file is left byte for byte as it was.
  EXPECT_EQ(Key::Open("HKLM\\SOFTWARE", KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(Key::Create("HKLM\\SOFTWARE\\New", KEY_ALL_ACCESS, &writer), ERROR_BADDB);
  EXPECT_EQ(ReadFile(file_), broken);
}

// The first line says who changes the file: root alone for the system's.
// Files written with either first lines, or the older one, read alike.
TEST(RegistryFormat, TheSystemsFileSaysOnlyRootChangesIt) {
  KeyTree tree;
  KeyPath path;
  ASSERT_EQ(ParseKeyPath(kTallyfox, &path), ERROR_SUCCESS);
  AddKey(tree, path).values.push_back(StoredValue{"Path", REG_SZ, "/opt/tallyfox"});
  // The second argument chooses the header. Only the system's header names root, and its first
  // line is checked up to the newline.
  const std::string system = FormatRegistry(tree, true), other = FormatRegistry(tree, false);
  EXPECT_EQ(system.substr(0, system.find('\n')),
            "; Tallyfox registry. Only root changes it: root's programs under a lock, or root by");
  EXPECT_EQ(other.find("root"), std::string::npos);
  const std::string older =
      "; Tallyfox registry. Changed by the programs under a lock; edit by hand only\n"
      "; while none of them runs.\n" + system.substr(system.find("\n\n"));
  for (const std::string& text : {system, other, older}) {
    KeyTree read;
    ASSERT_EQ(ParseRegistry(text, &read), ERROR_SUCCESS);
    // However each text is headed, it parses to the same tree, and formatting that tree again as
    // the system's gives identical text.
    EXPECT_EQ(FormatRegistry(read, true), system);
  }
}

TEST_F(RegistryTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  CreateKey(kTallyfox);
  constexpr int kProcesses = 4;
  constexpr int kValuesEach = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Key key;
      // Each child counts its failures and reports them only through its exit status, since a
      // gtest failure inside a forked child would not reach the parent.
      int failures = Key::Open(kTallyfox, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS;
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
        failures += key.SetString(name, name + "-data") != ERROR_SUCCESS;
        // Readers run between the writers and always see a whole file.
        std::string text;
        failures += key.QueryString(name, &text) != ERROR_SUCCESS;
      }
      // _exit leaves at once, without running the child's copy of the test framework's exit
      // handlers.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Key key;
  ASSERT_EQ(Key::Open(kTallyfox, KEY_READ, &key), ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(key.EnumValues(&names), ERROR_SUCCESS);
  // Four processes writing 40 values each should leave 160 values. This holds only if every write
  // rereads the file under the lock rather than writing back an older copy.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kValuesEach));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
      std::string text;
      EXPECT_EQ(key.QueryString(name, &text), ERROR_SUCCESS) << name;
      EXPECT_EQ(text, name + "-data");
    }
  }
}

// Runs work in a child process that is killed after `seconds`; whether it
// finished in time with status 0.
bool FinishesWithin(unsigned seconds, const std::function<bool()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    // The alarm's default action kills the child, so a step that hangs ends with a signal,
    // WIFEXITED is false, and the function returns false.
    alarm(seconds);
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  // A failed fork gives a negative pid, which also counts as not finishing.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool WriteAndRead() {
  Key key;
  std::string text;
  return Key::Open(kTallyfox, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS &&
         key.SetString("Path", "/srv/tallyfox") == ERROR_SUCCESS &&
         key.QueryString("Path", &text) == ERROR_SUCCESS && text == "/srv/tallyfox";
}

bool Read() {
  Key key;
  std::string text;
  return Key::Open(kTallyfox, KEY_READ, &key) == ERROR_SUCCESS &&
         key.QueryString("Path", &text) == ERROR_SUCCESS;
}

// An account that may read the registry but not write it takes an flock on
// every file of the registry's folder it can open, and holds them: neither
// root's writers nor its readers may wait for it.
TEST_F(RegistryTest, AnAccountThatMayOnlyReadCannotMakeOthersWait) {
  // Only root can switch to another account with setuid.
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "this system has no account \"nobody\"";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  ASSERT_EQ(CreateKey(kTallyfox).SetString("Path", "/opt/tallyfox"), ERROR_SUCCESS);
  // This lets the other account enter the temporary folder and list the registry's folder.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string folder = std::filesystem::path(file_).parent_path();

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(report[0]);
    // Supplementary groups and the gid are dropped before the uid, because once the uid is no
    // longer root the process may not change them.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
    std::string held;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held += entry.path().filename().string() + " ";
      }
    }
    held += "\n";
    if (write(report[1], held.data(), held.size()) < 0) _exit(1);
    // The holder keeps its locks until the parent kills it.
    pause();
    _exit(0);
  }
  close(report[1]);
  char buffer[256] = {};
  // One byte of the buffer is kept back so the text read stays NUL-terminated for the std::string
  // below.
  ssize_t length = read(report[0], buffer, sizeof buffer - 1);
  close(report[0]);
  ASSERT_GT(length, 0);
  // The other account can open and lock only the registry file. Its lock file next to it cannot be
  // opened, so writers and readers that lock that file never meet her lock.
  EXPECT_EQ(std::string(buffer), "registry \n") << "the writers' lock is not hers to open";

  EXPECT_TRUE(FinishesWithin(10, WriteAndRead)) << "root's writer waited for her";
  EXPECT_TRUE(FinishesWithin(10, Read)) << "a reader waited for her";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

TEST_F(RegistryTest, AReaderDoesNotWaitForAWriter) {
  ASSERT_EQ(CreateKey(kTallyfox).SetString("Path", "/opt/tallyfox"), ERROR_SUCCESS);
  // A writer that stopped while it held the lock.
  int lock = open((file_ + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  // A reader has to finish even while the writers' lock is held with nobody going to release it.
  EXPECT_TRUE(FinishesWithin(10, Read));
  close(lock);
}

// The current user's keys go to that user's own file, found as a desktop
// finds its settings; the machine's file keeps none of them.
class UserRegistryTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      // Only variables that were set are saved, and TearDown restores them after removing
      // XDG_CONFIG_HOME.
      if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
    RegistryTest::TearDown();
  }
  std::vector<std::pair<std::string, std::string>> saved_env_;
};

TEST_F(UserRegistryTest, TheCurrentUsersKeysLiveInTheUsersOwnFile) {
  struct Case {
    std::optional<std::string> config_home;
    std::string expected;
  };
  const std::string home = dir_.File("home");
  const Case cases[] = {
      {dir_.File("xdg"), dir_.File("xdg/tallyfox/registry")},
      {"relative/xdg", home + "/.config/tallyfox/registry"},
      {std::nullopt, home + "/.config/tallyfox/registry"},
  };
  ASSERT_EQ(CreateKey(kTallyfox).SetString("Path", "/opt/tallyfox"), ERROR_SUCCESS);
  const std::string machine = ReadFile(file_);
  for (const Case& c : cases) {
    // Removing home stops a file left by an earlier case from answering for the next one.
    std::filesystem::remove_all(home);
    setenv("HOME", home.c_str(), 1);
    if (c.config_home) {
      setenv("XDG_CONFIG_HOME", c.config_home->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(UserRegistryFilePath(), c.expected);
    Key user = CreateKey("HKEY_CURRENT_USER\\SOFTWARE\\Tallyfox");
    ASSERT_EQ(user.SetString("ProjListCol", "200 120 90 "), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(user.QueryString("ProjListCol", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "200 120 90 ");
    EXPECT_NE(ReadFile(c.expected).find("[HKEY_CURRENT_USER\\SOFTWARE\\Tallyfox]\n"
                                        "\"ProjListCol\"=sz:\"200 120 90 \"\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(file_), machine) << "the machine's file is not the user's";
  }

  // A user whose settings cannot be written keeps nothing and loses nothing else.
  WriteFile(dir_.File("plain"), "");
  // The configuration folder's parent is a plain file, so the user's file can never be created.
  setenv("XDG_CONFIG_HOME", dir_.File("plain/config").c_str(), 1);
  Key user;
  EXPECT_EQ(Key::Create("HKCU\\SOFTWARE\\Tallyfox", KEY_ALL_ACCESS, &user), ERROR_ACCESS_DENIED);
  // An unwritable user file denies creating keys and simply shows no keys on a read. The machine's
  // keys stay readable.
  EXPECT_EQ(Key::Open("HKCU\\SOFTWARE\\Tallyfox", KEY_READ, &user), ERROR_FILE_NOT_FOUND);
  Key machine_key;
  std::string path;
  ASSERT_EQ(Key::Open(kTallyfox, KEY_READ, &machine_key), ERROR_SUCCESS);
  EXPECT_EQ(machine_key.QueryString("Path", &path), ERROR_SUCCESS);
}

// Root uses the system's registry only while no one else can have changed
// it: the file and its folder are root's, and writable by no one else.
TEST(RegistryTrustTest, RootTrustsAFileOnlyWhileRootAloneCanChangeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other accounts";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "this system has no account \"nobody\"";
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    mode_t file_mode;  // 0: no file
    uid_t file_owner;
    bool trusted;
    std::string changeable;  // told when not trusted: "etc" or "etc/registry"
  };
  const uid_t other = nobody->pw_uid;
  const Case cases[] = {
      {"root's file in root's folder", 0755, 0, 0644, 0, true, ""},
      {"no file yet in root's folder", 0755, 0, 0, 0, true, ""},
      {"a file the group may write", 0755, 0, 0664, 0, false, "etc/registry"},
      {"a file anyone may write", 0755, 0, 0646, 0, false, "etc/registry"},
      {"another account's file", 0755, 0, 0644, other, false, "etc/registry"},
      {"a folder the group may write", 02775, 0, 0644, 0, false, "etc"},
      {"another account's folder", 0755, other, 0644, 0, false, "etc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("etc");
    const std::string file = folder + "/registry";
    std::filesystem::create_directory(folder);
    if (c.file_mode != 0) {
      WriteFile(file, "");
      ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
      // Group 0 is used throughout, so only the owner and the mode bits differ from case to case.
      ASSERT_EQ(chown(file.c_str(), c.file_owner, 0), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folder_owner, 0), 0);
    EXPECT_EQ(OnlyRootCanChange(file), c.trusted) << c.what;
    // When the path is not trusted, this names the first path found that others can change,
    // together with its owner and mode. A bad folder is reported even when the file inside it is
    // fine, as in the last two cases.
    const std::optional<FileStatus> changeable = ChangeableByOthers(file);
    // For trusted cases the result of ChangeableByOthers is not checked.
    if (c.trusted) continue;
    ASSERT_TRUE(changeable.has_value()) << c.what;
    const bool is_file = c.changeable == "etc/registry";
    EXPECT_EQ(changeable->path, dir.File(c.changeable)) << c.what;
    EXPECT_EQ(changeable->owner, is_file ? c.file_owner : c.folder_owner) << c.what;
    EXPECT_EQ(changeable->mode, is_file ? c.file_mode : c.folder_mode) << c.what;
  }

  // A link in root's folder counts as the file it leads to.
  TempDir dir;
  WriteFile(dir.File("hers"), "");
  ASSERT_EQ(chown(dir.File("hers").c_str(), other, 0), 0);
  std::filesystem::create_symlink(dir.File("hers"), dir.File("registry"));
  // The link itself sits in root's folder, but its target belongs to another account, so the check
  // judges the target.
  EXPECT_FALSE(OnlyRootCanChange(dir.File("registry")));

  EXPECT_TRUE(IsSystemRegistryFile("/etc/tallyfox/registry"));
  // Repeated separators and "." components are normalised before the path is compared.
  EXPECT_TRUE(IsSystemRegistryFile("/etc//tallyfox/./registry"));
  EXPECT_FALSE(IsSystemRegistryFile(dir.File("registry")));
}

}  // namespace
}  // namespace tf::registry
