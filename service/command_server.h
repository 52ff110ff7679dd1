// The command server: the listener that accepts consoles, one command
// thread per connection with its logon exchange, and the handlers that turn
// each command into work on the site list and the engine.
//
// A console on the service's own address whose account is root or a member
// of the service's group is logged on at once. That is decided once, when
// the connection is accepted and before any of its frames is read, from
// the client's end as the kernel shows it then: a client that has already
// closed (or half-closed) its end no longer vouches for what it sent, and
// counts as remote. Any other console is refused unless remote access is
// allowed and a logon name and password are set; it then gets a challenge
// and must answer it with a logon record whose check value is the CRC of
// name, password and challenge, within a deadline.
//
// What a connection may cost before it has logged on is bounded: its
// frames are no larger than a logon, its time is the logon deadline, and
// only so many such connections are kept, fewer from any one source. So
// is how many consoles are logged on at once (ConsolePlaces). The
// logons of a source are checked one at a time, and wrong ones make the
// next ones from it wait. A source is a remote address, or for a connection
// from this machine its owner's account (see LogonSource). A source that
// holds all its places is refused before anything more is looked up, and
// the event lines of a source's connections are paced (ConnectionNotices),
// so that a flood from one source keeps no other out and fills no log.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/connection_owner.h"
#include "platform/net/socket.h"
#include "engine/site/site_follow.h"
#include "service/client_connection.h"
#include "service/client_list.h"
#include "service/connection_notices.h"
#include "service/console_places.h"
#include "service/logon_throttle.h"
#include "service/service_scheduler.h"

namespace tf {
class CSite;
class Installation;
}

namespace tf::service {

// The port in the registry value TallyfoxPort (which the install writes);
// 5579 when it is absent.
int GetServicePort();

// How the host's name and address are found (the system's by default).
struct HostLookup {
  // 0 and the name, or an errno.
  std::function<int(std::string& name)> host_name;
  // An empty text and the first IPv4 address of the name, or the reason.
  std::function<std::string(const std::string& name, std::uint32_t& address)> resolve;
};
HostLookup SystemHostLookup();

// The host's name and its first IPv4 address. A failure is logged ("Error
// on gethostname: ..." or "Error on gethostbyname: ...") and gives false.
bool GetHostAddress(std::uint32_t& address, std::string& name,
                    const HostLookup& lookup = SystemHostLookup());

// The listening address: the registry value TallyfoxAddress when it holds a
// dotted address, else the host's (GetHostAddress). 0, after the reason is
// logged, when none is found.
std::uint32_t GetServiceAddress(const HostLookup& lookup = SystemHostLookup());

class CommandServer {
 public:
  // A refused console is given this long to read its error box.
  static constexpr std::chrono::milliseconds kRefusalGrace{10000};
  // After this many failed logons a connection is closed.
  static constexpr int kMaxFailedLogons = 5;

  using ReportMaker = std::function<bool(CSite& site, std::string& error, std::size_t size)>;

  struct Options {
    // Besides root, the members of this group are logged on at once from
    // the service's machine.
    std::optional<gid_t> trusted_group;
    // A console that has not logged on by then is closed.
    std::chrono::milliseconds logon_deadline{30000};
    // Connections waiting for their logon are refused beyond the first
    // number, and beyond the second from any one source, so that one
    // source never takes every place.
    std::size_t most_waiting_for_logon = 64;
    std::size_t most_waiting_per_source = 8;
    // Consoles logged on at once, local and remote alike; one more is
    // refused when it connects (local) or at its logon (remote).
    std::size_t most_consoles = 64;
    // A connection from one of this machine's addresses (127.0.0.0/8 and
    // those of its interfaces) is its owner account's. Off only in tests,
    // whose loopback addresses stand for machines of their own: each
    // address is then a source.
    bool local_sources_by_account = true;
    LogonThrottle::Timing throttle;
    // Writes a site's scheduled reports (the engine's, unless a test's).
    ReportMaker make_reports;
  };
  // The service's options: the group of the package, the engine's reports.
  static Options DefaultOptions();

  // Serves the consoles with the installation's sites and settings.
  CommandServer(Installation& installation, ClientList& clients, ServiceScheduler& scheduler,
                Options options = DefaultOptions());
  // Stop().
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Binds to the address and port, listens and starts the listener thread.
  // False, with the reason in the event log, when the socket cannot be had.
  bool Start(std::uint32_t address, int port);
  // The listener ends, every connection is ended and every thread joined.
  void Stop();

  net::Endpoint endpoint() const { return endpoint_; }
  // Command threads still running (for the leak checks of the tests).
  std::size_t session_count();

 private:
  struct Session {
    std::unique_ptr<CClientConnection> connection;
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  using Deadline = std::chrono::steady_clock::time_point;
  using SiteListLock = std::unique_lock<std::recursive_mutex>;
  using Handler = void (CommandServer::*)(CClientConnection& connection,
                                          const QueueMessage& message);

  // What a command that changes one site tells the console when the site
  // is not listed, and what it was to do ("remove site"), for the refusal
  // while the site is being analysed.
  struct SiteCommand {
    std::string_view missing_text;
    std::string_view missing_caption;
    std::string_view action;
  };

