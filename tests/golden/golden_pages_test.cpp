// The pages the system writes for the bundled sample logs (data/samples:
// 9,000 records of www.example.com, 5 to 22 May 2025), compared byte for
// byte with their golden copies in tests/fixtures/golden-pages/<case>/:
//
//   site-report       what tf-analyze --reports writes (the analysed days)
//   generator-*       the report generator's run for other ranges
//   viewer-*          the viewer's full report (batch mode) and its summary
//
// Every file of a case's folder is compared, and a file that is missing on
// either side fails the case. The help pages, the same for every range, are
// compared with one golden copy (golden-pages/help). A chart picture is compared
// by its name and size (the case's pictures.txt): its pixels depend on the
// machine's fonts and JPEG library, not on the report builder.
// After a deliberate change of a page, TALLYFOX_WRITE_GOLDEN=1 writes the
// pages as the new golden copies instead, so the diff shows the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analyze/analyze_process.h"
#include "interfaces/tfreport_class.h"
#include "platform/com/create.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/batch_mode.h"
#include "viewer/viewer_session.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSite = "Sample site";

bool WritingGolden() {
  const char* value = std::getenv("TALLYFOX_WRITE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

// The only part of a page that differs from run to run: the temporary
// folder the run was given, where a page names it.
std::string MaskRunDetails(std::string text, const std::string& temp_folder) {
  const std::string mask = "{temporary folder}";
  for (std::size_t at = text.find(temp_folder); at != std::string::npos;
       at = text.find(temp_folder, at + mask.size())) {
    text.replace(at, temp_folder.size(), mask);
  }
  return text;
}

constexpr const char* kPictureList = "pictures.txt";
constexpr const char* kHelpFolder = "help/";

bool IsPicture(const std::string& file) { return file.ends_with(".jpg"); }

// "WIDTHxHEIGHT" from a JPEG's frame header; "?" when it has none.
std::string PictureSize(const std::string& bytes) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  auto word = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
  for (std::size_t at = 2; at + 9 <= bytes.size();) {
    if (byte(at) != 0xFF) return "?";
    const unsigned marker = byte(at + 1);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) return std::to_string(word(at + 7)) + "x" + std::to_string(word(at + 5));
    at += 2 + word(at + 2);
  }
  return "?";
}

// Every file below `folder`, as paths relative to it, in order.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The names of `files` that `others` lacks.
std::vector<std::string> Lacking(const std::vector<std::string>& files,
                                 const std::vector<std::string>& others) {
  std::vector<std::string> lacking;
  std::set_difference(files.begin(), files.end(), others.begin(), others.end(),
                      std::back_inserter(lacking));
  return lacking;
}

// Where two files part: the byte, with a little of each page around it.
std::string FirstDifference(const std::string& file, const std::string& got,
                            const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::string text = file + ": first difference at byte " + std::to_string(at) + " of " +
                     std::to_string(want.size());
  if (!file.ends_with(".html")) return text;
  const std::size_t from = at > 60 ? at - 60 : 0;
  return text + "\n  golden:    ..." + want.substr(from, 160) +
         "\n  generated: ..." + got.substr(from, 160);
}

class GoldenPagesTest : public testing::Test {
 protected:
  // An install folder staged from this build, in its own registry, with the
  // sample logs analysed into the sample site and its report written.
  void SetUp() override {
    test::StageInstall(install(), {"runtime", "components"}, registry());
    fs::create_directories(dir_.File("out"));
    const std::string samples = std::string(TF_SOURCE_DIR) + "/data/samples/";
    site_report_ = analyze::RunTfAnalyze(
        test::BuildPath("analyze/tf-analyze"),
        {"--home", install(), "--domain", "www.example.com", "--reports", Out("site-report"),
         samples + "w3c-extended.log", samples + "ncsa-combined.log", samples + "iis-basic.log"},
        true);
    // This process reads the staged registry too, for the components.
    setenv("TALLYFOX_REGISTRY", registry().c_str(), 1);
  }
  void TearDown() override { setenv("TALLYFOX_REGISTRY", test::RegistryFile().c_str(), 1); }

  std::string install() const { return dir_.File("install"); }
  std::string registry() const { return dir_.File("install/registry"); }
  std::string Out(const std::string& name) const { return dir_.File("out/" + name); }

  // Where the golden copy of a generated file of case `name` is.
  static std::string GoldenPath(const std::string& name, const std::string& file) {
    const std::string place = file.starts_with(kHelpFolder) ? file : name + "/" + file;
    return test::FixturePath("golden-pages/" + place);
  }

