// How each program follows what the others store. The console of every
// member, the service and tf-analyze open the same sites; each keeps its
// own list of them, which it brings back to what is stored: at every tick
// of its scheduler that is due (FollowStoredSites), and before it acts on a
// site (FollowSite). Runs, resets, removals and stores then take the site's
// own lock and what another program stored (CSite::LockForRun,
// CSite::ReloadIfChanged).
#pragma once

#include <cstdint>
#include <vector>

namespace tf {

class CSite;
class Installation;

// A site that left the list: its object is gone, its address only tells
// which of the program's rows or records was its.
struct UnlistedSite {
  std::int32_t project_id;
  const CSite* site;
};

// What following changed in a program's list.
struct FollowedSites {
  std::vector<CSite*> added;           // stored by another program, listed now
  std::vector<UnlistedSite> removed;   // removed by another program
  std::vector<CSite*> reloaded;        // took what another program stored
  bool any() const { return !added.empty() || !removed.empty() || !reloaded.empty(); }
};

// Under the site list's lock: sites another program added are loaded and
// listed, sites it removed leave the list (a pending one stops waiting),
// and every site not running here takes what another program stored since
// (its settings, schedule, identity, run dates and figures). A site this
// program changed and could not store while another held it is stored now
// when it is free. A site running here is its run's until it ends.
FollowedSites FollowStoredSites(Installation& installation);

// Before an action on the site: false when another program removed it
// (it has then left the list and is destroyed; the caller says so); else
// the site took what was stored since, unless it runs here.
bool FollowSite(Installation& installation, CSite& site);

}  // namespace tf
