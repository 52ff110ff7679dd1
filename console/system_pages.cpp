#include "console/system_pages.h"

#include "engine/site/system_settings.h"

namespace tf::console {

std::string SystemVersionLine() { return "Tallyfox version 2.3"; }

SysGeneralFields FillSysGeneral(const SystemSettings& s) {
  SysGeneralFields f;
  f.max_analyses = std::to_string(s.MaxAnalyses);
  f.max_domain_threads = std::to_string(s.MaxDomainThreads);
  f.session_minutes = std::to_string(s.DefaultSessionTimelimit);
  f.home_page = s.DefaultHomePage;
  f.date_format = s.DefDateFormat;
  f.priority = (s.RunPriority >= 1 && s.RunPriority <= 3) ? s.RunPriority : 0;
  return f;
}

namespace {

struct SysNumber {
  const std::string SysGeneralFields::*text;
  const NumberField& field;
  SysGeneralField edit;
};
constexpr SysNumber kSysNumbers[] = {
    {&SysGeneralFields::max_analyses, kMaxAnalysesField, kMaxAnalysesEdit},
    {&SysGeneralFields::max_domain_threads, kMaxThreadsField, kMaxThreadsEdit},
    {&SysGeneralFields::session_minutes, kSessionMinutesField, kSessionMinutesEdit}};

}  // namespace

std::optional<FieldProblem> SysGeneralFieldProblem(const SysGeneralFields& f) {
  for (const SysNumber& number : kSysNumbers) {
    if (!ReadNumberField(f.*number.text, number.field)) {
      return FieldProblem{number.edit, NumberFieldMessage(number.field)};
    }
  }
  return std::nullopt;
}

void StoreSysGeneral(const SysGeneralFields& f, SystemSettings& s) {
  s.MaxAnalyses = ReadNumberField(f.max_analyses, kMaxAnalysesField).value_or(s.MaxAnalyses);
  s.MaxDomainThreads =
      ReadNumberField(f.max_domain_threads, kMaxThreadsField).value_or(s.MaxDomainThreads);
  s.DefaultSessionTimelimit = ReadNumberField(f.session_minutes, kSessionMinutesField)
                                  .value_or(s.DefaultSessionTimelimit);
  s.DefaultHomePage = CutField(f.home_page, kHomePageTextSize);
  s.DefDateFormat = f.date_format;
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
