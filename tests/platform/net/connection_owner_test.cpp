// Finding the account at the other end of a loopback connection in the
// kernel's socket tables: the reading of a table's rows, and a live lookup.
#include "platform/net/connection_owner.h"

#include <unistd.h>

#include <gtest/gtest.h>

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
                int uid) {
  return "   0: " + local + " " + remote + " " + state +
         " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
         "        0 12345 1 0000000000000000 20 4 30 10 -1\n";
}

TEST(ConnectionOwnerTest, TheRowOfThePeersOwnEndGivesItsUid) {
  const Endpoint client{kLoopback2, 40000}, service{kLoopback, 5579};
  struct Case {
    std::string rows;
    SocketTable kind;
    std::optional<uid_t> owner;
  } cases[] = {
      // The peer's row, among the service's own (reversed) row and others.
      {Row("0100007F:15CB", "0200007F:9C40", "01", 110) + Row("0200007F:9C40", "0100007F:15CB", "01", 1000) +
           Row("0200007F:9C41", "0100007F:15CB", "01", 0),
       SocketTable::kIpv4, 1000},
      // Half-closed by the peer: still its socket.
      {Row("0200007F:9C40", "0100007F:15CB", "05", 1000), SocketTable::kIpv4, 1000},
      // Waiting out its close, the row shows uid 0: never taken for root.
      {Row("0200007F:9C40", "0100007F:15CB", "06", 0), SocketTable::kIpv4, std::nullopt},
      // Another port of the peer, or no row at all.
      {Row("0200007F:9C41", "0100007F:15CB", "01", 1000), SocketTable::kIpv4, std::nullopt},
      {"", SocketTable::kIpv4, std::nullopt},
      // An IPv6 socket connected to the IPv4 service shows mapped addresses.
      {Row("0000000000000000FFFF00000200007F:9C40", "0000000000000000FFFF00000100007F:15CB", "01",
           1001),
       SocketTable::kIpv6, 1001},
      {Row("00000000000000000000000001000000:9C40", "0000000000000000FFFF00000100007F:15CB", "01",
           1001),
       SocketTable::kIpv6, std::nullopt},
      // Rows that do not parse are passed over.
      {Row("0200007F:9C4G", "0100007F:15CB", "01", 7) + "garbage\n" +
           Row("0200007F:9C40", "0100007F:15CB", "01", 8),
       SocketTable::kIpv4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(FindOwnerInTable(kHeading + c.rows, c.kind, client, service), c.owner);
  }
}

TEST(ConnectionOwnerTest, ALiveLoopbackConnectionBelongsToThisProcess) {
  Socket listener, client, server;
  ASSERT_EQ(Listen(listener, {kLoopback, 0}, 1), 0);
  Endpoint at, client_end;
  ASSERT_EQ(LocalEndpoint(listener, at), 0);
  ASSERT_EQ(Connect(client, at, kWaitMs), 0);
  ASSERT_EQ(Accept(listener, server, kWaitMs), 0);
  ASSERT_EQ(PeerEndpoint(server, client_end), 0);
  SocketTables tables;
  EXPECT_EQ(tables.FindConnectionOwner(client_end, at), geteuid());
  // Read afresh each time; nothing is found for an end not connected so.
  EXPECT_EQ(tables.FindConnectionOwner(client_end, at), geteuid());
  EXPECT_EQ(tables.FindConnectionOwner(client_end, Endpoint{kLoopback2, at.port}), std::nullopt);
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
