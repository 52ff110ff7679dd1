/*
 * Implements the shared test helpers: temporary folders, whole-file reads and writes, umask
 * scopes, running a callable as another account, handing an installed folder to a group, and
 * staging an install through cmake. TempDir and ScopedUmask are scope holders whose destructors
 * undo what their constructors did. Both RunAsMember overloads lead into one fork-based routine
 * that changes groups first and the user last. StageInstall builds one `cmake --install` command
 * per step and runs each through RunCmake, which hands the chosen registry file to the child in
 * its environment and collects the child's output for the error it throws.
 */
#include "test_support.h"

#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tf::test {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the string itself receives the new name;
  // data() gives a writable buffer here.
  std::string pattern = (std::filesystem::temp_directory_path() / "tftest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing, for example when a test has
  // already removed the folder.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string FixturePath(const std::string& relative) {
  return std::string(TF_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string BuildPath(const std::string& relative) {
  return std::string(TF_BINARY_DIR) + "/" + relative;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << contents;
}

void LinkFolder(const std::string& link, const std::string& target) {
  // On a symbolic link this removes the link and not the folder it points at; on a missing path it
  // returns false without throwing.
  std::filesystem::remove(link);
  std::filesystem::create_directory_symlink(target, link);
}

void MakeFolderAnew(const std::string& path) {
  // remove_all on a missing path removes nothing and does not fail, so this also works for a path
  // that never existed.
  std::filesystem::remove_all(path);
  std::filesystem::create_directory(path);
}

// umask returns the mask it replaces, and that mask is kept so the destructor can put it back.
ScopedUmask::ScopedUmask(mode_t mask) : before_(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(before_); }

namespace {

int RunAs(uid_t id, gid_t group, const std::vector<gid_t>& others, mode_t mask,
          const std::function<int()>& attempt) {
  // Flushing every stdio stream before fork keeps buffered output from being written twice, once
  // by each process.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: setgroups and setresgid need the privileges that setresuid then gives up,
    // so the user changes last. An empty `others` clears the supplementary groups, and any failed
    // step ends the child with 99.
    if (setgroups(others.size(), others.data()) != 0 || setresgid(group, group, group) != 0 ||
        setresuid(id, id, id) != 0) {
      _exit(99);
    }
    umask(mask);
    // _exit skips the atexit handlers and the child's copies of the parent's stdio buffers; only
    // the low 8 bits of attempt's result reach the parent.
    _exit(attempt());
  }
  int status = 0;
  // -1 covers three cases: a failed fork, a failed wait, and a child ended by a signal.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int RunAsMember(uid_t id, gid_t group, mode_t mask, const std::function<int()>& attempt) {
  return RunAs(id, group, {}, mask, attempt);
}

int RunAsMember(uid_t id, gid_t group, gid_t members, mode_t mask,
                const std::function<int()>& attempt) {
  return RunAs(id, group, {members}, mask, attempt);
}

void ShareInstallWithGroup(const std::string& folder, gid_t group) {
  namespace fs = std::filesystem;
  auto share = [group](const fs::path& path, mode_t mode) {
    // lchown gives a symbolic link itself to root and the group, rather than the file it points
    // at.
    if (lchown(path.c_str(), 0, group) != 0 || chmod(path.c_str(), mode) != 0) {
      throw std::runtime_error("cannot give " + path.string() + " to the group");
    }
  };
  // The iterator does not visit `folder` itself, which is why the folder is shared separately
  // after the loop. The 2 in 02770 is the set-group-ID bit, so entries made later inherit the
  // group.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    share(entry.path(), entry.is_directory() ? 02770 : 0660);
  }
  share(folder, 02770);
  const fs::path registry = RegistryFile();
  // The registry's folder is the TempDir made in main, which mkdtemp created for its owner alone,
  // so other accounts could not reach the file without this.
  if (chmod(registry.c_str(), 0644) != 0 || chmod(registry.parent_path().c_str(), 0755) != 0) {
    throw std::runtime_error("cannot open the registry to every account");
  }
}

std::string RegistryFile() {
  const char* value = std::getenv("TALLYFOX_REGISTRY");
  // Empty when main did not set the variable.
  return value ? value : "";
}

namespace {

extern "C" char** environ;

// Runs cmake with TALLYFOX_REGISTRY set to registry; its exit status, and
// its output in `output`.
int RunCmake(const std::vector<std::string>& args, const std::string& registry,
             std::string& output) {
  std::vector<std::string> env;
  // Copies the environment without any TALLYFOX_REGISTRY entry, so the child sees only the value
  // added below. rfind with position 0 tests for the prefix.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TALLYFOX_REGISTRY=", 0) != 0) env.push_back(*e);
  }
  env.push_back("TALLYFOX_REGISTRY=" + registry);
  std::vector<std::string> argv_text = {TF_CMAKE_COMMAND};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // The char pointers point into argv_text and env, so both vectors must stay unchanged until
  // posix_spawn returns.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  // Standard output and standard error both go to this one unnamed file, so `output` holds them
  // interleaved as they were written. The file is deleted when it is closed.
  std::FILE* log = std::tmpfile();
  if (log == nullptr) throw std::runtime_error("tmpfile failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(log), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(log), 2);
  pid_t child = 0;
  // posix_spawn does not search PATH, so TF_CMAKE_COMMAND is used as the path to the program.
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  // When the spawn fails, status stays -1, the log is empty, and -1 is returned.
  if (spawned == 0) waitpid(child, &status, 0);
  // The child wrote through the same open file, so its offset sits at the end; rewinding lets the
  // parent read from the start.
  std::rewind(log);
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;) output.append(buffer, n);
  std::fclose(log);
  return spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void StageInstall(const std::string& prefix, const std::vector<std::string>& parts,
                  const std::string& registry) {
  const std::vector<std::string> install = {"--install", TF_BINARY_DIR, "--prefix", prefix};
  std::vector<std::vector<std::string>> steps;
  // With no parts there is one step, the whole install. For example, {"components"} gives two
  // steps: `--component components`, then `--component register`, so the registration always runs
  // last.
  if (parts.empty()) steps.push_back(install);
  std::vector<std::string> named = parts;
  if (!named.empty()) named.push_back("register");
  for (const std::string& part : named) {
    steps.push_back(install);
    steps.back().insert(steps.back().end(), {"--component", part});
  }
  for (const auto& step : steps) {
    std::string output;
    // An empty `registry` falls back to this process's own file.
    if (RunCmake(step, registry.empty() ? RegistryFile() : registry, output) != 0) {
      throw std::runtime_error("the install into " + prefix + " failed:\n" + output);
    }
  }
}

}  // namespace tf::test
