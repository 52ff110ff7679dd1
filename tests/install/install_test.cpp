// The install step as a user meets it. A flat install to a prefix names the
// prefix and registers its components in the registry the step ran with; the
// package's layout (tf-register --data, as its maintainer scripts run it)
// keeps what the programs write out of the folder that holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "analyze/analyze_process.h"
#include "support/test_support.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

class InstallTest : public testing::Test {
 protected:
  analyze::AnalyzeResult Run(const std::string& program, const std::vector<std::string>& args) {
    return analyze::RunTfAnalyze(program, args, true, registry_);
  }
  std::string Registry() const { return test::ReadFile(registry_); }

  test::TempDir dir_;
  std::string install_ = dir_.File("opt");
  std::string data_ = dir_.File("var");
  std::string registry_ = dir_.File("registry");
};

TEST_F(InstallTest, AFlatInstallNamesItsFolderAndRegistersItsComponents) {
  // A data folder left by an earlier install of another layout.
  test::WriteFile(registry_,
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox]\n\"DataPath\"=sz:\"/elsewhere\"\n");
  test::StageInstall(install_, {"runtime", "components"}, registry_);
  const std::string registry = Registry();
  EXPECT_NE(registry.find("\"Path\"=sz:\"" + install_ + "\""), std::string::npos) << registry;
  EXPECT_EQ(registry.find("DataPath"), std::string::npos) << "a flat install writes beside itself";
  for (const char* library : {"TFReportCOM.so", "Pictoloom.so", "TFsupport.so"}) {
    EXPECT_NE(registry.find("@=sz:\"" + install_ + "/" + library + "\""), std::string::npos)
        << library;
  }
  // The service's port is the install's to write, once: a port chosen since stays.
  const std::string default_port = "\"TallyfoxPort\"=dword:000015cb\n";
  const std::size_t port_at = registry.find(default_port);
  ASSERT_NE(port_at, std::string::npos) << registry;
  test::WriteFile(registry_, std::string(registry).replace(port_at, default_port.size(),
                                                           "\"TallyfoxPort\"=dword:00001f90\n"));
  analyze::AnalyzeResult again = Run(test::BuildPath("install/tf-register"), {install_});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_NE(Registry().find("\"TallyfoxPort\"=dword:00001f90\n"), std::string::npos);

  analyze::AnalyzeResult unregistered =
      Run(test::BuildPath("install/tf-register"), {"--remove", install_});
  EXPECT_EQ(unregistered.status, 0) << unregistered.errors;
  EXPECT_EQ(Registry().find(".so\""), std::string::npos) << "no component is left registered";
  EXPECT_NE(Registry().find("\"Path\"=sz:\"" + install_ + "\""), std::string::npos);
}

TEST_F(InstallTest, WithADataFolderTheProgramsWriteOnlyThere) {
  test::StageInstall(install_, {"runtime", "components"}, registry_);
  fs::create_directories(data_);
  analyze::AnalyzeResult registered =
      Run(test::BuildPath("install/tf-register"), {"--data", data_, install_});
  ASSERT_EQ(registered.status, 0) << registered.errors;
  const std::set<std::string> installed = FilesBelow(install_);

  analyze::AnalyzeResult run = Run(test::BuildPath("analyze/tf-analyze"),
                                 {"--site", "Split", install_ + "/samples/ncsa-combined.log"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("database=" + data_ + "/Project0001.mdb\n"), std::string::npos)
      << run.output;
  const std::string out = dir_.File("report");
  fs::create_directories(out);
  analyze::AnalyzeResult batch =
      Run(test::BuildPath("viewer/TallyfoxGUI"), {"/d", out, "/p", "Split", "/c", "/r", "May"});
  EXPECT_EQ(batch.status, 0) << batch.errors;
  EXPECT_TRUE(fs::exists(out + "/May.html"));

  EXPECT_EQ(FilesBelow(install_), installed) << "nothing new among the programs";
  for (const char* file : {"Tallyfox.mdb", "TallyfoxSystem.mdb", "Project0001.mdb",
                           "Project0001.txt", "Project0001.ses"}) {
    EXPECT_TRUE(fs::exists(data_ + "/" + file)) << file;
  }
}

}  // namespace
}  // namespace tf
