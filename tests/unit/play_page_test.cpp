// Play pages: the two templates byte for byte, the choice of template, the play1/play2 turn and
// the fallback to the bare game address when no page can be written.
#include "player/play_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "platform/file_util.h"
#include "platform/text.h"
#include "tests/support/app_settings.h"

namespace fs = std::filesystem;

namespace {

// The pages as they must appear on disk for game address `a`, with the player hosts set below.
std::string ExpectedFlash(const std::string& a) {
  return "<HTML>\r\n<BODY>\r\n"
         "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
         "codebase=\"http://fc.test/pub/shockwave/cabs/flash/swflash.cab#version=6,0,29,0\" name=\"top10movie\" "
         "width='100%' height='100%' id=\"top10movie\">\r\n"
         "<param name=\"movie\" value=\"" + a + "\" />\r\n"
         "<param name=\"quality\" value=\"high\" />\r\n"
         "<param name=\"menu\" value=\"false\" />\r\n"
         "<embed src=\"" + a + "\" width=\"100%\" height=\"100%\" quality=\"high\" "
         "pluginspage=\"http://fg.test/go/getflashplayer\" type=\"application/x-shockwave-flash\" "
         "id=\"top10movie\" name=\"top10movie\" menu=\"false\"></embed>\r\n"
         "</object>\r\n</BODY>\r\n</HTML>";
}

std::string ExpectedShockwave(const std::string& a) {
  const std::string remote =
      "swSaveEnabled=true swVolume=true swRestart=true swPausePlay=true swFastForward=true swContextMenu=true ";
  return "\r\n<HTML>\r\n<BODY>\r\n"
         "<object classid=\"clsid:166B1BCA-3F9C-11CF-8075-444553540000\"\r\n"
         "codebase=\"http://sc.test/pub/shockwave/cabs/director/sw.cab#version=8,0,0,0\"\r\n"
         " ID=fever width='100%' height='100%'>\r\n"
         "<param name=src value=\"" + a + "\">\r\n"
         "<param name=swRemote value=\"" + remote + "\">\r\n"
         "<param name=swStretchStyle value=none>\r\n"
         "<PARAM NAME=bgColor VALUE=#FFFFFF> \r\n"
         "<embed src=\"" + a + "\" bgColor=#FFFFFF width=\"100%\" height=\"100%\" swRemote=\"" + remote +
         "\" swStretchStyle=none\r\n"
         " type=\"application/x-director\" pluginspage=\"http://sg.test/shockwave/download/\"></embed>\r\n"
         "</object>\r\n</BODY>\r\n</HTML>\r\n";
}

class PlayPageTest : public AppDirTest {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "flash");
    g_strSwCabHost = "http://sc.test";
    g_strSwGetHost = "http://sg.test";
    g_strFlCabHost = "http://fc.test";
    g_strFlGetHost = "http://fg.test";
    ResetPlayPageToggle();
  }
  std::string Page(int n) const { return AppDir + "/flash/play" + std::to_string(n) + ".htm"; }
  std::string Read(const std::string& path) const {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(path, s)) << path;
    return s;
  }

  const fs::path dir_ = app_.path;
};

// Where MakePlayPage wrote the page for `address`, or the address itself when it wrote none; the
// text it hands back is the file's.
std::string Written(const std::string& address) {
  std::optional<PlayPage> page = MakePlayPage(address);
  if (!page) return address;
  std::ifstream in(page->path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), page->text) << page->path;
  return page->path;
}

TEST_F(PlayPageTest, WritesTheMatchingTemplateByteForByte) {
  struct Case {
    std::string address;
    bool flash;
  };
  for (const Case& c : {
           Case{"http://p.test/g/a.swf", true},
           Case{"http://p.test/g/A.SWF", true},
           Case{"http://p.test/x.dcr/b.swf", true},  // the ending decides, not an earlier ".dcr"
           Case{"http://p.test/g/c.dcr", false},
           Case{"http://p.test/g/c.DcR", false},
           // A local path keeps every character, backslashes and case included.
           Case{"/home/Ann/Velmorant/flash/p.test/g/Game 1.swf", true},
           Case{"C:\\Velmorant\\flash\\g\\x.swf", true},
       }) {
    SCOPED_TRACE(c.address);
    ResetPlayPageToggle();
    EXPECT_EQ(Written(c.address), Page(1));
    EXPECT_EQ(Read(Page(1)), c.flash ? ExpectedFlash(c.address) : ExpectedShockwave(c.address));
  }
}

