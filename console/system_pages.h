// The system property pages without their windows: the fields of
// "General options" and "Remote access" over the system settings, with the
// numbers held to their limits when a page is left, and the product's
// addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/site_page_text.h"
#include "engine/site/system_settings.h"
#include "engine/store/database_files.h"

namespace tf {
class Installation;
}

namespace tf::console {

// The project's own addresses, shown and opened by the Support and About pages.
inline constexpr std::string_view kMainWebPage = "https://tallyfox.example.org/";
inline constexpr std::string_view kSupportWebPage = "https://tallyfox.example.org/support/";
// One support address for every text that names it.
inline constexpr std::string_view kSupportEmail = kSupportAddress;

// "Tallyfox version 2.3".
std::string SystemVersionLine();

inline constexpr std::size_t kSystemTextSize = 100;     // logon name and password
inline constexpr std::size_t kHomePageTextSize = 200;

struct SysGeneralFields {
  std::string max_analyses;
  std::string max_domain_threads;
  std::string session_minutes;
  std::string home_page;
  int date_format = 0;
  // 3 "Normal", 2 "Low", 1 "Very low"; 0 none checked.
  int priority = 0;
};
SysGeneralFields FillSysGeneral(const SystemSettings& system);

// Writes the page back. Each number is read as a number field is (no
// digits read as 0) and brought silently to its limits
// (SystemSettings::HoldNumbersToLimits); the page is always left. The
// priority is "Low" when neither "Normal" nor "Very low" is checked.
void StoreSysGeneral(const SysGeneralFields& fields, SystemSettings& system);

struct SysAccessFields {
  bool allow = false;
  std::string name;
  std::string password;
};
SysAccessFields FillSysAccess(const SystemSettings& system);
void StoreSysAccess(const SysAccessFields& fields, SystemSettings& system);

// One opening of the system sheet: its pages write into a copy of the
// settings as they are left; OK puts the copy into the installation and
// Cancel drops it, so a running analysis sees only what OK stored. The tray
// box alone acts at once, on both.
class SystemSheetEdit {
 public:
  explicit SystemSheetEdit(Installation& installation);
  SystemSheetEdit(const SystemSheetEdit&) = delete;
  SystemSheetEdit& operator=(const SystemSheetEdit&) = delete;

  // What the pages show and write.
  SystemSettings& settings() { return settings_; }
  void SwitchTray(bool shown);
  // OK.
  void Commit();

 private:
  Installation& installation_;
  SystemSettings settings_;
};

PageMessage BrowserFailedMessage(std::string_view url);
PageMessage MailFailedMessage();

}  // namespace tf::console
