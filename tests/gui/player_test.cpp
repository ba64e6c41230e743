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
#include "platform/text.h"
#include "player/play_page.h"
#include "player_harness.h"
#include "player_swf.h"
#include "tests/support/app_settings.h"
#include "tests/support/portal_fixture.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An 8 × 8 picture as PNG bytes.
std::string SmallPng() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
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
    s_saved = new SavedSettings;
    s_folder = new TempFolder("VmPlayerApp.");
    ASSERT_FALSE(s_folder->path.empty());
    s_appDir = &s_folder->path;
    fs::path app(*s_appDir);
    if (!VM_TEST_WITH_PLAYER) GTEST_SKIP() << "built with VELMORANT_PLAYER=OFF: no player to play with";
    ASSERT_TRUE(InstallBuildInto(*s_appDir));
    ASSERT_TRUE(fs::exists(app / "player" / "ruffle.js"))
        << "the installed application folder has no player";
    WriteFile(app / "flash" / "Games" / "小 Square.swf", MakeMovingSquareSwf());
    WriteFile(app / "flash" / "Games" / "square.swf", MakeMovingSquareSwf());
    WriteFile(app / "flash" / "Games" / "picture.png", SmallPng());
    WriteFile(app / "secret.txt", "outside the flash folder");
    WriteFile(app / "flash-other" / "secret.txt", "a sibling folder sharing the name's start");
    fs::create_symlink(app / "secret.txt", app / "flash" / "link.swf");
    fs::create_directory_symlink(app, app / "flash" / "up");
    AppDir = *s_appDir;
    Context(*s_appDir);
  }
  static void TearDownTestSuite() {
    delete s_folder;
    delete s_saved;
  }

  static std::string App() { return *s_appDir; }

  // Plays the game at `address` in a play page written by the system and proves it moves: the
  // stage colour fills the view and the square is found at two different places a moment apart.
  // The client hands its local pages to the engine as HTML data; `asFile` loads the page as a
  // plain file:// address instead.
  static void ExpectPlays(const std::string& address, bool asFile = false) {
    std::string page = PlayPagePath(address);
    ASSERT_NE(page, address) << "no play page written";
    PageWindow win(App(), Scripts::Content);
    GameSchemeSetGameOfView(win.Html(), address);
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

  static SavedSettings* s_saved;
  static TempFolder* s_folder;
  static std::string* s_appDir;
};
SavedSettings* PlayerTest::s_saved = nullptr;
TempFolder* PlayerTest::s_folder = nullptr;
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
  const std::string base = "vmflash://local";
  struct Case {
    const char* what;
    std::string uri;
    bool served;
  } cases[] = {
      {"a game in the folder", base + "/Games/%E5%B0%8F%20Square.swf", true},
      {"the same, other letter case", base + "/games/%E5%B0%8F%20square.SWF?x=1", true},
      {"dot-dot", base + "/../secret.txt", false},
      {"encoded dot-dot", base + "/%2e%2e/secret.txt", false},
      {"dot-dot with an encoded slash", base + "/..%2fsecret.txt", false},
      {"a bad escape", base + "/%zz.swf", false},
      {"an encoded NUL", base + "/Games/%00.swf", false},
      {"an absolute path", base + "/etc/passwd", false},
      {"a doubled slash", base + "//etc/passwd", false},
      {"a sibling folder with the same start", base + "/../flash-other/secret.txt", false},
      {"a file symlink leading out", base + "/link.swf", false},
      {"a folder symlink leading out", base + "/up/secret.txt", false},
      {"the folder itself", base + "/", false},
  };
  const std::string flashDir = App() + "/flash";
  for (const Case& c : cases) {
    int fd = GameSchemeOpenFile(flashDir, c.uri);
    EXPECT_EQ(fd >= 0, c.served) << c.what;
    if (fd >= 0) close(fd);
  }

  // The same through the engine, from a local page as the player would ask.
  PageWindow win(App(), Scripts::Content);
  // A game of Games/, the folder the served files are in.
  GameSchemeSetGameOfView(win.Html(), flashDir + "/Games/probe.swf");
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