// A downloaded game (below AppDir/flash, by path or file:// address, in any letter case) is
// embedded by its address in the games' scheme: the movie, which sees the address it is played
// from, and every server it talks to never learn the user's folders.
TEST_F(PlayPageTest, DownloadedGamesAreEmbeddedWithoutTheUsersFolders) {
  const std::string local = "vmflash://local/Games/%E5%B0%8F%20a.swf";
  for (const std::string& address : {AppDir + "/flash/Games/小 a.swf", "file://" + AppDir + "/flash/Games/%E5%B0%8F%20a.swf",
                                     "file://" + AsciiLower(AppDir) + "/FLASH/Games/%E5%B0%8F%20a.swf"}) {
    SCOPED_TRACE(address);
    ResetPlayPageToggle();
    EXPECT_EQ(Written(address), Page(1));
    EXPECT_EQ(Read(Page(1)), ExpectedFlash(local));
  }
  // Outside the folder the address stays as given (the scheme serves nothing there).
  ResetPlayPageToggle();
  EXPECT_EQ(Written(AppDir + "/other/b.swf"), Page(1));
  EXPECT_EQ(Read(Page(1)), ExpectedFlash(AppDir + "/other/b.swf"));
}

TEST_F(PlayPageTest, OtherAddressesAreReturnedAndWriteNothing) {
  for (const std::string& a : std::vector<std::string>{"http://p.test/g/a.swf?v=2", "http://p.test/g/a.html", "swf", ""}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(Written(a), a);
    EXPECT_EQ(BuildPlayPage(a), "");
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "flash"));
  // The turn did not move: the next game still goes to play1.htm.
  EXPECT_EQ(Written("http://p.test/g/a.swf"), Page(1));
}

TEST_F(PlayPageTest, GamesTakeTurnsBetweenTheTwoFiles) {
  EXPECT_EQ(Written("http://p.test/1.swf"), Page(1));
  EXPECT_EQ(Written("http://p.test/2.dcr"), Page(2));
  EXPECT_EQ(Written("http://p.test/3.swf"), Page(1));
  EXPECT_EQ(Read(Page(1)), ExpectedFlash("http://p.test/3.swf"));
  EXPECT_EQ(Read(Page(2)), ExpectedShockwave("http://p.test/2.dcr"));
}

// Anyone who can write the folder can plant a link at a play page's name; the page replaces the
// link and the file it pointed at stays as it was.
TEST_F(PlayPageTest, ALinkAtAPageNameIsReplacedAndItsTargetKept) {
  const fs::path target = dir_ / "somebody's file";
  { std::ofstream(target) << "keep me"; }
  fs::create_symlink(target, Page(1));
  EXPECT_EQ(Written("http://p.test/1.swf"), Page(1));
  EXPECT_FALSE(fs::is_symlink(Page(1)));
  EXPECT_EQ(Read(Page(1)), ExpectedFlash("http://p.test/1.swf"));
  EXPECT_EQ(Read(target.string()), "keep me");
}

TEST_F(PlayPageTest, MissingFolderGivesTheAddressBackAndStillTakesATurn) {
  fs::remove_all(dir_ / "flash");
  EXPECT_EQ(Written("http://p.test/1.swf"), "http://p.test/1.swf");
  fs::create_directory(dir_ / "flash");
  EXPECT_EQ(Written("http://p.test/2.swf"), Page(2));
}

TEST_F(PlayPageTest, HostileAddressIsEscapedInBothPlaces) {
  const std::string hostile = "http://e.test/\"><script>alert('x&y')</script><x a=\".swf";
  const std::string escaped =
      "http://e.test/&quot;&gt;&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&lt;x a=&quot;.swf";
  EXPECT_EQ(Written(hostile), Page(1));
  EXPECT_EQ(Read(Page(1)), ExpectedFlash(escaped));
  EXPECT_EQ(BuildPlayPage(hostile.substr(0, hostile.size() - 4) + ".dcr"),
            ExpectedShockwave(escaped.substr(0, escaped.size() - 4) + ".dcr"));
}

}  // namespace

TEST(PlayPageCaption, IsTheGameFilesName) {
  EXPECT_EQ(PlayPageCaption("/app/flash/qiqiu.swf"), "qiqiu.swf");
  EXPECT_EQ(PlayPageCaption("file:///app/flash/games/a/b.dcr"), "b.dcr");
  EXPECT_EQ(PlayPageCaption("http://h/d/x.swf?v=1#f"), "x.swf");
  EXPECT_EQ(PlayPageCaption("x.swf"), "x.swf");
}
