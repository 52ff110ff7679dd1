#include "console/site_commands.h"

#include <mutex>
#include <optional>

#include "console/site_sheet_edit.h"
#include "engine/common/busy.h"
#include "engine/common/message_box.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_follow.h"

namespace tf::console {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

void WhileBusy(const SiteCommandWindows& windows, const std::function<void()>& work) {
  if (windows.while_busy) {
    windows.while_busy(work);
  } else {
    work();
  }
}

}  // namespace

NameCheck AskForAnotherName(std::string_view name) {
  int answer = ShowMessageBox(DuplicateNameText(name), kDuplicateNameCaption,
                              kMbOkCancel | kMbIconError);
  return answer == kIdOk ? NameCheck::kChooseAnother : NameCheck::kGiveUp;
}

NameCheck CheckNewSiteName(CSiteList& sites, std::string_view name) {
  {
    ListLock lock(sites.mutex());
    if (!sites.NameInUse(name, nullptr)) return NameCheck::kUnique;
  }
  return AskForAnotherName(name);
}

CSite* AddNewSite(Installation& installation, std::unique_ptr<CSite>& site) {
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  site->SetUpNewSite();
  // Another program may have given the name meanwhile: the site stays the
  // caller's, to be named again.
  if (installation.ProjectsDatabase.AddProject(*site) == CProjectsDatabase::AddResult::kNameTaken) {
    return nullptr;
  }
  return &sites.Add(std::move(site));
}

CSite* AddProject(Installation& installation, const SiteCommandWindows& windows) {
  auto site = std::make_unique<CSite>(installation);
  site->settings_changed = true;
  site->SetIdentityDefaults();
  CSite* added = nullptr;
  // Cancel gives the new site up: there is nothing to put back.
  SiteSheetEdit edit(*site);
  for (;;) {
    if (!windows.edit_site(edit, std::string(kNewProjectCaption), true) ||
        site->ProjectName.empty()) {
      break;
    }
    NameCheck check = CheckNewSiteName(installation.SiteList, site->ProjectName);
    if (check == NameCheck::kUnique) {
      added = AddNewSite(installation, site);
      if (added != nullptr) break;
      check = AskForAnotherName(site->ProjectName);
    }
    if (check == NameCheck::kChooseAnother) continue;
    break;
  }
  site.reset();
  installation.ProjectsDatabase.UpdateProjects();
  return added;
}

PropertiesResult EditProperties(Installation& installation, CSite& site,
                                const SiteCommandWindows& windows) {
  // No tick may start the site while its sheet is open.
  BusyScope no_ticks;
  const std::string old_name = site.ProjectName;
  site.OpenSiteDatabase();
  site.ReloadIfChanged();
  // The name the sheet opens with (another program may have renamed the
  // site): a rename is a change of it.
  const std::string sheet_name = site.ProjectName;
  SiteSheetEdit edit(site);
  // A new name is checked and stored while no other program adds or renames
  // a site.
  std::optional<CProjectsDatabase::ListChange> naming;
  bool ok = false;
  for (;;) {
    ok = windows.edit_site(edit, sheet_name + " properties", false);
    if (!ok || site.ProjectName == sheet_name) break;
    naming.emplace(installation.ProjectsDatabase);
    if (!installation.ProjectsDatabase.NameTaken(site.ProjectName, &site)) break;
    naming.reset();
    // Another site's name, in any case: as for a new site, OK goes back to
    // the sheet to choose another, Cancel gives the edit up.
    if (AskForAnotherName(site.ProjectName) == NameCheck::kGiveUp) {
      ok = false;
      break;
    }
  }
  const bool store = ok || edit.Restore();
  // Removed by another program while the sheet was open: nothing is
  // stored, and the site leaves the list.
  site.CloseSiteDatabase();
  if (!FollowSite(installation, site)) return PropertiesResult::kRemoved;
  if (store) {
    site.settings_changed = true;
    // A site that another program runs meanwhile takes the sheet's changes
    // at that program's next store; they stay shown meanwhile.
    WhileBusy(windows, [&installation] { installation.ProjectsDatabase.UpdateProjects(); });
  }
  if (!ok) return PropertiesResult::kCancelled;
  return site.ProjectName != old_name ? PropertiesResult::kRenamed : PropertiesResult::kStored;
}

RemoveResult RemoveSite(Installation& installation, CSite* site) {
  if (site == nullptr) return RemoveResult::kCancelled;
  std::string text = "Delete " + site->ProjectName + "\nAre you sure?";
  if (ShowMessageBox(text, kConfirmDeletionCaption, kMbOkCancel | kMbIconQuestion) != kIdOk) {
    return RemoveResult::kCancelled;
  }
  // The question ran the event loop: a tick may have started the site.
  BusyScope no_ticks;
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  if (!sites.Contains(site) || site->state != kSiteIdle) return RemoveResult::kBusy;
  if (!installation.ProjectsDatabase.DeleteProject(site)) {
    // Another program runs, stores or resets it.
    ShowMessageBox(site->ErrorText(), kRemoveErrorCaption, kMbIconError);
    return RemoveResult::kBusy;
  }
  return RemoveResult::kRemoved;
}

}  // namespace tf::console
