// The site commands without the windows: the duplicate-name question, the
// "Add project" and "Properties" flows around the site sheet, and the idle
// check after the removal's confirmation.
#include "console/site_commands.h"
#include "console/site_sheet_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../engine/store/install_folder.h"
#include "console_fixture.h"
#include "engine/common/message_box.h"
#include "support/message_box_recorder.h"

namespace tf::console::test {
namespace {

class SiteCommandsTest : public SiteListTest {};

TEST_F(SiteCommandsTest, ANameInAnotherCaseIsADuplicateAndItsQuestionDecides) {
  AddSites({"Shop"});
  CSiteList& sites = installation_.SiteList;
  EXPECT_EQ(CheckNewSiteName(sites, "Blog"), NameCheck::kUnique);
  {
    tf::test::MessageBoxRecorder boxes;
    EXPECT_EQ(CheckNewSiteName(sites, "sHOP"), NameCheck::kChooseAnother);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "An existing project already has the name 'sHOP'.\nPlease choose a different name "
              "for this project.");
    EXPECT_EQ(boxes.boxes()[0].caption, "Duplicate project name");
  }
  MessageBoxHandler previous =
      SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return kIdCancel; });
  EXPECT_EQ(CheckNewSiteName(sites, "SHOP"), NameCheck::kGiveUp);
  SetMessageBoxHandler(previous);
  EXPECT_FALSE(sites.NameInUse("Shop", &Site("Shop"))) << "a site does not clash with itself";
}

TEST_F(SiteCommandsTest, CancelKeepsTheSite) {
  AddSites({"Shop"});
  MessageBoxHandler previous =
      SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return kIdCancel; });
  EXPECT_EQ(RemoveSite(installation_, &Site("Shop")), RemoveResult::kCancelled);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(States(), (Names{"Shop:0"}));
}

TEST_F(SiteCommandsTest, ASiteThatStartedWhileTheQuestionWasOpenIsNotRemoved) {
  AddSites({"Shop", "Blog"});
  CSite& shop = Site("Shop");
  std::string asked;
  MessageBoxHandler previous = SetMessageBoxHandler(
      [&](std::string_view text, std::string_view caption, unsigned) {
        asked = std::string(caption) + ": " + std::string(text);
        shop.state = kSiteRunning;  // a tick started it meanwhile
        return kIdOk;
      });
  EXPECT_EQ(RemoveSite(installation_, &shop), RemoveResult::kBusy);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(asked, "Confirm deletion: Delete Shop\nAre you sure?");
  EXPECT_EQ(States(), (Names{"Shop:2", "Blog:0"}));
  shop.state = kSiteIdle;
}

TEST_F(SiteCommandsTest, AnIdleSiteIsRemovedAfterOk) {
  // A data folder of the test's own for the removal's lock file, not the
  // installed system's.
  tf::test::InstallFolder folder;
  AddSites({"Shop", "Blog"});
  tf::test::MessageBoxRecorder boxes;
  EXPECT_EQ(RemoveSite(installation_, &Site("Shop")), RemoveResult::kRemoved);
  EXPECT_EQ(States(), (Names{"Blog:0"}));
}

// The flows that store sites, in an install folder with its projects
// database, the site sheet played by a script of names typed into it.
class SiteFlowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installation().ProjectsDatabase.Open()); }

  Installation& installation() { return install_.installation(); }
  // Each run of the sheet records its caption and whether the site was
  // new, and types the next name of the script (OK), or cancels past it.
  SiteCommandWindows Sheet(std::vector<std::string> names) {
    auto runs = std::make_shared<std::size_t>(0);
    return {[this, names, runs](SiteSheetEdit& edit, const std::string& caption, bool is_new) {
              CSite& site = edit.site();
              sheets_.push_back(caption + (is_new ? " (new)" : ""));
              if (*runs == names.size()) return false;
              site.ProjectName = names[(*runs)++];
              return true;
            },
            [this](const std::function<void()>& work) {
              ++busy_;
              work();
            }};
  }
  std::string Stored(const std::string& query) { return install_.Value("Tallyfox.mdb", query); }

  tf::test::InstallFolder install_;
  std::vector<std::string> sheets_;
  int busy_ = 0;
};

TEST_F(SiteFlowTest, AddProjectAsksAgainForATakenNameAndListsTheSiteUnderAFreeOne) {
  tf::test::MessageBoxRecorder boxes;  // OK to the duplicate question: another name
  CSite* shop = AddProject(installation(), Sheet({"Shop"}));
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->ProjectID, 1);
  EXPECT_EQ(Stored("SELECT ProjectName FROM tblProjects WHERE ProjectID=1"), "Shop");
  EXPECT_TRUE(std::filesystem::exists(install_.File("Project0001.mdb")));

  sheets_.clear();
  CSite* blog = AddProject(installation(), Sheet({"SHOP", "Blog"}));
  ASSERT_NE(blog, nullptr);
  EXPECT_EQ(sheets_, (std::vector<std::string>{"New Project (new)", "New Project (new)"}));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Duplicate project name");
  EXPECT_EQ(blog->ProjectID, 2);
  EXPECT_EQ(tf::test::ListedSiteStates(installation().SiteList), (Names{"Blog:0", "Shop:0"}));
}

TEST_F(SiteFlowTest, AddProjectLeftWithoutANameOrCancelledListsNothing) {
  EXPECT_EQ(AddProject(installation(), Sheet({""})), nullptr);
  EXPECT_EQ(AddProject(installation(), Sheet({})), nullptr);
  EXPECT_TRUE(installation().SiteList.sites().empty());
  EXPECT_EQ(Stored("SELECT count(*) FROM tblProjects"), "0");
}

