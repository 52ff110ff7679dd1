/*
 * Keeps one process-wide count of bytes that decoders hold, capped by a limit, and gives each
 * decoder a share that charges the count before memory is allocated and returns it on free or when
 * the share is destroyed. Allocate puts a header in front of each block that records what was
 * charged, so Free can give back exactly that amount from the pointer alone. A refused share
 * records whether the request could never fit or fails only because others hold the memory.
 */
#include "engine/logs/decoder_memory.h"

#include <cstdlib>
#include <cstring>

namespace tf {
namespace {

// Each block carries its size ahead of it, as the libraries free without
// telling it; the header keeps the block aligned as malloc's own.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

}  // namespace

DecoderMemory& DecoderMemory::Process() {
  static DecoderMemory memory;
  return memory;
}

bool DecoderMemory::Take(std::int64_t bytes) {
  std::int64_t held = held_.load(std::memory_order_relaxed);
  do {
    // Tested as limit minus held, so a large request cannot overflow held + bytes; a failed
    // exchange reloads held and the test runs again against the new count.
    if (bytes > limit_ - held) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

void DecoderMemory::GiveBack(std::int64_t bytes) {
  held_.fetch_sub(bytes, std::memory_order_relaxed);
}

DecoderShare::~DecoderShare() { memory_.GiveBack(held_); }

bool DecoderShare::Take(std::int64_t bytes) {
  if (memory_.Take(bytes)) {
    held_ += bytes;
    return true;
  }
  shortage_ =
      held_ + bytes > memory_.limit() ? MemoryShortage::kBeyondLimit : MemoryShortage::kInUse;
  return false;
}

void DecoderShare::GiveBack(std::int64_t bytes) {
  held_ -= bytes;
  memory_.GiveBack(bytes);
}

void* DecoderShare::Allocate(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(memory_.limit())) {
    shortage_ = MemoryShortage::kBeyondLimit;
    return nullptr;
  }
  const std::int64_t charged = static_cast<std::int64_t>(bytes + kBlockHeader);
  if (!Take(charged)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(bytes + kBlockHeader));
  if (block == nullptr) {
    GiveBack(charged);
    return nullptr;
  }
  std::memcpy(block, &charged, sizeof charged);
  return block + kBlockHeader;
}

void DecoderShare::Free(void* memory) {
  if (memory == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(memory) - kBlockHeader;
  std::int64_t charged = 0;
  std::memcpy(&charged, block, sizeof charged);
  std::free(block);
  GiveBack(charged);
}

}  // namespace tf
