#include "service/console_places.h"

namespace tf::service {

std::optional<ConsolePlaces::Place> ConsolePlaces::Take() {
  // Taken by the listener and by logons at once: a place is counted only
  // while one is free.
  std::size_t taken = taken_.load();
  do {
    if (taken >= most_) return std::nullopt;
  } while (!taken_.compare_exchange_weak(taken, taken + 1));
  return Place(taken_);
}

}  // namespace tf::service
