// Private modules are loaded only from an absolute folder: a module of the right name in the
// current folder, or under a relative folder, is never loaded into the process. A missing module,
// or one without the entry asked for, answers what went wrong, naming its path or the entry.
#include "platform/runtime/private_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fvn::runtime {
namespace {

constexpr const char* kEntry = "fvn27_cups_jobs";

class PrivateModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fvn27-module-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A real module under the name the printer looks for.
    std::filesystem::copy_file(FVN27_CUPS_MODULE, dir_ + "/libfvn27_cups.so");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    SetPrivateModuleFolder("");
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(PrivateModuleTest, IsLoadedOnlyFromAnAbsoluteFolder) {
  struct Case {
    const char* what;
    std::string folder;
    bool loaded;
  } cases[] = {
      {"the current folder", ".", false},
      {"a relative folder", "./", false},
      {"the folder by its absolute name", dir_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    void* entry = ModuleEntryIn(c.folder, "libfvn27_cups.so", kEntry, &error);
    EXPECT_EQ(entry != nullptr, c.loaded) << error;
    if (!c.loaded) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(PrivateModuleTest, AMissingModuleAnswersThePathTheLoaderTried) {
  SetPrivateModuleFolder(dir_ + "/vacio");
  std::string error;
  EXPECT_EQ(PrivateModuleEntry("libfvn27_cups.so", kEntry, &error), nullptr);
  EXPECT_NE(error.find(dir_ + "/vacio/libfvn27_cups.so"), std::string::npos) << error;
  // A module without the entry asked for is no module of ours.
  SetPrivateModuleFolder(dir_);
  EXPECT_EQ(PrivateModuleEntry("libfvn27_cups.so", "no_such_entry", &error), nullptr);
  EXPECT_NE(error.find("no_such_entry"), std::string::npos) << error;
  EXPECT_NE(PrivateModuleEntry("libfvn27_cups.so", kEntry, &error), nullptr) << error;
}

}  // namespace
}  // namespace fvn::runtime
