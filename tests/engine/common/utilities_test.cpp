/*
 * Tests the engine's common utilities against fixed expected values and hand-written references:
 * CRC-32 against a bitwise loop, number and path formatting, folder creation, file copies whose
 * modes and groups suit a shared group, file info, date display, the message box and pump hooks,
 * counters shared by threads, and clock splitting against fmod. The two permission tests run their
 * copies as other accounts through test::RunAsMember and are skipped unless run as root. The
 * message-box test puts the previous handler back and the pump test clears its pump, so later
 * tests see neither.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/busy.h"
#include "engine/common/crc32.h"
#include "engine/common/display.h"
#include "engine/common/time_value.h"
#include "engine/common/exception_counters.h"
#include "engine/common/files.h"
#include "engine/common/message_box.h"
#include "engine/common/path.h"
#include "support/test_support.h"

namespace tf {
namespace {

TEST(UtilitiesTest, Crc32IsTheComplementOfTheUsualValue) {
  EXPECT_EQ(Crc32("abc"), 0xCADBBE3Du);
  // 0xCBF43926 is the standard CRC-32 of "123456789". Like the reference loop below, Crc32 skips
  // the final inversion, so its result is that value complemented, and the empty input stays at
  // all ones.
  EXPECT_EQ(Crc32("123456789"), ~0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32(std::string("\0\xff", 2)), Crc32(std::string("\0\xff", 2)));
  // Eight bytes are taken at once: every length and offset, every byte
  // value, gives what one bit at a time gives.
  std::string bytes;
  // 167 is odd, so any 256 consecutive i give every byte value once, and 300 bytes cover them all.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 167 + 13));
  // Start offsets 0 to 8 meet every alignment modulo eight, and lengths stepping by 7, which is
  // coprime with 8, reach every remainder modulo eight. Together they exercise the head and tail
  // of the eight-byte path.
  for (std::size_t from = 0; from < 9; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); length += 7) {
      // A bitwise reflected CRC-32: start at all ones, fold in each byte, shift with the
      // polynomial 0xEDB88320, and apply no final inversion.
      std::uint32_t crc = 0xFFFFFFFFu;
      for (char c : bytes.substr(from, length)) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
      }
      // ASSERT stops at the first wrong slice instead of flooding the log.
      ASSERT_EQ(Crc32(std::string_view(bytes).substr(from, length)), crc) << from << "+" << length;
    }
  }
}

TEST(UtilitiesTest, FormatThousands) {
  struct Case {
    std::int64_t value;
    int min_width, max_width;
    const char* text;
  };
  // 1,234,567 needs nine characters, too many for max_width 8, so it comes out without commas.
  // With max_width 5 even the seven digits do not fit, and stars are given instead. Each limited
  // result here is at most max_width - 1 long. max_width 0 cuts nothing, even for INT64_MIN, whose
  // magnitude has no positive int64.
  const Case cases[] = {
      {-1234567, 1, 15, "-1,234,567"},
      {999, 1, 15, "999"},
      {1000, 1, 15, "1,000"},
      {0, 1, 15, "0"},
      {1234567, 1, 8, "1234567"},
      {1234567, 1, 5, "****"},
      {-123, 6, 15, "  -123"},
      {1234, 20, 8, "       "},          // padding never exceeds the field
      {INT64_MIN, 1, 0, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatThousands(c.value, c.min_width, c.max_width), c.text) << c.value;
  }
}

TEST(UtilitiesTest, PathHelpers) {
  EXPECT_EQ(JoinPath("/opt/tallyfox", "Tallyfox.mdb"), "/opt/tallyfox/Tallyfox.mdb");
  // A leading separator on the second part is not doubled.
  EXPECT_EQ(JoinPath("/opt/tallyfox/", "/help"), "/opt/tallyfox/help");
  EXPECT_EQ(JoinPath("", "a.log"), "a.log");
  EXPECT_EQ(WithTrailingSeparator("/var/log"), "/var/log/");
  EXPECT_EQ(WithTrailingSeparator("/var/log/"), "/var/log/");
  EXPECT_EQ(FolderOf("/var/log/ex0701.log"), "/var/log");
  // A file at the root keeps "/" as its folder, while a bare name has an empty folder.
  EXPECT_EQ(FolderOf("/ex0701.log"), "/");
  EXPECT_EQ(FolderOf("ex0701.log"), "");
  EXPECT_EQ(FileNameOf("/var/log/ex0701.log"), "ex0701.log");
  EXPECT_EQ(FileNameOf("access"), "access");
  EXPECT_EQ(ChangeExtension("/opt/tallyfox/Project0001.mdb", "ses"), "/opt/tallyfox/Project0001.ses");
  // The dot in a folder name is not an extension, so the new extension is added after the file
  // name.
  EXPECT_EQ(ChangeExtension("/srv/v1.2/access", "OLD"), "/srv/v1.2/access.OLD");
}

TEST(UtilitiesTest, CreateDirectoryChainAndReadableFiles) {
  test::TempDir dir;
  // With the trailing separator, c is still made as a folder.
  std::string deep = dir.File("a/b/c/");
  EXPECT_TRUE(CreateDirectoryChain(deep));
  struct stat info;
  ASSERT_EQ(stat(dir.File("a/b/c").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_TRUE(CreateDirectoryChain(deep));  // existing levels are no failure

  test::WriteFile(dir.File("a/file"), "x");
  EXPECT_TRUE(IsFileReadable(dir.File("a/file")));
  EXPECT_FALSE(IsFileReadable(dir.File("a/missing")));
  // A folder does not count as a readable file.
  EXPECT_FALSE(IsFileReadable(dir.File("a/b")));
  EXPECT_TRUE(CreateDirectoryChain(dir.File("a/file/below")));  // cannot be made, still true
}

// Two members of one group, as the package's users of the system are.
constexpr uid_t kFirstMember = 64201, kSecondMember = 64202;
constexpr gid_t kMembers = 64200;

// A member's own group, beside the members' group the administrator added
// her to.
constexpr gid_t kFirstMembersOwnGroup = 64211;

// Whatever a member's umask, what her programs make for the group (a site
// database in the data folder, a report folder anywhere) is the group's to
// read, write and search, the folder the data folder's group's and setgid,
// so that the service and the next member open it; what they make for her
// alone keeps her umask's rights.
TEST(UtilitiesTest, WhatAMembersProgramMakesForTheGroupIsTheGroupsAndTheRestHers) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as another account";
  test::TempDir dir;
  // Open to all, so the member accounts can reach the folders made inside.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // The installed data folder's setting, and a plain folder of the member's
  // choice for the reports.
  const std::string data = dir.File("data"), reports = dir.File("www");
  // Made with no rights, then given an exact owner, group and mode, so root's umask has no say.
  // The setgid bit makes entries created inside take the members' group.
  ASSERT_EQ(mkdir(data.c_str(), 0), 0);
  ASSERT_EQ(chown(data.c_str(), 0, kMembers), 0);
  ASSERT_EQ(chmod(data.c_str(), 02770), 0);
  ASSERT_EQ(mkdir(reports.c_str(), 0777), 0);
  ASSERT_EQ(chmod(reports.c_str(), 0777), 0);
  const std::string installed = dir.File("ProjectTemplate.mdb");
  test::WriteFile(installed, "template");
  // Read-only for all, so the modes checked below come from how the copies are made and not from
  // the source's mode.
  ASSERT_EQ(chmod(installed.c_str(), 0444), 0);
  // Worked case for umask 077: a file for the group gets 0666 & ~077 = 0600 plus group read and
  // write, giving 0660. A folder for the group gets 0700 plus 0070 plus setgid, giving 02770. What
  // is hers alone keeps the masked 0600 and 0700.
  struct Case {
    mode_t mask;
    mode_t group_file, group_folder, own_file, own_folder;
  } cases[] = {{022, 0664, 02775, 0644, 0755}, {027, 0660, 02770, 0640, 0750},
               {077, 0660, 02770, 0600, 0700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string suffix = std::to_string(c.mask);
    const std::string site = data + "/Project" + suffix + ".mdb";
    const std::string folder = reports + "/stats" + suffix;
    const std::string saved = reports + "/saved" + suffix + ".jpg";
    const std::string own = reports + "/own" + suffix;
    // Runs the four steps as the first member, with her own group and the members' group, under
    // the case's umask. The result must be 0, so both copies must report success.
    ASSERT_EQ(test::RunAsMember(kFirstMember, kFirstMembersOwnGroup, kMembers, c.mask, [&] {
                bool made = CopyToNewFile(installed, site, MadeFor::kGroup) &&
                            CopyToNewFile(installed, saved, MadeFor::kUser);
                // The reports folder is not setgid, so the members' group that the check expects
                // must come from the data folder passed in.
                MakeGroupFolder(folder, data);
                // Made for her alone, so it keeps her own group and the rights her umask allows.
                CreateDirectoryChain(own);
                return made ? 0 : 1;
              }),
              0);
    // Holds references to the path strings above, which live through all the checks.
    struct Made {
      const std::string& path;
      mode_t mode;
      gid_t group;
    } made[] = {{site, c.group_file, kMembers},
                {folder, c.group_folder, kMembers},
                {saved, c.own_file, kFirstMembersOwnGroup},
                {own, c.own_folder, kFirstMembersOwnGroup}};
    for (const Made& m : made) {
      struct stat info {};
      ASSERT_EQ(stat(m.path.c_str(), &info), 0) << m.path;
      // Keeps the permission and setgid bits and drops the file type.
      EXPECT_EQ(info.st_mode & 07777, m.mode) << m.path;
      EXPECT_EQ(info.st_gid, m.group) << m.path;
    }
  }
}

// An installed read-only file copied into a folder the group shares is the
// group's to write: the next member's copy over it is made, and so is one
// over a read-only copy that another member left.
TEST(UtilitiesTest, CopyOverFileLeavesWhatTheGroupMayReplace) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as two other accounts";
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string installed = dir.File("question1.gif");
  test::WriteFile(installed, "GIF89a");
  ASSERT_EQ(chmod(installed.c_str(), 0644), 0);
  const std::string shared = dir.File("reports");
  // Group-only and setgid, like the data folder above, so the members reach it only through the
  // group.
  ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, kMembers), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
  const std::string copy = shared + "/question1.gif";
  // From a member's umask that leaves the group nothing.
  auto copy_over = [&] { return CopyOverFile(installed, copy, MadeFor::kGroup) ? 0 : 1; };
  // Each member runs with the members' group and umask 077.
  auto as_member = [&](uid_t id) { return test::RunAsMember(id, kMembers, 077, copy_over); };

  ASSERT_EQ(as_member(kFirstMember), 0);
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // The group may write the copy even though the source is 0644 and the umask leaves the group
  // nothing.
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, kMembers);
  EXPECT_EQ(as_member(kSecondMember), 0) << "over the first member's copy";
  // Now owned by the first member and not writable by the group.
  ASSERT_EQ(chown(copy.c_str(), kFirstMember, kMembers), 0);
  ASSERT_EQ(chmod(copy.c_str(), 0644), 0);
  // The copy still goes over a file its user may not write, inside a folder the group may write.
  EXPECT_EQ(as_member(kSecondMember), 0) << "over a read-only copy";
  EXPECT_EQ(test::ReadFile(copy), "GIF89a");
  // Exactly one entry is left, so the copies leave no temporary or spare file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1) << "nothing else left";

  // A missing source fails and leaves the earlier copy as it was.
  EXPECT_FALSE(CopyOverFile(dir.File("missing.gif"), copy, MadeFor::kGroup));
  EXPECT_EQ(test::ReadFile(copy), "GIF89a");
}

TEST(UtilitiesTest, GetFileInfo) {
  test::TempDir dir;
  test::WriteFile(dir.File("ex070107.log"), std::string(5000, 'x'));
  TimeValue time = 0;
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileInfo(dir.File("ex070107.log"), &time, &size), 1);
  EXPECT_EQ(size, 5000u);
  EXPECT_GT(time, MinimumDate());
  // Either output may be null.
  EXPECT_EQ(GetFileInfo(dir.File("ex070107.log"), nullptr, nullptr), 1);

  for (const std::string& path : {dir.File("missing"), dir.path()}) {
    // Both outputs start at 7, so the checks show that a failure sets them to 0; a folder fails
    // just as a missing file does.
    time = size = 7;
    EXPECT_EQ(GetFileInfo(path, &time, &size), 0) << path;
    EXPECT_EQ(time, 0);
    EXPECT_EQ(size, 0u);
  }
}

TEST(UtilitiesTest, FormatDateOrEmptyHidesDatesUpToTheMinimum) {
  // The minimum date itself and 0 both show as empty, while one second past the minimum is
  // formatted as FormatTime's %L text.
  EXPECT_EQ(FormatDateOrEmpty(ComposeTime(1901, 1, 1, 0, 0, 0)), "");
  EXPECT_EQ(FormatDateOrEmpty(0), "");
  EXPECT_EQ(FormatDateOrEmpty(ComposeTime(1901, 1, 1, 0, 0, 1)),
            FormatTime("%L", ComposeTime(1901, 1, 1, 0, 0, 1)));
  EXPECT_NE(FormatDateOrEmpty(ComposeTime(2007, 1, 7, 13, 5, 9)), "");
}

TEST(UtilitiesTest, MessageBoxGoesThroughTheInstalledHandler) {
  std::string seen;
  // Returns the handler it replaces, which is put back once the check is done.
  MessageBoxHandler previous = SetMessageBoxHandler(
      [&](std::string_view text, std::string_view caption, unsigned flags) {
        seen = std::string(caption) + "|" + std::string(text) + "|" + std::to_string(flags);
        return kIdCancel;
      });
  EXPECT_EQ(ShowMessageBox("Delete x ?", "Confirm deletion", kMbOkCancel | kMbIconQuestion),
            kIdCancel);
  // The handler receives the caption and text as passed, with the two flags combined into one
  // number.
  EXPECT_EQ(seen, "Confirm deletion|Delete x ?|33");
  SetMessageBoxHandler(previous);

  // With the previous handler back, a plain OK box writes "caption: text" to stderr and answers
  // kIdOk.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("text", "caption", kMbOk), kIdOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
}

TEST(UtilitiesTest, CountersAreSharedAcrossThreads) {
  CExceptionCounters counters;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Each thread gives index j one increment for every i below 1000 with i % kCount equal to
        // j, so across four threads index 0 gets 4 × 34 and index 29 gets 4 × 33.
        counters.Increment(i % CExceptionCounters::kCount);
        // Paired Begin and End calls from four threads must bring the busy count back to 0.
        BeginBusy();
        EndBusy();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counters.Get(0), 4 * 34);
  EXPECT_EQ(counters.Get(29), 4 * 33);
  // Incrementing index 30 leaves Get(30) at 0.
  counters.Increment(30);
  EXPECT_EQ(counters.Get(30), 0);
  EXPECT_EQ(BusyCount(), 0);
}

TEST(UtilitiesTest, MessagePumpRunsOnlyOnItsThread) {
  // Static, so the lambdas can reach it without capturing anything.
  static std::atomic<int> pumped{0};
  SetMessagePump([] { ++pumped; });
  PumpMessages();
  // A call from another thread does not run the pump.
  std::thread([] { PumpMessages(); }).join();
  EXPECT_EQ(pumped.load(), 1);
  SetMessagePump(nullptr);
  // With no pump set, pumping does nothing.
  PumpMessages();
  EXPECT_EQ(pumped.load(), 1);
}

TEST(UtilitiesTest, SplitClockMatchesTheRemaindersOfTheFormatter) {
  // The reference adds 0.49 seconds, then takes remainders with fmod, which keeps the sign of a
  // negative time. For -3600.7 that gives hour -1, from (-3600.21 / 3600 ≈ -1.00006), and minute
  // and second 0.
  auto by_fmod = [](TimeValue t) {
    return ClockParts{static_cast<int>(std::fmod((t + 0.49) / 3600.0, 24.0)),
                      static_cast<int>(std::fmod((t + 0.49) / 60.0, 60.0)),
                      static_cast<int>(std::fmod(t + 0.49, 60.0))};
  };
  // The samples sit near half-second boundaries, before zero, and at magnitudes so large that
  // whole seconds are hard to resolve.
  std::vector<TimeValue> times = {0, 0.5, 59.51, 3599.509, 86399.5, -1, -0.2, -3600.7, 1e15, -1e15, 1e300};
  // Two days in steps of 0.999 seconds, about 173,000 times, whose fractions drift through every
  // part of a second.
  for (TimeValue t = ComposeTime(2007, 1, 7, 0, 0, 0); t < ComposeTime(2007, 1, 9, 0, 0, 0); t += 0.999) {
    times.push_back(t);
  }
  for (TimeValue t : times) {
    ClockParts got = SplitClock(t), want = by_fmod(t);
    // The three parts are compared together, and the test stops at the first time that differs.
    ASSERT_EQ(std::tie(got.hour, got.minute, got.second), std::tie(want.hour, want.minute, want.second)) << t;
  }
}

}  // namespace
}  // namespace tf
