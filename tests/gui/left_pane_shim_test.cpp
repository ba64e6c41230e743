// The left pane page as the system writes it, in the web engine with the XML document object
// the platform gives it: the two game sections list what the list files hold, a file the parser
// refuses lists nothing but the manage link, odd items are left out, only web addresses and local
// files become links, and names or addresses crafted as markup stay text.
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
#include "tests/support/app_settings.h"
#include "tests/support/wait.h"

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
    s_saved = new SavedSettings;
    s_folder = new TempFolder("vm-leftpane.");
    ASSERT_FALSE(s_folder->path.empty());
    s_appDir = &s_folder->path;
    fs::create_directories(fs::path(*s_appDir) / "local");
    AppDir = *s_appDir;
    // The two portal frames of the page fail at once on a closed port, which is all they may do.
    PortalBase = "http://127.0.0.1:9";
    LeftPaneSection = 3;
    ASSERT_TRUE(WriteListPage());
  }
  static void TearDownTestSuite() {
    delete s_folder;
    delete s_saved;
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

  static SavedSettings* s_saved;
  static TempFolder* s_folder;
  static std::string* s_appDir;
};
SavedSettings* LeftPaneShimTest::s_saved = nullptr;
TempFolder* LeftPaneShimTest::s_folder = nullptr;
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

// A file the XML object cannot use (or no file) lists no games, but the section keeps its manage
// link, so that the user can still open the manager and repair the list; the other section is
// not affected.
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
    EXPECT_EQ(Links(*win, "gamefavorites"), kManageFav) << c.what;
    EXPECT_EQ(Links(*win, "gamelocal"), kManageLocal) << c.what << ": an empty list shows only its manage link";
  }
}

// Items the system never writes (no address, no name, empty, other elements, comments) are left
// out one by one; the items around them are listed as usual.
TEST_F(LeftPaneShimTest, OddItemsAreLeftOutAndTheRestListed) {
  const std::string good1 = "<item><txt>连连看</txt><url><![CDATA[http://127.0.0.1:9/1.html]]></url></item>";
  const std::string good2 = "<item><txt>Tank</txt><url><![CDATA[http://127.0.0.1:9/2.html]]></url></item>";
  struct Case {
    const char* what;
    std::string odd;
  } cases[] = {
      {"an item without an address", "<item><txt>no address</txt></item>"},
      {"an item without a name", "<item><url>http://127.0.0.1:9/x.html</url></item>"},
      {"an empty item", "<item/>"},
      {"an item with an empty address", "<item><txt>empty</txt><url></url></item>"},
      {"a comment", "<!-- a note -->"},
      {"another element", "<note>not a game</note>"},
      {"an item with an extra element first",
       "<item><extra/><txt>extra</txt><url>http://127.0.0.1:9/3.html</url></item>"},
  };
  for (const Case& c : cases) {
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n " + good1 + "\r\n " + c.odd +
                       "\r\n " + good2 + "\r\n</root>";
    std::string bytes;
    ASSERT_TRUE(Utf8ToGb18030(text, bytes));
    WriteList("gamefavorites.xml", bytes);
    std::unique_ptr<PageWindow> win(Show());
    std::string expected = kManageFav + "\n连连看|http://127.0.0.1:9/1.html\n";
    // An extra element does not spoil an item that has its name and address.
    if (c.odd.find("<extra/>") != std::string::npos) expected += "extra|http://127.0.0.1:9/3.html\n";
    EXPECT_EQ(Links(*win, "gamefavorites"), expected + "Tank|http://127.0.0.1:9/2.html") << c.what;
  }
}

// Only web addresses and local files become links. Anything else would run or open in the pane
// itself when clicked (a script address there could read local files and send them away), so it
// is listed as its name in plain text.
TEST_F(LeftPaneShimTest, OnlyWebAddressesAndLocalFilesBecomeLinks) {
  const std::string local = *s_appDir + "/flash/d/12/tank.swf";
  struct Case {
    std::string url;
    bool link;
  } cases[] = {
      {"http://127.0.0.1:9/a.html", true},
      {"HTTPS://127.0.0.1:9/b.html", true},
      {local, true},
      {"file://" + local, true},
      {"../flash/c.swf", true},
      {"javascript:window.__pwned=1", false},
      {"JavaScript:window.__pwned=2", false},
      {" \tjava\nscript:window.__pwned=3", false},
      {"vbscript:x", false},
      {"data:text/html,<script>window.__pwned=4</script>", false},
      {"vmrt://itemsmanage/gamelocal", false},
      {"vmflash://local/etc/hostname", false},
      {"about:blank", false},
      {"file://fileserver/share/game.swf", false},
      {"//fileserver/share/game.swf", false},
  };
  Items items;
  std::string expected = kManageFav;
  for (size_t i = 0; i < std::size(cases); ++i) {
    items.push_back({"game" + std::to_string(i), cases[i].url});
    if (cases[i].link) expected += "\ngame" + std::to_string(i) + "|" + cases[i].url;
  }
  WriteList("gamefavorites.xml", ListFile(items));
  std::unique_ptr<PageWindow> win(Show());
  EXPECT_EQ(Links(*win, "gamefavorites"), expected);
  // The others are there, as text.
  std::string texts;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].link) texts += (texts.empty() ? "" : ",") + std::string("game") + std::to_string(i);
  }
  EXPECT_EQ(win->Run("return Array.from(document.querySelectorAll('#gamefavorites li span'))"
                     ".map(s => s.textContent).join(',');"),
            texts);
  win->Run("document.querySelectorAll('#gamefavorites li span').forEach(s => s.click()); return 1;");
  EXPECT_EQ(win->Run("return String(window.__pwned);"), "undefined");
}

