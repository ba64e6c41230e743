// The shared test support: a temporary folder goes with everything in it, and saved settings come
// back whatever a test changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "tests/support/app_settings.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

TEST(TestSupport, ATemporaryFolderGoesWithEverythingInIt) {
  // Declared outside the block, since the path is still needed once the folder object has been
  // destroyed.
  std::string path;
  {
    TempFolder folder("vm-support-");
    path = folder.path;
    ASSERT_TRUE(fs::is_directory(path));
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(fs::path(path).filename().string().rfind("vm-support-", 0), 0u);
    fs::create_directories(folder / "a/b");
    // Streaming a C string stops at the NUL, so seven bytes are written and the x is not. The
    // unnamed stream closes at the end of this statement, before the file is read back.
    std::ofstream(folder / "a/b/file", std::ios::binary) << "bytes\r\n\0x";
    EXPECT_EQ(FileBytes(folder / "a/b/file"), "bytes\r\n");
    EXPECT_EQ(FileBytes(folder / "missing"), "");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TestSupport, SavedSettingsComeBackWhateverWasChanged) {
  // make_tuple copies the values. Keeping the returned tuple itself would keep references to the
  // live settings, and the comparisons below would compare them with themselves.
  const auto before = std::apply([](const auto&... s) { return std::make_tuple(s...); }, ProcessWideSettings());
  {
    SavedSettings saved;
    std::apply(
        [](auto&... setting) {
          // if constexpr drops the string branch for numeric settings, where appending a literal
          // would not compile.
          auto change = [](auto& s) {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, std::string>)
              s += "-changed";
            else
              s += 7;
          };
          (change(setting), ...);
        },
        ProcessWideSettings());
    // Shows that the change reached the settings; without it the last check would pass even if
    // nothing had been modified.
    EXPECT_FALSE(ProcessWideSettings() == before);
  }
  EXPECT_TRUE(ProcessWideSettings() == before);
}

}  // namespace
