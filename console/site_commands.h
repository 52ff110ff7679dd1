// The site-list commands "Add project", "Properties" and "Remove project"
// without their windows: the duplicate-name question, the new site's
// set-up, the reload before an edit and the store after it, and removal
// after a confirmation that checks again that the site is still idle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tf {
class CSite;
class CSiteList;
class Installation;
}  // namespace tf

namespace tf::console {

class SiteSheetEdit;

inline constexpr std::string_view kNewProjectCaption = "New Project";
inline constexpr std::string_view kConfirmDeletionCaption = "Confirm deletion";
inline constexpr std::string_view kRemoveErrorCaption = "Error removing site";

// What the commands ask of the console's windows.
struct SiteCommandWindows {
  // Runs the site sheet over the edit's site with the caption; true when it
  // ended with OK. `is_new` while the site is not listed yet.
  std::function<bool(SiteSheetEdit& edit, const std::string& caption, bool is_new)> edit_site;
  // Runs the work with the wait cursor shown (or just runs it).
  std::function<void(const std::function<void()>& work)> while_busy;
};

enum class NameCheck { kUnique, kChooseAnother, kGiveUp };
// Unique names pass; a name in use asks the duplicate question, whose OK
// lets the user choose another name and whose Cancel gives up the new site.
NameCheck CheckNewSiteName(CSiteList& sites, std::string_view name);
// The duplicate question alone.
NameCheck AskForAnotherName(std::string_view name);

// Makes the new site's row and database and links it into the site list,
// which owns it from here even when the database fails. When another
// program stored a site of that name meanwhile, nothing is made: nullptr,
// and the site stays the caller's.
CSite* AddNewSite(Installation& installation, std::unique_ptr<CSite>& site);

// "Add project": a new site with the identity defaults goes through the
// sheet "New Project" until it has a name that no listed site has, or the
// sheet or the duplicate question is cancelled, or it is left without a
// name. The changed sites are stored either way. The new listed site, or
// nullptr.
CSite* AddProject(Installation& installation, const SiteCommandWindows& windows);

enum class PropertiesResult { kCancelled, kStored, kRenamed, kRemoved };
// "Properties": the site, reloaded when another program stored it since,
// goes through the sheet "NAME properties". A new name that another site
// has (letter case aside) asks the duplicate question, whose OK runs the
// sheet again to choose another and whose Cancel gives the edit up as the
// sheet's Cancel does. OK stores what the sheet
// changed over what other programs stored meanwhile (under the wait
// cursor; when another program holds the site, as soon as it is free),
// Cancel puts it back as it was (stored again when the sheet stored it
// meanwhile). Whether it was stored, and renamed; kRemoved when another
// program removed the site meanwhile (it is no longer listed).
PropertiesResult EditProperties(Installation& installation, CSite& site,
                                const SiteCommandWindows& windows);

enum class RemoveResult { kCancelled, kRemoved, kBusy };
// Asks "Delete NAME\nAre you sure?". After OK the site is removed only
// when it is still listed and idle: one that started meanwhile stays, and
// one that another program runs, stores or resets stays with a message.
RemoveResult RemoveSite(Installation& installation, CSite* site);

}  // namespace tf::console
