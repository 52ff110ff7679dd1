#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include "engine/common/file_descriptor.h"
#include "engine/common/files.h"
#include "engine/common/path.h"

namespace tf::desktop {

namespace {

constexpr const char* kLockFileName = "Tallyfox.lock";
constexpr const char* kSocketFileName = "Tallyfox.socket";
constexpr char kRaiseRequest = 'R';

// The socket file's address: its path, or when that is longer than an
// address holds, the same file reached through the folder's descriptor.
struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  SocketAddress(const std::string& folder, int folder_fd) {
    std::string path = JoinPath(folder, kSocketFileName);
    if (path.size() >= sizeof address.sun_path) {
      path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + kSocketFileName;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// The kernel's record of the process at the other end of a local socket:
// who connected, or, seen from the connecting side, who listens.
std::optional<ucred> PeerOf(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder) : folder_(folder) {
  folder_fd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) return;
  int fd = OpenLockFile(kLockFileName, folder_fd_);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  lock_fd_ = fd;
  socket_error_ = Listen();
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    // Gone while the lock is still held, so that it is never another's.
    unlinkat(folder_fd_, kSocketFileName, 0);
    close(listen_fd_);
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
  if (folder_fd_ >= 0) close(folder_fd_);
}

int SingleInstance::Listen() {
  // Whatever has the socket's name is no live console's, as the lock shows:
  // a crashed console's file, or one put there to be taken for this one.
  if (unlinkat(folder_fd_, kSocketFileName, 0) != 0 && errno != ENOENT) return errno;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const SocketAddress address(folder_, folder_fd_);
  const bool bound = bind(fd, address.get(), address.length) == 0;
  // The group's to write, which connecting needs: another member's console
  // names this one.
  if (bound) ShareWithGroup(socket_path());
  if (!bound || listen(fd, 4) != 0) {
    const int error = errno;
    if (bound) unlinkat(folder_fd_, kSocketFileName, 0);
    close(fd);
    return error;
  }
  listen_fd_ = fd;
  return 0;
}

std::string SingleInstance::socket_path() const { return JoinPath(folder_, kSocketFileName); }

SecondStart SingleInstance::MeetFirst() const {
  SecondStart met;
  if (folder_fd_ < 0) return met;
  FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return met;
  const SocketAddress address(folder_, folder_fd_);
  if (connect(fd.get(), address.get(), address.length) != 0) return met;
  std::optional<ucred> peer = PeerOf(fd.get());
  if (!peer) return met;
  met.holder = ConsoleHolder{peer->uid, peer->pid};
  // Another account's window is on that account's display, not ours to
  // bring forward.
  met.raised = peer->uid == geteuid() && send(fd.get(), &kRaiseRequest, 1, MSG_NOSIGNAL) == 1;
  return met;
}

bool SingleInstance::TakeRaiseRequest() {
  if (listen_fd_ < 0) return false;
  bool asked = false;
  for (;;) {
    FileDescriptor client(accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() < 0) return asked;
    // The request is one byte; a connection of this account is enough to
    // count it. Another account's console only looks who holds the folder.
    std::optional<ucred> peer = PeerOf(client.get());
    if (peer && peer->uid == geteuid()) asked = true;
  }
}

}  // namespace tf::desktop