// The XML object answers a path of one plain name by walking the children (the pane asks it twice
// per item): what it selects must be what XPath selects, in the same order, for every kind of
// child a list may hold.
TEST_F(LeftPaneShimTest, PlainNamesSelectWhatXPathSelects) {
  std::unique_ptr<PageWindow> win(Show());
  const char* script = R"js(
    const docs = [
      '<root>\r\n <item><txt>a</txt><url>1</url></item>\r\n <item><txt>b</txt><txt>b2</txt></item></root>',
      '<root><!-- note --><item>x</item><?pi data?><note><item>nested</item></note><item/>text<item>y</item></root>',
      '<root xmlns="urn:other"><item>in a namespace</item></root>',
      '<root xmlns:p="urn:p"><p:item>prefixed</p:item><item>plain</item><item xmlns="urn:q">default</item></root>',
      '<root><Item>case</Item><item.x>dot</item.x><item-y>dash</item-y><_i>underscore</_i></root>',
    ];
    const paths = ['item', 'txt', 'url', 'Item', 'item.x', 'item-y', '_i', 'root', 'note'];
    const bad = [];
    const show = nodes => Array.from(nodes, n => n.nodeName + '=' + n.textContent).join(',');
    for (const text of docs) {
      const shim = new ActiveXObject('Msxml.DOMDocument');
      if (!shim.loadXML(text)) { bad.push('not loaded: ' + text); continue; }
      // Each object asked, with the node it stands for (the document, its root, the items).
      const doc = shim._doc;
      const contexts = [[shim, doc], [shim.documentElement, doc.documentElement]];
      shim.documentElement.selectNodes('item').forEach(item => contexts.push([item, item._node]));
      for (const [node, real] of contexts) {
        for (const path of paths) {
          const found = doc.evaluate(path, real, null, 7, null);
          const want = [];
          for (let i = 0; i < found.snapshotLength; i++) want.push(found.snapshotItem(i));
          const got = node.selectNodes(path).map(n => n._node);
          const single = node.selectSingleNode(path);
          if (show(got) !== show(want) || got.some((n, i) => n !== want[i]) ||
              (single ? single._node : null) !== (want[0] || null))
            bad.push(path + ' in ' + real.nodeName + ' of ' + text + ': ' + show(got) + ' instead of ' + show(want));
        }
      }
    }
    return bad.join('\n') || 'same';
  )js";
  EXPECT_EQ(win->Run(script), "same");
}

// A list file cannot make the pane's XML reading grow without bound: entities a file declares
// for itself (which, nested, multiply into gigabytes) are never expanded. Such a file lists no
// games; its section keeps its manage link and the other section is read as usual.
TEST_F(LeftPaneShimTest, DeclaredEntitiesAreNotExpanded) {
  WriteList("gamelocal.xml", ListFile({{"坦克大战", *s_appDir + "/flash/d/12/tank.swf"}}));
  const std::string items =
      "\r\n<root>\r\n <item><txt>&e;</txt><url>http://127.0.0.1:9/a.html</url></item>\r\n</root>";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"one entity", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE root [<!ENTITY e \"EXPANDED\">]>" + items},
      {"nested entities",
       "<?xml version=\"1.0\"?>\r\n<!DOCTYPE root [<!ENTITY a \"EXPANDED\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" + items},
      {"a lower-case document type", "<?xml version=\"1.0\"?>\r\n<!doctype root [<!ENTITY e \"EXPANDED\">]>" + items},
      {"an external document type", "<!DOCTYPE root SYSTEM \"entities.dtd\">" + items},
  };
  std::ofstream(fs::path(*s_appDir) / "local" / "entities.dtd") << "<!ENTITY e \"EXPANDED\">";
  for (const Case& c : cases) {
    WriteList("gamefavorites.xml", c.text);
    std::unique_ptr<PageWindow> win(Show());
    EXPECT_EQ(Links(*win, "gamefavorites"), kManageFav) << c.what;
    EXPECT_EQ(Links(*win, "gamelocal"), kManageLocal + "\n坦克大战|" + *s_appDir + "/flash/d/12/tank.swf") << c.what;
    EXPECT_EQ(win->Run("return String(document.body.textContent.indexOf('EXPANDED'));"), "-1") << c.what;
  }
  fs::remove(fs::path(*s_appDir) / "local" / "entities.dtd");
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
