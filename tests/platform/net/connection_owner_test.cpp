// Finding the account at the other end of a loopback connection in the
// kernel's socket tables: the reading of a table's rows, and live lookups
// of connections in each state a service may find them in.
#include "platform/net/connection_owner.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace tf::net {
namespace {

constexpr std::uint32_t kLoopback = 0x0100007F;   // 127.0.0.1
constexpr std::uint32_t kLoopback2 = 0x0200007F;  // 127.0.0.2
constexpr int kWaitMs = 10000;

// Rows as the kernel prints them: 127.0.0.2:40000 -> 127.0.0.1:5579 (0x15CB).
constexpr const char* kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

std::string Row(const std::string& local, const std::string& remote, const std::string& state,
                int uid, int inode = 12345) {
  return "   0: " + local + " " + remote + " " + state +
         " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 " +
         std::to_string(inode) + " 1 0000000000000000 20 4 30 10 -1\n";
}

TEST(ConnectionOwnerTest, TheRowOfThePeersOwnEndGivesItsUid) {
  const Endpoint client{kLoopback2, 40000}, service{kLoopback, 5579};
  const std::string peer = "0200007F:9C40", own = "0100007F:15CB";
  struct Case {
    std::string rows;
    SocketTable kind;
    std::optional<uid_t> owner;
  } cases[] = {
      // The peer's row, among the service's own (reversed) row and others.
      {Row(own, peer, "01", 110) + Row(peer, own, "01", 1000) +
           Row("0200007F:9C41", own, "01", 0),
       SocketTable::kIpv4, 1000},
      // Closed by its client: FIN_WAIT1 and 2 show uid 0 and no inode, as
      // the kernel prints them, and are never taken for root.
      {Row(peer, own, "04", 0, 0), SocketTable::kIpv4, std::nullopt},
      {Row(peer, own, "05", 0, 0), SocketTable::kIpv4, std::nullopt},
      // Half-closed while held: no longer the state a console is judged in.
      {Row(peer, own, "05", 1000), SocketTable::kIpv4, std::nullopt},
      // Still shown as established while its descriptor is let go.
      {Row(peer, own, "01", 0, 0), SocketTable::kIpv4, std::nullopt},
      // Waiting out its close.
      {Row(peer, own, "06", 0, 0), SocketTable::kIpv4, std::nullopt},
      // Another port of the peer, or no row at all.
      {Row("0200007F:9C41", own, "01", 1000), SocketTable::kIpv4, std::nullopt},
      {"", SocketTable::kIpv4, std::nullopt},
      // An IPv6 socket connected to the IPv4 service shows mapped addresses.
      {Row("0000000000000000FFFF00000200007F:9C40", "0000000000000000FFFF00000100007F:15CB", "01",
           1001),
       SocketTable::kIpv6, 1001},
      {Row("0000000000000000FFFF00000200007F:9C40", "0000000000000000FFFF00000100007F:15CB", "05",
           0, 0),
       SocketTable::kIpv6, std::nullopt},
      {Row("00000000000000000000000001000000:9C40", "0000000000000000FFFF00000100007F:15CB", "01",
           1001),
       SocketTable::kIpv6, std::nullopt},
      // Rows that do not parse are passed over.
      {Row("0200007F:9C4G", own, "01", 7) + "garbage\n" + Row(peer, own, "01", 8),
       SocketTable::kIpv4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(FindOwnerInTable(kHeading + c.rows, c.kind, client, service), c.owner);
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
  SocketTables tables;
  // Accepts the next connection: the owner of its client's end.
  auto owner_of_next = [&]() -> std::optional<uid_t> {
    Socket server;
    Endpoint client_end;
    if (Accept(listener, server, kWaitMs) != 0 || PeerEndpoint(server, client_end) != 0) {
      ADD_FAILURE() << "no connection came";
      return std::nullopt;
    }
    return tables.FindConnectionOwner(client_end, at);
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
    EXPECT_EQ(tables.FindConnectionOwner(client_end, at), nobody->pw_uid);
    // Closed by its last holder (root): nobody's, not root's, and gone.
    handed.Close();
    EXPECT_EQ(tables.FindConnectionOwner(client_end, at), std::nullopt);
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
