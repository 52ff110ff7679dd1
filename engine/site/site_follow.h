// How each program follows what the others store. The console of every
// member, the service and tf-analyze open the same sites; each keeps its
// own list of them, which it brings back to what is stored: in rounds, one
// begun at every tick of its scheduler that is due (SiteFollower), and
// before it acts on a site (FollowSite). Runs, resets, removals and stores
// then take the site's own lock and what another program stored
// (CSite::LockForRun, CSite::ReloadIfChanged).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/site/projects_database.h"
#include "engine/store/database_files.h"

namespace tf {

class CSite;
class Installation;

// A site that left the list: its object is gone, its address only tells
// which of the program's rows or records was its.
struct UnlistedSite {
  std::int32_t project_id;
  const CSite* site;
};

// A look at a listed site that reads or writes its databases, which a
// round left to its caller (SiteFollower::Looks::kLeftToCaller).
struct LookDue {
  CSite* site;
  bool written;      // its database was written since the last look
  bool handed_over;  // other programs handed changes of it over
  std::string data_folder;  // as the round read it (empty: read when needed)
};

// What following changed in a program's list.
struct FollowedSites {
  std::vector<CSite*> added;           // stored by another program, listed now
  std::vector<UnlistedSite> removed;   // removed by another program
  std::vector<CSite*> reloaded;        // took what another program stored
  // For a caller that makes them itself (SiteFollower::Looks::kLeftToCaller).
  std::vector<LookDue> looks_due = {};
  bool any() const { return !added.empty() || !removed.empty() || !reloaded.empty(); }
};

// A program's rounds of following what the others stored. A round costs
// what changed: the registry is read once for the data folder, the
// projects database's rows only when it was written since the last round,
// and each listed site is looked at by its database's stamp, which it
// opens only when written since the last look (and since it was loaded).
// What a site's log holds that its file may lack, whichever program left
// it there and whenever, is owed a checkpoint by the round and moved after
// it (MoveLoggedWork); a log seen moved whole is not tried again until it
// changes.
// A round goes one site at a time, each under the site list's lock taken
// for it alone, so that neither another thread of the program (a console's
// command to the service) nor a window's own work waits for thousands of
// sites: a caller works on a round in slices (Continue).
//
// Per site, as before an action on it: sites another program added are
// loaded and listed, sites it removed leave the list (a pending one stops
// waiting), and a site not running here takes what another program stored
// since (its settings, schedule, identity, run dates and figures). A site
// this program changed and could not store while another held it is stored
// now when it is free, and so is one whose changes any program handed
// over. A site running here is its run's until it ends, and a site held
// for other work outside the list's lock (CSite::HeldHere) is that work's
// until a later round.
//
// Its state is guarded by the site list's lock.
class SiteFollower {
 public:
  enum class Scope {
    kEverySite,  // the list and every listed site
    kListOnly,   // sites added, removed and renamed; no other site is looked at
  };
  // Who makes the look at a site whose database was written since the last
  // one, or whose changes wait to be stored (taking what another program
  // stored, storing what this one changed or another handed over): the
  // round, under the list's lock; or its caller, given it in looks_due, who
  // makes it (MakeLook) without that lock while holding the site
  // (SiteHold). A look opens the site's database, reads every setting and
  // may commit to it and to the projects database: a program whose other
  // threads answer meanwhile (the service) makes it aside.
  enum class Looks { kMade, kLeftToCaller };

  explicit SiteFollower(Installation& installation, Scope scope = Scope::kEverySite);

  // Begins a round unless one is under way. False, with none begun, when
  // the projects database cannot be read.
  bool Begin();
  // Whether a round is under way.
  bool busy() const { return next_ < steps_.size(); }
  // Works on the round: one site, then more while `budget` lasts, up to a
  // look left to the caller, which it makes before the round goes on. A
  // caller that holds the list's lock over the call keeps the sites it
  // returns listed while it uses them.
  FollowedSites Continue(std::chrono::steady_clock::duration budget, Looks looks = Looks::kMade);
  // A whole round at once (nothing when none could begin).
  FollowedSites Round();
  // Once a round has ended: what its sites' logs hold that their files may
  // lack, and what this program's own checkpoints left there, goes into the
  // files (RetryOwedCheckpoints), without waiting for any lock; false when
  // no round ended since the last call. A checkpoint may copy a run's
  // pages: the round's caller calls it without the list's lock, so that
  // neither the list nor a status waits for it.
  bool MoveLoggedWork();
  // Whether a round ended that MoveLoggedWork has not taken yet: a caller
  // that moves aside starts a move only then.
  bool LoggedWorkDue() const { return round_ended_; }

 private:
  enum class Action { kUnlist, kList, kLook };
  struct Step {
    Action action;
    std::int32_t project_id;
    std::size_t row;  // kList: the row in rows_
  };

  // The rows again when the projects database was written since the last
  // read. False when they cannot be read.
  bool ReadRowsIfWritten();
  void Take(const Step& step, Looks looks, FollowedSites& followed);

  Installation& installation_;
  Scope scope_;
  std::string data_folder_;
  DatabaseStamp projects_stamp_;
  // The rows of the last read, and each ProjectID's place among them.
  std::vector<ProjectRow> rows_;
  std::unordered_map<std::int32_t, std::size_t> row_of_;
  // The sites with changes handed over, as that read found them.
  std::unordered_set<std::int32_t> handed_over_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  // Set when a round ends, taken by MoveLoggedWork (without the lock).
  std::atomic<bool> round_ended_{false};
};

// A look a round left to its caller, made while the caller holds the site
// and not the list's lock. True when the site took what another program
// stored or what was handed over: the caller tells it.
bool MakeLook(const LookDue& look);

// A whole round at once (SiteFollower).
FollowedSites FollowStoredSites(Installation& installation);
// The list only, before a command that works on it as a whole (a new site's
// name, "Analyze all"): what other programs added is listed, what they
// removed leaves, what they renamed takes what they stored; the other
// listed sites are followed by the rounds.
FollowedSites FollowStoredList(Installation& installation);

// The time of the site's last analysis as the last store of any program
// left it (when a run began; 0 after a reset), read apart from the site's
// own connection; nothing when it cannot be read.
std::optional<TimeValue> StoredLastAnalysis(const CSite& site);

// Before an action on the site: false when another program removed it
// (it has then left the list and is destroyed; the caller says so); else
// the site took what was stored since, unless it runs or is held here.
bool FollowSite(Installation& installation, CSite& site);

}  // namespace tf