// The page script of the probes below: probe(kind, address) loads the address one way and says
// how that ended, with whatever content came back. probeIn(where, kind, address) runs it in this
// page, in a sandboxed frame or in a data: frame (the two send the origin "null").
const char kProbePage[] = R"PAGE(<html><body>portal<script>
async function probe(kind, u) {
  const settle = (el, attach) => new Promise(res => {
    el.onload = () => res('load'); el.onerror = () => res('error'); attach(el);
    setTimeout(() => res('no answer'), 5000);
  });
  try {
    if (kind === 'fetch') { const r = await fetch(u); return 'status ' + r.status + ' ' + (await r.text()); }
    if (kind === 'fetch no-cors') { const r = await fetch(u, {mode: 'no-cors'}); return 'answer ' + r.type; }
    if (kind === 'xhr') return await new Promise(res => {
      const x = new XMLHttpRequest(); x.open('GET', u);
      x.onload = () => res('status ' + x.status + ' ' + x.responseText); x.onerror = () => res('error'); x.send();
    });
    if (kind === 'script') return await settle(document.createElement('script'), el => { el.src = u; document.body.appendChild(el); });
    if (kind === 'img') { const img = new Image(); return await settle(img, el => { el.src = u; }) + ' ' + img.naturalWidth; }
    return 'unknown probe';
  } catch (e) { return 'threw ' + e.name; }
}
const child = '<script>' + probe.toString() +
  ';onmessage = async e => parent.postMessage({id: e.data.id, r: await probe(e.data.kind, e.data.u)}, "*");<\/script>';
const frames = {};
function frame(where) {
  if (!frames[where]) frames[where] = new Promise(res => {
    const f = document.createElement('iframe');
    if (where === 'sandboxed frame') { f.sandbox = 'allow-scripts'; f.srcdoc = child; }
    else f.src = 'data:text/html,' + encodeURIComponent(child);
    f.onload = () => res(f); document.body.appendChild(f);
  });
  return frames[where];
}
let nextId = 0;
async function probeIn(where, kind, u) {
  if (where === 'page') return probe(kind, u);
  const f = await frame(where), id = ++nextId;
  return new Promise(res => {
    const on = e => { if (e.data && e.data.id === id) { removeEventListener('message', on); res(e.data.r); } };
    addEventListener('message', on);
    f.contentWindow.postMessage({id, kind, u}, '*');
  });
}
</script></body></html>)PAGE";

// The player's settings name the downloaded-games folder to local pages only: a play page sends a
// file:// address in the folder through the games' scheme, while a web page and its frames find
// no part of the folder's path anywhere in the settings they can read.
TEST_F(PlayerTest, OnlyLocalPagesLearnTheGamesFolder) {
  const std::string rules =
      "const c = window.RufflePlayer && window.RufflePlayer.config;"
      "return c ? JSON.stringify(c) + ' ' + c.urlRewriteRules.map(r => String(r[0]) + ' ' + r[1]).join(' ') : 'none';";
  const std::string folder = App() + "/flash/";
  TempSite site(std::map<std::string, std::string>{
      {"index.html", "<html><body>portal<iframe src='/frame.html'></iframe></body></html>"},
      {"frame.html", "<html><body>frame</body></html>"}});
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  PageWindow win(App(), Scripts::Content);
  ASSERT_TRUE(win.Load(portal.BaseUrl() + "/index.html"));
  const std::string leaf = fs::path(App()).filename().string();
  for (const char* where : {"top", "frame"}) {
    std::string seen = std::string(where) == "top"
                           ? win.Run(rules)
                           : win.Run("const w = document.querySelector('iframe').contentWindow;"
                                     "const c = w.RufflePlayer && w.RufflePlayer.config;"
                                     "return c ? JSON.stringify(c) + ' ' + c.urlRewriteRules.map(r => String(r[0])).join(' ') : 'none';");
    EXPECT_NE(seen, "none") << where << ": the player has no settings";
    // (Written into a pattern, the folder's name has its dots escaped.)
    std::erase(seen, '\\');
    EXPECT_EQ(seen.find(leaf), std::string::npos) << where << " learnt the application folder: " << seen;
    EXPECT_EQ(seen.find("/flash/"), std::string::npos) << where << " learnt the games' folder: " << seen;
    EXPECT_EQ(seen.find("vmflash://local/"), std::string::npos) << where << " has the local pages' rule: " << seen;
  }
  // A play page: an address in the folder (any letter case, as navigation gives it) goes to the
  // games' scheme, any other file:// address nowhere.
  std::string page = PlayPagePath(App() + "/flash/Games/square.swf");
  ASSERT_NE(page, App() + "/flash/Games/square.swf");
  ASSERT_TRUE(win.LoadHtmlFile(page));
  gchar* uri = g_filename_to_uri((folder + "Games/x.swf").c_str(), nullptr, nullptr);
  const std::string inFolder = uri;
  g_free(uri);
  auto rewritten = [&](const std::string& address) {
    return win.Run("const u = '" + address + "'; for (const [re, to] of window.RufflePlayer.config.urlRewriteRules)"
                   " if (re.test(u)) return to; return 'none';");
  };
  EXPECT_EQ(rewritten(inFolder), "vmflash://local/");
  EXPECT_EQ(rewritten(AsciiLower(inFolder)), "vmflash://local/");
  EXPECT_EQ(rewritten("file:///etc/passwd"), "vmflash://refused/");
}

