// The real folder access program on a private display, driven by its
// keyboard: the grant with its closing dialog, and a failed grant.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/accounts/acl_test_util.h"
#include "setacc/set_access.h"
#include "support/tallyfox_key.h"
#include "support/test_support.h"
#include "support/window_driver.h"

namespace tf::setacc {
namespace {

using accounts::test::AccessText;

// Each test starts with a fake account list holding www-data as uid 61003, plus an install folder
// and a web folder with its subfolders, all inside a private temporary folder.
class SetAccessProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    accounts::test::UseTestPasswd(dir_.File("passwd"), "www-data:x:61003:61003::/:/bin/false\n");
    install_ = Make("install");
    web_ = Make("web");
    for (std::string_view name : kWebSubfolders) Make("web/" + std::string(name));
    // GTEST_SKIP in SetUp skips the test body as well, since granting cannot be checked without
    // ACLs.
    if (!accounts::test::SupportsAcls(install_)) {
      GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    }
  }
  // Uses EXPECT, not ASSERT, so a failed mkdir is reported and the path is still returned.
  std::string Make(const std::string& name) {
    const std::string path = dir_.File(name);
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
  }
  // Stores the registry values Path and WebPath that the program proposes as the folders to grant.
  static void SetFolders(const std::string& install, const std::string& web) {
    ASSERT_TRUE(tf::test::SetTallyfoxString("Path", install));
    ASSERT_TRUE(tf::test::SetTallyfoxString("WebPath", web));
  }

  tf::test::TempDir dir_;
  std::string install_, web_;
};

// Anchored patterns, so each matches a whole window title and not a title that merely contains it.
constexpr const char* kMainWindow = "^Enable Directory Access for Tallyfox$";
constexpr const char* kDoneWindow = "^Directory access for Tallyfox$";

// Screenshots the main window, accepts it with Enter, screenshots the closing dialog and dismisses
// it. run.errors holds the program's standard error, which must stay empty.
TEST_F(SetAccessProgramTest, ContinueGrantsTheProposedAccountAndShowsTheClosingDialog) {
  SetFolders(install_, web_);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      TF_SETACC, {std::string("shot:") + kMainWindow + ":" + tf::test::ScreenPath("TFSetAcc.png"),
                  std::string("enter:") + kMainWindow,
                  std::string("shot:") + kDoneWindow + ":" + tf::test::ScreenPath("TFSetAcc-done.png"),
                  std::string("enter:") + kDoneWindow});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  // The grant shows up as an ACL entry for uid 61003 with rwx on each folder.
  for (const std::string& folder : {install_, web_, web_ + "/help", web_ + "/TempCharts"}) {
    EXPECT_NE(AccessText(folder).find("user:61003:rwx"), std::string::npos) << folder;
  }
}

TEST_F(SetAccessProgramTest, AFailedGrantIsToldAndTheDialogStaysForAnotherTry) {
  // The install folder is never created, so granting it fails, while the web folder still exists.
  const std::string missing = dir_.File("missing");
  SetFolders(missing, web_);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      TF_SETACC,
      {std::string("enter:") + kMainWindow,
       "shot:^Error allowing access for www-data$:" + tf::test::ScreenPath("TFSetAcc-error.png"),
       "enter:^Error allowing access for www-data$",
       "shot:^Unable to set privilege$:" + tf::test::ScreenPath("TFSetAcc-summary.png"),
       "enter:^Unable to set privilege$", std::string("escape:") + kMainWindow});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "Error allowing access for www-data: Unable to set access for " + missing +
                            "\n\nUnable to get security descriptor for file\n"
                            "Unable to set privilege: Unable to set access privilege for the "
                            "directories.\n");
  // The failure on the install folder does not stop the web folder from being granted.
  EXPECT_NE(AccessText(web_).find("user:61003:rwx"), std::string::npos);
}

// "apache" is there when the window opens and gone when "Continue" is
// pressed, as if its name had been mistyped: each of its boxes names it, the
// other accounts are granted, and the summary does not blame the running
// account's rights.
TEST_F(SetAccessProgramTest, AnUnknownAccountAmongSeveralIsNamedAndTheOthersAreGranted) {
  const std::string passwd = dir_.File("passwd");
  const std::string known = "www-data:x:61003:61003::/:/bin/false\n";
  // apache (uid 61004) is listed only while the window opens.
  accounts::test::UseTestPasswd(passwd, known + "apache:x:61004:61004::/:/bin/false\n");
  SetFolders(install_, web_);
  const std::string opened = dir_.File("opened.png"), forgotten = dir_.File("forgotten");
  // The first screenshot step writes `opened`. Once it exists, the thread rewrites the account
  // list without apache and creates the marker that the file step names, which comes before Enter.
  std::thread forget([&] {
    // Gives up with the driver's own deadline when the window never came.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!std::filesystem::exists(opened)) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    accounts::test::UseTestPasswd(passwd, known);
    tf::test::WriteFile(forgotten, "");
  });
  constexpr const char* kErrorBox = "^Error allowing access for apache$";
  std::vector<std::string> steps = {std::string("shot:") + kMainWindow + ":" + opened,
                                    "file::" + forgotten, std::string("enter:") + kMainWindow,
                                    std::string("shot:") + kErrorBox + ":" +
                                        tf::test::ScreenPath("TFSetAcc-unknown.png")};
  const std::vector<std::string> folders = {install_, web_, web_ + "/help", web_ + "/images",
                                            web_ + "/TempCharts"};
  // One error box comes per folder, five in all, each closed with its own Enter before the
  // summary.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    steps.push_back(std::string("enter:") + kErrorBox);
  }
  steps.push_back("shot:^Unable to set privilege$:" +
                  tf::test::ScreenPath("TFSetAcc-unknown-summary.png"));
  steps.push_back("enter:^Unable to set privilege$");
  steps.push_back(std::string("escape:") + kMainWindow);
  const tf::test::DriveResult run = tf::test::DriveWindows(TF_SETACC, steps);
  // The thread holds the locals by reference, so it is joined before they go out of scope or are
  // checked.
  forget.join();
  EXPECT_EQ(run.exit_code, 0);
  std::string expected;
  // The expected text has five apache paragraphs in folder order, then the summary line, while
  // www-data is still granted on every folder.
  for (const std::string& folder : folders) {
    expected += "Error allowing access for apache: Unable to set access for " + folder +
                "\n\nThere is no such user: \"apache\"\n";
    EXPECT_NE(AccessText(folder).find("user:61003:rwx"), std::string::npos) << folder;
  }
  expected += "Unable to set privilege: Unable to set access privilege for the directories.\n";
  EXPECT_EQ(run.errors, expected);
}

