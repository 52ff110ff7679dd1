// The memory the decoders of compressed logs may hold, one budget for the
// whole process: every pattern of a run and every run the service makes at
// once draw on it, so that however many compressed files are open their
// decoders never hold more than the budget together. A decoder takes its
// share before the memory is allocated and gives it back when it closes; a
// file whose decoder finds too little left is read by a later run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tf {

class DecoderMemory {
 public:
  // What the decoders of the process may hold at once; no one file may
  // need more. xz's largest preset needs 65 MiB.
  static constexpr std::int64_t kLimit = 256ll * 1024 * 1024;

  explicit DecoderMemory(std::int64_t limit = kLimit) : limit_(limit) {}
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;

  // The process's budget, which every compressed file draws on.
  static DecoderMemory& Process();

  std::int64_t limit() const { return limit_; }
  std::int64_t held() const { return held_.load(std::memory_order_relaxed); }
  // False, taking nothing, when the bytes do not fit in what is left.
  bool Take(std::int64_t bytes);
  void GiveBack(std::int64_t bytes);

 private:
  const std::int64_t limit_;
  std::atomic<std::int64_t> held_{0};
};

// Why a decoder could not have the memory it asked for.
enum class MemoryShortage {
  kNone,
  kBeyondLimit,  // it needs more than the budget holds: no run can read it
  kInUse,        // other decoders hold what it needs: a later run can
};

// What one decoder holds of the budget, given back whole when it ends.
// The decoders' libraries allocate through it.
class DecoderShare {
 public:
  explicit DecoderShare(DecoderMemory& memory = DecoderMemory::Process()) : memory_(memory) {}
  ~DecoderShare();
  DecoderShare(const DecoderShare&) = delete;
  DecoderShare& operator=(const DecoderShare&) = delete;

  // False when refused; the shortage then tells why.
  bool Take(std::int64_t bytes);
  void GiveBack(std::int64_t bytes);
  // The decoder found it needs this much in all, beyond what it may take.
  void NeedBeyondLimit() { shortage_ = MemoryShortage::kBeyondLimit; }
  MemoryShortage shortage() const { return shortage_; }
  // Forgets a shortage, for another try.
  void ClearShortage() { shortage_ = MemoryShortage::kNone; }
  std::int64_t held() const { return held_; }
  // The budget's limit: no decoder may need more.
  std::int64_t limit() const { return memory_.limit(); }

  // A block taken from the share, or null when refused; freed with Free.
  void* Allocate(std::size_t bytes);
  void Free(void* block);

 private:
  DecoderMemory& memory_;
  std::int64_t held_ = 0;
  MemoryShortage shortage_ = MemoryShortage::kNone;
};

}  // namespace tf
