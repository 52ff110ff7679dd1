// The folder access program's logic: the fields it proposes and the grants
// with their messages, on a temporary folder with test accounts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/accounts/acl_test_util.h"
#include "platform/registry/registry.h"
#include "setacc/set_access.h"
#include "support/message_box_recorder.h"
#include "support/tallyfox_key.h"
#include "support/test_support.h"

namespace tf::setacc {
namespace {

using accounts::test::AccessText;
using accounts::test::DefaultText;
using accounts::test::UseTestPasswd;
using tf::test::MessageBoxRecorder;
using tf::test::ShownBox;

// The fields come from known service accounts in a fixed order of preference, not file order. The
// third case lists http, nginx, apache and www-data, and the fields get www-data, apache, nginx;
// http is left out because there are only three fields.
TEST(ProposedAccounts, ExistingServiceAccountsFillTheFieldsInListOrder) {
  struct Case {
    std::string passwd;
    AccountFields expected;
  };
  // Names are matched with their case: WWW-DATA is not taken for www-data, so only apache is
  // proposed. An empty passwd leaves all three fields empty.
  const std::vector<Case> cases = {
      {"", {"", "", ""}},
      {"nginx:x:101:101::/:/bin/false\nhttp:x:102:102::/:/bin/false\n", {"nginx", "http", ""}},
      {"http:x:1:1::/:/bin/false\nnginx:x:2:2::/:/bin/false\napache:x:3:3::/:/bin/false\n"
       "www-data:x:33:33::/:/bin/false\n",
       {"www-data", "apache", "nginx"}},
      {"WWW-DATA:x:33:33::/:/bin/false\napache:x:3:3::/:/bin/false\n", {"apache", "", ""}},
  };
  tf::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passwd);
    // Every case goes through the same file path in one temporary folder, and ProposedAccounts is
    // called once per case.
    UseTestPasswd(dir.File("passwd"), c.passwd);
    EXPECT_EQ(ProposedAccounts(), c.expected);
  }
}

// Each test with a registry file of its own, which it may leave missing.
class InitialFieldsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The path in use is read before TALLYFOX_REGISTRY changes. Read afterwards, it would be this
    // test's own file, and TearDown could not restore the earlier one.
    saved_registry_ = registry::RegistryFilePath();
    // The file is not created here, so a test that writes no value sees a missing registry.
    setenv("TALLYFOX_REGISTRY", registry_.c_str(), 1);
    UseTestPasswd(dir_.File("passwd"), "www-data:x:33:33::/:/bin/false\n");
  }
  void TearDown() override { setenv("TALLYFOX_REGISTRY", saved_registry_.c_str(), 1); }

  tf::test::TempDir dir_;
  // Built from dir_, which is declared above it and so is constructed first.
  const std::string registry_ = dir_.File("registry");
  std::string saved_registry_;
};

TEST_F(InitialFieldsTest, FoldersComeFromTheRegistry) {
  // Trailing spaces and the final separator are dropped but the inner space is kept, giving
  // /srv/tally fox. WebPath loses its final separator the same way.
  ASSERT_TRUE(tf::test::SetTallyfoxString("Path", "/srv/tally fox/  "));
  ASSERT_TRUE(tf::test::SetTallyfoxString("WebPath", "/var/www/tallyfox/"));
  AccessFields fields = InitialFields();
  // This fixture's passwd holds only www-data, so the other two fields are empty.
  EXPECT_EQ(fields.accounts, (AccountFields{"www-data", "", ""}));
  EXPECT_EQ(fields.install_folder, "/srv/tally fox");
  EXPECT_EQ(fields.web_folder, "/var/www/tallyfox");
  EXPECT_EQ(fields.registry_note, "");

  // A package's programs are read-only; the folder of its data is proposed.
  ASSERT_TRUE(tf::test::SetTallyfoxString("DataPath", "/var/lib/tallyfox"));
  // When DataPath is set, it wins over Path for the install folder.
  EXPECT_EQ(InitialFields().install_folder, "/var/lib/tallyfox");
}