// An account that may not change the folders' rights (nobody, over root's
// folders) is told so in the summary's second paragraph, in lines that the
// box does not break again into stubs (TFSetAcc-privilege.png).
TEST_F(SetAccessProgramTest, AnAccountWithoutTheRightsIsToldSoInTheSummary) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
  // An empty web folder leaves only the install folder to grant.
  SetFolders(install_, "");
  // nobody reads the registry and reaches the folders, but may not change them.
  const std::string registry = std::getenv("TALLYFOX_REGISTRY");
  // The temporary folder and the registry's folder become searchable, and the registry and account
  // list readable, for uid 65534.
  for (const std::string& folder :
       {dir_.path(), std::filesystem::path(registry).parent_path().string()}) {
    chmod(folder.c_str(), 0755);
  }
  for (const std::string& file : {registry, dir_.File("passwd")}) chmod(file.c_str(), 0644);
  const std::string as_nobody = dir_.File("as-nobody");
  // The script runs the program as uid and gid 65534 with no extra groups, through setpriv.
  tf::test::WriteFile(as_nobody, std::string("#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 "
                                             "--clear-groups ") + TF_SETACC + "\n");
  chmod(as_nobody.c_str(), 0755);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      as_nobody, {std::string("enter:") + kMainWindow, "enter:^Error allowing access for www-data$",
                  "screen:^Unable to set privilege$:" + tf::test::ScreenPath("TFSetAcc-privilege.png"),
                  "enter:^Unable to set privilege$", std::string("escape:") + kMainWindow});
  EXPECT_EQ(run.exit_code, 0);
  // The summary text, a blank line, then the privilege text must appear together and in that
  // order.
  EXPECT_NE(run.errors.find(std::string(kSummaryText) + "\n\n" + std::string(kPrivilegeText)),
            std::string::npos)
      << run.errors;
  // No entry for uid 61003 may reach the install folder.
  EXPECT_EQ(AccessText(install_).find("user:61003"), std::string::npos);
}

// Without a registry no folder is proposed, and the window says why without
// clipping it (TFSetAcc-no-registry.png); no box is shown.
TEST_F(SetAccessProgramTest, WithoutARegistryTheWindowProposesNoFolderAndSaysWhy) {
  const std::string registry = std::getenv("TALLYFOX_REGISTRY");
  // Points the program at a registry file that does not exist, then restores the saved value after
  // the run.
  setenv("TALLYFOX_REGISTRY", dir_.File("no-registry").c_str(), 1);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      TF_SETACC, {std::string("shot:") + kMainWindow + ":" +
                      tf::test::ScreenPath("TFSetAcc-no-registry.png"),
                  std::string("escape:") + kMainWindow});
  setenv("TALLYFOX_REGISTRY", registry.c_str(), 1);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
}

// The closing dialog shows the web folder it is given, and without one says
// where to set it, nothing clipped.
TEST(AccessDoneDialog, ShowsTheWebFolderOrWhereToSetIt) {
  // The check program shows the dialog with a web folder first. Enter closes it before the
  // screenshot, so the picture is of the dialog without one.
  const tf::test::DriveResult run = tf::test::DriveWindows(
      TF_ACCESS_DONE_CHECK,
      {std::string("enter:") + kDoneWindow,
       std::string("shot:") + kDoneWindow + ":" + tf::test::ScreenPath("TFSetAcc-done-no-web.png"),
       std::string("enter:") + kDoneWindow});
  EXPECT_EQ(run.exit_code, 0);
  const std::string texts =
      "text: Directory access has been successfully set.\n"
      "text: This completes the Tallyfox file installation.\n"
      "text: Please configure your web server to create a virtual site to access the Tallyfox "
      "files that were installed in the following directory:\n";
  // No expected line ends in " (clipped)", so any control smaller than it needs fails the
  // comparison.
  EXPECT_EQ(run.errors, texts + "field: /srv/www/tallyfox\nbutton: OK\n" + texts +
                            "text: No web folder is set. Set it as the value WebPath in the "
                            "registry file " + tf::test::RegistryFile() +
                            " and run TFSetAcc again.\nbutton: OK\n");
}

}  // namespace
}  // namespace tf::setacc
