// Slows password guessing across connections: after a number of wrong
// logons in a row from one address, every further logon from it waits
// before it is checked, twice as long after each further wrong one, up to
// a limit. A right logon clears the address.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tf::service {

class LogonThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timing {
    int free_tries = 5;
    Clock::duration first_wait = std::chrono::seconds(1);
    Clock::duration longest_wait = std::chrono::seconds(60);
  };

  explicit LogonThrottle(Timing timing) : timing_(timing) {}

  // How long a logon from the address must still wait (zero: none).
  Clock::duration WaitFor(std::uint32_t address, Clock::time_point now);
  // Records a wrong logon; true when it is the one that starts the
  // address's waits (to be told once).
  bool Failed(std::uint32_t address, Clock::time_point now);
  void Succeeded(std::uint32_t address);

  // Addresses are remembered up to this number; the one idle longest goes.
  static constexpr std::size_t kMostAddresses = 4096;

 private:
  struct Record {
    int failures = 0;
    Clock::time_point last_failure;
    Clock::time_point not_before;
  };
  void ForgetOldest();

  const Timing timing_;
  std::mutex lock_;
  std::unordered_map<std::uint32_t, Record> records_;
};

}  // namespace tf::service
