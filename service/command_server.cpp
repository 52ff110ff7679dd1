#include "service/command_server.h"

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string_view>
#include <utility>

#include "engine/common/address.h"
#include "engine/common/ascii.h"
#include "engine/common/time_value.h"
#include "engine/reports/report_launcher.h"
#include "engine/run/reset_statistics.h"
#include "engine/site/projects_database.h"
#include "engine/site/site.h"
#include "engine/site/site_list.h"
#include "engine/store/system_data.h"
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
using ListLock = std::lock_guard<std::recursive_mutex>;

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
constexpr std::string_view kTooLargeText =
    "The site's settings are too large to be sent to the consoles";

bool IsRunning(const CSite& site) {
  std::int32_t state = site.state;
  return state == kSiteRunning || state == kSiteStopping;
}

// Whether the site a record describes still goes to the consoles in one
// frame. Its texts are kept as long as sent (the filters), and the service
// adds every field the record left out, so a record that fits may make a
// site that does not; every console would drop its connection on that
// frame, at each broadcast and each listing. The largest ID stands in for
// the site's own.
bool SiteFitsInFrame(CSite& site) {
  struct IdKept {
    CSite& site;
    const std::int32_t id;
    ~IdKept() { site.ProjectID = id; }
  } kept{site, site.ProjectID};
  site.ProjectID = -1;
  return EncodeSiteRecord(site).size() <= kMaxFrameLength - kFrameHeaderSize;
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
  if (registry::Key::Create(kTallyfoxKey, registry::KEY_ALL_ACCESS, &key) ==
      registry::ERROR_SUCCESS) {
    key.SetDword("TallyfoxPort", kDefaultServicePort);
  }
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

CommandServer::CommandServer(ClientList& clients, ServiceScheduler& scheduler, Options options)
    : clients_(clients),
      scheduler_(scheduler),
      options_(std::move(options)),
      throttle_(options_.throttle) {}

CommandServer::~CommandServer() { Stop(); }

bool CommandServer::Start(std::uint32_t address, int port) {
  std::string host = svchost::HostName();
  LogInfo("Listening on port %d of host %s, IP=%s", port, host.c_str(),
          net::FormatIpv4(address).c_str());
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
  socket_tables_.emplace();
  stopping_ = false;
  listener_thread_ = std::thread([this] { ListenerThread(); });
  return true;
}

void CommandServer::Stop() {
  {
    std::lock_guard<std::mutex> guard(stop_lock_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (listener_thread_.joinable()) listener_thread_.join();
  listener_.Close();
  socket_tables_.reset();
  ReapSessions(true);
}

std::size_t CommandServer::session_count() {
  std::lock_guard<std::mutex> guard(sessions_lock_);
  return sessions_.size();
}

void CommandServer::ListenerThread() {
  while (!stopping_) {
    ReapSessions(false);
    net::Socket socket;
    int error = net::Accept(listener_, socket, kAcceptPollMs);
    if (error == 0) {
      AcceptConnection(std::move(socket));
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

void CommandServer::AcceptConnection(net::Socket socket) {
  net::SetLinger(socket, kLingerSeconds);
  net::SetKeepAlive(socket);
  net::Endpoint peer;
  net::PeerEndpoint(socket, peer);
  bool local = peer.address != 0 && peer.address == endpoint_.address;
  std::string peer_text = net::FormatIpv4(peer.address);
  bool trusted = false;
  if (local) {
    LogInfo("Local client connection received from IP %s", peer_text.c_str());
    trusted = TrustsLocalPeer(socket, peer);
    if (!trusted) {
      LogWarning("The local client at IP %s, port %d, is neither root nor in the group %s: it "
                 "logs on like a remote client",
                 peer_text.c_str(), peer.port, std::string(kServiceGroup).c_str());
    }
  } else {
    LogInfo("Remote client connection received from IP %s", peer_text.c_str());
  }
  if (!trusted && WaitingForLogon() >= options_.most_waiting_for_logon) {
    LogWarning("Connection from IP %s refused: %zu connections are waiting for their logon",
               peer_text.c_str(), options_.most_waiting_for_logon);
    return;
  }
  auto session = std::make_unique<Session>();
  session->connection =
      std::make_unique<CClientConnection>(std::move(socket), peer.address, !trusted);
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

bool CommandServer::TrustsLocalPeer(const net::Socket& socket, net::Endpoint peer) const {
  net::Endpoint own;
  if (net::LocalEndpoint(socket, own) != 0) return false;
  std::optional<uid_t> owner = socket_tables_->FindConnectionOwner(peer, own);
  return owner && IsTrustedLocalAccount(*owner, options_.trusted_group);
}

std::size_t CommandServer::WaitingForLogon() {
  std::lock_guard<std::mutex> guard(sessions_lock_);
  std::size_t waiting = 0;
  for (const auto& session : sessions_) {
    if (!session->finished && !session->connection->logged_on()) ++waiting;
  }
  return waiting;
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
  LogInfo("Client disconnected.  IP = %s", connection.peer_text().c_str());
  clients_.UnlinkClient(connection);
  connection.Stop();
  session.finished = true;
}

bool CommandServer::RemoteLogonPossible() const {
  ListLock lock(SiteList.mutex());
  return SystemData.AllowRemoteAccess && !SystemData.RemoteLogonName.empty() &&
         !SystemData.RemotePassword.empty();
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
    {
      ListLock lock(SiteList.mutex());
      if (!SystemData.AllowRemoteAccess) {
        LogWarning("Connection rejected because remote connections are not allowed");
      } else {
        LogWarning("Connection rejected because no remote logon name and password are set");
      }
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
  bool allowed;
  {
    ListLock lock(SiteList.mutex());
    allowed = SystemData.AllowRemoteAccess;
  }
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
        LogWarning("Client at IP %s closed: no logon within %lld seconds",
                   connection.peer_text().c_str(),
                   static_cast<long long>(options_.logon_deadline.count() / 1000));
        return;
      }
      message = connection.commands().GetWithin(
          std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms);
      if (!message) continue;
    }
    auto id = static_cast<std::int32_t>(message->parameter);
    const std::string& body = message->body;
    if (message->code == CMD_DISCONNECT) return;
    if (!connection.logged_on()) {
      if (message->code == CMD_LOGON && !HandleLogon(connection, *message, logon_deadline)) return;
      continue;
    }
    switch (message->code) {
      case CMD_GET_ALL: HandleGetAll(connection); break;
      case CMD_REMOVE_SITE: HandleRemoveSite(connection, id); break;
      case CMD_CREATE_SITE: HandleCreateSite(connection, body); break;
      case CMD_RESET_SITE: HandleResetSite(connection, id); break;
      case CMD_GENERATE_REPORTS: HandleGenerateReports(connection, id); break;
      case CMD_SET_SYSTEM_SETTINGS: HandleSetSystemSettings(connection, body); break;
      case CMD_MODIFY_SITE: HandleModifySite(connection, id, body); break;
      case CMD_START_ANALYSIS: HandleStartAnalysis(connection, id); break;
      case CMD_STOP_ANALYSIS: HandleStopAnalysis(connection, id); break;
      case CMD_GET_SITE_STATUS: HandleGetSiteStatus(connection, id); break;
      case CMD_LOGON:
      case CMD_LOGON2:
        if (!HandleLogon(connection, *message)) return;
        break;
      case CMD_CHANGE_LOGON: HandleChangeLogon(connection, *message); break;
      default: break;
    }
  }
}

bool CommandServer::WaitForLogonTurn(std::uint32_t address, Deadline deadline) {
  auto now = std::chrono::steady_clock::now();
  auto turn = now + throttle_.WaitFor(address, now);
  if (turn <= now) return true;
  std::unique_lock<std::mutex> lock(stop_lock_);
  stop_signal_.wait_until(lock, std::min(turn, deadline), [this] { return stopping_.load(); });
  return !stopping_ && std::chrono::steady_clock::now() >= turn;
}

bool CommandServer::HandleLogon(CClientConnection& connection, const QueueMessage& message,
                                Deadline deadline) {
  if (!WaitForLogonTurn(connection.peer_address(), deadline)) return false;
  LogonFields fields;
  bool accepted = DecodeLogonRecord(message.body, fields) && RemoteLogonPossible() &&
                  LogonCheck(fields.name, fields.password, connection.challenge) == fields.check;
  if (accepted) {
    ListLock lock(SiteList.mutex());
    accepted = EqualsCaseless(fields.name, SystemData.RemoteLogonName) &&
               EqualsCaseless(fields.password, SystemData.RemotePassword);
  }
  std::string peer = connection.peer_text();
  if (accepted) {
    throttle_.Succeeded(connection.peer_address());
    SendLogonState(connection, !connection.logged_on());
    LogInfo("Successful logon for %s from %s", fields.name.c_str(), peer.c_str());
    return true;
  }
  if (throttle_.Failed(connection.peer_address(), std::chrono::steady_clock::now())) {
    LogWarning("Further logons from IP %s wait: %d wrong logons in a row", peer.c_str(),
               options_.throttle.free_tries);
  }
  connection.SendErrorBox(
      "Logon failure.\n\nThe logon name and password you specified were not accepted by the "
      "server.",
      "Logon failure", kBoxStopOk);
  LogWarning("Invalid logon using name %s (IP=%s)", fields.name.c_str(), peer.c_str());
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
  {
    ListLock lock(SiteList.mutex());
    SystemData.RemoteLogonName = fields.name;
    SystemData.RemotePassword = fields.password;
    // Kept over a restart, as the console keeps what its pages change.
    ProjectsDatabase.StoreSystemSettings();
  }
  SendLogonState(connection, false);
}

void CommandServer::HandleGetAll(CClientConnection& connection) {
  ListLock lock(SiteList.mutex());
  connection.SendToClient(MSG_SYSTEM_SETTINGS, 0, EncodeSystemSettings(SystemData));
  connection.SendToClient(MSG_SITE_LIST_BEGIN, 0);
  for (const auto& site : SiteList.sites()) {
    auto id = static_cast<std::uint32_t>(site->ProjectID);
    connection.SendToClient(MSG_SITE_RECORD, id, EncodeSiteRecord(*site));
    connection.SendToClient(MSG_SITE_STATUS, id, EncodeSiteStatus(*site));
  }
  connection.SendToClient(MSG_SITE_LIST_END, 0);
}

CommandServer::SiteListLock CommandServer::LockSiteListFor(std::int32_t id) {
  ReportMarks& marks = scheduler_.report_marks();
  for (;;) {
    marks.WaitUntilClear(id);
    SiteListLock lock(SiteList.mutex());
    // Marks are set under the list's lock: none can come while it is held.
    if (!marks.IsMarked(id)) return lock;
  }
}

void CommandServer::HandleRemoveSite(CClientConnection& connection, std::int32_t id) {
  // The check and the removal under one hold of the list: no analysis can
  // start in between.
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoSiteText, "Error removing site", kBoxStopOk);
    return;
  }
  if (IsRunning(*site)) {
    connection.SendErrorBox("Cannot remove site -- an analysis of this site is being run now.",
                            "Cannot remove site", kBoxStopOk);
    return;
  }
  connection.SendAck();
  scheduler_.StopAnalysis(*site);  // a pending site waits no longer
  clients_.BroadcastNotification(MSG_SITE_REMOVED, static_cast<std::uint32_t>(id));
  ProjectsDatabase.DeleteProject(site);
}

void CommandServer::HandleCreateSite(CClientConnection& connection, const std::string& body) {
  auto site = std::make_unique<CSite>();
  DecodeSiteRecord(body, *site);
  ListLock lock(SiteList.mutex());
  if (std::string refusal = RefusedPathText(*site); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Site update error", kBoxStopOk);
    return;
  }
  for (const auto& listed : SiteList.sites()) {
    if (EqualsCaseless(listed->ProjectName, site->ProjectName)) {
      connection.SendErrorBox("An existing project already has the name '" + site->ProjectName +
                                  "'.\nPlease choose a different name for this project.",
                              "Duplicate project name", kBoxStopOkCancel);
      return;
    }
  }
  if (!SiteFitsInFrame(*site)) {
    connection.SendErrorBox(kTooLargeText, "Error creating site", kBoxStopOk);
    return;
  }
  connection.SendAck();
  // The service numbers the site and names its database, whatever was sent.
  site->ProjectID = 0;
  site->DatabaseName.clear();
  CSite* created = site.release();
  created->SetUpNewSite();  // the list owns it from here
  scheduler_.BroadcastSiteRecord(*created);
  if (!ProjectsDatabase.AddProject(*created)) {
    // Without its row and database the site cannot stay listed.
    auto created_id = static_cast<std::uint32_t>(created->ProjectID);
    RemoveSiteFromList(created);
    clients_.BroadcastNotification(MSG_SITE_REMOVED, created_id);
    return;
  }
  created->CloseSiteDatabase();
  created->settings_changed = true;
  ProjectsDatabase.UpdateProjects();
}

void CommandServer::HandleResetSite(CClientConnection& connection, std::int32_t id) {
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoSiteText, "Error resetting site", kBoxStopOk);
    return;
  }
  if (IsRunning(*site)) {
    connection.SendErrorBox("Cannot reset site -- an analysis of this site is being run now.",
                            "Cannot reset site", kBoxStopOk);
    return;
  }
  // The statistics rows are deleted through the site's database, which is
  // open only while the site is used.
  if (!site->OpenSiteDatabase()) {
    connection.SendErrorBox(site->ErrorText(), "Error resetting site", kBoxStopOk);
    return;
  }
  connection.SendAck();
  ResetStatistics(*site);
  site->CloseSiteDatabase();
  scheduler_.BroadcastSiteRecord(*site);
}

void CommandServer::HandleGenerateReports(CClientConnection& connection, std::int32_t id) {
  // The site is marked under the list's lock and its reports are written
  // without it: commands on this site, and its next run, wait for the mark
  // to go; the scheduler and everything else go on.
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoSiteText, "Error for site", kBoxStopOk);
    return;
  }
  if (IsRunning(*site)) {
    connection.SendErrorBox(
        "Cannot generate reports -- an analysis of this site is being run now.",
        "Cannot generate reports", kBoxStopOk);
    return;
  }
  connection.SendAck();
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
                                            const std::string& body) {
  {
    ListLock lock(SiteList.mutex());
    DecodeSystemSettings(body, SystemData);
    ProjectsDatabase.StoreSystemSettings();
  }
  connection.SendAck();
  scheduler_.BroadcastSystemSettings();
}

