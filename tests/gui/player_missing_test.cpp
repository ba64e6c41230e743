// An installation without the Flash player (built with VELMORANT_PLAYER=OFF, or its player
// folder removed): a Flash play page tells the user why the game cannot run instead of staying
// blank, and pages without a Flash game are left alone. A process of its own, because the page
// scripts are chosen once per process from the application folder of its first view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/settings.h"
#include "player/play_page.h"
#include "player_harness.h"
#include "player_swf.h"
#include "tests/support/app_settings.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

TEST(PlayerMissing, FlashPlayPageShowsANoticeAndOtherPagesNone) {
  SavedSettings saved;
  TempFolder folder("VmNoPlayerApp.");
  ASSERT_FALSE(folder.path.empty());
  const fs::path app(folder.path);
  fs::create_directories(app / "flash" / "Games");
  std::ofstream(app / "flash" / "Games" / "square.swf", std::ios::binary) << MakeMovingSquareSwf();
  AppDir = app.string();

  const std::string notice =
      "const n = document.getElementById('vm-flash-notice');"
      "return n && n.offsetWidth > 0 ? n.textContent : 'none';";
  PageWindow win(app.string(), Scripts::Content);
  std::string page = PlayPagePath((app / "flash" / "Games" / "square.swf").string());
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run(notice), "此系统未安装 Flash 播放器，无法运行此游戏。");

  // A Shockwave page keeps its own notice, and a page without a game gets none.
  page = PlayPagePath((app / "flash" / "Games" / "old.dcr").string());
  ASSERT_TRUE(win.LoadHtmlFile(page));
  EXPECT_EQ(win.Run(notice), "none");
  EXPECT_EQ(win.Run("return String(!!document.getElementById('vm-shockwave-notice'));"), "true");
  std::ofstream(app / "plain.html") << "<html><body><p>no game here</p></body></html>";
  ASSERT_TRUE(win.LoadHtmlFile((app / "plain.html").string()));
  EXPECT_EQ(win.Run(notice), "none");
}

}  // namespace