// The default install folder holds the programs root runs: without a folder
// from the registry none is proposed, and the note says why.
TEST_F(InitialFieldsTest, WithoutAFolderFromTheRegistryNoneIsProposedAndTheNoteSaysWhy) {
  // Each note ends with this advice; its leading space separates it from the sentence before.
  const std::string advice =
      " No Tallyfox folder is proposed: type the one to grant, or run TFSetAcc again once the "
      "registry names it.";
  AccessFields fields = InitialFields();
  EXPECT_EQ(fields.install_folder, "");
  EXPECT_EQ(fields.web_folder, "");
  EXPECT_EQ(fields.registry_note, "The registry file " + registry_ + " does not exist." + advice);

  // A registry naming only WebPath still proposes the web folder. The install folder stays empty,
  // and the note names the missing value Path.
  ASSERT_TRUE(tf::test::SetTallyfoxString("WebPath", "/var/www/tallyfox"));
  fields = InitialFields();
  EXPECT_EQ(fields.install_folder, "");
  EXPECT_EQ(fields.web_folder, "/var/www/tallyfox");
  EXPECT_EQ(fields.registry_note,
            "The registry file " + registry_ + " holds no install folder (the value Path)." +
                advice);

  // A section header followed by a line that is no value makes the whole file unreadable. No
  // folder is proposed, even though WebPath was set before.
  tf::test::WriteFile(registry_, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox]\nnot a value\n");
  fields = InitialFields();
  EXPECT_EQ(fields.install_folder, "");
  EXPECT_EQ(fields.registry_note, "The registry file " + registry_ + " cannot be read." + advice);
}

