// Where the user's files go: beside the executable for a copy the user may write, in the user's
// data and cache folders otherwise; and the folders every part of the client asks for.
#include "settings/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "tests/support/app_settings.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

TEST(Folders, ChosenFromTheInstallAndTheEnvironment) {
  struct Case {
    const char* name;
    // In order: whether the program's folder may be written, whether the copy is packaged, the
    // data home, the cache home and HOME. Passing them in keeps the choice apart from the real
    // disk and environment.
    FolderFacts facts;
    // Two empty strings mean the portable layout, with the files kept beside the program.
    Folders want;
  } cases[] = {
      {"writable copy: portable", {true, false, "/x/data", "/x/cache", "/home/u"}, {"", ""}},
      {"packaged, even where it may be written (root)", {true, true, "", "", "/root"},
       {"/root/.local/share/velmorant", "/root/.cache/velmorant"}},
      {"read-only, homes given", {false, false, "/x/data", "/x/cache", "/home/u"},
       {"/x/data/velmorant", "/x/cache/velmorant"}},
      {"read-only, homes unset", {false, false, "", "", "/home/u"},
       {"/home/u/.local/share/velmorant", "/home/u/.cache/velmorant"}},
      {"relative homes are ignored", {false, false, "data", "./cache", "/home/u"},
       {"/home/u/.local/share/velmorant", "/home/u/.cache/velmorant"}},
      {"trailing separators", {false, false, "/x/data//", "/x/cache/", "/home/u/"},
       {"/x/data/velmorant", "/x/cache/velmorant"}},
      {"one home given, the other from HOME", {false, false, "", "/x/cache", "/home/u"},
       {"/home/u/.local/share/velmorant", "/x/cache/velmorant"}},
      {"home is the root", {false, false, "", "", "/"}, {"/.local/share/velmorant", "/.cache/velmorant"}},
      {"no home anywhere: nowhere else to go", {false, false, "", "", ""}, {"", ""}},
      {"a relative HOME is no home", {false, true, "", "", "home"}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each home falls back by itself: with no data home but a cache home of /x/cache, data goes
    // under /home/u/.local/share and the cache stays in /x/cache. With no absolute path to use,
    // even a packaged copy gets the empty pair.
    Folders got = ChooseFolders(c.facts);
    EXPECT_EQ(got.data, c.want.data);
    EXPECT_EQ(got.cache, c.want.cache);
  }
}

TEST(Folders, EveryPartAsksTheSameFolders) {
  SavedSettings saved;
  struct Case {
    const char* data;
    const char* cache;
    bool portable;
    const char* user;
    const char* webData;
    // The portable layout keeps the web cache under webdata, next to the web data; otherwise it is
    // the cache folder itself, with no webdata level.
    const char* webCache;
  } cases[] = {
      {"", "", true, "/opt/vm", "/opt/vm/webdata/data", "/opt/vm/webdata/cache"},
      {"/h/.local/share/velmorant", "/h/.cache/velmorant", false, "/h/.local/share/velmorant",
       "/h/.local/share/velmorant/webdata", "/h/.cache/velmorant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    // The functions below work from these three globals, so all are set before the first call.
    AppDir = "/opt/vm";
    DataDir = c.data;
    CacheDir = c.cache;
    EXPECT_EQ(PortableLayout(), c.portable);
    EXPECT_EQ(UserDir(), c.user);
    EXPECT_EQ(WebDataDir(), c.webData);
    EXPECT_EQ(WebCacheDir(), c.webCache);
    // --help names each of them, and says whether the program updates itself.
    const std::string help = FolderHelpText();
    // The closing slash keeps a longer name such as /opt/vm2 from passing for /opt/vm.
    for (const std::string& folder : {std::string("/opt/vm/"), std::string(c.user) + "/", std::string(c.webData) + "/",
                                     std::string(c.webCache) + "/"})
      EXPECT_NE(help.find(folder), std::string::npos) << folder << " in\n" << help;
    // Checked both ways: the sentence must appear for an installed copy and be absent for a
    // portable one.
    EXPECT_EQ(help.find("does not update itself") != std::string::npos, !c.portable) << help;
  }
}

// The probe: a copy the user may write stays portable until the package's marker lies beside it;
// then the user's folders are made under the data home.
class FolderProbe : public AppDirTest {
 protected:
  void SetUp() override {
    // Only variables that are set get saved, and their values are copied into strings before
    // setenv can overwrite them.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"})
      if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
    // Neither subfolder exists yet, so finding one later shows that the code under test made it.
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    // Both are removed first, so a variable that was unset before the test ends unset again.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
  }
  TempFolder home_{"vm-home-"};
  std::vector<std::pair<std::string, std::string>> saved_env_;
};

TEST_F(FolderProbe, AWritableCopyIsPortableAndAPackagedOneUsesTheUsersFolders) {
  DecideFolders();
  MakeUserFolders();
  EXPECT_TRUE(PortableLayout());
  EXPECT_EQ(UserDir(), app_.path);
  // MakeUserFolders has run by now, yet a portable copy must leave the data home untouched.
  EXPECT_FALSE(fs::exists(home_ / "data"));

  // The marker is empty, so its presence alone counts. The program's folder is as writable as
  // before, which makes the marker the one thing that differs from the first half.
  ASSERT_TRUE(ReplaceFile(app_ / kPackagedMarker, ""));
  // The earlier decision is kept in the globals, so the marker has no effect until the folders are
  // decided again.
  DecideFolders();
  EXPECT_FALSE(PortableLayout());
  EXPECT_EQ(UserDir(), home_ / "data/velmorant");
  EXPECT_EQ(WebCacheDir(), home_ / "cache/velmorant");
  EXPECT_FALSE(fs::exists(home_ / "data")) << "deciding alone makes nothing";
  MakeUserFolders();
  // The data home itself was missing a moment ago, so the parents have to be made along with the
  // subfolders.
  EXPECT_TRUE(fs::is_directory(home_ / "data/velmorant/local"));
  EXPECT_TRUE(fs::is_directory(home_ / "data/velmorant/flash"));
}

}  // namespace
