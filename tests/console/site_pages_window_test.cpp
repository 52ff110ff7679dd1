// The site sheet's General, Log files and Schedule pages on a private display,
// driven as a user drives them: what the edits take, what leaving a page
// makes of a number, when the log file buttons act, and what the schedule's
// commands change. The Schedule page's picture is taken after its commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"
#include "support/window_driver.h"

namespace {

TEST(SitePagesWindowTest, FieldsTakeWhatFitsNumbersReadAsTheyReadAndEachScheduleCommandChangesWhatItNames) {
  tf::test::TempDir dir;
  setenv("CHECK_DIR", dir.path().c_str(), 1);
  const tf::test::DriveResult run = tf::test::DriveWindows(
      TF_SITE_PAGES_CHECK,
      {"file::" + dir.File("ready"),
       "shot:^Schedule check$:" + tf::test::ScreenPath("Tallyfox-schedule-commands.png"),
       "touch::" + dir.File("shot-taken")});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors,
            // 250 characters typed: the name's field takes 199.
            "name=199\n"
            // "abc" minutes are the decimal integer of their text: 0, without
            // a word, and the page is left.
            "page=1 minutes=0\n"
            // Edit and Remove of the Log files page wait for a selected row.
            "edit=0 remove=0\n"
            "edit=1 remove=1\n"
            // Check all left the switch the user set; the All days box of 3 PM
            // cleared that hour and left Monday's 9 AM as the user cleared it.
            "ok=1 enabled=1 sunday=ff7fff monday=ff7dff minutes=0 name=199\n");
}

}  // namespace
