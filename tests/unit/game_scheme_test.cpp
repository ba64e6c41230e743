// The decisions of the games' and player's schemes.
#include <gtest/gtest.h>

#include "player/game_scheme.h"

namespace {

using Steps = std::vector<std::string>;

// The expected steps are percent-decoded, and the dot checks must hold after decoding: "%2e%2e" is
// refused just like "..". An encoded slash never acts as a separator, so "..%2fb.swf" is refused
// instead of becoming two steps. Query and fragment are cut off, and doubled slashes add no empty
// step.
TEST(GameScheme, AddressesNameStepsBelowTheGamesFolderAndNothingElse) {
  struct Case {
    const char* uri;
    std::optional<Steps> steps;
  } cases[] = {
      {"vmflash://local/qiqiu.swf", Steps{"qiqiu.swf"}},
      {"vmflash://local/Games/%E5%B0%8F%20Square.swf?x=1#f", Steps{"Games", "\xE5\xB0\x8F Square.swf"}},
      {"vmflash://local//a//b.swf", Steps{"a", "b.swf"}},
      {"vmflash://local/a/../b.swf", std::nullopt},
      {"vmflash://local/%2e%2e/b.swf", std::nullopt},
      {"vmflash://local/..%2fb.swf", std::nullopt},
      {"vmflash://local/./b.swf", std::nullopt},
      {"vmflash://local/%00.swf", std::nullopt},
      {"vmflash://local/%zz.swf", std::nullopt},
      {"vmflash://local/%4", std::nullopt},
      {"vmflash://local/", std::nullopt},
      {"vmflash://refused/home/u/secret.txt", std::nullopt},
      {"VMFLASH://local/a.swf", std::nullopt},
      {"file:///home/u/AppDir/flash/a.swf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GameSchemeSteps(c.uri), c.steps) << c.uri;
}

// A plain path is encoded as it stands, while a file URL is decoded first and then encoded again.
// That is why "a%23b.swf" keeps its %23: a bare # would start a fragment, which GameSchemeSteps
// drops. The folder has to match up to a slash, or "flash-other" would pass as "flash".
TEST(GameScheme, LocalGamesGetAnAddressWithoutTheUsersFolders) {
  const std::string flash = "/home/u/Velmorant App/flash";
  struct Case {
    std::string local;
    // Empty when the file gets no address.
    std::string address;
  } cases[] = {
      {flash + "/qiqiu.swf", "vmflash://local/qiqiu.swf"},
      {flash + "/Games/小 Square.swf", "vmflash://local/Games/%E5%B0%8F%20Square.swf"},
      {"file:///home/u/Velmorant%20App/flash/a%23b.swf", "vmflash://local/a%23b.swf"},
      {"file://localhost/home/u/Velmorant%20App/flash/a.swf", "vmflash://local/a.swf"},
      // Navigation addresses reach the play page lower-cased.
      {"file:///home/u/velmorant%20app/FLASH/a.swf", "vmflash://local/a.swf"},
      {flash + "/../secret.swf", ""},
      {flash, ""},
      {flash + "-other/a.swf", ""},
      {"/home/u/other/a.swf", ""},
      {"file://evil.example/home/u/Velmorant%20App/flash/a.swf", ""},
      {"file:///home/u/Velmorant%20App/flash/%zz.swf", ""},
      {"http://127.0.0.1/flash/a.swf", ""},
      {"flash/a.swf", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GameSchemeAddressOf(flash, c.local), c.address) << c.local;
  // Every path starts with an empty prefix, so without a games folder even "/a.swf" would
  // otherwise count as lying inside it.
  EXPECT_EQ(GameSchemeAddressOf("", "/a.swf"), "");
}

TEST(GameScheme, APlayPageReadsOnlyItsGamesFolder) {
  struct Case {
    // Both are step lists as GameSchemeSteps returns them, with the file name last.
    Steps game, file;
    bool allowed;
  } cases[] = {
      {{"a.swf"}, {"a.swf"}, true},
      {{"a.swf"}, {"A.SWF"}, true},
      // A game directly in the games' folder reads no other game, play page or folder of it.
      {{"a.swf"}, {"b.xml"}, false},
      {{"a.swf"}, {"play1.htm"}, false},
      {{"a.swf"}, {"Sub", "b.xml"}, false},
      {{"a.swf"}, {"a.swf", "x"}, false},
      {{"Games", "a.swf"}, {"games", "b.png"}, true},
      {{"Games", "a.swf"}, {"b.png"}, false},
      {{"Games", "a.swf"}, {"Other", "b.png"}, false},
      {{}, {"a.swf"}, false},
  };
  // The message calls back(), so each row needs at least one step in file; game may be empty.
  for (const Case& c : cases) EXPECT_EQ(GameFileAllowed(c.game, c.file), c.allowed) << c.file.back();
}

// The handler's own check, apart from the engine's: only a view showing a local page, asking
// with no web origin, is answered.
TEST(GameScheme, OnlyLocalPagesWithoutAWebOriginAreAnswered) {
  struct Case {
    const char* page;
    // nullptr stands for a request that carries no origin at all.
    const char* origin;
    bool answered;
  } cases[] = {
      {"file:///home/u/AppDir/flash/play1.htm", nullptr, true},
      {"file:///home/u/AppDir/flash/play1.htm", "null", true},
      {"file:///home/u/AppDir/local/list.html", "file://", true},
      {"file:///home/u/AppDir/flash/play1.htm", "http://evil.example", false},
      {"http://127.0.0.1:18080/indexs.html", nullptr, false},
      {"http://127.0.0.1:18080/indexs.html", "null", false},
      {"about:blank", nullptr, false},
      {"", nullptr, false},
  };
  // Streaming a null char pointer is not allowed, hence the "-" in the message.
  for (const Case& c : cases)
    EXPECT_EQ(GameRequestFromLocalPage(c.page, c.origin), c.answered) << c.page << " " << (c.origin ? c.origin : "-");
}

TEST(GameScheme, FilesAreNeverServedAsDocumentsThatRunScript) {
  // These return C strings, so STREQ compares the text where EXPECT_EQ would compare pointers.
  EXPECT_STREQ(GameFileTypeOf("a.SWF"), "application/x-shockwave-flash");
  EXPECT_STREQ(GameFileTypeOf("a.dcr"), "application/x-director");
  EXPECT_STREQ(GameFileTypeOf("a.jpeg"), "image/jpeg");
  // Markup and script types get the generic binary type, which an engine does not render as a
  // page.
  for (const char* name : {"a.htm", "a.html", "a.xml", "a.svg", "a.js", "a.xhtml", "a"})
    EXPECT_STREQ(GameFileTypeOf(name), "application/octet-stream") << name;
  // A player file is one plain name; an extension is not required.
  for (const char* name : {"ruffle.js", "core.ruffle.0a1b.wasm", "LICENSE_MIT"}) EXPECT_TRUE(PlayerFileNameAllowed(name));
  for (const char* name : {"", ".hidden", "../x.js", "a/b.js", "a%2fb.js", "a b.js"})
    EXPECT_FALSE(PlayerFileNameAllowed(name)) << name;
}

}  // namespace
