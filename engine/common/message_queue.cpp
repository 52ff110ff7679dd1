/*
 * Puts and takes messages under one mutex: puts wait on space_ for room in a bounded queue, and
 * takers wait on data_ for a head. Beside messages_, puts_ keeps how many messages each put added,
 * in order, and its counts always sum to messages_.size(). GetGroup can then hand back a PutAll's
 * batch whole, while single takes lower the head count one at a time. Close sets closed_ for good
 * and wakes both sides.
 */
#include "engine/common/message_queue.h"

#include <iterator>
#include <utility>

namespace tf {

MessagePtr MakeMessage(std::uint32_t message_class, std::uint32_t code, std::uint32_t parameter,
                       std::string body) {
  auto message = std::make_unique<QueueMessage>();
  message->message_class = message_class;
  message->code = code;
  message->parameter = parameter;
  message->body = std::move(body);
  return message;
}

bool CMessageQueue::WaitForSpace(std::unique_lock<std::mutex>& lock) {
  if (capacity_ != 0) {
    // The predicate is checked again after every wake, so a spurious wake keeps waiting and a
    // Close ends the wait.
    space_.wait(lock, [this] { return closed_ || messages_.size() < capacity_; });
  }
  return !closed_;
}

void CMessageQueue::Put(MessagePtr message) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!WaitForSpace(lock)) return;
  messages_.push_back(std::move(message));
  // A single put counts as a batch of one, which keeps puts_ in step with messages_.
  puts_.push_back(1);
  data_.notify_one();
}

void CMessageQueue::PutAll(std::vector<MessagePtr> messages) {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty batch returns before anything is pushed, so no zero count enters puts_ for TakeHead
  // to decrement.
  if (messages.empty() || !WaitForSpace(lock)) return;
  for (MessagePtr& message : messages) messages_.push_back(std::move(message));
  // size() still counts the moved-from pointers, so it is the number appended, for example 3 for a
  // batch of 3.
  puts_.push_back(messages.size());
  data_.notify_one();
}

MessagePtr CMessageQueue::TakeHead() {
  MessagePtr head = std::move(messages_.front());
  messages_.pop_front();
  // Taking one message from a batch of 3 leaves a head count of 2, so a later GetGroup returns the
  // 2 still queued. The entry goes only with the batch's last message.
  if (--puts_.front() == 0) puts_.pop_front();
  space_.notify_one();
  return head;
}

MessagePtr CMessageQueue::Get(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A time-out only loops back into the wait: only a message or a closed queue ends the loop.
  while (messages_.empty() && !closed_) {
    if (timeout_ms > 0) {
      data_.wait_for(lock, std::chrono::milliseconds(timeout_ms));
    } else {
      data_.wait(lock);
    }
  }
  // Queued messages are still handed out after Close; nothing comes only once the queue is closed
  // and empty.
  if (messages_.empty()) return nullptr;
  return TakeHead();
}

MessagePtr CMessageQueue::TryGet() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return nullptr;
  return TakeHead();
}

std::vector<MessagePtr> CMessageQueue::GetGroup() {
  std::unique_lock<std::mutex> lock(mutex_);
  data_.wait(lock, [this] { return closed_ || !messages_.empty(); });
  std::vector<MessagePtr> group;
  if (messages_.empty()) return group;
  // After Put(a) and PutAll({b, c}), the head count is 1, so this call gives [a] and the next
  // gives [b, c].
  const auto end = messages_.begin() + static_cast<std::ptrdiff_t>(puts_.front());
  group.assign(std::make_move_iterator(messages_.begin()), std::make_move_iterator(end));
  messages_.erase(messages_.begin(), end);
  puts_.pop_front();
  // A whole batch may have left, freeing several places, so every waiting putter is woken.
  space_.notify_all();
  return group;
}

MessagePtr CMessageQueue::GetWithin(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicated wait_for also returns on time-out, so emptiness alone decides what is returned.
  data_.wait_for(lock, limit, [this] { return closed_ || !messages_.empty(); });
  if (messages_.empty()) return nullptr;
  return TakeHead();
}

void CMessageQueue::Clear() {
  // The messages are swapped out under the lock and destroyed when released goes out of scope,
  // after the lock is let go.
  std::deque<MessagePtr> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(messages_);
    puts_.clear();
    space_.notify_all();
  }
}

void CMessageQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  space_.notify_all();
  data_.notify_all();
}

std::size_t CMessageQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace tf
