// Which game file a page embeds, where it is downloaded from and where it is stored: never
// outside the game folder, whatever the page says.
#include "library/game_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/file_util.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

TEST(GamePaths, FirstEmbedSourceOfTheMarkup) {
  struct Case {
    const char* html;
    std::optional<std::string> source;
  } cases[] = {
      {R"(<p>x</p><embed src="/d/12/qiqiu.swf" width="480"><embed src="/second.swf">)", "/d/12/qiqiu.swf"},
      {R"(<template><embed src="/kept.swf"></template><ruffle-embed src="/kept.swf">)", "/kept.swf"},
      {R"(<embed src="/a.swf?x=1&amp;y=&quot;2&quot;">)", "/a.swf?x=1&y=\"2\""},
      {R"(<EMBED src="/upper-tag.swf">)", std::nullopt},
      {R"(<embed width="1" src="/later-attribute.swf">)", std::nullopt},
      {R"(<embed src="/unclosed.swf)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindEmbedSourceIn(c.html), c.source) << c.html;
}

TEST(GamePaths, AddressAndLocalPathOfASource) {
  const std::string app = "/opt/app", portal = "http://portal:8080";
  struct Case {
    const char* source;
    const char* url;        // nullptr: refused
    const char* localPath;
  } cases[] = {
      {"/d/12/abc.swf", "http://portal:8080/d/12/abc.swf", "/opt/app/flash/abc.swf"},
      {"/games/a/b.swf", "http://portal:8080/games/a/b.swf", "/opt/app/flash/games/a/b.swf"},
      {"/download/a/b.swf", "http://portal:8080/download/a/b.swf", "/opt/app/flash/b.swf"},
      // The server is asked for the name as the page gave it; the stored name is lower case.
      {"/D/12/ABC.SWF", "http://portal:8080/D/12/ABC.SWF", "/opt/app/flash/abc.swf"},
      {"/Games/Yizhi/PinTu.swf", "http://portal:8080/Games/Yizhi/PinTu.swf", "/opt/app/flash/games/yizhi/pintu.swf"},
      {"http://Other.Host:81/D/x.swf", "http://Other.Host:81/D/x.swf", "/opt/app/flash/other.host_81/d/x.swf"},
      {"https://cdn.example/g/y.swf?v=2#f", "https://cdn.example/g/y.swf?v=2#f", "/opt/app/flash/cdn.example/g/y.swf"},
      {"/games/./a.swf?v=1", "http://portal:8080/games/./a.swf?v=1", "/opt/app/flash/games/a.swf"},
      {"\\games\\b.swf", "http://portal:8080/games/b.swf", "/opt/app/flash/games/b.swf"},
      {"games/rel.swf", "http://portal:8080/games/rel.swf", "/opt/app/flash/games/rel.swf"},
      // What could leave the folder, or names no file, gives nothing at all.
      {"/games/../../etc/passwd", nullptr, nullptr},
      {"/d/..", nullptr, nullptr},
      {"\\games\\..\\..\\x.swf", nullptr, nullptr},
      {"http://../x.swf", nullptr, nullptr},
      {"http://evil/../../x.swf", nullptr, nullptr},
      {"http://a/b/%2e%2e", "http://a/b/%2e%2e", "/opt/app/flash/a/b/%2e%2e"},
      {"http://user@/x.swf", nullptr, nullptr},
      {"http://host", nullptr, nullptr},
      {"/games/", nullptr, nullptr},
      {"/d/", nullptr, nullptr},
      {"/", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"file:///etc/passwd", nullptr, nullptr},
      {"javascript:alert(1)", nullptr, nullptr},
      {"/games/a\nb.swf", nullptr, nullptr},
      {"/games/a\x01.swf", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto target = GameTargetFromSource(c.source, app, portal);
    if (!c.url) {
      EXPECT_FALSE(target.has_value()) << target->localPath;
      continue;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->url, c.url);
    EXPECT_EQ(target->localPath, c.localPath);
  }
  // A NUL inside the source refuses it too.
  EXPECT_FALSE(GameTargetFromSource(std::string_view("/games/a\0/../../x.swf", 21), app, portal));
}

TEST(GamePaths, MakePathDirsCreatesTheFoldersButNotTheFile) {
  TempFolder root("vm-paths-");
  MakePathDirs(root / "flash/games/a/b.swf");
  EXPECT_TRUE(fs::is_directory(root / "flash/games/a"));
  EXPECT_FALSE(fs::exists(root / "flash/games/a/b.swf"));
}

TEST(GamePaths, OnlyAFileThatStartsAsAGameOfItsKindIsAGame) {
  struct Case {
    const char* path;
    std::string_view head;
    bool game;
  } cases[] = {
      {"/a/flash/x.swf", "FWS\x0a", true},
      {"/a/flash/x.swf", "CWS\x0a", true},
      {"/a/flash/x.SWF", "ZWS\x0d", true},
      {"/a/flash/x.swf", "RIFX", false},  // Shockwave under a Flash name
      {"/a/flash/x.swf", "<html><body>", false},
      {"/a/flash/x.swf", "", false},
      {"/a/flash/x.swf", "FW", false},
      {"/a/flash/x.dcr", "RIFX\0\0", true},
      {"/a/flash/x.dcr", "XFIR\0\0", true},
      {"/a/flash/x.dcr", "FWS\x0a", false},
      {"/a/flash/x.dxr", "XFIR", true},
      {"/a/flash/127.0.0.1_80/file/400", "CWS", true},  // no kind in the name: either will do
      {"/a/flash/127.0.0.1_80/file/400", "RIFX", true},
      {"/a/flash/127.0.0.1_80/file/400", "\x00\x01\x02", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::string(c.head));
    EXPECT_EQ(LooksLikeGameFile(c.path, c.head), c.game);
  }
}

TEST(GamePaths, AFreeNameKeepsTheFolderAndTheExtension) {
  std::set<std::string> taken;
  auto isTaken = [&](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(FreeFilePath("/a/flash/same.swf", isTaken), "/a/flash/same.swf");
  taken = {"/a/flash/same.swf", "/a/flash/same-2.swf"};
  EXPECT_EQ(FreeFilePath("/a/flash/same.swf", isTaken), "/a/flash/same-3.swf");
  taken = {"/a/fl.ash/file"};
  EXPECT_EQ(FreeFilePath("/a/fl.ash/file", isTaken), "/a/fl.ash/file-2");  // a dot in a folder is no extension
  EXPECT_EQ(FreeFilePath("/a/flash/x.swf", [](const std::string&) { return true; }), "");
}

// A game fetched again finds the stored file it repeats under any of its numbered names, and
// only a regular file with exactly its bytes.
TEST(GamePaths, AGameFetchedAgainFindsTheStoredFileItRepeats) {
  struct Case {
    const char* what;
    const char* first;   // same.swf
    const char* second;  // same-2.swf; nullptr: a link to a file holding the fetched bytes
    const char* fetched;  // same-3.swf, just written
    const char* stored;
  } cases[] = {
      {"repeats the second", "FWS-a", "FWS-b", "FWS-b", "same-2.swf"},
      {"repeats the first", "FWS-a", "FWS-b", "FWS-a", "same.swf"},
      {"repeats both: the first wins", "FWS-a", "FWS-a", "FWS-a", "same.swf"},
      {"a new game", "FWS-a", "FWS-b", "FWS-c", "same-3.swf"},
      {"same size, other bytes", "FWS-a", "FWS-b", "FWS-d", "same-3.swf"},
      {"a longer file starting alike", "FWS-a", "FWS-b", "FWS-b!", "same-3.swf"},
      // The link's own size is that of the file it names, 13 bytes.
      {"a link is no stored game", "FWS-a", nullptr, "FWS-c12345678", "same-3.swf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_TRUE(ReplaceFile(dir / "same.swf", c.first, {}));
    if (c.second) {
      ASSERT_TRUE(ReplaceFile(dir / "same-2.swf", c.second, {}));
    } else {
      ASSERT_TRUE(ReplaceFile(dir / "elsewhere.swf", c.fetched, {}));
      fs::create_symlink("elsewhere.swf", dir / "same-2.swf");
    }
    ASSERT_TRUE(ReplaceFile(dir / "same-3.swf", c.fetched, {}));
    EXPECT_EQ(StoredCopyOf(dir / "same.swf", dir / "same-3.swf"), dir / c.stored);
  }
}
