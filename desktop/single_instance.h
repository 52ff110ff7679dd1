// One console per install folder: the first holds a lock file there and
// listens on a socket file beside it, where only those who may use the
// folder reach (on the installed system the group's data folder). A second
// one finds the lock taken and learns from the kernel who listens on that
// socket: the console of its own account is asked to raise its window,
// another account's is only named. So two consoles never schedule the same
// sites.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tf::desktop {

// The process that listens on the folder's socket, as the kernel records
// it. The lock decides whether a console may start; this only names who
// holds the folder.
struct ConsoleHolder {
  uid_t uid = 0;
  pid_t pid = 0;
  bool operator==(const ConsoleHolder&) const = default;
};

// What a second instance found.
struct SecondStart {
  std::optional<ConsoleHolder> holder;  // none when nothing answered on the socket
  bool raised = false;                  // the holder, of this account, was asked to come forward
};

class SingleInstance {
 public:
  // Takes the lock of the folder, or finds it held by another process.
  // The first instance then listens on the folder's socket, in place of
  // whatever has its name: with the lock taken, no console listens there.
  explicit SingleInstance(const std::string& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool first() const { return lock_fd_ >= 0; }
  // In the first instance: 0 when it listens on its socket, else the errno
  // that kept it from it (a second start then names no one and raises
  // nothing).
  int socket_error() const { return socket_error_; }
  std::string socket_path() const;

  // From a second instance: who holds the folder; asks it to show its
  // window only when it runs under this process's account.
  SecondStart MeetFirst() const;
  // In the first instance, polled: true when a console of this account
  // asked since the last call. Never blocks.
  bool TakeRaiseRequest();

 private:
  int Listen();

  std::string folder_;
  // The folder itself, through which the lock and the socket are reached:
  // its path may be longer than a socket address holds.
  int folder_fd_ = -1;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int socket_error_ = 0;
};

}  // namespace tf::desktop