// A web page learns nothing of the downloaded-games folder: whichever way it loads an address of
// the games' scheme, from wherever in the page, a file that is there (a game, a picture, a play
// page) ends exactly as a name that is not, no content comes back, and the scheme's handler is
// never asked (the engine alone refuses it; the handler's own check is tested by its table).
TEST_F(PlayerTest, GameSchemeRefusesWebPages) {
  TempSite site(std::map<std::string, std::string>{{"index.html", kProbePage}});
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  ASSERT_NE(PlayPagePath(App() + "/flash/Games/square.swf"), App() + "/flash/Games/square.swf");
  const std::string base = "vmflash://local/";
  const std::pair<const char*, const char*> files[] = {
      {"Games/square.swf", "Games/nothere.swf"},
      {"Games/picture.png", "Games/nothere.png"},
      {"play1.htm", "play9.htm"},
  };
  PageWindow win(App(), Scripts::Content);
  ASSERT_TRUE(win.Load(portal.BaseUrl() + "/index.html"));
  // The engine's own guard, apart from the handler's: a scheme registered as local is never
  // even asked for by a web page.
  const unsigned asked = GameSchemeRequestsSeen();
  for (const char* where : {"page", "sandboxed frame", "data frame"}) {
    for (const char* kind : {"fetch", "fetch no-cors", "xhr", "script", "img"}) {
      for (const auto& [there, missing] : files) {
        auto run = [&](const char* name) {
          return win.Run(std::string("return await probeIn('") + where + "', '" + kind + "', '" + base + name + "');");
        };
        std::string a = run(there), b = run(missing);
        EXPECT_EQ(a, b) << kind << " in the " << where << " tells " << there << " from a missing file";
        EXPECT_EQ(a.find("top10movie"), std::string::npos) << kind << " in the " << where << " read " << there;
        EXPECT_EQ(a.find("<error"), std::string::npos) << kind << " in the " << where << ": " << a;
      }
    }
  }
  EXPECT_EQ(GameSchemeRequestsSeen(), asked) << "a web page's request reached the games' scheme handler";
}