  // Compares the folder of case `name` with its golden copy (or writes it);
  // the cases of the report generator write the help pages too.
  void ExpectGolden(const std::string& name, bool writes_help = false) {
    SCOPED_TRACE(name);
    const std::string generated = Out(name);
    const std::string golden = test::FixturePath("golden-pages/" + name);
    ASSERT_TRUE(fs::is_directory(generated));
    std::vector<std::string> files = FilesBelow(generated);
    const std::string pictures = PictureList(generated, files);
    std::erase_if(files, IsPicture);
    if (WritingGolden()) {
      fs::remove_all(golden);
      for (const std::string& file : files) {
        fs::create_directories(fs::path(GoldenPath(name, file)).parent_path());
        test::WriteFile(GoldenPath(name, file), Generated(generated + "/" + file));
      }
      if (!pictures.empty()) test::WriteFile(golden + "/" + kPictureList, pictures);
      return;
    }
    ASSERT_TRUE(fs::is_directory(golden)) << "no golden copy: run with TALLYFOX_WRITE_GOLDEN=1";
    std::vector<std::string> golden_files = FilesBelow(golden);
    const bool listed = std::erase(golden_files, kPictureList) > 0;
    if (writes_help) {
      for (const std::string& page : FilesBelow(test::FixturePath("golden-pages/help"))) {
        golden_files.push_back(kHelpFolder + page);
      }
      std::sort(golden_files.begin(), golden_files.end());
    }
    EXPECT_EQ(pictures, listed ? test::ReadFile(golden + "/" + kPictureList) : "")
        << "the chart pictures and their sizes";
    EXPECT_EQ(Lacking(files, golden_files), std::vector<std::string>{}) << "not in the golden copy";
    EXPECT_EQ(Lacking(golden_files, files), std::vector<std::string>{}) << "not written";
    for (const std::string& file : files) {
      if (!fs::exists(GoldenPath(name, file))) continue;
      const std::string got = Generated(generated + "/" + file);
      const std::string want = test::ReadFile(GoldenPath(name, file));
      EXPECT_TRUE(got == want) << FirstDifference(file, got, want);
    }
  }

  // "name WIDTHxHEIGHT" of each picture among `files`, a line each.
  static std::string PictureList(const std::string& folder,
                                 const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) {
      if (!IsPicture(file)) continue;
      list += file + " " + PictureSize(test::ReadFile(folder + "/" + file)) + "\n";
    }
    return list;
  }

  // A file as it is compared: its bytes, with the run's details masked.
  std::string Generated(const std::string& path) const {
    return MaskRunDetails(test::ReadFile(path), dir_.path());
  }

  // The report generator's run, by the slot the engine calls it through.
  std::int32_t Generate(const std::string& name, const std::string& range) {
    com::ComPtr<report::ITFReportClass> generator;
    EXPECT_EQ(com::CoCreateInstance(report::kTFReportClassClsid, &generator), com::S_OK);
    if (!generator) return 0;
    com::Variant line("/d \"" + Out(name) + "\" /p \"" + kSite + "\" /s " + range + " /r " + name);
    com::Variant result;
    EXPECT_EQ(generator->LoadProject(&line, &result), com::S_OK);
    return result.ToInt32();
  }

  // The viewer's summary of `from` to `to` ("mm/dd/yyyy"), as the window's
  // summary writes it, into a folder of its own.
  void ViewerSummary(const std::string& name, const std::string& from, const std::string& to) {
    fs::create_directories(Out(name));
    viewer::ViewerSession session(install());
    session.UseBatchOutput(Out(name), name);
    ASSERT_TRUE(session.LoadProjectCombo());
    std::optional<int> index = session.projects().FindByName(kSite);
    ASSERT_TRUE(index);
    session.SelectProject(*index);
    session.dates = {from, to};
    const viewer::RunOutcome outcome = session.LoadProject(true, viewer::Today());
    EXPECT_TRUE(outcome.written) << outcome.error;
  }

  test::TempDir dir_;
  analyze::AnalyzeResult site_report_;
};

TEST_F(GoldenPagesTest, SiteReportAndTheGeneratorsOtherRanges) {
  ASSERT_EQ(site_report_.status, 0) << site_report_.output << site_report_.errors;
  ExpectGolden("site-report", true);
  // One day is told by the hour; six weeks by the week; a month without
  // data has the page head and a line that says so.
  const std::pair<const char*, const char*> ranges[] = {
      {"generator-day", "5/12/2025-5/12/2025"},
      {"generator-weeks", "4/20/2025-5/31/2025"},
      {"generator-no-data", "4/1/2025-4/30/2025"},
  };
  for (const auto& [name, range] : ranges) {
    EXPECT_EQ(Generate(name, range), 1) << name;
    ExpectGolden(name, true);
  }
}

TEST_F(GoldenPagesTest, ViewerReportsAndSummaries) {
  ASSERT_EQ(site_report_.status, 0) << site_report_.output << site_report_.errors;
  viewer::test::ScriptedBoxes boxes;
  // The month of the last log date (/c), one day, and a quarter told by the
  // month.
  const std::pair<const char*, const char*> batches[] = {
      {"viewer-month", "/c"},
      {"viewer-day", "/s 05/12/2025-05/12/2025"},
      {"viewer-quarter", "/s 03/01/2025-05/31/2025"},
  };
  for (const auto& [name, range] : batches) {
    const std::string line =
        "/d \"" + Out(name) + "\" /p \"" + kSite + "\" " + range + " /r " + name;
    fs::create_directories(Out(name));
    EXPECT_EQ(viewer::RunBatch(line, install()), 0) << line;
    ExpectGolden(name);
  }
  ViewerSummary("viewer-month-summary", "05/01/2025", "05/22/2025");
  ExpectGolden("viewer-month-summary");
  ViewerSummary("viewer-day-summary", "05/12/2025", "05/12/2025");
  ExpectGolden("viewer-day-summary");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tf
