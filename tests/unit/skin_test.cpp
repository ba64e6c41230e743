// The skin colour reader: which line of skin.ini sets the colour of the line under the tabs.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/skin.h"
#include "settings/settings.h"

namespace {

// One row of the colour table. When set is false, want is not compared, so those rows put 0 there.
struct ColorCase {
  const char* name;
  std::string text;
  bool set;
  COLORREF want;  // when set
};

TEST(ParseSkinColor, FollowsTheMatchingRules) {
  const COLORREF before = RGB(1, 2, 3);
  // A key counts only when CR LF stands before it, which is why the same setting fails on the
  // first line and passes on the second. After the key, further text up to the parenthesis is
  // accepted, and the line needs its own CR LF at the end. Components wrap into a byte: 300 gives
  // 300 - 256 = 44, -1 gives 255 and 256 gives 0.
  const ColorCase cases[] = {
      {"only line is the first line", "BorderColor=(10,20,30)\r\n", false, 0},
      {"second line", "[skin]\r\nBorderColor=(10,20,30)\r\n", true, RGB(10, 20, 30)},
      {"lower case with blanks", "[skin]\r\nbordercolor = rgb( 10, 20, 30 )\r\n", true, RGB(10, 20, 30)},
      {"key followed by more letters", "x\r\nBorderColorX=(1,2,3)\r\n", true, RGB(1, 2, 3)},
      {"components taken modulo 256", "x\r\nBorderColor=(300,-1,256)\r\n", true, RGB(44, 255, 0)},
      {"first of two lines counts", "x\r\nBorderColor=(1,1,1)\r\nBorderColor=(2,2,2)\r\n", true, RGB(1, 1, 1)},
      {"last line without CR LF", "x\r\nBorderColor=(10,20,30)", false, 0},
      {"only two numbers", "x\r\nBorderColor=(10,20)\r\n", false, 0},
      {"no parenthesis", "x\r\nBorderColor=10,20,30\r\n", false, 0},
      {"key only inside a line", "x BorderColor=(10,20,30)\r\n\r\n", false, 0},
      {"LF line ends do not count", "x\nBorderColor=(10,20,30)\n", false, 0},
  };
  for (const ColorCase& c : cases) {
    // Reset for each row, because a refused line must leave the caller's colour as it was.
    COLORREF color = before;
    EXPECT_EQ(ParseSkinColor(c.text, "BorderColor", &color), c.set ? TRUE : FALSE) << c.name;
    EXPECT_EQ(color, c.set ? c.want : before) << c.name;
  }
}

TEST(ReadSkinIni, MissingFileKeepsTheDefaultAndTheShippedFileSetsItsColour) {
  // The colour is a process-wide global, so it is set before the first read and put back at the
  // end for tests that run later.
  g_crSkinBorder = kDefaultSkinBorder;
  ReadSkinIni("/nonexistent/skin/skin.ini");
  EXPECT_EQ(g_crSkinBorder, RGB(99, 160, 212));
  // This reads the real file in the source tree: a change to BorderColor there needs the same
  // change in the expectation below.
  ReadSkinIni(std::string(VM_TEST_SOURCE_DIR) + "/data/skin/skin.ini");
  EXPECT_EQ(g_crSkinBorder, RGB(86, 156, 206));
  g_crSkinBorder = kDefaultSkinBorder;
}

}  // namespace