// Local pages still get the games, with types that let the player use them, but a file of the
// folder is never a document that runs script: a frame showing one posts nothing.
TEST_F(PlayerTest, GameSchemeServesNoDocumentThatRunsScript) {
  const std::string flashDir = App() + "/flash";
  const std::string script = "<script>parent.postMessage('ran', '*')</script>";
  WriteFile(flashDir + "/Games/data.xml",
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + script + "</body></html>");
  WriteFile(flashDir + "/Games/data.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>parent.postMessage('ran', '*')</script></svg>");
  WriteFile(flashDir + "/Games/data.htm", "<html><body>" + script + "</body></html>");
  WriteFile(flashDir + "/probe.htm", "<html><body>probe</body></html>");
  const std::string base = "vmflash://local/Games/";
  PageWindow win(App(), Scripts::Content);
  GameSchemeSetGameOfView(win.Html(), "file://" + flashDir + "/Games/square.swf");
  ASSERT_TRUE(win.LoadFile(flashDir + "/probe.htm"));
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"square.swf", "application/x-shockwave-flash"}, {"picture.png", "image/png"},
      {"data.xml", "application/octet-stream"},        {"data.svg", "application/octet-stream"},
      {"data.htm", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const std::string u = base + c.name;
    EXPECT_EQ(win.Run("const r = await fetch('" + u + "'); return r.status + ' ' + r.headers.get('content-type');"),
              std::string("200 ") + c.type)
        << c.name;
    // A document's script runs before its load event; its message may arrive a little later.
    EXPECT_EQ(win.Run("let ran = 'nothing', heard;"
                      "const message = new Promise(res => { heard = res; });"
                      "addEventListener('message', e => { ran = e.data; heard(); });"
                      "const f = document.createElement('iframe'); f.src = '" + u + "'; document.body.appendChild(f);"
                      "await new Promise(res => { f.onload = res; setTimeout(res, 3000); });"
                      "await Promise.race([message, new Promise(res => setTimeout(res, 1000))]);"
                      "f.remove(); return ran;"),
              "nothing")
        << c.name;
  }
}

// A play page's player reads the game it plays and what lies in that game's folder, nothing
// else of the games folder (another game, a file beside the folder); a game from the web reads
// nothing local at all.
TEST_F(PlayerTest, GameSchemeServesOnlyThePlayedGamesFolder) {
  const std::string flashDir = App() + "/flash";
  WriteFile(flashDir + "/secret.txt", "secret");
  WriteFile(flashDir + "/Other/other.swf", "other");
  WriteFile(flashDir + "/probe.htm", "<html><body>probe</body></html>");
  const std::string base = "vmflash://local/";
  struct Case {
    std::string game;
    const char* file;
    bool served;
  } cases[] = {
      {"file://" + flashDir + "/Games/square.swf", "Games/square.swf", true},
      {"file://" + flashDir + "/Games/square.swf", "Games/picture.png", true},
      {"file://" + flashDir + "/Games/square.swf", "secret.txt", false},
      {"file://" + flashDir + "/Games/square.swf", "Other/other.swf", false},
      {"file://" + flashDir + "/Games/square.swf", "Games/../secret.txt", false},
      {flashDir + "/Other/other.swf", "Other/other.swf", true},
      {flashDir + "/Other/other.swf", "Games/square.swf", false},
      {"http://127.0.0.1:9/square.swf", "Games/square.swf", false},
      {"http://127.0.0.1:9/square.swf", "secret.txt", false},
      {"", "Games/square.swf", false},
  };
  for (const Case& c : cases) {
    PageWindow win(App(), Scripts::Content);
    GameSchemeSetGameOfView(win.Html(), c.game);
    ASSERT_TRUE(win.LoadFile(flashDir + "/probe.htm"));
    std::string got = win.Run("try { const r = await fetch('" + base + c.file + "'); return String(r.status); }"
                              " catch (e) { return 'refused'; }");
    EXPECT_EQ(got == "200", c.served) << c.game << " reading " << c.file << ": " << got;
  }
}

// A movie that asks for a "javascript:" address runs nothing in the local play page that plays it.
TEST_F(PlayerTest, MovieScriptAddressesRunNothingInALocalPage) {
  const std::string game = App() + "/flash/Games/geturl.swf";
  WriteFile(game, MakeGetUrlSwf("javascript:void(document.title='movie ran')"));
  std::string page = PlayPagePath(game);
  ASSERT_NE(page, game);
  PageWindow win(App(), Scripts::Content);
  GameSchemeSetGameOfView(win.Html(), game);
  ASSERT_TRUE(win.LoadHtmlFile(page));
  ASSERT_TRUE(PumpUntil(
      [&] {
        cairo_surface_t* s = win.Snapshot();
        bool seen = FindColour(s, kStageColour).count > 10000;
        if (s) cairo_surface_destroy(s);
        if (!seen) PumpFor(100);
        return seen;
      },
      30000))
      << "the movie never started";
  PumpFor(2000);
  EXPECT_NE(win.Run("return document.title;"), "movie ran");
}

