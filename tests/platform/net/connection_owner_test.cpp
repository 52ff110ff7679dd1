// Finding the account at the other end of a loopback connection by asking
// the kernel about its socket: the reading of the kernel's answers, and
// live lookups of connections in each state a service may find them in.
#include "platform/net/connection_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace tf::net {
namespace {

constexpr std::uint32_t kLoopback = 0x0100007F;   // 127.0.0.1
constexpr int kWaitMs = 10000;

// One message of the kernel's answer to a request: a socket's description,
// or an error.
std::string Message(std::uint16_t type, std::uint32_t request, const void* body,
                    std::size_t size) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
  header.nlmsg_type = type;
  header.nlmsg_seq = request;
  std::string message(NLMSG_SPACE(size), '\0');
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + NLMSG_HDRLEN, body, size);
  return message;
}

std::string SocketMessage(std::uint32_t request, std::uint8_t state, std::uint32_t uid,
                   std::uint32_t inode) {
  inet_diag_msg socket{};
  socket.idiag_family = AF_INET;
  socket.idiag_state = state;
  socket.idiag_uid = uid;
  socket.idiag_inode = inode;
  return Message(SOCK_DIAG_BY_FAMILY, request, &socket, sizeof socket);
}

std::string NotFound(std::uint32_t request) {
  nlmsgerr error{};
  error.error = -ENOENT;
  return Message(NLMSG_ERROR, request, &error, sizeof error);
}

