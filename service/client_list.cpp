/*
 * Keeps the connected consoles as pointers in one mutex-guarded list and gives each logged-on
 * console its own heap copy of every broadcast. BroadcastLocked does the copying under the lock;
 * both public broadcasts and QueueAlert go through it. An alert that reaches no console is kept in
 * pending_alerts_ until LogOn moves it into the next console's queue, ahead of that console's
 * logon state. The list owns no connection.
 */
#include "service/client_list.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "service/message_bodies.h"
#include "service/protocol.h"

namespace tf::service {

void ClientList::LinkClient(CClientConnection& connection) {
  std::lock_guard<std::mutex> guard(lock_);
  clients_.push_front(&connection);
}

void ClientList::UnlinkClient(CClientConnection& connection) {
  std::lock_guard<std::mutex> guard(lock_);
  clients_.remove(&connection);
}

void ClientList::LogOn(CClientConnection& connection, MessagePtr first) {
  std::lock_guard<std::mutex> guard(lock_);
  // Set under the list's lock, so a concurrent broadcast either skips this console or lands after
  // its pending alerts and logon state.
  connection.set_logged_on();
  while (MessagePtr alert = pending_alerts_.TryGet()) connection.outgoing().Put(std::move(alert));
  if (first) connection.outgoing().Put(std::move(first));
}

void ClientList::BroadcastNotification(std::uint32_t code, std::uint32_t parameter,
                                       std::string body) {
  QueueMessage message{kMessageNotification, code, parameter, std::move(body)};
  BroadcastToClients(message);
}

int ClientList::BroadcastToClients(const QueueMessage& message) {
  return BroadcastToClients({&message, 1});
}

int ClientList::BroadcastToClients(std::span<const QueueMessage> together) {
  std::lock_guard<std::mutex> guard(lock_);
  return BroadcastLocked(together);
}

int ClientList::BroadcastLocked(std::span<const QueueMessage> together) {
  // Every copy is made before any console's sender wakes to send and
  // release them: the copying then competes with no sender for memory.
  std::vector<std::pair<CClientConnection*, std::vector<MessagePtr>>> copies;
  for (CClientConnection* client : clients_) {
    if (!client->logged_on()) continue;
    std::vector<MessagePtr>& own = copies.emplace_back(client, std::vector<MessagePtr>()).second;
    own.reserve(together.size());
    for (const QueueMessage& message : together) {
      own.push_back(std::make_unique<QueueMessage>(message));
    }
  }
  for (auto& [client, messages] : copies) client->outgoing().PutAll(std::move(messages));
  // For example, three listed consoles with one still awaiting logon gives 2; QueueAlert reads 0
  // as a signal to keep the alert.
  return static_cast<int>(copies.size());
}

void ClientList::QueueAlert(std::string_view text, std::string_view caption,
                            std::uint32_t flags) {
  QueueMessage alert{kMessageNotification, MSG_ALERT, 0, EncodeTextBox(text, caption, flags)};
  std::lock_guard<std::mutex> guard(lock_);
  // The lock held over both steps means a LogOn cannot slip in between and miss this alert.
  if (BroadcastLocked({&alert, 1}) == 0) pending_alerts_.Put(std::make_unique<QueueMessage>(alert));
}

std::size_t ClientList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return clients_.size();
}

}  // namespace tf::service