// The play pages are written again at every game opened, and a game may be downloaded again
// while it plays. A local page that keeps reading them meanwhile gets whole files, and the
// program lives on: an answer is never a view of a file that can still change.
// (The reader is a game of Games/, the folder whose files it may read; play pages are read as
// the client loads them, from their file, never through the scheme, so only the game is read
// here while the pages are rewritten beside it.)
TEST_F(PlayerTest, FilesRewrittenWhileAPageReadsThem) {
  const std::string flashDir = App() + "/flash";
  const std::string shortGame = "http://127.0.0.1:9/s.swf";
  const std::string longGame = "http://127.0.0.1:9/" + std::string(20000, 'g') + ".swf";
  const size_t shortPage = BuildPlayPage(shortGame).size(), longPage = BuildPlayPage(longGame).size();
  const std::string game = flashDir + "/Games/again.swf";
  auto writeGameInPlace = [&](size_t size) {
    int fd = open(game.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string bytes(size, 'x');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  writeGameInPlace(1 << 20);
  ResetPlayPageToggle();
  PlayPagePath(shortGame);
  PlayPagePath(shortGame);
  const std::string base = "vmflash://local/";
  WriteFile(flashDir + "/reader.htm", "<html><body>reader<script>\n"
            "window.done = 0; window.odd = [];\n"
            "const whole = [" + std::to_string(shortPage) + ", " + std::to_string(longPage) + "];\n"
            "async function loop(k) {\n"
            "  for (let n = 0; ; n++) for (const name of ['Games/again.swf', 'Games/again.swf?b']) {\n"
            "    try {\n"
            "      const b = await (await fetch('" + base + "' + name + '?' + k + '-' + n)).arrayBuffer();\n"
            "      if (name.endsWith('.htm') && !whole.includes(b.byteLength)) odd.push(name + ': ' + b.byteLength);\n"
            "    } catch (e) { odd.push(name + ': ' + e); }\n"
            "    done++;\n"
            "  }\n"
            "}\n"
            "for (let k = 0; k < 4; k++) loop(k);\n"
            "</script></body></html>");
  PageWindow win(App(), Scripts::Content);
  GameSchemeSetGameOfView(win.Html(), flashDir + "/Games/reader.swf");
  ASSERT_TRUE(win.LoadFile(flashDir + "/reader.htm"));
  int done = 0;
  for (int i = 0; i < 200; ++i) {
    // play1 and play2 each go from short to long and back; the game from 1 MiB to 4 KiB and back.
    PlayPagePath((i / 2) % 2 ? longGame : shortGame);
    writeGameInPlace(i % 2 ? 4096 : 1 << 20);
    const int before = done;
    ASSERT_TRUE(PumpUntil([&] { return (done = std::atoi(win.Run("return done;").c_str())) > before; }, 10000))
        << "the page stopped reading at round " << i;
  }
  EXPECT_GT(done, 200);
  EXPECT_EQ(win.Run("return odd.slice(0, 5).join('; ');"), "");
}

TEST_F(PlayerTest, ShockwavePageShowsANotice) {
  std::string page = PlayPagePath(App() + "/flash/Games/old.dcr");
  ASSERT_NE(page, App() + "/flash/Games/old.dcr");
  PageWindow win(App(), Scripts::Content);
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run("const n = document.getElementById('vm-shockwave-notice');"
                    "return n && n.offsetWidth > 0 ? n.textContent : 'none';"),
            "此类游戏（Shockwave）在本系统上无法运行。");

  // A Flash play page gets no notice.
  page = PlayPagePath(App() + "/flash/Games/小 Square.swf");
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run("return String(document.getElementById('vm-shockwave-notice'));"), "null");
}

}  // namespace
