/*
 * Settings live in an atomically swapped snapshot that is never modified; a change copies it,
 * edits the copy and republishes it.
 */
#include "engine/site/installation.h"

namespace tf {

Installation::Installation() : settings_(std::make_shared<const SystemSettings>()) {}

Installation::~Installation() = default;

std::shared_ptr<const SystemSettings> Installation::ChangeSettings(
    const std::function<void(SystemSettings&)>& change) {
  // Held until the store, so no concurrent change copies a snapshot that this one replaces.
  std::lock_guard<std::mutex> one_at_a_time(change_mutex_);
  auto changed = std::make_shared<SystemSettings>(*settings());
  change(*changed);
  std::shared_ptr<const SystemSettings> published = std::move(changed);
  settings_.store(published, std::memory_order_release);
  return published;
}

}  // namespace tf