// Root refuses the system's file when others could have changed it: the note
// names the file or folder, and its owner or mode.
TEST(RegistryNote, ARefusedFileIsToldWithWhatOthersCouldChangeItThrough) {
  tf::test::TempDir dir;
  UseTestPasswd(dir.File("passwd"));
  // The check is built by hand, so no file under /etc is opened. Each status gives a path, whether
  // it could be examined, an owner uid and a mode.
  const std::string kRefused =
      "The registry file /etc/tallyfox/registry is not used, as others than root could have "
      "changed it: ";
  struct Case {
    registry::FileStatus status;
    std::string told;
  };
  // Modes are told in four octal digits: 02775 becomes 2775 and 0646 stays 0646. Uid 61002 is
  // named tfother from the test passwd; 70000 has no account and is told by number. A status that
  // could not be examined names neither owner nor mode.
  const std::vector<Case> cases = {
      {{"/etc/tallyfox", true, 0, 02775}, "/etc/tallyfox has mode 2775, which lets its group write it"},
      {{"/etc/tallyfox/registry", true, 0, 0646},
       "/etc/tallyfox/registry has mode 0646, which lets everyone write it"},
      {{"/etc/tallyfox", true, 0, 01777},
       "/etc/tallyfox has mode 1777, which lets its group and everyone write it"},
      {{"/etc/tallyfox/registry", true, 61002, 0644},
       "/etc/tallyfox/registry belongs to tfother (uid 61002), not to root"},
      {{"/etc/tallyfox", true, 70000, 0755}, "/etc/tallyfox belongs to uid 70000, not to root"},
      {{"/etc/tallyfox", false, 0, 0}, "/etc/tallyfox cannot be examined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    registry::RegistryFileCheck check;
    check.condition = registry::RegistryFileCheck::kRefused;
    check.file = "/etc/tallyfox/registry";
    check.changeable = c.status;
    EXPECT_EQ(RegistryNote(check),
              kRefused + c.told +
                  ". No Tallyfox folder is proposed: type the one to grant, or run TFSetAcc "
                  "again once the registry names it.");
  }
}

TEST(FieldText, KeepsAtMost299BytesAndWholeCharacters) {
  // 400 bytes are cut to 299.
  EXPECT_EQ(FieldText(std::string(400, 'a')).size(), 299u);
  // 298 bytes plus the two bytes of é make 300. Keeping 299 would split é, so both its bytes go
  // and 298 remain.
  EXPECT_EQ(FieldText(std::string(298, 'a') + "\xC3\xA9"), std::string(298, 'a'));
}

class GrantAllTest : public testing::Test {
 protected:
  void SetUp() override {
    // With no text given, the test accounts are used; the expectations below show tfweb as uid
    // 61001 and tfother as 61002.
    UseTestPasswd(dir_.File("passwd"));
    fields_.install_folder = Make("install");
    fields_.web_folder = MakeWithReportFolders("web");
    // The check runs on the install folder, which lies in the same temporary folder as every other
    // path these tests use.
    if (!accounts::test::SupportsAcls(fields_.install_folder)) {
      GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    }
  }
  std::string Make(const std::string& name) {
    const std::string path = dir_.File(name);
    // Mode 0755 gives user::rwx,group::r-x,other::r-x, the text that ExpectUntouched and the
    // empty-account test expect of an ungranted folder.
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
  }
  // The folder and its report folders.
  static std::vector<std::string> WithReportFolders(const std::string& folder) {
    std::vector<std::string> folders = {folder};
    for (std::string_view name : kWebSubfolders) {
      folders.push_back(folder + "/" + std::string(name));
    }
    return folders;
  }
  std::vector<std::string> AllFolders() const {
    std::vector<std::string> folders = WithReportFolders(fields_.web_folder);
    // The install folder comes first, then the web folder and its report folders in kWebSubfolders
    // order. The missing-account test relies on this being the order of GrantAll's boxes.
    folders.insert(folders.begin(), fields_.install_folder);
    return folders;
  }
  std::string MakeWithReportFolders(const std::string& name) {
    const std::string path = Make(name);
    for (std::string_view subfolder : kWebSubfolders) Make(name + "/" + std::string(subfolder));
    return path;
  }
  // A folder with report folders, for links to point at.
  std::string MakeLinkTarget() { return MakeWithReportFolders("elsewhere"); }
  // A link target must keep only the entries its mode gives, with no default entries, on itself
  // and on every report folder.
  static void ExpectUntouched(const std::string& target) {
    for (const std::string& folder : WithReportFolders(target)) {
      EXPECT_EQ(AccessText(folder), "user::rwx,group::r-x,other::r-x") << folder;
      EXPECT_EQ(DefaultText(folder), "") << folder;
    }
  }

  tf::test::TempDir dir_;
  AccessFields fields_;
};

TEST_F(GrantAllTest, EveryFolderGetsEveryAccountOnce) {
  // The empty middle field is skipped. Granting twice shows that a second run adds no duplicate
  // entry, and the grant makes the mask rwx.
  fields_.accounts = {"tfweb", "", "tfother"};
  const std::vector<std::string> folders = AllFolders();
  // The separator is added after AllFolders, so the expected paths stay without it.
  fields_.web_folder += "/";  // a final separator is ignored
  MessageBoxRecorder boxes;
  EXPECT_TRUE(GrantAll(fields_));
  EXPECT_TRUE(GrantAll(fields_));
  EXPECT_TRUE(boxes.boxes().empty());
  for (const std::string& folder : folders) {
    EXPECT_EQ(AccessText(folder),
              "user::rwx,user:61001:rwx,user:61002:rwx,group::r-x,mask::rwx,other::r-x")
        << folder;
  }
}

constexpr std::string_view kSummary = "Unable to set access privilege for the directories.";
// This text is shown only when grants fail for want of rights, as the running-account test checks;
// other failures end with kSummary.
constexpr std::string_view kSummaryBlamingTheAccount =
    "Unable to set access privilege for the directories.\n\nThis problem is usually caused by "
    "running this program while logged into an account that does not have privilege to set "
    "access rights for the directories.";
constexpr std::string_view kLinkReason =
    "It is a symbolic link that others than root could have made or redirected: links are "
    "followed only where root alone can change them";

// The text names the folder, then the reason after a blank line; the caption names the account.
ShownBox FailureBox(const std::string& folder, const std::string& account,
                    std::string_view reason) {
  return {"Unable to set access for " + folder + "\n\n" + std::string(reason),
          "Error allowing access for " + account, kMbIconError};
}

ShownBox SummaryBox(std::string_view text) {
  return {std::string(text), "Unable to set privilege", kMbIconError};
}

// The account is named, as a box's caption is not shown on every desktop;
// the others are granted, so the summary does not blame the running account.
TEST_F(GrantAllTest, AMissingAccountIsToldByNamePerFolderAndTheOthersStillGetAccess) {
  // The unknown account gives one box per folder, in AllFolders order, then one summary. tfweb is
  // still granted on each folder.
  fields_.accounts = {"ghost", "tfweb", ""};
  MessageBoxRecorder boxes;
  EXPECT_FALSE(GrantAll(fields_));
  const std::vector<std::string> folders = AllFolders();
  ASSERT_EQ(boxes.boxes().size(), folders.size() + 1);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(boxes.boxes()[i],
              FailureBox(folders[i], "ghost", "There is no such user: \"ghost\""));
    EXPECT_NE(AccessText(folders[i]).find("user:61001:rwx"), std::string::npos);
  }
  EXPECT_EQ(boxes.boxes().back(), SummaryBox(kSummary));
}

