// The left pane page byte for byte for every section, and the file as written: GB18030 bytes,
// one complete page replacing whatever was there.
#include "browser/list_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "tests/support/app_settings.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// The page exactly as written for the portal http://p.test with section `open` open (0..3). The
// fixture holds its bytes, CR LF line ends and all, with the favourites (section 3) open; another
// section differs only in which of the four lists is shown.
std::string Expected(int open) {
  const std::string path = std::string(VM_TEST_SOURCE_DIR) + "/tests/unit/fixtures/list_page.html";
  std::string page = FileBytes(path);
  EXPECT_FALSE(page.empty()) << path;
  const std::string shown[4] = {"<ul id=\"sub1\">\r\n", "<ul id=\"sub2\">\r\n", "<ul id=\"sub3\">\r\n",
                                "<ul id=\"sub4\">\r\n"};
  const std::string hidden[4] = {"<ul id=\"sub1\" style=\"display:none\">\r\n",
                                 "<ul id=\"sub2\" style=\"display:none\">\r\n",
                                 "<ul id=\"sub3\" style=\"display:none\">\r\n",
                                 "<ul id=\"sub4\" style=\"display:none\">\r\n"};
  if (open != 3) {
    const size_t wasOpen = page.find(shown[3]), nowOpen = page.find(hidden[open]);
    if (wasOpen == std::string::npos || nowOpen == std::string::npos || wasOpen < nowOpen) {
      ADD_FAILURE() << "the fixture's lists are not as this test knows them";
      return page;
    }
    // The later tag first, so the earlier one's place holds.
    page.replace(wasOpen, shown[3].size(), hidden[3]);
    page.replace(nowOpen, hidden[open].size(), shown[open]);
  }
  return page;
}

TEST(ListPage, OneOpenSectionByteForByte) {
  struct Case {
    int section, open;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(BuildListPage(c.section, "http://p.test"), Expected(c.open));
  }
}

TEST(ListPage, WithoutThePortalTheTwoPortalSectionsShowANoteAndTheRestIsUnchanged) {
  for (int section : {0, 2}) {
    SCOPED_TRACE(section);
    const std::string online = BuildListPage(section, "http://p.test");
    const std::string offline = BuildListPage(section, "http://p.test", false);
    EXPECT_EQ(offline.find("<iframe"), std::string::npos);
    EXPECT_EQ(offline.find("p.test"), std::string::npos);
    size_t note = offline.find("游戏大厅暂时无法连接");
    ASSERT_NE(note, std::string::npos);
    EXPECT_NE(offline.find("游戏大厅暂时无法连接", note + 1), std::string::npos) << "one note in each portal section";
    // The downloaded games and the favourites are the same as with the portal.
    const std::string tail = "<ul id=\"sub3\"";
    ASSERT_NE(online.find(tail), std::string::npos);
    EXPECT_EQ(offline.substr(offline.find(tail)), online.substr(online.find(tail)));
  }
}

class ListPageFile : public AppDirTest {
 protected:
  void SetUp() override { PortalBase = "http://p.test"; }
  const fs::path dir_ = app_.path;
};

TEST_F(ListPageFile, WritesTheWholePageAsGb18030) {
  fs::create_directory(dir_ / "local");
  const std::string path = (dir_ / "local" / "list.html").string();
  // A longer older page must not leave a tail behind.
  ASSERT_TRUE(ReplaceFile(path, std::string(20000, 'x')));
  LeftPaneSection = 3;
  EXPECT_TRUE(WriteListPage());

  std::string bytes, text;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_TRUE(Gb18030ToUtf8(bytes, text));
  EXPECT_EQ(text, Expected(3));
  // The section titles are in the two-byte code the page declares.
  EXPECT_NE(bytes.find("\xD0\xA1\xD3\xCE\xCF\xB7</a></h1>"), std::string::npos);  // small games
  EXPECT_EQ(bytes.find("\xE5\xB0\x8F"), std::string::npos);  // no UTF-8 left
}

// With the user's files apart from the installed ones, the page goes among the user's files (beside
// the list files its script reads) and names the installed style sheet and pictures by their
// address; nothing is written to the installed folder.
TEST_F(ListPageFile, InAnInstalledLayoutThePageGoesToTheUsersFolderAndNamesTheInstalledFiles) {
  TempFolder user{"vm-user-"};
  fs::create_directory(fs::path(user.path) / "local");
  AppDir = (dir_ / "app 1%").string();
  DataDir = user.path;
  LeftPaneSection = 3;
  ASSERT_TRUE(WriteListPage());
  EXPECT_FALSE(fs::exists(dir_ / "app 1%"));
  std::string text;
  ASSERT_TRUE(Gb18030ToUtf8(FileBytes(user / "local/list.html"), text));
  const std::string base = "file://" + dir_.string() + "/app%201%25/local/";
  std::string expected = Expected(3);
  for (const std::string name : {"\"vmrt.css\"", "\\\"images/left_box2.gif\\\""}) {
    const size_t at = expected.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    expected.insert(at + name.find_first_not_of("\\\""), base);
  }
  EXPECT_EQ(text, expected);
}

TEST_F(ListPageFile, MissingFolderWritesNothing) {
  EXPECT_FALSE(WriteListPage());
  EXPECT_FALSE(fs::exists(dir_ / "local"));
}

}  // namespace
