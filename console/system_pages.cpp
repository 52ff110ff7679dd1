/*
 * Moves the system settings to and from the fields of the General options and Remote access pages.
 * SystemSheetEdit keeps a copy of the installation's settings for the pages to write into, and
 * hands it back through ChangeSettings on Commit. The browser and mail failure texts are built
 * here too.
 */
#include "console/system_pages.h"

#include "engine/site/installation.h"

namespace tf::console {

std::string SystemVersionLine() { return "Tallyfox version 2.3"; }

SysGeneralFields FillSysGeneral(const SystemSettings& s) {
  SysGeneralFields f;
  f.max_analyses = std::to_string(s.MaxAnalyses);
  f.max_domain_threads = std::to_string(s.MaxDomainThreads);
  f.session_minutes = std::to_string(s.DefaultSessionTimelimit);
  f.home_page = s.DefaultHomePage;
  f.date_format = s.DefDateFormat;
  // A stored priority outside 1 to 3 leaves no box checked.
  f.priority = (s.RunPriority >= 1 && s.RunPriority <= 3) ? s.RunPriority : 0;
  return f;
}

void StoreSysGeneral(const SysGeneralFields& f, SystemSettings& s) {
  s.MaxAnalyses = ReadDecimal(f.max_analyses);
  s.MaxDomainThreads = ReadDecimal(f.max_domain_threads);
  s.DefaultSessionTimelimit = ReadDecimal(f.session_minutes);
  // Limits are applied after all three numbers are read, and before the text fields are stored.
  s.HoldNumbersToLimits();
  s.DefaultHomePage = CutField(f.home_page, kHomePageTextSize);
  s.DefDateFormat = f.date_format;
  // Both 0 and 2 are stored as 2.
  s.RunPriority = f.priority == 3 ? 3 : f.priority == 1 ? 1 : 2;
}

SysAccessFields FillSysAccess(const SystemSettings& s) {
  return {s.AllowRemoteAccess, s.RemoteLogonName, s.RemotePassword};
}

void StoreSysAccess(const SysAccessFields& f, SystemSettings& s) {
  s.AllowRemoteAccess = f.allow;
  s.RemoteLogonName = CutField(f.name, kSystemTextSize);
  s.RemotePassword = CutField(f.password, kSystemTextSize);
}

SystemSheetEdit::SystemSheetEdit(Installation& installation)
    : installation_(installation), settings_(*installation.settings()) {}

// Both the copy and the installation change, so a later Commit keeps the new tray choice.
void SystemSheetEdit::SwitchTray(bool shown) {
  settings_.RunInSysTray = shown;
  installation_.ChangeSettings([shown](SystemSettings& system) { system.RunInSysTray = shown; });
}

void SystemSheetEdit::Commit() {
  // The installation's whole settings are replaced by the copy.
  installation_.ChangeSettings([this](SystemSettings& system) { system = settings_; });
}

PageMessage BrowserFailedMessage(std::string_view url) {
  return {"Unable to start your web browser.  The URL of the page is:\n\n" + std::string(url),
          "Error starting browser", MessageIcon::kError, MessageButtons::kOk};
}

PageMessage MailFailedMessage() {
  return {"Unable to start your e-mail program.  Please send your support question to " +
              std::string(kSupportEmail),
          "Error starting e-mail program", MessageIcon::kError, MessageButtons::kOk};
}

}  // namespace tf::console
