// para.dat: what a start reads from it, and the exact bytes an exit writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/preferences.h"
#include "app/recommend_dlg.h"
#include "settings/settings.h"
#include "tests/support/app_settings.h"
#include "tests/support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

class PreferencesTest : public AppDirTest {
 protected:
  void Write(const std::string& bytes) { std::ofstream(dir + "/para.dat", std::ios::binary) << bytes; }
  std::string Read() { return FileBytes(dir + "/para.dat"); }
  const std::string dir = app_.path;
};

TEST_F(PreferencesTest, StartReadsWhatTheFileHoldsAndDefaultsTheRest) {
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
    int close, noPrompt, section;
  } cases[] = {
      {"no file", false, "", 0, 0, 0},
      {"empty file", true, "", 0, 0, 0},
      {"0, 7, 3: the second is out of range", true, "0\r\n7\r\n3\r\n", 0, 0, 3},
      {"1 alone without CR LF", true, "1", 1, 0, 0},
      {"2, 1, 9: first and third out of range", true, "2\r\n1\r\n9\r\n", 0, 1, 0},
      {"exit without prompt, favourites", true, "1\r\n1\r\n3\r\n", 1, 1, 3},
      {"not numbers count as 0", true, "x\r\ny\r\n2\r\n", 0, 0, 2},
      {"LF alone ends no line", true, "1\n1\n3\n", 1, 0, 0},
      {"huge number", true, "99999999999999999999\r\n1\r\n2\r\n", 0, 1, 2},
  };
  for (const Case& c : cases) {
    g_nCloseAction = g_bNoClosePrompt = LeftPaneSection = 0;
    fs::remove(dir + "/para.dat");
    if (c.exists) Write(c.bytes);
    LoadPreferences();
    EXPECT_EQ(g_nCloseAction, c.close) << c.name;
    EXPECT_EQ(g_bNoClosePrompt, c.noPrompt) << c.name;
    EXPECT_EQ(LeftPaneSection, c.section) << c.name;
  }
}

// Each value goes to its own line: the first two differ in every row but the last, so a save
// that swapped them ("hide, don't ask again" read back as "exit, ask") shows.
TEST_F(PreferencesTest, ExitWritesTheNineBytesWholeAndAStartReadsThemBack) {
  struct Case {
    int close, noPrompt, section;
    const char* bytes;
  } cases[] = {
      {0, 1, 2, "0\r\n1\r\n2\r\n"},
      {1, 0, 3, "1\r\n0\r\n3\r\n"},
      {1, 1, 0, "1\r\n1\r\n0\r\n"},
  };
  for (const Case& c : cases) {
    Write("0\r\n0\r\n0\r\n");
    g_nCloseAction = c.close;
    g_bNoClosePrompt = c.noPrompt;
    LeftPaneSection = c.section;
    SavePreferences();
    EXPECT_EQ(Read(), c.bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only para.dat remains";
    g_nCloseAction = g_bNoClosePrompt = LeftPaneSection = 9;
    LoadPreferences();
    EXPECT_EQ(g_nCloseAction, c.close) << c.bytes;
    EXPECT_EQ(g_bNoClosePrompt, c.noPrompt) << c.bytes;
    EXPECT_EQ(LeftPaneSection, c.section) << c.bytes;
  }
}

TEST_F(PreferencesTest, AFailedSaveLeavesTheOldFileAsItWas) {
  Write("1\r\n1\r\n2\r\n");
  // A file size limit of four bytes makes the write fail before the rename, as a full disk would.
  g_nCloseAction = 0;
  LeftPaneSection = 1;
  ASSERT_TRUE(WithFileSizeLimit(4, [] { SavePreferences(); }));
  EXPECT_EQ(Read(), "1\r\n1\r\n2\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only para.dat remains";
}

TEST(RecommendText, FourLinesWithCrLfBetweenAndNoneAfter) {
  EXPECT_EQ(MakeRecommendText("http://portal.example"),
            "Velmorant软件包含大量好玩的游戏，下载地址:\r\nhttp://portal.example/velmorant.exe\r\n绿色版\r\n"
            "http://portal.example/velmorant.rar");
}

}  // namespace
