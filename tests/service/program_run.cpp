#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tf::service::test {

ProgramRun RunForOutput(const std::vector<std::string>& command, Stream stream) {
  ProgramRun run;
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1],
                                   stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  if (error != 0 || waitpid(pid, &status, 0) != pid) return run;
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun RunForOutputAs(const passwd& user, const std::vector<std::string>& command) {
  std::vector<std::string> as = {"setpriv", "--reuid=" + std::to_string(user.pw_uid),
                                 "--regid=" + std::to_string(user.pw_gid), "--clear-groups"};
  as.insert(as.end(), command.begin(), command.end());
  return RunForOutput(as);
}

}  // namespace tf::service::test
