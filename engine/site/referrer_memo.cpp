#include "engine/site/referrer_memo.h"

namespace tf {

namespace {

// What one answer costs besides its texts: its map node and slot.
constexpr std::size_t kEntryOverhead = 160;

}  // namespace

const ReferrerInfo* ReferrerMemo::Find(std::string_view referrer, const Conditions& now) {
  if (now.engine_list != engine_list_ || now.day_stats != day_stats_ || now.own_domain != own_domain_) {
    Release();
    engine_list_ = now.engine_list;
    day_stats_ = now.day_stats;
    own_domain_.assign(now.own_domain);
    return nullptr;
  }
  auto found = answers_.find(referrer);
  return found == answers_.end() ? nullptr : &found->second;
}

void ReferrerMemo::Remember(std::string_view referrer, const ReferrerInfo& answer) {
  std::size_t cost = referrer.size() + answer.referring_page.size() + answer.referrer_name.size() +
                     answer.search_phrase.size() + kEntryOverhead;
  if (bytes_ + cost > byte_limit_) Release();
  if (answers_.try_emplace(std::string(referrer), answer).second) bytes_ += cost;
}

void ReferrerMemo::Release() {
  // Swapped out, not cleared, so that the buckets go too.
  std::unordered_map<std::string, ReferrerInfo, StringHash, std::equal_to<>>().swap(answers_);
  bytes_ = 0;
}

}  // namespace tf
