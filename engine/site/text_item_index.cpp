/*
 * Maps (category, name) to the table's items by open addressing with linear probing; each slot
 * keeps an item pointer and its hash. Insert doubles the slots to keep them at most half full, so
 * every probe meets an empty slot.
 */
#include "engine/site/text_item_index.h"

#include "engine/common/string_hash.h"

#include "engine/site/text_item.h"

namespace tf {

namespace {

constexpr std::size_t kInitialSlots = 1024;

}  // namespace

std::uint64_t TextItemIndex::Hash(const TextItemKey& key) {
  std::uint64_t h = HashText(key.name);
  // The category's bits spread over the whole word, so that the same name
  // in two categories lands apart.
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.category)) + 1) *
       0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

std::size_t TextItemIndex::Probe(const TextItemKey& key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.item == nullptr) return i;
    if (slot.hash == hash && slot.item->category == key.category && slot.item->name == key.name) {
      return i;
    }
  }
}

CTextItem* TextItemIndex::Find(const TextItemKey& key) const {
  // Before the first Insert slots_ is empty and its mask would wrap; an empty index answers null.
  if (count_ == 0) return nullptr;
  return slots_[Probe(key, Hash(key))].item;
}

bool TextItemIndex::Insert(CTextItem* item) {
  // Grows first when one more item would fill over half: with 1024 slots, the 513th item doubles
  // them to 2048.
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const TextItemKey key{item->category, item->name};
  const std::uint64_t hash = Hash(key);
  Slot& slot = slots_[Probe(key, hash)];
  // An equal key already there is kept, and the new item refused.
  if (slot.item != nullptr) return false;
  slot = Slot{hash, item};
  ++count_;
  return true;
}

void TextItemIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

void TextItemIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kInitialSlots : 2 * old.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.item == nullptr) continue;
    // The stored hash spares rehashing names; sizes stay powers of two, so masking picks the slot.
    std::size_t i = slot.hash & mask;
    while (slots_[i].item != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace tf
