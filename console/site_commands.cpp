#include "console/site_commands.h"

#include <mutex>

#include "console/site_sheet_edit.h"
#include "engine/common/busy.h"
#include "engine/common/message_box.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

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

NameCheck CheckNewSiteName(CSiteList& sites, std::string_view name) {
  {
    ListLock lock(sites.mutex());
    if (!sites.NameInUse(name, nullptr)) return NameCheck::kUnique;
  }
  int answer = ShowMessageBox(DuplicateNameText(name), kDuplicateNameCaption,
                              kMbOkCancel | kMbIconError);
  return answer == kIdOk ? NameCheck::kChooseAnother : NameCheck::kGiveUp;
}

CSite& AddNewSite(Installation& installation, std::unique_ptr<CSite> site) {
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  site->SetUpNewSite();
  CSite& listed = sites.Add(std::move(site));
  installation.ProjectsDatabase.AddProject(listed);
  return listed;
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
    if (check == NameCheck::kChooseAnother) continue;
    if (check == NameCheck::kUnique) added = &AddNewSite(installation, std::move(site));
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
  SiteSheetEdit edit(site);
  const bool ok = windows.edit_site(edit, site.ProjectName + " properties", false);
  if (ok || edit.Restore()) {
    site.settings_changed = true;
    WhileBusy(windows, [&installation] { installation.ProjectsDatabase.UpdateProjects(); });
  }
  site.CloseSiteDatabase();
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
  installation.ProjectsDatabase.DeleteProject(site);
  return RemoveResult::kRemoved;
}

}  // namespace tf::console
