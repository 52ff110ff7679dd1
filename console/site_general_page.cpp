/*
 * Moves the General info. page's texts between a site and SiteGeneralFields, and decides whether
 * the page may be left. FillSiteGeneral builds the fields after giving the site its identity
 * defaults. StoreSiteGeneral writes them back trimmed and cut to their widths. CheckSiteGeneral
 * and GeneralCheckMessage choose the refusal or question to show, and the window stores before it
 * checks. DomainForLookup and the two lookup messages serve the page's domain translation button.
 */
#include "console/site_general_page.h"

#include "engine/common/address.h"
#include "engine/common/time_value.h"
#include "engine/site/site.h"
#include "engine/site/site_list.h"

namespace tf::console {

SiteGeneralFields FillSiteGeneral(CSite& site) {
  // This writes into the site, so filling the page already changes a new site's identity.
  site.SetIdentityDefaults();
  const SiteSettings& s = site.settings;
  SiteGeneralFields f;
  f.project_name = site.ProjectName;
  f.domain_name = s.DomainName;
  f.ip_address = AddressToText(site.site_address);
  f.home_page = s.HomePage;
  f.user_name = site.UserName;
  f.user_password = site.UserPassword;
  f.person_name = s.PersonName;
  f.email_address = s.EmailAddress;
  f.notes = s.Notes;
  f.remove_string = s.RemoveString;
  f.database_path = site.DatabasePath();
  f.session_limit = std::to_string(s.SessionTimelimit);
  // Any nonzero stored value counts as automatic.
  f.auto_timezone = s.AutoTimezone != 0;
  // Worked out when the page is filled and shown only; Store never reads it back.
  f.machine_offset = "(" + FormatTimeOffset(LocalZoneOffsetSeconds()) + ")";
  f.fixed_offset = FormatTimeOffset(s.Timezone);
  return f;
}

GeneralCheck CheckSiteGeneral(const SiteGeneralFields& fields, bool new_site) {
  // Trimmed first, so a name of blanks only is missing. The name is checked before the logon, so a
  // new site with neither gets only the name message.
  if (TrimmedField(fields.project_name, CSite::kProjectNameSize).empty()) {
    return GeneralCheck::kMissingName;
  }
  // Both are needed: a logon without a password counts as no logon.
  bool has_logon = !TrimmedField(fields.user_name, CSite::kUserNameSize).empty() &&
                   !TrimmedField(fields.user_password, CSite::kUserPasswordSize).empty();
  if (new_site && !has_logon) return GeneralCheck::kAskWebLogon;
  return GeneralCheck::kAccept;
}

PageMessage GeneralCheckMessage(GeneralCheck check) {
  switch (check) {
    case GeneralCheck::kMissingName:
      return {std::string(kMissingNameText), "Missing project name",
              MessageIcon::kExclamation, MessageButtons::kOk};
    case GeneralCheck::kAskWebLogon:
      return {"If you want web access to this project, you must specify a web logon and "
              "password.\n\nDo you want web access to this project?",
              "No web logon information", MessageIcon::kQuestion, MessageButtons::kYesNo};
    case GeneralCheck::kAccept:
      break;
  }
  return {};
}

bool FocusPasswordForWebLogon(const SiteGeneralFields& fields) {
  return !TrimmedField(fields.user_name, CSite::kUserNameSize).empty();
}

void StoreSiteGeneral(const SiteGeneralFields& f, CSite& site) {
  SiteSettings& s = site.settings;
  site.ProjectName = TrimmedField(f.project_name, CSite::kProjectNameSize);
  site.UserName = TrimmedField(f.user_name, CSite::kUserNameSize);
  site.UserPassword = TrimmedField(f.user_password, CSite::kUserPasswordSize);
  s.PersonName = TrimmedField(f.person_name, kPersonNameSize);
  s.EmailAddress = TrimmedField(f.email_address, kEmailSize);
  s.Notes = CutField(f.notes, kNotesSize);
  s.DomainName = TrimmedField(f.domain_name, kDomainSize);
  NormalizeDomainName(site, s.DomainName);
  s.HomePage = TrimmedField(f.home_page, kHomePageSize);
  s.RemoveString = TrimmedField(f.remove_string, kRemoveStringSize);
  std::string address = TrimmedField(f.ip_address, kDomainSize);
  // An empty text stores 0 without passing through HostToAddress.
  site.site_address = address.empty() ? 0 : HostToAddress(address);
  s.SessionTimelimit = ReadDecimal(f.session_limit);
  // "24:30" reads, but no run counts in more than a day: 0, as for any
  // text the edit does not take.
  const double offset = ParseTimeOffset(f.fixed_offset);
  s.Timezone = IsZoneOffset(offset) ? offset : 0;
  s.AutoTimezone = f.auto_timezone ? 1 : 0;
}

std::string DomainForLookup(std::string_view text) {
  std::string domain = TrimmedField(text, kDomainSize);
  std::size_t scheme = domain.find("://");
  if (scheme != std::string::npos) domain = TrimmedField(domain.substr(scheme + 3), kDomainSize);
  return domain;
}

PageMessage MissingDomainMessage() {
  return {"You must specify a domain name before you can use this function.",
          "Missing Domain Name", MessageIcon::kError, MessageButtons::kOk};
}

PageMessage LookupFailedMessage(std::string_view domain) {
  return {"Unable to convert \"" + std::string(domain) + "\" to an IP address.",
          "IP Address lookup failure", MessageIcon::kError, MessageButtons::kOk};
}

}  // namespace tf::console
