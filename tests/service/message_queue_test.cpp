// The message queue: order, waiting, closing and release of what is left.
#include "engine/common/message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tf {
namespace {

using namespace std::chrono_literals;

TEST(MessageQueueTest, FirstInFirstOut) {
  CMessageQueue queue;
  // The second argument of MakeMessage is the code that Get returns.
  for (std::uint32_t code = 1; code <= 3; ++code) queue.Put(MakeMessage(1, code, 0));
  EXPECT_EQ(queue.Count(), 3u);
  for (std::uint32_t code = 1; code <= 3; ++code) EXPECT_EQ(queue.Get()->code, code);
  // TryGet returns at once, with nullptr, on an empty queue.
  EXPECT_EQ(queue.TryGet(), nullptr);
}

// A sender takes what was put together at once, and never a part of it:
// the sender that wakes sees all of it or none.
TEST(MessageQueueTest, WhatWasPutTogetherIsTakenTogether) {
  CMessageQueue queue;
  queue.Put(MakeMessage(1, 1, 0));
  std::vector<MessagePtr> together;
  for (std::uint32_t code = 2; code <= 4; ++code) together.push_back(MakeMessage(2, code, 0));
  queue.PutAll(std::move(together));
  queue.Put(MakeMessage(1, 5, 0));
  // The queue holds a single message, then a group of three, then another single. GetGroup gives
  // back only the first single message.
  EXPECT_EQ(queue.GetGroup().size(), 1u);
  EXPECT_EQ(queue.TryGet()->code, 2u);  // a single take splits a group
  // After TryGet took the group's first member, GetGroup gives back the other two together.
  std::vector<MessagePtr> rest = queue.GetGroup();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0]->code, 3u);
  EXPECT_EQ(rest[1]->code, 4u);
  EXPECT_EQ(queue.GetGroup().front()->code, 5u);

  constexpr int kGroups = 2000;
  // The putter adds 2000 pairs while this thread takes them. Every group taken must be a whole
  // pair, and the empty group after Close and the last pair ends the loop.
  std::thread putter([&queue] {
    for (int i = 0; i < kGroups; ++i) {
      std::vector<MessagePtr> pair;
      pair.push_back(MakeMessage(2, 1, 0));
      pair.push_back(MakeMessage(2, 2, 0));
      queue.PutAll(std::move(pair));
    }
    queue.Close();
  });
  int groups = 0;
  for (std::vector<MessagePtr> group; !(group = queue.GetGroup()).empty(); ++groups) {
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[1]->code, 2u);
  }
  putter.join();
  EXPECT_EQ(groups, kGroups);
}

TEST(MessageQueueTest, GetWithTimeOutKeepsWaitingForTheNextMessage) {
  CMessageQueue queue;
  std::thread putter([&queue] {
    std::this_thread::sleep_for(50ms);
    queue.Put(MakeMessage(2, 4, 0, "body"));
  });
  MessagePtr message = queue.Get(1);  // the time-out passes many times
  putter.join();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->body, "body");
}

TEST(MessageQueueTest, CloseLetsWaitersGoAfterWhatIsQueued) {
  CMessageQueue queue;
  queue.Put(MakeMessage(1, 1, 0));
  queue.Close();
  // After Close, the message already queued is still handed out, and only then does Get return
  // nullptr.
  EXPECT_NE(queue.Get(), nullptr);
  EXPECT_EQ(queue.Get(), nullptr);
  // A Put after Close is dropped, so Count stays 0.
  queue.Put(MakeMessage(1, 2, 0));
  EXPECT_EQ(queue.Count(), 0u);

  CMessageQueue waiting;
  std::thread closer([&waiting] {
    std::this_thread::sleep_for(20ms);
    waiting.Close();
  });
  // A Get waiting on an empty queue is released with nullptr when another thread closes it.
  EXPECT_EQ(waiting.Get(), nullptr);
  closer.join();
}

TEST(MessageQueueTest, GetWithinGivesNothingWhenNoneCame) {
  CMessageQueue queue;
  EXPECT_EQ(queue.GetWithin(1ms), nullptr);
}

TEST(MessageQueueTest, BoundedPutWaitsForSpace) {
  // Capacity 1. The second Put blocks until the taker's Get frees the place, so message 2 is what
  // remains afterwards.
  CMessageQueue queue(1);
  queue.Put(MakeMessage(1, 1, 0));
  std::thread taker([&queue] {
    std::this_thread::sleep_for(20ms);
    queue.Get();
  });
  queue.Put(MakeMessage(1, 2, 0));
  taker.join();
  EXPECT_EQ(queue.Get()->code, 2u);
}

TEST(MessageQueueTest, ClearAndDestructionReleaseMessagesAndBodies) {
  // The sanitizer build reports any leak.
  auto queue = std::make_unique<CMessageQueue>();
  queue->Put(MakeMessage(1, 1, 0, std::string(1000, 'x')));
  // Clear empties the queue, and the reset then destroys it with one message still queued. Both
  // paths must free the message and its body.
  queue->Clear();
  EXPECT_EQ(queue->Count(), 0u);
  queue->Put(MakeMessage(1, 1, 0, std::string(1000, 'y')));
  queue.reset();
}

}  // namespace
}  // namespace tf
