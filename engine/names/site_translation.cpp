/*
 * Tracks a site's translation requests, guarded by one mutex: each request links itself onto the
 * pending list when built and unlinks when destroyed, and Advance moves its count from one stage
 * counter to the next. Advance and Enter refuse any request whose generation differs from the
 * site's. ForgetRequests, run by Abandon and Detach, raises the generation and cuts the list, so
 * older requests are dropped from then on and their destructors leave the fresh counters alone.
 * Enter and Leave count the threads using the site; Abandon and Detach return only once that count
 * is zero. Detach also clears the site pointer, closes the region queue and joins the region
 * thread that StartRegionThread started lazily.
 */
#include "engine/names/site_translation.h"

#include <utility>

#include "engine/names/region_thread.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

namespace tf {

namespace {

// Stops at 0 because ResetRunCounters can zero a counter while requests of the same generation are
// still in flight; their later unlink would otherwise drive it negative.
void Decrease(std::int32_t& counter) {
  if (counter > 0) --counter;
}

}  // namespace

// --- Requests ----------------------------------------------------------------

TranslationRequest::TranslationRequest(std::shared_ptr<SiteTranslation> site)
    : site_(std::move(site)) {
  // Link stamps the request with the site's current generation, which every later Advance and
  // Enter compares against.
  site_->Link(*this);
}

TranslationRequest::~TranslationRequest() { site_->Unlink(*this); }

void SiteTranslation::Link(TranslationRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  request.generation_ = generation_;
  request.site_next_ = pending_;
  if (pending_ != nullptr) pending_->site_previous_ = &request;
  pending_ = &request;
  request.linked_ = true;
  ++counters_.pending;
  ++counters_.outstanding;
}

void SiteTranslation::Unlink(TranslationRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A request cut off by ForgetRequests has linked_ false, so it neither touches the list nor
  // lowers pending again.
  if (request.linked_) {
    (request.site_previous_ != nullptr ? request.site_previous_->site_next_ : pending_) =
        request.site_next_;
    if (request.site_next_ != nullptr) request.site_next_->site_previous_ = request.site_previous_;
    request.linked_ = false;
    Decrease(counters_.pending);
  }
  // ForgetRequests zeroed the counters for the new generation, so only a request of the current
  // generation may lower them.
  if (request.generation_ == generation_) {
    if (std::int32_t* counter = StageCounter(request.stage_)) Decrease(*counter);
    Decrease(counters_.outstanding);
  }
  request.state = kRequestUnlinked;
  // Wakes WaitForChange callers and also WaitForUsers, which waits on the same condition variable.
  changed_.notify_all();
}

std::int32_t* SiteTranslation::StageCounter(RequestStage stage) {
  switch (stage) {
    case RequestStage::kAtDispatcher: return &counters_.at_dispatcher;
    case RequestStage::kWaitingWorker: return &counters_.waiting_worker;
    case RequestStage::kTranslating: return &counters_.translating;
    case RequestStage::kWaitingRegion: return &counters_.waiting_region;
    case RequestStage::kNone: break;
  }
  return nullptr;
}

bool SiteTranslation::Advance(TranslationRequest& request, RequestStage stage, std::int32_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Refused requests keep their old stage and state; the caller drops them.
  if (site_ == nullptr || request.generation_ != generation_) return false;
  // Moves the count between stages, e.g. kAtDispatcher to kWaitingWorker lowers at_dispatcher by 1
  // and raises waiting_worker by 1; kNone has no counter.
  if (std::int32_t* counter = StageCounter(request.stage_)) Decrease(*counter);
  request.stage_ = stage;
  if (std::int32_t* counter = StageCounter(stage)) ++*counter;
  request.state = state;
  return true;
}

// --- Counters ------------------------------------------------------------------

SiteTranslation::SiteTranslation(CSite& site) : site_(&site) {
  cache.SetLimit(site.settings.DomainCacheSize);
}

namespace {
std::shared_ptr<SiteNameWork> MakeSiteTranslation(CSite& site) {
  return std::make_shared<SiteTranslation>(site);
}
}  // namespace

std::shared_ptr<SiteTranslation> SharedTranslationOf(CSite& site) {
  return std::static_pointer_cast<SiteTranslation>(site.NameWork(&MakeSiteTranslation));
}

SiteTranslation& TranslationOf(CSite& site) {
  return static_cast<SiteTranslation&>(*site.NameWork(&MakeSiteTranslation));
}

// If Detach ran on the region thread itself it skipped the join, leaving the thread joinable;
// detaching here keeps std::thread's destructor from calling std::terminate.
SiteTranslation::~SiteTranslation() {
  // Detach joined it; a thread is never left running on a freed object.
  if (region_thread_.joinable()) region_thread_.detach();
}

TranslationCounters SiteTranslation::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

std::int32_t SiteTranslation::CountPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_.pending;
}

