// The system property pages without windows: the checked numbers of the
// general options and the remote logon fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/system_pages.h"
#include "engine/store/database_files.h"
#include "engine/site/system_settings.h"

namespace tf::console {
namespace {

// A number out of range or not a number is refused, naming its field and
// range, where before it was replaced without a word ("abc" became 1).
TEST(SystemGeneralPage, EveryNumberOutsideItsRangeIsRefusedWithItsFieldAndRange) {
  struct Case {
    const char* analyses;
    const char* threads;
    const char* minutes;
    const char* refused;  // the message, or nothing
  };
  const Case cases[] = {
      {"250", "1000", " 1440 ", nullptr},
      {"1", "1", "5", nullptr},
      {"abc", "10", "30",
       "\"Maximum similtaneous analyses to run\" must be a whole number from 1 to 1,000."},
      {"0", "10", "30",
       "\"Maximum similtaneous analyses to run\" must be a whole number from 1 to 1,000."},
      {"7x", "10", "30",
       "\"Maximum similtaneous analyses to run\" must be a whole number from 1 to 1,000."},
      {"2", "5000", "30",
       "\"Maximimum IP translation threads\" must be a whole number from 1 to 1,000."},
      {"2", "", "30",
       "\"Maximimum IP translation threads\" must be a whole number from 1 to 1,000."},
      {"2", "10", "3",
       "\"Default minutes of inactivity to end session\" must be a whole number from 5 to "
       "1,440."},
  };
  for (const Case& c : cases) {
    SystemSettings system;
    SysGeneralFields fields = FillSysGeneral(system);
    fields.max_analyses = c.analyses;
    fields.max_domain_threads = c.threads;
    fields.session_minutes = c.minutes;
    std::optional<FieldProblem> problem = SysGeneralFieldProblem(fields);
    if (c.refused == nullptr) {
      EXPECT_FALSE(problem) << c.analyses;
      StoreSysGeneral(fields, system);
      EXPECT_EQ(system.MaxAnalyses, std::stoi(c.analyses));
      EXPECT_EQ(system.DefaultSessionTimelimit, std::stoi(c.minutes));
      continue;
    }
    ASSERT_TRUE(problem) << c.analyses << " " << c.threads << " " << c.minutes;
    EXPECT_EQ(problem->message.text, c.refused);
    EXPECT_EQ(problem->message.caption, "Invalid value");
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
