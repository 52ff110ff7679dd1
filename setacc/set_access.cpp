/*
 * Builds the fields the access window starts with and carries out its grants. InitialFields
 * proposes the service accounts that exist, the folder DataFolderOr gives for the registered
 * install folder, and WebPath; when no folder comes from the registry, a note built from the
 * registry file check says why. GrantAll runs GrantAccessToAccounts over the install folder, the
 * web folder and each web subfolder, and merges every result into one GrantOutcome, so one failure
 * neither stops later grants nor hides earlier ones. Each failed account and folder gets its own
 * message box, and any failure adds one summary box at the end.
 */
#include "setacc/set_access.h"

#include <cstdio>
#include <optional>

#include "engine/common/message_box.h"
#include "engine/common/path.h"
#include "engine/common/registry_values.h"
#include "engine/common/text.h"
#include "platform/accounts/accounts.h"
#include "platform/registry/registry.h"

namespace tf::setacc {

namespace {

// Removes at most one trailing separator, so a path ending in two keeps one; an empty view comes
// back empty.
std::string WithoutFinalSeparator(std::string_view folder) {
  // The root keeps its only separator.
  if (folder.size() > 1 && folder.back() == kPathSeparator) folder.remove_suffix(1);
  return std::string(folder);
}

std::string ReadWebFolder() {
  std::string value;
  // The value is trimmed like the install folder, so both folder fields show no final separator.
  GetRegistryString("WebPath", value, kFieldBytes + 1);
  return WithoutFinalSeparator(value);
}

// Shows one box per failed account and folder: the caption names the account, and the text names
// the folder, then the reason after a blank line.
void TellGrantFailure(std::string_view account, std::string_view folder, std::string_view reason) {
  std::string text = "Unable to set access for ";
  text.append(folder).append("\n\n").append(reason);
  std::string caption = "Error allowing access for ";
  caption.append(account);
  ShowMessageBox(text, caption, kMbOk | kMbIconError);
}

// kDone, and any value no case names, give an empty text.
std::string_view StepText(accounts::GrantStep step) {
  using accounts::GrantStep;
  switch (step) {
    case GrantStep::kDone: return "";
    case GrantStep::kFindAccount: return "There is no such user";
    case GrantStep::kIsLink:
      return "It is a symbolic link that others than root could have made or redirected: links "
             "are followed only where root alone can change them";
    case GrantStep::kTooManyLinks: return "It leads through too many symbolic links";
    case GrantStep::kNotFolder: return "It is not a directory";
    case GrantStep::kSpecialFile:
      return "It is a pipe, device or socket: access is set only on directories and regular "
             "files";
    case GrantStep::kHardLinked:
      return "It is a file with more than one name (hard links): access is set only on files "
             "with one name";
    case GrantStep::kReadAcl: return "Unable to get security descriptor for file";
    case GrantStep::kAddEntry: return "Unable to add new ACE for user";
    case GrantStep::kAddDefaultEntry: return "Unable to add ACL for files";
    case GrantStep::kComputeMask: return "Unable to initialize new ACL";
    case GrantStep::kWriteAcl: return "Unable to set new security descriptor for file";
  }
  return "";
}

// An owner with a known name reads as "builder (uid 1000)"; without one, as "uid 1000".
std::string OwnerText(std::uint32_t owner) {
  std::string text = "uid " + std::to_string(owner);
  if (std::optional<std::string> name = accounts::AccountName(owner)) {
    text = *name + " (" + text + ")";
  }
  return text;
}

// Tests the group-write (020) and other-write (002) bits; a clear group bit answers "everyone"
// without testing 002, so 0666 gives "its group and everyone" and 0646 gives "everyone".
std::string WritersText(std::uint32_t mode) {
  if ((mode & 020) != 0 && (mode & 002) != 0) return "its group and everyone";
  return (mode & 020) != 0 ? "its group" : "everyone";
}

// What makes the file or folder one that others than root could change.
std::string ChangeableText(const registry::FileStatus& status) {
  if (!status.examined) return status.path + " cannot be examined";
  // An owner other than root is reported before the mode, so a loose mode on such a file is not
  // mentioned.
  if (status.owner != 0) {
    return status.path + " belongs to " + OwnerText(status.owner) + ", not to root";
  }
  char mode[8];
  // Prints at least four octal digits, e.g. 0775 as "0775".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.mode));
  return status.path + " has mode " + mode + ", which lets " + WritersText(status.mode) +
         " write it";
}

std::string RegistryProblem(const registry::RegistryFileCheck& check) {
  using registry::RegistryFileCheck;
  const std::string file = "The registry file " + check.file;
  switch (check.condition) {
    case RegistryFileCheck::kMissing: return file + " does not exist.";
    case RegistryFileCheck::kRefused:
      return file + " is not used, as others than root could have changed it: " +
             ChangeableText(check.changeable) + ".";
    case RegistryFileCheck::kUnreadable: return file + " cannot be read.";
    case RegistryFileCheck::kReadable: break;
  }
  // Reached for kReadable: the file was read, yet it gave no install folder.
  return file + " holds no install folder (the value Path).";
}

}  // namespace

std::string RegistryNote(const registry::RegistryFileCheck& check) {
  return RegistryProblem(check) +
         " No Tallyfox folder is proposed: type the one to grant, or run TFSetAcc again once the "
         "registry names it.";
}

// Fills the fields in list order and stops once all three are full, so when all four accounts
// exist "http" is never proposed; if only "nginx" exists the fields are {"nginx", "", ""}.
AccountFields ProposedAccounts() {
  AccountFields fields;
  std::size_t next = 0;
  for (std::string_view name : kServiceAccounts) {
    if (next == fields.size()) break;
    if (accounts::AccountExists(name)) fields[next++] = name;
  }
  return fields;
}

AccessFields InitialFields() {
  AccessFields fields;
  fields.accounts = ProposedAccounts();
  // The folder the system writes into: the databases the web server's pages
  // read. A package keeps it apart from the read-only programs, which the
  // default install folder holds: it is never proposed.
  fields.install_folder = WithoutFinalSeparator(DataFolderOr(GetRegisteredInstallFolder()));
  // The registry file is checked again only here, to explain why no folder came from it.
  if (fields.install_folder.empty()) {
    fields.registry_note = RegistryNote(registry::CheckRegistryFile());
  }
  fields.web_folder = ReadWebFolder();
  return fields;
}

// Uses the kFieldBytes limit that GetRegistryString and the text fields also use.
std::string FieldText(std::string_view text) { return std::string(CutUtf8(text, kFieldBytes)); }

std::string NoWebFolderText() {
  return "No web folder is set. Set it as the value WebPath in the registry file " +
         registry::RegistryFilePath() + " and run TFSetAcc again.";
}

std::string FailureReason(const accounts::GrantResult& result, std::string_view account,
                          std::string_view folder) {
  std::string reason(StepText(result.failed_step));
  // An unknown account gets its name in quotes, e.g. There is no such user: "apache".
  if (result.failed_step == accounts::GrantStep::kFindAccount) {
    reason.append(": \"").append(account).append("\"");
  } else if (!result.refused_part.empty() && result.refused_part != folder) {
    reason.insert(0, result.refused_part + ": ");
  }
  return reason;
}

GrantOutcome& GrantOutcome::operator+=(const GrantOutcome& other) {
  // Flags are only ever set, never cleared, so merging keeps every earlier failure.
  failed = failed || other.failed;
  lacked_privilege = lacked_privilege || other.lacked_privilege;
  return *this;
}

GrantOutcome GrantAccessToAccounts(const AccountFields& accounts, std::string_view folder) {
  GrantOutcome outcome;
  // An empty folder grants nothing and counts as success, so GrantAll can pass an empty install or
  // web folder.
  if (folder.empty()) return outcome;
  const std::string path = WithoutFinalSeparator(folder);
  for (const std::string& account : accounts) {
    // Empty account fields are left out rather than failing.
    if (account.empty()) continue;
    const accounts::GrantResult result = accounts::GrantFullAccess(account, path);
    if (result.ok()) continue;
    TellGrantFailure(account, path, FailureReason(result, account, path));
    outcome += GrantOutcome{true, result.lacked_privilege()};
  }
  return outcome;
}

bool GrantAll(const AccessFields& fields) {
  GrantOutcome outcome = GrantAccessToAccounts(fields.accounts, fields.install_folder);
  // The web folder is tried even when the install folder failed.
  outcome += GrantAccessToAccounts(fields.accounts, fields.web_folder);
  // Without this test, each subfolder would be joined to an empty folder.
  if (!fields.web_folder.empty()) {
    const std::string web_folder = WithoutFinalSeparator(fields.web_folder);
    for (std::string_view subfolder : kWebSubfolders) {
      outcome += GrantAccessToAccounts(fields.accounts, JoinPath(web_folder, subfolder));
    }
  }
  if (outcome.failed) {
    std::string summary(kSummaryText);
    // The privilege paragraph is added when any of the failures was for want of rights.
    if (outcome.lacked_privilege) summary.append("\n\n").append(kPrivilegeText);
    ShowMessageBox(summary, kSummaryCaption, kMbOk | kMbIconError);
  }
  return outcome.ok();
}

}  // namespace tf::setacc
