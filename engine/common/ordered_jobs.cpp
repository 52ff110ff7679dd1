/*
 * Runs posted jobs one at a time on a single worker thread, in posting order. Post, Drain, Work
 * and the destructor share one mutex and the condition variable changed_. Every change to jobs_,
 * running_job_ or stopping_ notifies all waiters, and each waiter re-checks its own predicate.
 */
#include "engine/common/ordered_jobs.h"

#include <utility>

#include "engine/common/thread_priority.h"

namespace tf {

// A limit of 0 becomes 1, since Post waits for jobs_.size() < limit_ and that could never hold
// with 0.
OrderedJobs::OrderedJobs(std::size_t limit, const char* name) : limit_(limit == 0 ? 1 : limit) {
  // The thread starts in the body, after every member Work uses has been built.
  thread_ = std::thread([this, name] {
    NameCurrentThread(name);
    Work();
  });
}

OrderedJobs::~OrderedJobs() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void OrderedJobs::Post(Job job) {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [this] { return jobs_.size() < limit_; });
  jobs_.push_back(std::move(job));
  guard.unlock();
  changed_.notify_all();
}

void OrderedJobs::Drain() {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [this] { return jobs_.empty() && !running_job_; });
  // Exchanging resets failure_, so the next Drain reports only newer failures.
  if (failure_ != nullptr) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void OrderedJobs::Work() {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    changed_.wait(guard, [this] { return !jobs_.empty() || stopping_; });
    // Work returns only when jobs_ is empty, so stopping still runs every job already posted.
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    // The job runs unlocked, so Post and Drain can proceed meanwhile.
    guard.unlock();
    changed_.notify_all();
    try {
      job();
    } catch (...) {
      guard.lock();
      // Only the first exception is kept; later ones are dropped.
      if (failure_ == nullptr) failure_ = std::current_exception();
      guard.unlock();
    }
    guard.lock();
    running_job_ = false;
    changed_.notify_all();
  }
}

}  // namespace tf