std::vector<std::int32_t> SiteTranslation::PendingStates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::int32_t> states;
  for (const TranslationRequest* r = pending_; r != nullptr; r = r->site_next_) {
    states.push_back(r->state);
  }
  return states;
}

void SiteTranslation::ResetRunCounters() {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_.outstanding = 0;
  counters_.at_dispatcher = 0;
  counters_.waiting_worker = 0;
  counters_.translating = 0;
}

void SiteTranslation::WaitForChange(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout);
}

void SiteTranslation::CollectCacheCounts() {
  // Each exchange reads and zeroes its counter in one step, so increments made during the
  // collection go to the next one.
  std::int32_t tries = cache_tries.exchange(0);
  std::int32_t hits = cache_hits.exchange(0);
  std::lock_guard<std::mutex> lock(mutex_);
  if (site_ == nullptr) return;
  site_->history.stDomainCacheTries += tries;
  site_->history.stDomainCacheHits += hits;
}

// --- Use of the site -----------------------------------------------------------

bool SiteTranslation::Enter(const TranslationRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (site_ == nullptr || request.generation_ != generation_) return false;
  ++users_;
  return true;
}

void SiteTranslation::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The last user to leave wakes WaitForUsers.
  if (--users_ == 0) changed_.notify_all();
}

// Called with mutex_ held. The requests are only unhooked, not freed: whoever holds their
// unique_ptr still destroys them.
void SiteTranslation::ForgetRequests() {
  ++generation_;
  counters_ = TranslationCounters{};
  for (TranslationRequest* r = pending_; r != nullptr;) {
    TranslationRequest* next = r->site_next_;
    r->site_next_ = r->site_previous_ = nullptr;
    r->linked_ = false;
    r = next;
  }
  pending_ = nullptr;
}

void SiteTranslation::WaitForUsers(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return users_ == 0; });
}

void SiteTranslation::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetRequests();
  }
  // Wakes a thread blocked on the full queue; the requests it still puts
  // there are dropped by the region thread.
  region_queue.Clear();
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns only after every SiteUse entered before the generation change has left.
  WaitForUsers(lock);
}

void SiteTranslation::Detach() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetRequests();
    // From here Advance, Enter, StartRegionThread and CollectCacheCounts all refuse.
    site_ = nullptr;
  }
  // Closing the queue ends RegionThread's Take loop, so the join below can finish.
  region_queue.Close();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForUsers(lock);
  }
  // A thread cannot join itself, so when Detach runs on the region thread the join is skipped.
  if (region_thread_.joinable() && region_thread_.get_id() != std::this_thread::get_id()) {
    region_thread_.join();
  }
  cache.Clear();
}

bool SiteTranslation::StartRegionThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (site_ == nullptr) return false;
  // The thread is started only once; the site check and the start are done under the same lock.
  if (!region_thread_.joinable()) {
    region_thread_ = std::thread(RegionThread, std::ref(*this),
                                 site_->installation().settings()->GetThreadPriority());
  }
  return true;
}

}  // namespace tf
