// Play pages in the web engine, in an application folder made by `cmake --install` of this build:
// a Flash game really plays with the installed player (from the portal and from the
// downloaded-games folder), the game folder's scheme serves nothing outside that folder, and a
// Shockwave page tells the user it cannot play instead of staying blank.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "settings/settings.h"
#include "browser/play_page.h"
#include "player_harness.h"
#include "player_swf.h"
#include "../support/portal_fixture.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lays out an application folder at `prefix` with this build's install rules, as a user's
// `cmake --install` would. False (with the installer's output on stderr) when that fails.
bool InstallBuildInto(const std::string& prefix) {
  const gchar* argv[] = {VM_TEST_CMAKE_COMMAND, "--install", VM_TEST_BINARY_DIR, "--prefix", prefix.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                          nullptr, &out, nullptr, &status, &error);
  bool ok = ran && g_spawn_check_wait_status(status, nullptr);
  if (!ok) fprintf(stderr, "cmake --install failed: %s\n%s\n", error ? error->message : "", out ? out : "");
  if (error) g_error_free(error);
  g_free(out);
  return ok;
}

// One application folder for the whole run (the context's schemes are bound to it): the client
// as installed, with its player, plus a flash folder with a game, and files just outside that
// folder that the game scheme must never hand out. Upper case in its name makes lower-cased
// addresses differ.
class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "VmPlayerApp.XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    s_appDir = new std::string(pattern);
    fs::path app(*s_appDir);
    if (!VM_TEST_WITH_PLAYER) GTEST_SKIP() << "built with VELMORANT_PLAYER=OFF: no player to play with";
    ASSERT_TRUE(InstallBuildInto(*s_appDir));
    ASSERT_TRUE(fs::exists(app / "player" / "ruffle.js"))
        << "the installed application folder has no player";
    WriteFile(app / "flash" / "Games" / "小 Square.swf", MakeMovingSquareSwf());
    WriteFile(app / "flash" / "Games" / "square.swf", MakeMovingSquareSwf());
    WriteFile(app / "secret.txt", "outside the flash folder");
    WriteFile(app / "flash-other" / "secret.txt", "a sibling folder sharing the name's start");
    fs::create_symlink(app / "secret.txt", app / "flash" / "link.swf");
    fs::create_directory_symlink(app, app / "flash" / "up");
    AppDir = *s_appDir;
    Context(*s_appDir);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*s_appDir);
    delete s_appDir;
  }

  static std::string App() { return *s_appDir; }

  // Plays the game at `address` in a play page written by the system and proves it moves: the
  // stage colour fills the view and the square is found at two different places a moment apart.
  // The client hands its local pages to the engine as HTML data; `asFile` loads the page as a
  // plain file:// address instead.
  static void ExpectPlays(const std::string& address, bool asFile = false) {
    std::string page = MakePlayPage(address);
    ASSERT_NE(page, address) << "no play page written";
    PageWindow win(App(), Scripts::Content);
    ASSERT_TRUE(asFile ? win.LoadFile(page) : win.LoadHtmlFile(page));
    ColourSpot first;
    bool stage = PumpUntil(
        [&] {
          cairo_surface_t* s = win.Snapshot();
          first = FindColour(s, kSquareColour);
          bool seen = first.count > 0 && FindColour(s, kStageColour).count > 10000;
          if (s) cairo_surface_destroy(s);
          if (!seen) PumpFor(100);
          return seen;
        },
        30000);
    ASSERT_TRUE(stage) << "the game never showed for " << address;
    // The square crosses the stage in about 1.3 s; within a few tries it must have moved.
    bool moved = false;
    for (int i = 0; i < 6 && !moved; ++i) {
      PumpFor(250);
      cairo_surface_t* s = win.Snapshot();
      ColourSpot later = FindColour(s, kSquareColour);
      if (s) cairo_surface_destroy(s);
      moved = later.count > 0 && std::abs(later.cx - first.cx) > 5 && std::abs(later.cy - first.cy) < 3;
    }
    EXPECT_TRUE(moved) << "the game showed but did not animate for " << address;
  }

  static std::string* s_appDir;
};
std::string* PlayerTest::s_appDir = nullptr;

// A local path as it is (with a space and a Chinese letter), and the file:// address a view
// reports for a game clicked in the left pane, lower-cased by the navigation rules (the folder's
// name has capitals, the game's name is percent-encoded). The page also plays when loaded as a
// plain file:// address.
TEST_F(PlayerTest, DownloadedGamePlaysFromTheFlashFolder) {
  ExpectPlays(App() + "/flash/Games/小 Square.swf");
  ExpectPlays(App() + "/flash/Games/square.swf", true);
  gchar* uri = g_filename_to_uri((App() + "/flash/Games/小 Square.swf").c_str(), nullptr, nullptr);
  std::string lower = uri;
  g_free(uri);
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  ExpectPlays(lower);
}

