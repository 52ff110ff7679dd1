// Slows password guessing across connections: one logon of a source is
// checked at a time, and after a number of wrong logons in a row from it,
// every further check waits, twice as long after each further wrong one,
// up to a limit. A right logon clears the source.
//
// A source is what the caller says it is (see LogonSource), so that a
// guesser cannot get fresh tries by moving to another address of the same
// place.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "service/logon_source.h"

namespace tf::service {

class LogonThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timing {
    int free_tries = 5;
    Clock::duration first_wait = std::chrono::seconds(1);
    Clock::duration longest_wait = std::chrono::seconds(60);
  };

  // What a wrong logon began: no wait yet (a free try), the waits (told
  // once in the event log), or a longer wait within them.
  enum class Failure { kFreeTry, kWaitsBegin, kInBurst };

  // The right to check one logon of a source; the source's next logon
  // waits until it is given back (when it goes).
  class Turn {
   public:
    Turn(Turn&& other) noexcept : throttle_(other.throttle_), source_(other.source_) {
      other.throttle_ = nullptr;
    }
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class LogonThrottle;
    Turn(LogonThrottle* throttle, LogonSource source) : throttle_(throttle), source_(source) {}
    LogonThrottle* throttle_;
    LogonSource source_;
  };

  explicit LogonThrottle(Timing timing) : timing_(timing) {}

  // Waits until no other logon of the source is being checked and its wait
  // is over. Nothing when the deadline comes first or `stopping` is set
  // (WakeAll makes a waiter look at it at once).
  std::optional<Turn> TakeTurn(LogonSource source, Clock::time_point deadline,
                               const std::atomic<bool>& stopping);
  void WakeAll();

  // How long a logon from the source must still wait (zero: none).
  Clock::duration WaitFor(LogonSource source, Clock::time_point now);
  // Records a wrong logon and the wait that follows it.
  Failure Failed(LogonSource source, Clock::time_point now);
  void Succeeded(LogonSource source);

  // Sources with wrong logons are remembered up to this number; the one
  // idle longest goes.
  static constexpr std::size_t kMostSources = 4096;

 private:
  struct Record {
    int failures = 0;
    Clock::time_point last_failure;
    Clock::time_point not_before;
    bool checking = false;
    int waiting = 0;
    bool in_use() const { return checking || waiting > 0; }
  };
  void GiveBack(LogonSource source);
  // Forgets a record that neither counts a wrong logon nor is in use.
  void ForgetIfIdle(LogonSource source);
  void ForgetOldest();

  const Timing timing_;
  std::mutex lock_;
  std::condition_variable turn_given_back_;
  std::unordered_map<LogonSource, Record, LogonSourceHash> records_;
};

}  // namespace tf::service
