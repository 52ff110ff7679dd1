// Runs a program and keeps what it wrote on one of its output streams, for
// tests of TFserver's command line and of consoles run under another
// account: to its end, or in the background while the test goes on.
#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tf::service::test {

struct ProgramRun {
  bool exited = false;  // false: not started, or ended by a signal
  int status = -1;
  std::string output;
};

enum class Stream { kOutput, kErrors };

// command[0] is the program, looked up on PATH when it has no '/'.
ProgramRun RunForOutput(const std::vector<std::string>& command, Stream stream = Stream::kOutput);

// The command that runs `command` as the account `user` (its uid and group,
// no other groups), through setpriv; only root may.
std::vector<std::string> AsUser(const passwd& user, const std::vector<std::string>& command);
ProgramRun RunForOutputAs(const passwd& user, const std::vector<std::string>& command);

// A program that runs while the test goes on, its input a pipe that the
// test closes when the program is to end, its output read line by line.
class RunningProgram {
 public:
  explicit RunningProgram(const std::vector<std::string>& command);
  // Closes its input and waits for its end.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The next line of its output without the line end; empty once it ended.
  std::string ReadLine();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string unread_;
};

}  // namespace tf::service::test
