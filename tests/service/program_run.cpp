/*
 * Runs test programs as children through posix_spawnp, with a pipe from their output and, for a
 * RunningProgram, one into their input. Start makes the pipes and spawns the child. RunForOutput
 * reads the pipe to its end and only then waits for the exit. RunningProgram keeps its pipe ends
 * and a buffer of bytes read but not yet returned. Its destructor closes both ends before waiting,
 * so a child reading until its input ends can finish. AsUser puts setpriv before a command so it
 * runs with another account's ids and no extra groups.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace tf::service::test {

namespace {

// A started program and our ends of its pipes (-1: none).
struct Started {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

// Starts the command with `stream` into a pipe and, when asked, its input
// from one; the other standard streams are the test's.
Started Start(const std::vector<std::string>& command, Stream stream, bool piped_input) {
  Started started;
  // posix_spawnp takes non-const char pointers, so the words are copied into a local vector.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int output[2], input[2] = {-1, -1};
  // O_CLOEXEC keeps these pipe ends out of other children. The dup2 file action gives the child
  // its own copies of the ends it needs, without that flag.
  if (pipe2(output, O_CLOEXEC) != 0) return started;
  if (piped_input && pipe2(input, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1],
                                   stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO);
  if (piped_input) posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  // If the spawn fails, the pid becomes -1 but the pipe ends are still returned. The reader then
  // just sees end of file once the write end is closed below.
  if (posix_spawnp(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    started.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Closing this process's write end means a read sees end of file once the child exits.
  close(output[1]);
  if (piped_input) close(input[0]);
  started.output = output[0];
  started.input = input[1];
  return started;
}

// The exit of the program, into `run`.
void WaitForEnd(pid_t pid, ProgramRun& run) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return;
  run.exited = WIFEXITED(status);
  // A child ended by a signal has `exited` false and status -1.
  run.status = run.exited ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun RunForOutput(const std::vector<std::string>& command, Stream stream) {
  ProgramRun run;
  Started started = Start(command, stream, false);
  if (started.output < 0) return run;
  char buffer[4096];
  for (ssize_t n; (n = read(started.output, buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(started.output);
  // The wait comes after the output is read to its end, so a child with more output than the pipe
  // holds is never blocked while this side waits.
  WaitForEnd(started.pid, run);
  return run;
}

std::vector<std::string> AsUser(const passwd& user, const std::vector<std::string>& command) {
  std::vector<std::string> as = {"setpriv", "--reuid=" + std::to_string(user.pw_uid),
                                 "--regid=" + std::to_string(user.pw_gid), "--clear-groups"};
  as.insert(as.end(), command.begin(), command.end());
  return as;
}

ProgramRun RunForOutputAs(const passwd& user, const std::vector<std::string>& command) {
  return RunForOutput(AsUser(user, command));
}

RunningProgram::RunningProgram(const std::vector<std::string>& command) {
  Started started = Start(command, Stream::kOutput, true);
  pid_ = started.pid;
  input_ = started.input;
  output_ = started.output;
}

// Input is closed first, so a child that reads until its input ends exits and the wait below can
// return.
RunningProgram::~RunningProgram() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  ProgramRun ended;
  WaitForEnd(pid_, ended);
}

std::string RunningProgram::ReadLine() {
  char buffer[256];
  std::size_t end;
  while ((end = unread_.find('\n')) == std::string::npos) {
    ssize_t n = output_ < 0 ? 0 : read(output_, buffer, sizeof buffer);
    // At end of output, or with no pipe, the remaining partial text is returned and the buffer is
    // emptied. Calls after that return an empty string.
    if (n <= 0) return std::exchange(unread_, {});
    unread_.append(buffer, static_cast<std::size_t>(n));
  }
  // The line is returned without its '\n', and the rest stays buffered for the next call.
  std::string line = unread_.substr(0, end);
  unread_.erase(0, end + 1);
  return line;
}

}  // namespace tf::service::test
