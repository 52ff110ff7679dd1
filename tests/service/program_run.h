// Runs a program to its end and keeps what it wrote on one of its output
// streams, for tests of TFserver's command line and of consoles run under
// another account.
#pragma once

#include <pwd.h>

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

// The same run as the account `user` (its uid and group, no other groups),
// through setpriv; only root may.
ProgramRun RunForOutputAs(const passwd& user, const std::vector<std::string>& command);

}  // namespace tf::service::test
