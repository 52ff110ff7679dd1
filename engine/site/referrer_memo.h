// What the referrer classification answered for the referrers one run met,
// so that a repeated referrer (most of them: a site's own pages and a few
// search engines and sites) costs one lookup instead of taking its host
// apart, asking the search-engine analysis and finding its items again.
//
// An answer depends on the referrer text, on the site's own domain and the
// statistics it counts, and on the engine list. The list is shared by
// every site's run and only grows, but a growth can change answers both
// ways: a host that was no engine may be learned as one from another of
// its referrers, and a key learned for a known engine may give a phrase to
// a referrer that had none. So the memo holds answers for one state of all
// these only and forgets them all when one has changed; learning is rare,
// so it fills again at once. The items an answer names belong to the run
// and stay until its end, when the memo is released too.
//
// Memory stays bounded: once the remembered answers would pass the byte
// limit, the memo starts over. Belongs to one run's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/common/string_hash.h"
#include "engine/site/referrer_info.h"

namespace tf {

class ReferrerMemo {
 public:
  static constexpr std::size_t kDefaultByteLimit = 4u << 20;

  // What an answer depends on besides the referrer.
  struct Conditions {
    std::uint64_t engine_list = 0;  // the state of the engine list
    std::int32_t day_stats = 0;
    std::string_view own_domain;
  };

  explicit ReferrerMemo(std::size_t byte_limit = kDefaultByteLimit) : byte_limit_(byte_limit) {}

  // The answer remembered for the referrer under these conditions, or
  // nullptr. Forgets everything remembered under others. The answer stays
  // valid until the next Remember or Release.
  const ReferrerInfo* Find(std::string_view referrer, const Conditions& now);
  // Remembers an answer worked out under the conditions of the last Find;
  // one worked out while the engine list changed must not be given.
  void Remember(std::string_view referrer, const ReferrerInfo& answer);
  void Release();

  std::size_t size() const { return answers_.size(); }

 private:
  const std::size_t byte_limit_;
  std::unordered_map<std::string, ReferrerInfo, StringHash, std::equal_to<>> answers_;
  std::size_t bytes_ = 0;
  std::uint64_t engine_list_ = 0;
  std::int32_t day_stats_ = 0;
  std::string own_domain_;
};

}  // namespace tf
