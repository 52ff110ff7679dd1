// What the folder access program does, without its window: the accounts and
// folders it proposes, and granting each account full access to the install
// folder, the web folder and the web folder's report subfolders, with the
// program's messages.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/accounts/access_grant.h"
#include "platform/registry/registry.h"

namespace tf::setacc {

inline constexpr std::string_view kDialogCaption = "Enable Directory Access for Tallyfox";
inline constexpr std::string_view kIntroText =
    "The Tallyfox installation will now set access privileges for the following directories so "
    "that the web server's pages can access them:";
inline constexpr std::string_view kAccountsFrame =
    "User accounts that the web server runs its pages under";
inline constexpr std::string_view kFoldersFrame =
    "Directories that are accessed by the web server's Tallyfox pages";
inline constexpr std::string_view kNoteText =
    "Note: You must run this while logged into an account that may change the access rights of "
    "these directories (their owner or root).";
inline constexpr std::string_view kDoneCaption = "Directory access for Tallyfox";
inline constexpr std::string_view kDoneText1 = "Directory access has been successfully set.";
inline constexpr std::string_view kDoneText2 = "This completes the Tallyfox file installation.";
inline constexpr std::string_view kDoneText3 =
    "Please configure your web server to create a virtual site to access the Tallyfox files "
    "that were installed in the following directory:";
// The summary after a failed grant; its second paragraph only when a grant
// was refused for want of rights, as it blames the running account.
inline constexpr std::string_view kSummaryText =
    "Unable to set access privilege for the directories.";
inline constexpr std::string_view kPrivilegeText =
    "This problem is usually caused by running this program while logged into an account that "
    "does not have privilege to set access rights for the directories.";
inline constexpr std::string_view kSummaryCaption = "Unable to set privilege";

// The accounts a web server runs scripts under, most likely first.
inline constexpr std::array<std::string_view, 4> kServiceAccounts = {"www-data", "apache", "nginx",
                                                                      "http"};
inline constexpr std::array<std::string_view, 3> kWebSubfolders = {"help", "images", "TempCharts"};
// Text fields and registry values hold at most this many bytes.
inline constexpr std::size_t kFieldBytes = 299;

using AccountFields = std::array<std::string, 3>;

struct AccessFields {
  AccountFields accounts;
  std::string install_folder;  // without a final separator
  std::string web_folder;
  // Why no install folder is proposed; empty when one is.
  std::string registry_note;
};

// The first three existing service accounts, in list order; fields without
// one stay empty.
AccountFields ProposedAccounts();

// The fields the window starts with: the proposed accounts, the data folder
// (the registry's "DataPath", else its "Path") and "WebPath" (or nothing).
// Without either folder value no folder is proposed, never the default
// install folder, and the note says what keeps the registry from naming one.
AccessFields InitialFields();

// The note when the registry names no install folder: which file, and why
// it gave none (missing, refused for root with the owner or mode that others
// could change it through, unreadable, or without the value).
std::string RegistryNote(const registry::RegistryFileCheck& check);

// A field's text as the program takes it: at most kFieldBytes bytes.
std::string FieldText(std::string_view text);

// The closing dialog's words in place of the web folder when none was
// given: where to set it.
std::string NoWebFolderText();

// The reason a failed grant of account on folder is told with: its step's
// text, naming the account that is not known, or the part of the folder's
// path that is a link or no folder when that is not the folder itself.
std::string FailureReason(const accounts::GrantResult& result, std::string_view account,
                          std::string_view folder);

// What grants came to.
struct GrantOutcome {
  bool failed = false;
  bool lacked_privilege = false;  // a grant failed for want of rights
  bool ok() const { return !failed; }
  GrantOutcome& operator+=(const GrantOutcome& other);
};

// Grants each non-empty account full access to folder, telling each failure
// in a message box and going on with the next account. An empty folder
// succeeds at once; a final separator is ignored.
GrantOutcome GrantAccessToAccounts(const AccountFields& accounts, std::string_view folder);

// Every folder of the fields, each attempted even after a failure; the web
// subfolders are skipped when the web folder is empty, as they would
// otherwise name folders at the root. When anything failed the summary box
// is shown. True when all succeeded.
bool GrantAll(const AccessFields& fields);

}  // namespace tf::setacc
