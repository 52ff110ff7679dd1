// The system property pages without windows: the numbers of the general
// options and the remote logon fields.
#include <gtest/gtest.h>

#include <string>

#include "console/system_pages.h"
#include "engine/store/database_files.h"
#include "engine/site/installation.h"
#include "engine/site/system_settings.h"

namespace tf::console {
namespace {

// The numbers are corrected silently, never refused: leaving the page
// always works, whatever a field or another program left in them.
TEST(SystemGeneralPage, NumbersAreReadAsDecimalsAndBroughtSilentlyToTheirLimits) {
  struct Case {
    const char* typed;
    std::int32_t analyses, threads, minutes;  // what each field gives
  };
  const Case cases[] = {
      {"0", 1, 1, 5},
      {"250", 250, 250, 250},
      {"5000", 5000, 1000, 1440},  // no upper limit for the analyses
      {"", 1, 1, 5},               // no digits gives 0
      {"3", 3, 3, 5},
      {"2000", 2000, 1000, 1440},
      {"abc", 1, 1, 5},
      {" 7x", 7, 7, 7},  // the digits up to the first other character
      {"-40", 1, 1, 5},
      {"99999999999", 2147483647, 1000, 1440},  // what the stored field holds
  };
  for (const Case& c : cases) {
    SystemSettings system;
    SysGeneralFields fields = FillSysGeneral(system);
    fields.max_analyses = fields.max_domain_threads = fields.session_minutes = c.typed;
    StoreSysGeneral(fields, system);
    EXPECT_EQ(system.MaxAnalyses, c.analyses) << c.typed;
    EXPECT_EQ(system.MaxDomainThreads, c.threads) << c.typed;
    EXPECT_EQ(system.DefaultSessionTimelimit, c.minutes) << c.typed;
  }
}

TEST(SystemGeneralPage, AnUnknownPriorityShowsNoneAndIsStoredAsLow) {
  SystemSettings system;
  system.RunPriority = 0;
  SysGeneralFields fields = FillSysGeneral(system);
  EXPECT_EQ(fields.priority, 0);
  StoreSysGeneral(fields, system);
  EXPECT_EQ(system.RunPriority, 2);
  fields.priority = 1;
  fields.home_page = std::string(250, 'h');
  StoreSysGeneral(fields, system);
  EXPECT_EQ(system.RunPriority, 1);
  EXPECT_EQ(system.DefaultHomePage.size(), 199u);
}

// Threads set to 35, another page chosen, Cancel: the settings, which a
// running analysis follows, never held 35. OK stores what the pages hold;
// the tray box acts at once, whatever the end.
TEST(SystemSheetEditTest, OnlyOkStoresThePagesAndTheTrayBoxActsAtOnce) {
  Installation installation;
  auto leave_pages = [](SystemSheetEdit& edit) {
    SysGeneralFields general = FillSysGeneral(edit.settings());
    general.max_domain_threads = "35";
    StoreSysGeneral(general, edit.settings());
    StoreSysAccess({true, "admin", "secret"}, edit.settings());
  };
  {
    SystemSheetEdit cancelled(installation);
    leave_pages(cancelled);
    cancelled.SwitchTray(true);
    EXPECT_TRUE(installation.settings()->RunInSysTray) << "at once";
    EXPECT_EQ(installation.settings()->MaxDomainThreads, 50);
  }
  EXPECT_EQ(installation.settings()->MaxDomainThreads, 50);
  EXPECT_FALSE(installation.settings()->AllowRemoteAccess);
  EXPECT_TRUE(installation.settings()->RunInSysTray) << "Cancel does not bring the icon back";

  SystemSheetEdit accepted(installation);
  EXPECT_TRUE(accepted.settings().RunInSysTray);
  leave_pages(accepted);
  accepted.Commit();
  EXPECT_EQ(installation.settings()->MaxDomainThreads, 35);
  EXPECT_EQ(installation.settings()->RemoteLogonName, "admin");
  EXPECT_TRUE(installation.settings()->RunInSysTray);
}

TEST(SystemAccessPage, TextsAreKeptWhenAccessIsNotAllowed) {
  SystemSettings system;
  StoreSysAccess({false, "admin", std::string(120, 'p')}, system);
  EXPECT_FALSE(system.AllowRemoteAccess);
  EXPECT_EQ(system.RemoteLogonName, "admin");
  EXPECT_EQ(system.RemotePassword.size(), 99u);
  EXPECT_EQ(FillSysAccess(system).name, "admin");
  EXPECT_EQ(SystemVersionLine(), "Tallyfox version 2.3");
  EXPECT_EQ(MailFailedMessage().caption, "Error starting e-mail program");
  // The database engine's dialog and the Support page name one address.
  const std::string address(kSupportAddress);
  EXPECT_NE(MailFailedMessage().text.find(address), std::string::npos);
  EXPECT_NE(DatabaseEngineSupportText().find(address), std::string::npos);
}

}  // namespace
}  // namespace tf::console