  // The listed site of that id. When none is, the list first follows what
  // other programs stored (and the consoles are told what it changed): a
  // console may name a site another program made a moment ago, before the
  // scheduler's next round of following.
  CSite* FindListedSite(std::int32_t id);
  // The listed site of that id once it followed what other programs
  // stored; nullptr when there is none (one another program removed is
  // dropped, and the consoles are told).
  CSite* FindFollowedSite(std::int32_t id);

  void ListenerThread();
  void AcceptConnection(net::Socket socket, net::Endpoint peer);
  // The event lines of a connection told one by one.
  void TellConnection(net::Endpoint peer, bool local, bool trusted);
  // The connection's own thread, its lines before its logon only counted
  // when `quiet`. A trusted console comes with its place.
  void StartSession(net::Socket socket, std::uint32_t peer,
                    std::optional<ConsolePlaces::Place> trusted_place, const LogonSource& source,
                    bool quiet);
  // Whether the address is one of this machine's. On the listener's thread.
  bool IsOwnAddress(std::uint32_t address);
  // The account that holds the other end of a connection from this
  // machine, as the kernel shows it now.
  std::optional<uid_t> LocalPeerOwner(const net::Socket& socket, net::Endpoint peer) const;
  // The connections waiting for their logon: all, and the source's.
  struct Waiting {
    std::size_t all = 0;
    std::size_t from_source = 0;
  };
  Waiting CountWaiting(const LogonSource& source);
  // Closes a connection that finds no place, telling why ("8 connections
  // from ... are waiting for their logon") as the notices allow.
  void Refuse(std::uint32_t peer, const LogonSource& source, const std::string& reason);
  // The lines of the connections not told one by one whose minute is over.
  void TellOverdueNotices(std::chrono::steady_clock::time_point now);
  void ReapSessions(bool all);
  void ClientThread(Session& session);
  void Greet(CClientConnection& connection);
  void DispatchCommands(CClientConnection& connection);
  void SendLogonState(CClientConnection& connection, bool first_logon);
  bool RemoteLogonPossible() const;
  std::uint32_t MakeChallenge(std::uint32_t peer_address);
  // What a command waits for before it takes the site list's lock: work on
  // its site outside that lock (its reports, the scheduler's look at it),
  // that look only, or its reports and a look at any site
  // (ServiceScheduler::LockSiteListBetweenLooks).
  enum class WaitFor { kSiteWork, kSiteLook, kAnyLook };
  SiteListLock LockSiteListFor(std::int32_t id, WaitFor wait = WaitFor::kSiteWork);
  // Under the list's lock: the site of the command, or nullptr once the
  // console was told that it is missing or being analysed.
  CSite* FindIdleSite(CClientConnection& connection, std::int32_t id, const SiteCommand& command);
  void StoreSystemSettings();

  // The logon; false ends the connection.
  bool HandleLogon(CClientConnection& connection, const QueueMessage& message,
                   Deadline deadline = Deadline::max());
  // The handler of every other command of a logged-on console, or nullptr.
  static Handler HandlerOf(std::uint32_t code);
  void HandleChangeLogon(CClientConnection& connection, const QueueMessage& message);
  void HandleGetAll(CClientConnection& connection, const QueueMessage& message);
  void HandleRemoveSite(CClientConnection& connection, const QueueMessage& message);
  void HandleCreateSite(CClientConnection& connection, const QueueMessage& message);
  void HandleResetSite(CClientConnection& connection, const QueueMessage& message);
  void HandleGenerateReports(CClientConnection& connection, const QueueMessage& message);
  void HandleSetSystemSettings(CClientConnection& connection, const QueueMessage& message);
  void HandleModifySite(CClientConnection& connection, const QueueMessage& message);
  void HandleStartAnalysis(CClientConnection& connection, const QueueMessage& message);
  void HandleStopAnalysis(CClientConnection& connection, const QueueMessage& message);
  void HandleGetSiteStatus(CClientConnection& connection, const QueueMessage& message);

  Installation& installation_;
  ClientList& clients_;
  ServiceScheduler& scheduler_;
  const Options options_;
  LogonThrottle throttle_;
  // Before the sessions, whose connections hold its places.
  ConsolePlaces console_places_;
  // A site a command names and the list lacks: the list is read again only
  // when the projects database was written since it was last read, so that
  // asking again and again for a number nobody has costs a look at a stamp.
  // Guarded by the site list's lock.
  SiteFollower list_follower_;
  // Open while listening, so that a lookup needs no new descriptor.
  std::optional<net::ConnectionOwners> connection_owners_;
  // The listener's alone; looked through once a second at most.
  ConnectionNotices notices_;
  std::chrono::steady_clock::time_point next_notice_look_;
  // The interfaces' addresses as last read (the listener's alone).
  std::vector<std::uint32_t> own_addresses_;
  net::Socket listener_;
  net::Endpoint endpoint_;
  std::thread listener_thread_;
  std::atomic<bool> stopping_{false};
  std::mutex sessions_lock_;
  std::list<std::unique_ptr<Session>> sessions_;
  std::atomic<std::uint32_t> challenge_counter_{0};
};

}  // namespace tf::service