TEST_F(GrantAllTest, AFolderThatCannotBeReadIsToldAndTheRestIsStillDone) {
  fields_.accounts = {"tfweb", "", ""};
  // A missing install folder yields one box for it plus the summary, while the web folder is still
  // granted.
  fields_.install_folder = dir_.File("not-there");
  MessageBoxRecorder boxes;
  EXPECT_FALSE(GrantAll(fields_));
  EXPECT_EQ(boxes.boxes(),
            (std::vector<ShownBox>{FailureBox(fields_.install_folder, "tfweb",
                                              "Unable to get security descriptor for file"),
                                   SummaryBox(kSummary)}));
  EXPECT_NE(AccessText(fields_.web_folder).find("user:61001:rwx"), std::string::npos);
}

// Run by an account that may not change root's folders, the grants fail
// for want of rights, and only then does the summary say so.
TEST_F(GrantAllTest, GrantsRefusedForWantOfRightsAreBlamedOnTheRunningAccount) {
  // Running as another uid needs root; elsewhere the test is skipped.
  if (geteuid() != 0) {
    GTEST_SKIP() << "the grant runs as another account, which only root can start";
  }
  // The temporary folder is opened to others so the other account can reach the install folder and
  // be refused only when setting its entries.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  fields_.accounts = {"tfweb", "", ""};
  // With no web folder only the install folder is tried, so exactly one failure box comes before
  // the summary.
  fields_.web_folder.clear();
  // The lambda runs as kOtherUid and returns the box texts joined by a separator. GrantAll's
  // result is ignored, as only the texts are compared.
  const std::string texts = accounts::test::RunAsAccount(accounts::test::kOtherUid, [this] {
    MessageBoxRecorder boxes;
    GrantAll(fields_);
    std::string joined;
    for (const std::string& text : boxes.texts()) joined.append(text).append("\n--\n");
    return joined;
  });
  EXPECT_EQ(texts, "Unable to set access for " + fields_.install_folder +
                       "\n\nUnable to set new security descriptor for file\n--\n" +
                       std::string(kSummaryBlamingTheAccount) + "\n--\n");
}

// The web server's account may write the web folder, so it can put a link
// where a granted folder was; no grant may follow it.
TEST_F(GrantAllTest, ALinkInAnyGrantedPlaceIsRefusedByNameAndItsTargetKeepsItsAccess) {
  fields_.accounts = {"tfweb", "", ""};
  const std::string target = MakeLinkTarget();
  // Each place in turn becomes a link to the target while the real folder waits under a .real
  // name. It is restored before the next place, so only one link exists at a time.
  for (const std::string& place : AllFolders()) {
    SCOPED_TRACE(place);
    std::filesystem::rename(place, place + ".real");
    std::filesystem::create_directory_symlink(target, place);
    MessageBoxRecorder boxes;
    EXPECT_FALSE(GrantAll(fields_));
    // Only the first box is checked, since a linked web folder also refuses each report folder.
    // The assertion keeps the index below from reading an empty list.
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts()[0], "Unable to set access for " + place + "\n\n" +
                                    std::string(kLinkReason));
    ExpectUntouched(target);
    std::filesystem::remove(place);
    std::filesystem::rename(place + ".real", place);
  }
}

// Each report folder is reached through the web folder: with the web folder
// a link, each is refused naming the link.
TEST_F(GrantAllTest, ALinkedWebFolderIsRefusedForItselfAndForEachReportFolder) {
  fields_.accounts = {"tfweb", "", ""};
  const std::string target = MakeLinkTarget();
  const std::string web = fields_.web_folder;
  std::filesystem::rename(web, web + ".real");
  std::filesystem::create_directory_symlink(target, web);
  MessageBoxRecorder boxes;
  EXPECT_FALSE(GrantAll(fields_));
  // The web folder's own box gives the reason bare. Each report folder's box prefixes it with the
  // web folder, the part at fault.
  std::vector<ShownBox> expected = {FailureBox(web, "tfweb", kLinkReason)};
  for (std::string_view name : kWebSubfolders) {
    expected.push_back(FailureBox(web + "/" + std::string(name), "tfweb",
                                  web + ": " + std::string(kLinkReason)));
  }
  expected.push_back(SummaryBox(kSummary));
  EXPECT_EQ(boxes.boxes(), expected);
  ExpectUntouched(target);
  // The install folder is no link, so it is still granted.
  EXPECT_NE(AccessText(fields_.install_folder).find("user:61001:rwx"), std::string::npos);
}

