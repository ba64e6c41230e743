// What the window shows while the portal cannot be reached: which surfaces show their own page,
// the pages' text with outside text escaped, and the retry schedule.
#include "app/offline_pages.h"

#include <gtest/gtest.h>

#include "settings/messages.h"
#include "settings/view_kinds.h"

TEST(OfflinePages, RetryDelayDoublesFromFiveSecondsToFiveMinutes) {
  const unsigned expected[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000};
  for (int attempt = 0; attempt < 8; ++attempt) EXPECT_EQ(PortalRetryDelayMs(attempt), expected[attempt]) << attempt;
  EXPECT_EQ(PortalRetryDelayMs(1000), 300000u);
  // A shorter first delay doubles the same way, to the same longest.
  EXPECT_EQ(PortalRetryDelayMs(2, 1000), 4000u);
  EXPECT_EQ(PortalRetryDelayMs(1000, 1000), 300000u);
}

TEST(OfflinePages, WhichSurfaceShowsItsOwnPage) {
  const std::string portal = "http://p.test:8080";
  const std::string home = portal + "/indexs.html";
  struct Case {
    int kind;
    std::string url;
    int status;
    bool own;
  } cases[] = {
      {VIEW_HOME, home, 0, true},
      {VIEW_HOME, "HTTP://P.TEST:8080/other.html", 0, true},  // any portal page without an answer
      {VIEW_HOME, home, 503, true},
      {VIEW_HOME, portal + "/other.html", 500, false},  // a server error elsewhere is the server's page
      {VIEW_HOME, home, 404, false},
      {VIEW_LOGIN, home, 0, true},
      {VIEW_SEARCH, home, 0, true},
      {VIEW_TOPRIGHT, home, 0, true},
      {VIEW_TAB, portal + "/xiaoyouxi/101s.html", 0, true},  // a tab the user opened too
      {VIEW_TAB, "http://other.test/a.html", 0, false},     // another site's failure is the engine's
      {VIEW_LEFTPANE, home, 0, false},
      {VIEW_TOOLBAR, home, 0, false},
      {VIEW_HOME, "http://other.test/indexs.html", 0, false},
      {VIEW_HOME, "http://p.test:80801/indexs.html", 0, false},  // a longer port is another server
      {VIEW_HOME, portal, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.url + " " + std::to_string(c.status));
    EXPECT_EQ(ShowsOfflinePage(c.kind, c.url, home, c.status, portal), c.own);
  }
}

TEST(OfflinePages, SurfacePagesAreQuietChineseText) {
  for (int kind : {VIEW_LOGIN, VIEW_SEARCH, VIEW_TOPRIGHT}) {
    std::string page = BuildOfflineSurfacePage(kind);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(page.find("<a "), std::string::npos);
  }
  EXPECT_NE(BuildOfflineSurfacePage(VIEW_SEARCH).find("搜索暂不可用"), std::string::npos);
}

TEST(OfflinePages, HomePageEscapesNamesAndAddressesAndLinksOnlyLocalGames) {
  std::vector<GameItem> games = {
      {"/home/u/app/flash/qiqiu.swf", "彩虹气球"},
      {"/home/u/app/flash/a b#c?d%e\"f.swf", "<script>alert(1)</script>&"},
      {"http://p.test/d/x.swf", "网页上的\"游戏\""},
      {"", "没有地址"},
  };
  std::string page = BuildOfflineHomePage(games, "http://p.test/indexs.html?a=1&b=\"2\"");
  EXPECT_NE(page.find("<a class=\"retry\" id=\"retry\" href=\"http://p.test/indexs.html?a=1&amp;b=&quot;2&quot;\">重试</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<a class=\"game\" target=\"_blank\" href=\"file:///home/u/app/flash/qiqiu.swf\">彩虹气球</a>"),
            std::string::npos);
  EXPECT_NE(page.find("href=\"file:///home/u/app/flash/a%20b%23c%3Fd%25e%22f.swf\">&lt;script&gt;alert(1)&lt;/script&gt;&amp;</a>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  // A game that is not a local file is named without a link; one without an address not at all.
  EXPECT_NE(page.find("<li>网页上的&quot;游戏&quot;</li>"), std::string::npos);
  EXPECT_EQ(page.find("http://p.test/d/x.swf"), std::string::npos);
  EXPECT_EQ(page.find("没有地址"), std::string::npos);

  EXPECT_NE(BuildOfflineHomePage({}, "http://p.test/indexs.html").find("还没有下载的游戏"), std::string::npos);
}
