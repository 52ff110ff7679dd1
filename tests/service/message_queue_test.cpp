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
  for (std::uint32_t code = 1; code <= 3; ++code) queue.Put(MakeMessage(1, code, 0));
  EXPECT_EQ(queue.Count(), 3u);
  for (std::uint32_t code = 1; code <= 3; ++code) EXPECT_EQ(queue.Get()->code, code);
  EXPECT_EQ(queue.TryGet(), nullptr);
}

// A sender takes what is queued at once, and messages put together are
// never taken apart: the sender that wakes sees all of them or none.
TEST(MessageQueueTest, GetAllTakesEverythingQueuedAndWhatWasPutTogether) {
  CMessageQueue queue;
  queue.Put(MakeMessage(1, 1, 0));
  std::vector<MessagePtr> together;
  for (std::uint32_t code = 2; code <= 3; ++code) together.push_back(MakeMessage(2, code, 0));
  queue.PutAll(std::move(together));
  std::vector<MessagePtr> taken = queue.GetAll();
  ASSERT_EQ(taken.size(), 3u);
  for (std::uint32_t code = 1; code <= 3; ++code) EXPECT_EQ(taken[code - 1]->code, code);
  EXPECT_EQ(queue.Count(), 0u);

  constexpr int kGroups = 2000;
  std::thread putter([&queue] {
    for (int i = 0; i < kGroups; ++i) {
      std::vector<MessagePtr> pair;
      pair.push_back(MakeMessage(2, 1, 0));
      pair.push_back(MakeMessage(2, 2, 0));
      queue.PutAll(std::move(pair));
    }
    queue.Close();
  });
  std::size_t messages = 0;
  for (std::vector<MessagePtr> batch; !(batch = queue.GetAll()).empty();) {
    EXPECT_EQ(batch.size() % 2, 0u);
    EXPECT_EQ(batch.back()->code, 2u);
    messages += batch.size();
  }
  putter.join();
  EXPECT_EQ(messages, 2u * kGroups);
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
  EXPECT_NE(queue.Get(), nullptr);
  EXPECT_EQ(queue.Get(), nullptr);
  queue.Put(MakeMessage(1, 2, 0));
  EXPECT_EQ(queue.Count(), 0u);

  CMessageQueue waiting;
  std::thread closer([&waiting] {
    std::this_thread::sleep_for(20ms);
    waiting.Close();
  });
  EXPECT_EQ(waiting.Get(), nullptr);
  closer.join();
}

TEST(MessageQueueTest, GetWithinGivesNothingWhenNoneCame) {
  CMessageQueue queue;
  EXPECT_EQ(queue.GetWithin(1ms), nullptr);
}

TEST(MessageQueueTest, BoundedPutWaitsForSpace) {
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
  queue->Clear();
  EXPECT_EQ(queue->Count(), 0u);
  queue->Put(MakeMessage(1, 1, 0, std::string(1000, 'y')));
  queue.reset();
}

}  // namespace
}  // namespace tf