TEST_F(SiteFlowTest, PropertiesStoreTheSiteOnOkOnlyAndTellARename) {
  CSite* site = AddProject(installation(), Sheet({"Shop"}));
  ASSERT_NE(site, nullptr);
  const int opened = site->open_count();
  sheets_.clear();
  EXPECT_EQ(EditProperties(installation(), *site, Sheet({})), PropertiesResult::kCancelled);
  EXPECT_EQ(EditProperties(installation(), *site, Sheet({"Shop"})), PropertiesResult::kStored);
  EXPECT_EQ(busy_, 1) << "only the store waits under the busy cursor";
  sheets_.clear();
  EXPECT_EQ(EditProperties(installation(), *site, Sheet({"Bakery"})), PropertiesResult::kRenamed);
  EXPECT_EQ(sheets_, (std::vector<std::string>{"Shop properties"}));
  EXPECT_EQ(Stored("SELECT ProjectName FROM tblProjects WHERE ProjectID=1"), "Bakery");
  EXPECT_EQ(site->open_count(), opened) << "the sheet's use of the database ends with it";
}

// A rename is the choice of a name, as an addition is: another site's name
// in any letter case, listed or stored by another program and not listed
// yet, asks the duplicate question, whose OK runs the sheet again to choose
// another and whose Cancel gives the edit up; the site's own name in
// another case is its own.
TEST_F(SiteFlowTest, PropertiesAskAgainForAnotherSitesNameButTakeTheirOwnInAnotherCase) {
  ASSERT_NE(AddProject(installation(), Sheet({"Alpha"})), nullptr);
  CSite* beta = AddProject(installation(), Sheet({"Beta"}));
  ASSERT_NE(beta, nullptr);
  install_.Sql("Tallyfox.mdb",
               "INSERT INTO tblProjects (ProjectID, ProjectName, DatabaseName) "
               "VALUES (50, 'Gamma', 'Project0050.mdb')");
  auto stored = [this] { return Stored("SELECT ProjectName FROM tblProjects WHERE ProjectID=2"); };
  sheets_.clear();
  {
    tf::test::MessageBoxRecorder boxes;  // OK: another name
    EXPECT_EQ(EditProperties(installation(), *beta, Sheet({"ALPHA", "gamma", "Delta"})),
              PropertiesResult::kRenamed);
    EXPECT_EQ(sheets_, std::vector<std::string>(3, "Beta properties"));
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{DuplicateNameText("ALPHA"),
                                                        DuplicateNameText("gamma")}));
    for (const tf::test::ShownBox& box : boxes.boxes()) {
      EXPECT_EQ(box.caption, "Duplicate project name");
    }
  }
  EXPECT_EQ(stored(), "Delta");

  MessageBoxHandler previous =
      SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return kIdCancel; });
  EXPECT_EQ(EditProperties(installation(), *beta, Sheet({"alpha"})), PropertiesResult::kCancelled);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(beta->ProjectName, "Delta");
  EXPECT_EQ(stored(), "Delta");

  tf::test::MessageBoxRecorder no_boxes;
  EXPECT_EQ(EditProperties(installation(), *beta, Sheet({"DELTA"})), PropertiesResult::kRenamed);
  EXPECT_TRUE(no_boxes.boxes().empty());
  EXPECT_EQ(stored(), "DELTA");
  EXPECT_EQ(tf::test::ListedSiteStates(installation().SiteList), (Names{"DELTA:0", "Alpha:0"}));
}

// A note typed, a page left, Cancel: the note is what it was, in the site
// and in its database, also when a reset stored the site while the sheet
// was open; the reset itself stays done, for the stream the sheet removed too.
TEST_F(SiteFlowTest, CancelLeavesTheSiteAsTheSheetFoundItButForAReset) {
  CSite* site = AddProject(installation(), Sheet({"Shop"}));
  ASSERT_NE(site, nullptr);
  site->settings.Notes = "first";
  for (const char* pattern : {"/srv/a/*.log", "/srv/b/*.log"}) {
    site->log_streams.push_back(std::make_unique<CLogStream>(pattern));
    site->log_streams.back()->SetProgress(1000, 2000, LogPosition{});
  }
  site->settings_changed = true;
  installation().ProjectsDatabase.UpdateProjects();
  auto notes = [this] {
    return install_.Value("Project0001.mdb",
                          "SELECT StringValue FROM tblSettingsString WHERE Name='Notes'");
  };

  for (bool reset : {false, true}) {
    SiteCommandWindows cancelled{[reset](SiteSheetEdit& edit, const std::string&, bool) {
                                   edit.site().settings.Notes = "typed";
                                   edit.RemoveStream(*edit.site().log_streams.back());
                                   if (reset) edit.ResetStatistics();
                                   return false;
                                 },
                                 nullptr};
    EXPECT_EQ(EditProperties(installation(), *site, cancelled), PropertiesResult::kCancelled);
    EXPECT_EQ(site->settings.Notes, "first") << reset;
    EXPECT_EQ(notes(), "first") << reset;
    ASSERT_EQ(site->log_streams.size(), 2u) << reset;
    for (const auto& stream : site->log_streams) {
      EXPECT_EQ(stream->last_file_date(), reset ? 0 : 1000) << stream->file_pattern();
    }
  }
  EXPECT_EQ(install_.Value("Project0001.mdb",
                           "SELECT count(*) FROM tblSettingsString WHERE Name LIKE 'LogStream%'"),
            "2")
      << "the removed stream is stored again";
}

}  // namespace
}  // namespace tf::console::test