TEST_F(PlayerTest, PortalGamePlaysInALocalPlayPage) {
  TempSite site({{"d/12/square.swf", MakeMovingSquareSwf()}});
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  ExpectPlays(portal.BaseUrl() + "/d/12/square.swf");
}

// Requests a page could make of the game scheme, by what they try. The engine normalises some
// of them before our handler sees them, so each is also given to the handler's resolver as is.
TEST_F(PlayerTest, GameSchemeServesOnlyTheFlashFolder) {
  std::string enc;
  {
    gchar* e = g_uri_escape_string(App().c_str(), "/", FALSE);
    enc = e;
    g_free(e);
  }
  const std::string base = std::string("vmflash://local") + enc;
  struct Case {
    const char* what;
    std::string uri;
    bool served;
  } cases[] = {
      {"a game in the folder", base + "/flash/Games/%E5%B0%8F%20Square.swf", true},
      {"the same, other letter case", base + "/FLASH/games/%E5%B0%8F%20square.SWF?x=1", true},
      {"dot-dot", base + "/flash/../secret.txt", false},
      {"encoded dot-dot", base + "/flash/%2e%2e/secret.txt", false},
      {"dot-dot with an encoded slash", base + "/flash/..%2fsecret.txt", false},
      {"a bad escape", base + "/flash/%zz.swf", false},
      {"an encoded NUL", base + "/flash/Games/%00.swf", false},
      {"an absolute path outside", "vmflash://local/etc/passwd", false},
      {"a doubled slash", "vmflash://local//etc/passwd", false},
      {"a sibling folder with the same start", base + "/flash-other/secret.txt", false},
      {"a file symlink leading out", base + "/flash/link.swf", false},
      {"a folder symlink leading out", base + "/flash/up/secret.txt", false},
      {"the folder itself", base + "/flash", false},
  };
  const std::string flashDir = App() + "/flash";
  for (const Case& c : cases) {
    int fd = PageSupportOpenFlashFile(flashDir, c.uri);
    EXPECT_EQ(fd >= 0, c.served) << c.what;
    if (fd >= 0) close(fd);
  }

  // The same through the engine, from a local page as the player would ask.
  PageWindow win(App(), Scripts::Content);
  WriteFile(flashDir + "/probe.htm", "<html><body>probe</body></html>");
  ASSERT_TRUE(win.LoadFile(flashDir + "/probe.htm"));
  for (const Case& c : cases) {
    std::string body = "try { const r = await fetch(uri); const t = await r.text(); return r.status + ':' + "
                       "t.length; } catch (e) { return 'refused'; }";
    std::string got = win.Run("const uri = " + std::string("'") + c.uri + "';" + body);
    if (c.served) {
      EXPECT_EQ(got.substr(0, 4), "200:") << c.what << ": " << got;
    } else {
      EXPECT_EQ(got.find("outside"), std::string::npos) << c.what;
      EXPECT_NE(got.substr(0, 4), "200:") << c.what << ": " << got;
    }
  }
}

// A web page may not read the downloaded games (nor, from a play page, the user's folder names).
TEST_F(PlayerTest, GameSchemeRefusesWebPages) {
  TempSite site(std::map<std::string, std::string>{{"index.html", "<html><body>portal</body></html>"}});
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  gchar* e = g_uri_escape_string(App().c_str(), "/", FALSE);
  std::string game = std::string("vmflash://local") + e + "/flash/Games/square.swf";
  g_free(e);
  PageWindow win(App(), Scripts::Content);
  ASSERT_TRUE(win.Load(portal.BaseUrl() + "/index.html"));
  EXPECT_NE(win.Run("try { const r = await fetch('" + game + "'); return String(r.status); } "
                    "catch (e) { return 'refused'; }"),
            "200");
}

TEST_F(PlayerTest, ShockwavePageShowsANotice) {
  std::string page = MakePlayPage(App() + "/flash/Games/old.dcr");
  ASSERT_NE(page, App() + "/flash/Games/old.dcr");
  PageWindow win(App(), Scripts::Content);
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run("const n = document.getElementById('vm-shockwave-notice');"
                    "return n && n.offsetWidth > 0 ? n.textContent : 'none';"),
            "此类游戏（Shockwave）在本系统上无法运行。");

  // A Flash play page gets no notice.
  page = MakePlayPage(App() + "/flash/Games/小 Square.swf");
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run("return String(document.getElementById('vm-shockwave-notice'));"), "null");
}

}  // namespace