// A folder given through a link on its way, or something that is neither a
// folder nor a file, is refused naming the part at fault when that is not
// the folder itself.
TEST_F(GrantAllTest, AFolderGivenThroughALinkOrNoFolderIsRefusedNamingThePart) {
  fields_.accounts = {"tfweb", "", ""};
  fields_.web_folder.clear();
  const std::string target = MakeLinkTarget();
  const std::string link = dir_.File("link"), page = dir_.File("page.html");
  const std::string pipe = dir_.File("pipe");
  std::filesystem::create_directory_symlink(target, link);
  tf::test::WriteFile(page, "x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  struct Case {
    std::string folder;  // as given
    std::string told;    // as the box names it
    std::string reason;
  };
  const std::string named_link = link + ": " + std::string(kLinkReason);
  // A path through the link names the link as the part at fault; link// is told as link/, while
  // link/. keeps its dot. A file on the way is not a directory. The pipe is the given path itself,
  // so its reason has no prefix.
  const std::vector<Case> cases = {
      {link + "/help", link + "/help", named_link},
      {link + "//", link + "/", named_link},
      {link + "/.", link + "/.", named_link},
      {page + "/help", page + "/help", page + ": It is not a directory"},
      {pipe, pipe,
       "It is a pipe, device or socket: access is set only on directories and regular files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    fields_.install_folder = c.folder;
    MessageBoxRecorder boxes;
    EXPECT_FALSE(GrantAll(fields_));
    EXPECT_EQ(boxes.boxes(), (std::vector<ShownBox>{FailureBox(c.told, "tfweb", c.reason),
                                                    SummaryBox(kSummary)}));
  }
  ExpectUntouched(target);
  // The file met on the way to page.html/help gets no entry for tfweb.
  EXPECT_EQ(AccessText(page).find("61001"), std::string::npos);
}

// A regular file given in a folder's place gets the account's access entry.
TEST_F(GrantAllTest, ARegularFileIsGrantedItsAccessEntry) {
  fields_.accounts = {"tfweb", "", ""};
  fields_.web_folder.clear();
  fields_.install_folder = dir_.File("page.html");
  tf::test::WriteFile(fields_.install_folder, "x");
  // Mode 0644 fixes the group and other entries at r--. The expected text shows them beside the
  // rwx entry and mask that the grant adds.
  ASSERT_EQ(chmod(fields_.install_folder.c_str(), 0644), 0);
  MessageBoxRecorder boxes;
  EXPECT_TRUE(GrantAll(fields_));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(AccessText(fields_.install_folder),
            "user::rw-,user:61001:rwx,group::r--,mask::rwx,other::r--");
}

// The fixture leaves all three account fields empty, so nothing is granted and success comes with
// no box.
TEST_F(GrantAllTest, EmptyAccountFieldsSucceedWithoutChange) {
  MessageBoxRecorder boxes;
  EXPECT_TRUE(GrantAll(fields_));
  EXPECT_TRUE(boxes.boxes().empty());
  for (const std::string& folder : AllFolders()) {
    EXPECT_EQ(AccessText(folder), "user::rwx,group::r-x,other::r-x") << folder;
  }
}

TEST_F(GrantAllTest, AnEmptyWebFolderSkipsItsSubfoldersInsteadOfUsingTheRoot) {
  fields_.accounts = {"tfweb", "", ""};
  // Without a web folder, no report folder path is formed under the root; the install folder is
  // still granted.
  fields_.web_folder.clear();
  MessageBoxRecorder boxes;
  EXPECT_TRUE(GrantAll(fields_));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_NE(AccessText(fields_.install_folder).find("user:61001:rwx"), std::string::npos);
}

}  // namespace
}  // namespace tf::setacc