TEST(ConnectionOwnerTest, OnlyAnEstablishedSocketWithAnInodeAnswersWithItsUid) {
  constexpr std::uint32_t kAsked = 7;
  constexpr std::uint8_t kEstablished = 1, kFinWait1 = 4, kFinWait2 = 5, kTimeWait = 6;
  struct Case {
    std::string datagram;
    bool answers;
    std::optional<uid_t> owner;
  } cases[] = {
      {SocketMessage(kAsked, kEstablished, 1000, 12345), true, 1000},
      // Closed by its client: the kernel shows uid 0 and no inode, never root.
      {SocketMessage(kAsked, kFinWait1, 0, 0), true, std::nullopt},
      {SocketMessage(kAsked, kTimeWait, 0, 0), true, std::nullopt},
      // Half-closed while held: no longer the state a console is judged in.
      {SocketMessage(kAsked, kFinWait2, 1000, 12345), true, std::nullopt},
      // Still established while its descriptor is let go.
      {SocketMessage(kAsked, kEstablished, 0, 0), true, std::nullopt},
      {NotFound(kAsked), true, std::nullopt},
      // A late answer to an earlier request is passed over, then ours read.
      {SocketMessage(kAsked - 1, kEstablished, 0, 99), false, std::nullopt},
      {SocketMessage(kAsked - 1, kEstablished, 0, 99) + SocketMessage(kAsked, kEstablished, 1001, 5), true,
       1001},
      // Cut short: nothing is read past its end.
      {SocketMessage(kAsked, kEstablished, 1000, 12345).substr(0, 40), false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const OwnerAnswer answer = ReadOwnerAnswer(c.datagram, kAsked);
    EXPECT_EQ(answer.answers, c.answers);
    EXPECT_EQ(answer.owner, c.owner);
  }
}

// One byte with room for one descriptor beside it: how a process hands a
// socket to another over a Unix socket.
struct DescriptorMessage {
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

void SendDescriptor(int channel, int descriptor) {
  DescriptorMessage sent;
  cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  sendmsg(channel, &sent.message, 0);
}

int ReceiveDescriptor(int channel) {
  DescriptorMessage received;
  if (recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&received.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  return descriptor;
}

// A socket made and connected by a child process running as `uid`, which
// hands it over and ends.
Socket ConnectAsAccount(Endpoint to, uid_t uid, gid_t gid) {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return Socket();
  pid_t child = fork();
  if (child == 0) {
    Socket made;
    if (setgid(gid) != 0 || setuid(uid) != 0 || Connect(made, to, kWaitMs) != 0) _exit(1);
    SendDescriptor(channel[1], made.descriptor());
    _exit(0);
  }
  close(channel[1]);
  Socket received(ReceiveDescriptor(channel[0]));
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return received;
}

// What the service sees of connections to a listener whose queue holds
// two (a backlog of one: the kernel takes one more), looked up after it
// accepts them, in the order they came.
TEST(ConnectionOwnerTest, OnlyAConnectionItsClientStillHoldsHasAnOwner) {
  Socket listener;
  ASSERT_EQ(Listen(listener, {kLoopback, 0}, 1), 0);
  Endpoint at;
  ASSERT_EQ(LocalEndpoint(listener, at), 0);
  ConnectionOwners owners;
  // Accepts the next connection: the owner of its client's end.
  auto owner_of_next = [&]() -> std::optional<uid_t> {
    Socket server;
    Endpoint client_end;
    if (Accept(listener, server, kWaitMs) != 0 || PeerEndpoint(server, client_end) != 0) {
      ADD_FAILURE() << "no connection came";
      return std::nullopt;
    }
    return owners.Find(client_end, at);
  };
  auto connect = [&] {
    Socket client;
    EXPECT_EQ(Connect(client, at, kWaitMs), 0);
    return client;
  };
  auto send_and_close = [](Socket& client) {
    SendAll(client, "frames");
    client.Close();
  };
  {
    SCOPED_TRACE("held by its client");
    Socket client = connect();
    EXPECT_EQ(owner_of_next(), geteuid());
  }
  {
    SCOPED_TRACE("sent and closed before it was accepted");
    Socket client = connect();
    send_and_close(client);
    EXPECT_EQ(owner_of_next(), std::nullopt);
  }
  {
    SCOPED_TRACE("half-closed before it was accepted");
    Socket client = connect();
    SendAll(client, "frames");
    shutdown(client.descriptor(), SHUT_WR);
    EXPECT_EQ(owner_of_next(), std::nullopt);
  }
  {
    SCOPED_TRACE("an IPv6 socket, its peer a mapped IPv4 address");
    Socket client(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<std::uint16_t>(at.port));
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr), 1);
    ASSERT_EQ(::connect(client.descriptor(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(owner_of_next(), geteuid());
  }
  {
    SCOPED_TRACE("another port of the client, where no socket is");
    Socket client = connect(), server;
    Endpoint client_end;
    ASSERT_EQ(Accept(listener, server, kWaitMs), 0);
    ASSERT_EQ(PeerEndpoint(server, client_end), 0);
    EXPECT_EQ(owners.Find(client_end, at), geteuid());
    client_end.port = client_end.port == 65535 ? 1 : client_end.port + 1;
    EXPECT_EQ(owners.Find(client_end, at), std::nullopt);
  }
  {
    SCOPED_TRACE("closed in a full listen queue");
    Socket closing = connect(), held = connect();
    send_and_close(closing);
    EXPECT_EQ(owner_of_next(), std::nullopt);
    EXPECT_EQ(owner_of_next(), geteuid());
  }
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a socket as \"nobody\"";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  {
    SCOPED_TRACE("made by another account and handed to this one, its maker gone");
    Socket handed = ConnectAsAccount(at, nobody->pw_uid, nobody->pw_gid);
    ASSERT_TRUE(handed.is_open());
    Socket server;
    Endpoint client_end;
    ASSERT_EQ(Accept(listener, server, kWaitMs), 0);
    ASSERT_EQ(PeerEndpoint(server, client_end), 0);
    EXPECT_EQ(owners.Find(client_end, at), nobody->pw_uid);
    // Closed by its last holder (root): nobody's, not root's, and gone.
    handed.Close();
    EXPECT_EQ(owners.Find(client_end, at), std::nullopt);
  }
}

TEST(AddressReuseTest, AListenerWithAddressReuseBindsWhileAnOldConnectionWaitsOutItsClose) {
  Endpoint at;
  Socket client;
  {
    Socket listener, server;
    ASSERT_EQ(OpenStream(listener), 0);
    SetAddressReuse(listener);
    ASSERT_EQ(Bind(listener, {kLoopback, 0}), 0);
    ASSERT_EQ(StartListening(listener, kLargestBacklog), 0);
    ASSERT_EQ(LocalEndpoint(listener, at), 0);
    ASSERT_EQ(Connect(client, at, kWaitMs), 0);
    ASSERT_EQ(Accept(listener, server, kWaitMs), 0);
  }  // the server's end closes first, with the client still connected
  Socket again;
  ASSERT_EQ(OpenStream(again), 0);
  SetAddressReuse(again);
  EXPECT_EQ(Bind(again, at), 0);
}

}  // namespace
}  // namespace tf::net
