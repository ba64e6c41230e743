// The left pane page as the system writes it, in the web engine with the XML document object
// the platform gives it: the two game sections list what the list files hold, a file the old
// parser would refuse leaves its section empty, and names or addresses crafted as markup stay
// text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "browser/list_page.h"
#include "platform/encoding.h"
#include "player_harness.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;  // name, address

// A list file byte for byte as the system saves it: GB2312-declared, CR LF, names unescaped,
// addresses in CDATA.
std::string ListFile(const Items& items) {
  std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>";
  for (const auto& [name, url] : items) {
    text += "\r\n <item><txt>" + name + "</txt><url><![CDATA[" + url + "]]></url></item>";
  }
  text += "\r\n</root>";
  std::string bytes;
  EXPECT_TRUE(Utf8ToGb18030(text, bytes));
  return bytes;
}

class LeftPaneShimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "vm-leftpane.XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    s_appDir = new std::string(pattern);
    fs::create_directories(fs::path(pattern) / "local");
    AppDir = pattern;
    // The two portal frames of the page fail at once on a closed port, which is all they may do.
    PortalBase = "http://127.0.0.1:9";
    LeftPaneSection = 3;
    ASSERT_TRUE(WriteListPage());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*s_appDir);
    delete s_appDir;
  }

  static void WriteList(const char* name, const std::string& bytes) {
    std::ofstream(fs::path(*s_appDir) / "local" / name, std::ios::binary) << bytes;
  }
  static void RemoveList(const char* name) { fs::remove(fs::path(*s_appDir) / "local" / name); }

  // Shows the page and returns the links of the section `id`, one "text|href" per line.
  static std::string Links(PageWindow& win, const char* id) {
    return win.Run(std::string("const box = document.getElementById('") + id + "'); if (!box) return 'NO BOX ' + location.href + ' ' + document.documentElement.outerHTML.slice(0, 400);" +
                   "return Array.from(box.querySelectorAll('a')).map(a => a.textContent + '|' + "
                   "a.getAttribute('href')).join('\\n');");
  }

  static PageWindow* Show() {
    auto* win = new PageWindow(*s_appDir, Scripts::LeftPane, 300, 600);
    EXPECT_TRUE(win->LoadHtmlFile(*s_appDir + "/local/list.html"));
    return win;
  }

  static std::string* s_appDir;
};
std::string* LeftPaneShimTest::s_appDir = nullptr;

// The manage links, as text|href; their text begins with two no-break spaces.
const std::string kManageFav = "\u00a0\u00a0管理该列表|vmrt://itemsmanage/gamefavorites";
const std::string kManageLocal = "\u00a0\u00a0管理该列表|vmrt://itemsmanage/gamelocal";

TEST_F(LeftPaneShimTest, SectionsListTheGamesOfTheirFiles) {
  WriteList("gamefavorites.xml", ListFile({{"连连看", "http://127.0.0.1:9/dongzuohtml/12.html"},
                                           {"Tank", "http://127.0.0.1:9/yizhihtml/3.html"},
                                           {"泡泡龙 2", "http://127.0.0.1:9/qipaihtml/7.html"}}));
  WriteList("gamelocal.xml", ListFile({{"坦克大战", *s_appDir + "/flash/d/12/tank.swf"}}));
  std::unique_ptr<PageWindow> win(Show());
  EXPECT_EQ(Links(*win, "gamefavorites"),
            kManageFav + "\n连连看|http://127.0.0.1:9/dongzuohtml/12.html\nTank|http://127.0.0.1:9/yizhihtml/3.html"
                  "\n泡泡龙 2|http://127.0.0.1:9/qipaihtml/7.html");
  EXPECT_EQ(Links(*win, "gamelocal"), kManageLocal + "\n坦克大战|" + *s_appDir + "/flash/d/12/tank.swf");
  // The open section is the one the page was written with.
  EXPECT_EQ(win->Run("return document.getElementById('sub4').style.display + '/' + "
                     "document.getElementById('sub3').style.display;"),
            "/none");
}

// What the old XML object did with files it could not use: the section stays empty, without
// even its manage link, and the other section is not affected.
TEST_F(LeftPaneShimTest, EmptyBrokenAndMissingFiles) {
  WriteList("gamelocal.xml", ListFile({}));
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"a name with a bare ampersand", ListFile({{"Tom & Jerry", "http://127.0.0.1:9/a.html"}})},
      {"a truncated file", ListFile({{"连连看", "http://127.0.0.1:9/a.html"}}).substr(0, 60)},
      {"no file at all", ""},
  };
  for (const Case& c : cases) {
    if (c.bytes.empty()) {
      RemoveList("gamefavorites.xml");
    } else {
      WriteList("gamefavorites.xml", c.bytes);
    }
    std::unique_ptr<PageWindow> win(Show());
    EXPECT_EQ(Links(*win, "gamefavorites"), "") << c.what;
    EXPECT_EQ(Links(*win, "gamelocal"), kManageLocal) << c.what << ": an empty list shows only its manage link";
  }
}

// A favourite's name is a page title and its address a link target: whatever they hold must
// reach the pane as text and as an address, never as markup or script.
TEST_F(LeftPaneShimTest, HostileNamesAndAddressesStayText) {
  WriteList("gamefavorites.xml",
            ListFile({{"&lt;img src=x onerror=\"window.__pwned=1\"&gt;", "http://127.0.0.1:9/a.html"},
                      {"<![CDATA[<img src=x onerror=window.__pwned=2>]]>", "http://127.0.0.1:9/b.html"},
                      {"c", "x\" onmouseover=\"window.__pwned=3\"><img src=x onerror=\"window.__pwned=4\">"}}));
  std::unique_ptr<PageWindow> win(Show());
  std::string links = Links(*win, "gamefavorites");
  EXPECT_NE(links.find("\n<img src=x onerror=\"window.__pwned=1\">|http://127.0.0.1:9/a.html"), std::string::npos)
      << links;
  EXPECT_NE(links.find("\n<img src=x onerror=window.__pwned=2>|http://127.0.0.1:9/b.html"), std::string::npos)
      << links;
  EXPECT_NE(links.find("\nc|x\" onmouseover=\"window.__pwned=3\"><img src=x onerror=\"window.__pwned=4\">"),
            std::string::npos)
      << links;
  PumpFor(500);  // time for a failed image to have run its handler
  EXPECT_EQ(win->Run("return String(window.__pwned) + ' ' + "
                     "document.querySelectorAll('#gamefavorites img').length;"),
            "undefined 1")
      << "only the manage link's icon is an image";
}

}  // namespace
