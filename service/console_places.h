// The places of the consoles logged on at once. Each such console holds
// three threads, and may send frames of up to a megabyte, each read into a
// buffer of its announced size: without a bound, consoles that only send
// the head of such a frame hold memory and threads without end. A local
// console that is logged on at once takes its place when it connects, a
// remote one at its logon; the place is free again when its connection
// ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace tf::service {

class ConsolePlaces {
 public:
  // One console's place, free again when it goes.
  class Place {
   public:
    Place(Place&& other) noexcept : taken_(std::exchange(other.taken_, nullptr)) {}
    // The place held before goes with `other`.
    Place& operator=(Place&& other) noexcept {
      std::swap(taken_, other.taken_);
      return *this;
    }
    ~Place() {
      if (taken_ != nullptr) taken_->fetch_sub(1);
    }

   private:
    friend class ConsolePlaces;
    explicit Place(std::atomic<std::size_t>& taken) : taken_(&taken) {}
    std::atomic<std::size_t>* taken_;
  };

  explicit ConsolePlaces(std::size_t most) : most_(most) {}
  ConsolePlaces(const ConsolePlaces&) = delete;
  ConsolePlaces& operator=(const ConsolePlaces&) = delete;

  // Nothing when every place is taken.
  std::optional<Place> Take();
  std::size_t most() const { return most_; }

 private:
  const std::size_t most_;
  std::atomic<std::size_t> taken_{0};
};

}  // namespace tf::service
