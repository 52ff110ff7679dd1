#include "service/command_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <string_view>
#include <vector>
#include <utility>

#include "engine/common/address.h"
#include "engine/common/ascii.h"
#include "engine/common/text.h"
#include "engine/common/time_value.h"
#include "engine/reports/report_launcher.h"
#include "engine/run/reset_statistics.h"
#include "engine/site/installation.h"
#include "engine/site/site_follow.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "engine/site/site_changes.h"
#include "engine/site/site_list.h"
#include "platform/net/host_lookup.h"
#include "platform/registry/registry.h"
#include "platform/svchost/system_log.h"
#include "service/event_log.h"
#include "service/frame.h"
#include "service/local_trust.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "service/site_paths.h"

namespace tf::service {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTallyfoxKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox";
constexpr int kLingerSeconds = 120;
// How long one wait for a connection lasts before the stop flag is looked
// at again, and the pause after an accept error that may pass.
constexpr int kAcceptPollMs = 200;
constexpr auto kAcceptBackOff = 100ms;
// Seconds from the first day of the calendar to the challenge's epoch.
constexpr double kChallengeEpoch = 62798284800.0;
constexpr std::size_t kReportErrorSize = 500;

constexpr std::string_view kNoSiteText = "Unable to find site with the specified ID";
constexpr std::string_view kNoEntryText = "Unable to find an entry for this site";
constexpr char kWaitingForLogon[] = " are waiting for their logon";

std::string ConsolesLoggedOnText(std::size_t most) {
  return std::to_string(most) + " consoles are logged on";
}

std::int32_t SiteIdOf(const QueueMessage& message) {
  return static_cast<std::int32_t>(message.parameter);
}

bool IsRunning(const CSite& site) {
  std::int32_t state = site.state;
  return state == kSiteRunning || state == kSiteStopping;
}

// The same entries whatever their order: a record lists them the other
// way round each time it is sent and sent back.
template <typename Entry>
bool SameEntries(std::vector<Entry> a, std::vector<Entry> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

std::vector<std::pair<std::string, TimeValue>> PagesOf(const CSite& site) {
  std::vector<std::pair<std::string, TimeValue>> pages;
  for (const CTargetPage& page : site.target_pages) pages.emplace_back(page.Name, page.DateAdded);
  return pages;
}

// What a console changed in the record it sends back (`sent_back`,
// decoded) of the record it was sent (`told`): only what its users set.
SiteChanges ConsolesEdit(Installation& installation, CSite& sent_back, std::string_view told) {
  CSite base(installation);
  DecodeSiteRecord(told, base);
  StoredSite stored = StoredSiteOf(base);
  std::vector<std::string> patterns = PatternsOf(sent_back.log_streams);
  if (SameEntries(stored.patterns, patterns)) stored.patterns = std::move(patterns);
  sent_back.target_pages_changed = !SameEntries(PagesOf(sent_back), PagesOf(base));
  return SiteChanges::Between(sent_back, stored, SiteChanges::Owner::kUsers);
}

// A site record a console sent, its name without the blanks around it as
// the console's sheet stores names: " Alpha" is the name "Alpha".
void DecodeSentSite(const std::string& body, CSite& site) {
  DecodeSiteRecord(body, site);
  TrimBlanks(site.ProjectName);
}

// What a site record that no console could have sent is refused with:
// one without a name (a console's sheet asks for one) or whose name is no
// UTF-8 text, with a fixed time zone no run can count in, or with a folder
// or pattern the service does not take. Empty when it is taken.
std::string RefusedSiteText(const CSite& site) {
  if (site.ProjectName.empty()) return std::string(kMissingNameText);
  if (!IsUtf8(site.ProjectName)) return "The project name must be UTF-8 text";
  if (!IsZoneOffset(site.settings.Timezone)) return ZoneOffsetRefusalText(site.settings.Timezone);
  return RefusedPathText(site);
}

// Errors of accept that say nothing about the listening socket itself.
bool IsPassingAcceptError(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    case EPROTO:
    case EPERM:
    case ETIMEDOUT:
    case EAGAIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

int GetServicePort() {
  registry::Key key;
  std::uint32_t port = 0;
  if (registry::Key::Open(kTallyfoxKey, registry::KEY_READ, &key) == registry::ERROR_SUCCESS &&
      key.QueryDword("TallyfoxPort", &port) == registry::ERROR_SUCCESS) {
    return static_cast<int>(port);
  }
  // The install writes the value; the registry is not the service's to write.
  return kDefaultServicePort;
}

HostLookup SystemHostLookup() { return HostLookup{net::LocalHostName, net::ResolveIpv4}; }

bool GetHostAddress(std::uint32_t& address, std::string& name, const HostLookup& lookup) {
  if (int error = lookup.host_name(name); error != 0) {
    LogError("Error on gethostname: %s", std::strerror(error));
    return false;
  }
  if (std::string failure = lookup.resolve(name, address); !failure.empty()) {
    LogError("Error on gethostbyname: %s", failure.c_str());
    return false;
  }
  return true;
}

std::uint32_t GetServiceAddress(const HostLookup& lookup) {
  registry::Key key;
  std::string text;
  std::uint32_t address = 0;
  if (registry::Key::Open(kTallyfoxKey, registry::KEY_READ, &key) == registry::ERROR_SUCCESS &&
      key.QueryString("TallyfoxAddress", &text) == registry::ERROR_SUCCESS &&
      ReadDottedAddress(text, address)) {
    return address;
  }
  std::string host;
  if (!GetHostAddress(address, host, lookup)) {
    LogError("Unable to get local IP address and host name");
    LogAccountInfo("Logged on as ");
    return 0;
  }
  if (address == 0) {
    LogError("Unable to get local IP address");
    LogAccountInfo("Logged on as ");
  }
  return address;
}

CommandServer::Options CommandServer::DefaultOptions() {
  Options options;
  options.trusted_group = ServiceGroupId();
  options.make_reports = GenerateReports;
  return options;
}

CommandServer::CommandServer(Installation& installation, ClientList& clients,
                             ServiceScheduler& scheduler, Options options)
    : installation_(installation),
      clients_(clients),
      scheduler_(scheduler),
      options_(std::move(options)),
      throttle_(options_.throttle),
      console_places_(options_.most_consoles),
      list_follower_(installation, SiteFollower::Scope::kListOnly) {}

CommandServer::~CommandServer() { Stop(); }

bool CommandServer::Start(std::uint32_t address, int port) {
  if (net::OpenStream(listener_) != 0) {
    LogError("Error allocating socket for accept");
    return false;
  }
  // A restart binds at once, while the connections of the last run still
  // wait out their close.
  net::SetAddressReuse(listener_);
  if (net::Bind(listener_, net::Endpoint{address, port}) != 0 ||
      net::StartListening(listener_, net::kLargestBacklog) != 0) {
    listener_.Close();
    LogError("Unable to bind to port %d", port);
    return false;
  }
  net::LocalEndpoint(listener_, endpoint_);
  const std::string host = svchost::HostName();
  LogInfo("Listening on port %d of host %s, IP=%s", endpoint_.port, host.c_str(),
          net::FormatIpv4(endpoint_.address).c_str());
  connection_owners_.emplace();
  net::InterfaceAddresses(own_addresses_);
  stopping_ = false;
  listener_thread_ = std::thread([this] { ListenerThread(); });
  return true;
}

void CommandServer::Stop() {
  stopping_ = true;
  throttle_.WakeAll();  // logons waiting for their turn give up
  if (listener_thread_.joinable()) listener_thread_.join();
  listener_.Close();
  connection_owners_.reset();
  ReapSessions(true);
  // What was counted and not yet told is told now.
  TellOverdueNotices(std::chrono::steady_clock::time_point::max());
}

std::size_t CommandServer::session_count() {
  std::lock_guard<std::mutex> guard(sessions_lock_);
  return sessions_.size();
}

void CommandServer::ListenerThread() {
  while (!stopping_) {
    ReapSessions(false);
    // Once a second at most: the notices are looked through whole.
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_notice_look_) {
      next_notice_look_ = now + 1s;
      TellOverdueNotices(now);
    }
    net::Socket socket;
    net::Endpoint peer;
    int error = net::Accept(listener_, socket, kAcceptPollMs, &peer);
    if (error == 0) {
      AcceptConnection(std::move(socket), peer);
    } else if (error == ETIMEDOUT) {
      continue;
    } else if (IsPassingAcceptError(error)) {
      // Out of descriptors or a peer that gave up: wait a little, then go on
      // accepting, so one bad moment does not end the service's listening.
      LogWarning("Error accepting socket connection (%d)", error);
      std::this_thread::sleep_for(kAcceptBackOff);
    } else {
      LogError("Error accepting socket connection");
      return;
    }
  }
}

void CommandServer::AcceptConnection(net::Socket socket, net::Endpoint peer) {
  // The address as the accept gave it: a connection reset while it waited
  // has no peer left to ask for. One that came by no address is no client.
  if (peer.address == 0) return;
  // The owner is read once, now, for the trust and the source alike: later
  // the kernel may show another socket for the same ends, or none.
  const bool from_this_machine = IsOwnAddress(peer.address);
  const std::optional<uid_t> owner =
      from_this_machine ? LocalPeerOwner(socket, peer) : std::nullopt;
  const LogonSource source = options_.local_sources_by_account
                                 ? SourceOfPeer(peer.address, from_this_machine, owner)
                                 : LogonSource::Address(peer.address);
  // A source that holds all its places is refused before its trust is
  // looked up: each connection of a flood costs no more than this. A
  // trusted console never waits for its logon, so it holds no place.
  const Waiting waiting = CountWaiting(source);
  if (waiting.from_source >= options_.most_waiting_per_source) {
    Refuse(peer.address, source,
           std::to_string(options_.most_waiting_per_source) + " connections from " +
               DescribeSource(source) + kWaitingForLogon);
    return;
  }
  const bool local = peer.address != 0 && peer.address == endpoint_.address;
  const bool trusted = local && owner && IsTrustedLocalAccount(*owner, options_.trusted_group);
  if (!trusted && waiting.all >= options_.most_waiting_for_logon) {
    Refuse(peer.address, source,
           std::to_string(options_.most_waiting_for_logon) + " connections" + kWaitingForLogon);
    return;
  }
  std::optional<ConsolePlaces::Place> place;
  if (trusted) {
    place = console_places_.Take();
    if (!place) {
      Refuse(peer.address, source, ConsolesLoggedOnText(console_places_.most()));
      return;
    }
  }
  const bool told = trusted || notices_.Tell(source, ConnectionNotices::Outcome::kServed,
                                             std::chrono::steady_clock::now());
  if (told) TellConnection(peer, local, trusted);
  StartSession(std::move(socket), peer.address, std::move(place), source, !told);
}

void CommandServer::TellConnection(net::Endpoint peer, bool local, bool trusted) {
  const std::string peer_text = net::FormatIpv4(peer.address);
  LogInfo("%s client connection received from IP %s", local ? "Local" : "Remote",
          peer_text.c_str());
  if (local && !trusted) {
    LogWarning("The local client at IP %s, port %d, is neither root nor in the group %s: it "
               "logs on like a remote client",
               peer_text.c_str(), peer.port, std::string(kServiceGroup).c_str());
  }
}

void CommandServer::StartSession(net::Socket socket, std::uint32_t peer,
                                 std::optional<ConsolePlaces::Place> trusted_place,
                                 const LogonSource& source, bool quiet) {
  net::SetLinger(socket, kLingerSeconds);
  net::SetKeepAlive(socket);
  // An answer often follows notices on the same connection: it goes out
  // as written, not after the console's late acknowledgement of them.
  net::SetNoDelay(socket);
  auto session = std::make_unique<Session>();
  session->connection = std::make_unique<CClientConnection>(std::move(socket), peer,
                                                            !trusted_place, source);
  session->connection->quiet = quiet;
  session->connection->place = std::move(trusted_place);
  Session& started = *session;
  std::lock_guard<std::mutex> guard(sessions_lock_);
  sessions_.push_back(std::move(session));
  try {
    started.thread = std::thread([this, &started] { ClientThread(started); });
  } catch (const std::system_error&) {
    // No thread for it: the connection is closed again.
    sessions_.pop_back();
  }
}

bool CommandServer::IsOwnAddress(std::uint32_t address) {
  if (net::IsLoopback(address) || address == endpoint_.address) return true;
  // Read afresh, since addresses come and go; when they cannot be read (no
  // descriptor left), the last list stands.
  net::InterfaceAddresses(own_addresses_);
  return std::find(own_addresses_.begin(), own_addresses_.end(), address) !=
         own_addresses_.end();
}

std::optional<uid_t> CommandServer::LocalPeerOwner(const net::Socket& socket,
                                                   net::Endpoint peer) const {
  net::Endpoint own;
  if (net::LocalEndpoint(socket, own) != 0) return std::nullopt;
  return connection_owners_->Find(peer, own);
}

CommandServer::Waiting CommandServer::CountWaiting(const LogonSource& source) {
  Waiting waiting;
  std::lock_guard<std::mutex> guard(sessions_lock_);
  for (const auto& session : sessions_) {
    const CClientConnection& connection = *session->connection;
    if (session->finished || !connection.remote() || connection.logged_on()) continue;
    ++waiting.all;
    if (connection.source() == source) ++waiting.from_source;
  }
  return waiting;
}

void CommandServer::Refuse(std::uint32_t peer, const LogonSource& source,
                           const std::string& reason) {
  if (notices_.Tell(source, ConnectionNotices::Outcome::kRefused,
                    std::chrono::steady_clock::now())) {
    LogWarning("Connection from IP %s refused: %s", net::FormatIpv4(peer).c_str(),
               reason.c_str());
  }
}

void CommandServer::TellOverdueNotices(std::chrono::steady_clock::time_point now) {
  for (const std::string& line : notices_.TakeOverdueLines(now)) LogWarning("%s", line.c_str());
}

void CommandServer::ReapSessions(bool all) {
  std::list<std::unique_ptr<Session>> ended;
  {
    std::lock_guard<std::mutex> guard(sessions_lock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (all && !(*it)->finished) (*it)->connection->Disconnect();
      if (all || (*it)->finished) {
        ended.push_back(std::move(*it));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock; the connection goes after its command thread.
  for (auto& session : ended) {
    if (session->thread.joinable()) session->thread.join();
  }
}

void CommandServer::ClientThread(Session& session) {
  CClientConnection& connection = *session.connection;
  connection.StartThreads();
  clients_.LinkClient(connection);
  Greet(connection);
  if (!connection.quiet || connection.logged_on()) {
    LogInfo("Client disconnected.  IP = %s", connection.peer_text().c_str());
  }
  clients_.UnlinkClient(connection);
  connection.Stop();
  // Free for the next console now, not when the listener reaps the session.
  connection.place.reset();
  session.finished = true;
}

bool CommandServer::RemoteLogonPossible() const {
  const std::shared_ptr<const SystemSettings> system = installation_.settings();
  return system->AllowRemoteAccess && !system->RemoteLogonName.empty() &&
         !system->RemotePassword.empty();
}

std::uint32_t CommandServer::MakeChallenge(std::uint32_t peer_address) {
  double minutes = (NowLocalSeconds() - kChallengeEpoch) / 60;
  auto base = static_cast<std::uint32_t>(static_cast<std::int64_t>(minutes));
  return (base + challenge_counter_.fetch_add(1)) ^ peer_address;
}

void CommandServer::Greet(CClientConnection& connection) {
  if (!connection.remote()) {
    SendLogonState(connection, true);
    DispatchCommands(connection);
    return;
  }
  if (!RemoteLogonPossible()) {
    connection.SendErrorBox("This Tallyfox server does not allow remote connections",
                            "Connecton rejected", kBoxStopOk);
    if (!connection.quiet) {
      LogWarning("Connection rejected because %s",
                 installation_.settings()->AllowRemoteAccess
                     ? "no remote logon name and password are set"
                     : "remote connections are not allowed");
    }
    // Time to read the box; a console that leaves earlier ends it at once.
    auto deadline = std::chrono::steady_clock::now() + kRefusalGrace;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return;
      MessagePtr message = connection.commands().GetWithin(left);
      if (!message || message->code == CMD_DISCONNECT) return;
    }
  }
  connection.challenge = MakeChallenge(connection.peer_address());
  connection.SendToClient(MSG_LOGON_CHALLENGE, connection.challenge);
  DispatchCommands(connection);
}

void CommandServer::SendLogonState(CClientConnection& connection, bool first_logon) {
  const bool allowed = installation_.settings()->AllowRemoteAccess;
  MessagePtr state = MakeMessage(kMessageCommand, MSG_LOGON_STATE, 0,
                                 EncodeLogonState(connection.remote(), allowed));
  if (first_logon) {
    clients_.LogOn(connection, std::move(state));
  } else {
    connection.outgoing().Put(std::move(state));
  }
}

void CommandServer::DispatchCommands(CClientConnection& connection) {
  const Deadline logon_deadline = std::chrono::steady_clock::now() + options_.logon_deadline;
  for (;;) {
    MessagePtr message;
    if (connection.logged_on()) {
      message = connection.commands().Get();
      if (!message) return;
    } else {
      auto left = logon_deadline - std::chrono::steady_clock::now();
      if (left <= left.zero()) {
        if (!connection.quiet) {
          LogWarning("Client at IP %s closed: no logon within %lld seconds",
                     connection.peer_text().c_str(),
                     static_cast<long long>(options_.logon_deadline.count() / 1000));
        }
        return;
      }
      message = connection.commands().GetWithin(
          std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms);
      if (!message) continue;
    }
    if (message->code == CMD_DISCONNECT) return;
    if (!connection.logged_on()) {
      if (message->code == CMD_LOGON && !HandleLogon(connection, *message, logon_deadline)) return;
      continue;
    }
    if (message->code == CMD_LOGON || message->code == CMD_LOGON2) {
      if (!HandleLogon(connection, *message)) return;
      continue;
    }
    if (Handler handler = HandlerOf(message->code)) (this->*handler)(connection, *message);
  }
}

CommandServer::Handler CommandServer::HandlerOf(std::uint32_t code) {
  static constexpr std::pair<std::uint32_t, Handler> kHandlers[] = {
      {CMD_GET_ALL, &CommandServer::HandleGetAll},
      {CMD_REMOVE_SITE, &CommandServer::HandleRemoveSite},
      {CMD_CREATE_SITE, &CommandServer::HandleCreateSite},
      {CMD_RESET_SITE, &CommandServer::HandleResetSite},
      {CMD_GENERATE_REPORTS, &CommandServer::HandleGenerateReports},
      {CMD_SET_SYSTEM_SETTINGS, &CommandServer::HandleSetSystemSettings},
      {CMD_MODIFY_SITE, &CommandServer::HandleModifySite},
      {CMD_START_ANALYSIS, &CommandServer::HandleStartAnalysis},
      {CMD_STOP_ANALYSIS, &CommandServer::HandleStopAnalysis},
      {CMD_GET_SITE_STATUS, &CommandServer::HandleGetSiteStatus},
      {CMD_CHANGE_LOGON, &CommandServer::HandleChangeLogon},
  };
  for (const auto& [listed, handler] : kHandlers) {
    if (listed == code) return handler;
  }
  return nullptr;  // an unknown command is ignored
}

bool CommandServer::HandleLogon(CClientConnection& connection, const QueueMessage& message,
                                Deadline deadline) {
  const LogonSource& source = connection.source();
  std::optional<LogonThrottle::Turn> turn = throttle_.TakeTurn(source, deadline, stopping_);
  if (!turn) return false;
  LogonFields fields;
  bool accepted = DecodeLogonRecord(message.body, fields) && RemoteLogonPossible() &&
                  LogonCheck(fields.name, fields.password, connection.challenge) == fields.check;
  if (accepted) {
    const std::shared_ptr<const SystemSettings> system = installation_.settings();
    accepted = EqualsCaseless(fields.name, system->RemoteLogonName) &&
               EqualsCaseless(fields.password, system->RemotePassword);
  }
  std::string peer = connection.peer_text();
  if (accepted) {
    throttle_.Succeeded(source);
    // Its first logon takes a place among the consoles.
    if (!connection.place) connection.place = console_places_.Take();
    if (!connection.place) {
      LogWarning("Logon for %s from %s refused: %s", fields.name.c_str(), peer.c_str(),
                 ConsolesLoggedOnText(console_places_.most()).c_str());
      return false;
    }
    SendLogonState(connection, !connection.logged_on());
    LogInfo("Successful logon for %s from %s", fields.name.c_str(), peer.c_str());
    return true;
  }
  const LogonThrottle::Failure failure =
      throttle_.Failed(source, std::chrono::steady_clock::now());
  connection.SendErrorBox(
      "Logon failure.\n\nThe logon name and password you specified were not accepted by the "
      "server.",
      "Logon failure", kBoxStopOk);
  // Every one is told: the throttle bounds how often.
  LogWarning("Invalid logon using name %s (IP=%s)", fields.name.c_str(), peer.c_str());
  if (failure == LogonThrottle::Failure::kWaitsBegin) {
    LogWarning("Further logons from %s wait: %d wrong logons in a row",
               DescribeSource(source).c_str(), options_.throttle.free_tries);
  }
  // Guessing is not given for ever on one connection.
  return ++connection.failed_logons < kMaxFailedLogons;
}

void CommandServer::HandleChangeLogon(CClientConnection& connection, const QueueMessage& message) {
  LogonFields fields;
  if (!DecodeLogonRecord(message.body, fields) ||
      LogonCheck(fields.name, fields.password, connection.challenge) != fields.check) {
    connection.SendErrorBox("The new logon information is invalid", "Error", kBoxStopOk);
    return;
  }
  installation_.ChangeSettings([&fields](SystemSettings& system) {
    system.RemoteLogonName = fields.name;
    system.RemotePassword = fields.password;
  });
  // Kept over a restart, as the console keeps what its pages change.
  StoreSystemSettings();
  SendLogonState(connection, false);
}

void CommandServer::StoreSystemSettings() {
  // The service uses the projects database under the list's lock.
  SiteListLock lock = installation_.SiteList.LockFirst();
  installation_.ProjectsDatabase.StoreSystemSettings();
}

void CommandServer::HandleGetAll(CClientConnection& connection, const QueueMessage&) {
  CSiteList& sites = installation_.SiteList;
  SiteListLock lock = sites.LockFirst();
  // A site looked at aside changes meanwhile: the list has it as it was,
  // and its new record follows the look.
  std::optional<ServiceScheduler::SiteAside> aside = scheduler_.SiteLookedAtAside();
  connection.SendToClient(MSG_SYSTEM_SETTINGS, 0, EncodeSystemSettings(*installation_.settings()));
  connection.SendToClient(MSG_SITE_LIST_BEGIN, 0);
  for (const auto& site : sites.sites()) {
    auto id = static_cast<std::uint32_t>(site->ProjectID);
    connection.SendToClient(MSG_SITE_RECORD, id,
                            aside && aside->id == site->ProjectID ? std::move(aside->record_before)
                                                                  : EncodeSiteRecord(*site));
    connection.SendToClient(MSG_SITE_STATUS, id, EncodeSiteStatus(*site));
  }
  connection.SendToClient(MSG_SITE_LIST_END, 0);
}

CommandServer::SiteListLock CommandServer::LockSiteListFor(std::int32_t id, WaitFor wait) {
  ReportMarks& marks = scheduler_.report_marks();
  const bool reports = wait != WaitFor::kSiteLook;
  for (;;) {
    if (reports) marks.WaitUntilClear(id);
    if (wait != WaitFor::kAnyLook) scheduler_.WaitForLookAside(id);
    SiteListLock lock = wait == WaitFor::kAnyLook ? scheduler_.LockSiteListBetweenLooks()
                                                  : installation_.SiteList.LockFirst();
    // Marks are set, and looks begin, under the list's lock: none can
    // come while it is held.
    if (!(reports && marks.IsMarked(id)) && !scheduler_.LookingAside(id)) return lock;
  }
}

CSite* CommandServer::FindListedSite(std::int32_t id) {
  CSite* site = installation_.SiteList.Find(id);
  if (site != nullptr) return site;
  scheduler_.BroadcastFollowed(list_follower_.Round());
  return installation_.SiteList.Find(id);
}

CSite* CommandServer::FindFollowedSite(std::int32_t id) {
  CSite* site = FindListedSite(id);
  if (site == nullptr || FollowSite(installation_, *site)) return site;
  // Another program removed it: the consoles drop it too.
  clients_.BroadcastNotification(MSG_SITE_REMOVED, static_cast<std::uint32_t>(id));
  return nullptr;
}

CSite* CommandServer::FindIdleSite(CClientConnection& connection, std::int32_t id,
                                   const SiteCommand& command) {
  CSite* site = FindFollowedSite(id);
  if (site == nullptr) {
    connection.SendErrorBox(command.missing_text, command.missing_caption, kBoxStopOk);
    return nullptr;
  }
  if (IsRunning(*site)) {
    const std::string refusal = "Cannot " + std::string(command.action);
    connection.SendErrorBox(refusal + " -- an analysis of this site is being run now.", refusal,
                            kBoxStopOk);
    return nullptr;
  }
  return site;
}

void CommandServer::HandleRemoveSite(CClientConnection& connection, const QueueMessage& message) {
  // The check and the removal under one hold of the list: no analysis can
  // start in between. Another program's change of the list is waited for
  // first, so that meanwhile the other commands go on.
  const std::int32_t id = SiteIdOf(message);
  CProjectsDatabase::ListChange change(installation_.ProjectsDatabase);
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = FindIdleSite(connection, id, {kNoSiteText, "Error removing site", "remove site"});
  if (site == nullptr) return;
  scheduler_.StopAnalysis(*site);  // a pending site waits no longer
  if (!installation_.ProjectsDatabase.DeleteProject(site)) {
    // Another program runs, stores or resets it.
    connection.SendErrorBox(site->ErrorText(), "Error removing site", kBoxStopOk);
    return;
  }
  connection.SendAck();
  clients_.BroadcastNotification(MSG_SITE_REMOVED, static_cast<std::uint32_t>(id));
}

void CommandServer::HandleCreateSite(CClientConnection& connection, const QueueMessage& message) {
  if (std::string refusal = RecordPastBoundText(message.body); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Error creating site", kBoxStopOk);
    return;
  }
  auto site = std::make_unique<CSite>(installation_);
  DecodeSentSite(message.body, *site);
  CSiteList& sites = installation_.SiteList;
  // As for a removal: another program's change of the list first. A look
  // aside may rename its site, and adding one stores every changed site.
  CProjectsDatabase::ListChange change(installation_.ProjectsDatabase);
  SiteListLock lock = scheduler_.LockSiteListBetweenLooks();
  if (std::string refusal = RefusedSiteText(*site); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Site update error", kBoxStopOk);
    return;
  }
  if (installation_.ProjectsDatabase.NameTaken(site->ProjectName, nullptr)) {
    connection.SendErrorBox(DuplicateNameText(site->ProjectName), kDuplicateNameCaption,
                            kBoxStopOkCancel);
    return;
  }
  connection.SendAck();
  // The service numbers the site and names its database, whatever was sent.
  site->ProjectID = 0;
  site->DatabaseName.clear();
  site->SetUpNewSite();
  switch (installation_.ProjectsDatabase.AddProject(*site)) {
    case CProjectsDatabase::AddResult::kAdded: break;
    // Another program gave the name since it was checked: the same box,
    // after the acknowledgement.
    case CProjectsDatabase::AddResult::kNameTaken:
      connection.SendErrorBoxNotification(DuplicateNameText(site->ProjectName),
                                          kDuplicateNameCaption, kBoxStopOkCancel);
      return;
    // Without its row and database the site cannot be listed; the failure
    // went to the consoles as an alert.
    case CProjectsDatabase::AddResult::kFailed: return;
  }
  CSite& created = sites.Add(std::move(site));
  created.CloseSiteDatabase();
  scheduler_.BroadcastSiteRecord(created);
  created.settings_changed = true;
  installation_.ProjectsDatabase.UpdateProjects();
}

void CommandServer::HandleResetSite(CClientConnection& connection, const QueueMessage& message) {
  const std::int32_t id = SiteIdOf(message);
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = FindIdleSite(connection, id, {kNoSiteText, "Error resetting site", "reset site"});
  if (site == nullptr) return;
  // The statistics rows are deleted through the site's database, which is
  // open only while the site is used.
  if (!site->OpenSiteDatabase()) {
    connection.SendErrorBox(site->ErrorText(), "Error resetting site", kBoxStopOk);
    return;
  }
  connection.SendAck();
  if (!ResetStatistics(*site)) {
    connection.SendErrorBoxNotification(site->ErrorText(), "Error resetting site", kBoxStopOk);
  }
  site->CloseSiteDatabase();
  scheduler_.BroadcastSiteRecord(*site);
}

void CommandServer::HandleGenerateReports(CClientConnection& connection,
                                          const QueueMessage& message) {
  // The site is marked under the list's lock and its reports are written
  // without it: commands on this site, and its next run, wait for the mark
  // to go; the scheduler and everything else go on.
  const std::int32_t id = SiteIdOf(message);
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = FindIdleSite(connection, id, {kNoSiteText, "Error for site", "generate reports"});
  if (site == nullptr) return;
  connection.SendAck();
  SiteHold hold(*site);
  ReportMarks& marks = scheduler_.report_marks();
  marks.Mark(id);
  lock.unlock();
  std::string error;
  bool made = options_.make_reports(*site, error, kReportErrorSize);
  lock.lock();
  marks.Clear(id);
  if (!made) connection.SendErrorBoxNotification(error, "Error generating reports", kBoxStopOk);
  scheduler_.BroadcastSiteRecord(*site);
}

void CommandServer::HandleSetSystemSettings(CClientConnection& connection,
                                            const QueueMessage& message) {
  installation_.ChangeSettings(
      [&message](SystemSettings& system) { DecodeSystemSettings(message.body, system); });
  StoreSystemSettings();
  connection.SendAck();
  scheduler_.BroadcastSystemSettings();
}

void CommandServer::HandleModifySite(CClientConnection& connection, const QueueMessage& message) {
  const std::int32_t id = SiteIdOf(message);
  // A new name is checked and stored while no other program adds or
  // renames a site (as for a creation, before the list's lock).
  CProjectsDatabase::ListChange naming(installation_.ProjectsDatabase);
  // It stores every changed site (UpdateProjects).
  SiteListLock lock = LockSiteListFor(id, WaitFor::kAnyLook);
  // The record is the console's copy of the site as this service last told
  // it, before the look below takes what another program stored since.
  std::optional<std::string> told;
  if (CSite* listed = FindListedSite(id)) told = EncodeSiteRecord(*listed);
  CSite* site = FindIdleSite(connection, id, {kNoEntryText, "Site update error", "modify site"});
  if (site == nullptr) return;
  if (std::string refusal = RecordPastBoundText(message.body); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Site update error", kBoxStopOk);
    return;
  }
  CSite proposed(installation_);
  DecodeSentSite(message.body, proposed);
  if (std::string refusal = RefusedSiteText(proposed); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Site update error", kBoxStopOk);
    return;
  }
  // What the console changed of its copy goes over what is stored now;
  // the rest of its copy may be older (a pattern tf-analyze added since, a
  // run's figures), and stays as stored.
  SiteChanges edit = ConsolesEdit(installation_, proposed, *told);
  // A rename is the choice of a name as an addition is; the site's own name
  // in another case is its own.
  if (edit.name() && installation_.ProjectsDatabase.NameTaken(*edit.name(), site)) {
    connection.SendErrorBox(DuplicateNameText(*edit.name()), kDuplicateNameCaption,
                            kBoxStopOkCancel);
    return;
  }
  bool opened = site->OpenSiteDatabase();
  site->ReloadIfChanged();
  edit.ApplyTo(*site);
  edit.ApplyPatternsTo(site->log_streams);
  // A changed schedule counts from the next tick, not the next hour.
  scheduler_.ScheduleChanged(*site);
  connection.SendAck();
  scheduler_.BroadcastSiteRecord(*site);
  site->settings_changed = true;
  // When another program holds the site, its next store takes the change.
  installation_.ProjectsDatabase.UpdateProjects();
  if (opened) site->CloseSiteDatabase();
}

void CommandServer::HandleStartAnalysis(CClientConnection& connection,
                                        const QueueMessage& message) {
  // A site the scheduler looks at aside changes meanwhile (its name, what
  // the start reads): the start waits for that look. Reports being written
  // are waited for by the run, not the command.
  const std::int32_t id = SiteIdOf(message);
  SiteListLock lock = LockSiteListFor(id, WaitFor::kSiteLook);
  CSite* site = FindFollowedSite(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoEntryText, "Site error", kBoxStopOk);
    return;
  }
  if (!IsRunning(*site)) scheduler_.StartOrQueueAnalysis(*site);
  connection.SendAck();
}

void CommandServer::HandleStopAnalysis(CClientConnection& connection, const QueueMessage& message) {
  SiteListLock lock = installation_.SiteList.LockFirst();
  CSite* site = FindListedSite(SiteIdOf(message));
  if (site == nullptr) {
    connection.SendErrorBox(kNoEntryText, "Site error", kBoxStopOk);
    return;
  }
  scheduler_.StopAnalysis(*site);
  connection.SendAck();
}

void CommandServer::HandleGetSiteStatus(CClientConnection& connection,
                                        const QueueMessage& message) {
  SiteListLock lock = installation_.SiteList.LockFirst();
  if (CSite* site = FindListedSite(SiteIdOf(message))) {
    connection.SendNotification(MSG_SITE_STATUS, message.parameter, EncodeSiteStatus(*site));
  }
}

}  // namespace tf::service
