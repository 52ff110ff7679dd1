/*
 * Keeps one atomic count per index: zeroed at construction, raised and read with relaxed ordering,
 * and indexes outside 0 to kCount-1 are ignored, reading as 0.
 */
#include "engine/common/exception_counters.h"

namespace tf {

CExceptionCounters::CExceptionCounters() {
  for (auto& counter : counters_) counter.store(0);
}

void CExceptionCounters::Increment(int index) {
  if (index >= 0 && index < kCount) counters_[index].fetch_add(1, std::memory_order_relaxed);
}

int CExceptionCounters::Get(int index) const {
  return index >= 0 && index < kCount ? counters_[index].load(std::memory_order_relaxed) : 0;
}

}  // namespace tf
