// What a console says when another one holds its installation's folder.
#include "console/second_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/accounts/acl_test_util.h"
#include "support/message_box_recorder.h"
#include "support/test_support.h"

namespace tf::console {
namespace {

using desktop::ConsoleHolder;
using desktop::SecondStart;

constexpr uid_t kNoOnesUid = 61009;

// The accounts of a passwd file of the test: kOtherUid is "tfother",
// kNoOnesUid no one's.
class SecondStartTest : public testing::Test {
 protected:
  void SetUp() override { accounts::test::UseTestPasswd(dir_.File("passwd")); }
  void TearDown() override { unsetenv("TALLYFOX_PASSWD"); }

  tf::test::TempDir dir_;
};

TEST_F(SecondStartTest, TheTextNamesTheHoldersAccountAndProcess) {
  struct Case {
    std::optional<ConsoleHolder> holder;
    const char* expected;
  };
  const Case cases[] = {
      {ConsoleHolder{accounts::test::kOtherUid, 4321},
       "Tallyfox is already running for this installation in the console of tfother "
       "(process 4321)."},
      {ConsoleHolder{kNoOnesUid, 77},
       "Tallyfox is already running for this installation in the console of uid 61009 "
       "(process 77)."},
      {std::nullopt, "Tallyfox is already running for this installation in another console."},
  };
  for (const Case& c : cases) EXPECT_EQ(AlreadyRunningText(c.holder), c.expected);
}

// The window that came forward needs no box beside it; every other ending
// puts the text in one.
TEST_F(SecondStartTest, ABoxUnlessTheHoldersWindowCameForwardAndStatusOneAlways) {
  tf::test::MessageBoxRecorder boxes;
  const ConsoleHolder holder{accounts::test::kOtherUid, 4321};
  testing::internal::CaptureStderr();
  EXPECT_EQ(EndSecondStart(SecondStart{holder, true}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tallyfox: " + AlreadyRunningText(holder) + "\n");
  EXPECT_TRUE(boxes.boxes().empty());

  EXPECT_EQ(EndSecondStart(SecondStart{holder, false}), 1);
  EXPECT_EQ(EndSecondStart(SecondStart{}), 1);
  EXPECT_EQ(boxes.boxes(), (std::vector<tf::test::ShownBox>{
                               {AlreadyRunningText(holder), "Tallyfox", kMbIconError},
                               {AlreadyRunningText(std::nullopt), "Tallyfox", kMbIconError}}));
}

// A first console whose socket's name holds what it cannot take over (here
// a folder) runs on, and says that a second start will not find it.
TEST_F(SecondStartTest, AFirstConsoleWithoutItsSocketSaysSoInABox) {
  tf::test::MessageBoxRecorder boxes;
  const std::string socket = dir_.File("Tallyfox.socket");
  std::filesystem::create_directory(socket);
  desktop::SingleInstance first(dir_.path());
  ASSERT_TRUE(first.first());
  TellNoSocket(first);
  EXPECT_EQ(boxes.boxes(),
            (std::vector<tf::test::ShownBox>{
                {"Tallyfox cannot make its socket " + socket +
                     ": Is a directory. A console started again for this installation will not "
                     "name this one or bring it to the front.",
                 "Tallyfox", kMbIconExclamation}}));
}

}  // namespace
}  // namespace tf::console