void CommandServer::HandleModifySite(CClientConnection& connection, std::int32_t id,
                                     const std::string& body) {
  SiteListLock lock = LockSiteListFor(id);
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoEntryText, "Site update error", kBoxStopOk);
    return;
  }
  if (IsRunning(*site)) {
    connection.SendErrorBox("Cannot modify site -- an analysis of this site is being run now.",
                            "Cannot modify site", kBoxStopOk);
    return;
  }
  CSite proposed;
  DecodeSiteRecord(body, proposed);
  if (!SiteFitsInFrame(proposed)) {
    connection.SendErrorBox(kTooLargeText, "Site update error", kBoxStopOk);
    return;
  }
  if (std::string refusal = RefusedPathText(proposed); !refusal.empty()) {
    connection.SendErrorBox(refusal, "Site update error", kBoxStopOk);
    return;
  }
  bool opened = site->OpenSiteDatabase();
  site->ReloadIfChanged();
  DecodeSiteRecord(body, *site);
  // A changed schedule counts from the next tick, not the next hour.
  scheduler_.ScheduleChanged(*site);
  connection.SendAck();
  scheduler_.BroadcastSiteRecord(*site);
  site->settings_changed = true;
  ProjectsDatabase.UpdateProjects();
  if (opened) site->CloseSiteDatabase();
}

void CommandServer::HandleStartAnalysis(CClientConnection& connection, std::int32_t id) {
  ListLock lock(SiteList.mutex());
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoEntryText, "Site error", kBoxStopOk);
    return;
  }
  if (!IsRunning(*site)) scheduler_.StartOrQueueAnalysis(*site);
  connection.SendAck();
}

void CommandServer::HandleStopAnalysis(CClientConnection& connection, std::int32_t id) {
  ListLock lock(SiteList.mutex());
  CSite* site = SiteList.Find(id);
  if (site == nullptr) {
    connection.SendErrorBox(kNoEntryText, "Site error", kBoxStopOk);
    return;
  }
  scheduler_.StopAnalysis(*site);
  connection.SendAck();
}

void CommandServer::HandleGetSiteStatus(CClientConnection& connection, std::int32_t id) {
  ListLock lock(SiteList.mutex());
  CSite* site = SiteList.Find(id);
  if (site != nullptr) {
    connection.SendNotification(MSG_SITE_STATUS, static_cast<std::uint32_t>(id),
                                EncodeSiteStatus(*site));
  }
}

}  // namespace tf::service
