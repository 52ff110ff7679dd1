// Paces the status broadcasts of each site: a run changes its activity text
// many times a second, and a console over a slow link would fall behind.
// A change of the run state always goes out at once; any other status goes
// out at once when the site's last one is at least a gap old, else it is
// held and sent, as the site is then, when the gap has passed. So every
// site's last status always reaches the consoles.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tf::service {

class StatusPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kGap = std::chrono::milliseconds(250);

  enum class Offer { kSendNow, kHeld, kAlreadyHeld };

  // Whether a status of the site, in run state `state`, goes out now.
  Offer OfferStatus(std::int32_t site_id, std::int32_t state, Clock::time_point now);
  // A status of the site went out at `now` (a held one, when it is sent).
  void Sent(std::int32_t site_id, std::int32_t state, Clock::time_point now);
  // The held sites whose gap has passed at `now`, no longer held.
  std::vector<std::int32_t> TakeDue(Clock::time_point now);
  // When the first held site is due; nothing when none is held.
  std::optional<Clock::time_point> NextDue() const;
  void Forget(std::int32_t site_id);

 private:
  struct Entry {
    Clock::time_point last_sent;
    std::int32_t last_state = 0;
    bool held = false;
  };
  mutable std::mutex lock_;
  std::unordered_map<std::int32_t, Entry> entries_;
};

}  // namespace tf::service
