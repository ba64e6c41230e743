// The navigation rules of every view kind, driven by tables of addresses. A decision is rendered
// as one short line so each row states the whole expected outcome and nothing else may sneak in.
#include "browser/nav_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "settings/control_ids.h"
#include "settings/messages.h"
#include "settings/view_kinds.h"
#include "tests/support/app_settings.h"

namespace {

const NavAddresses kFixed = MakeNavAddresses("http://p.test", "http://reg.test");

// A posted message by its name, so an expectation says which message it means.
std::string MessageName(UINT message) {
  static const std::pair<UINT, const char*> kNames[] = {
      {WM_COMMAND, "WM_COMMAND"},           {WM_COLLECTGAME, "WM_COLLECTGAME"},
      {WM_RECOMMEND, "WM_RECOMMEND"},       {WM_HIDEMAIN, "WM_HIDEMAIN"},
      {WM_MANAGEFAVORITES, "WM_MANAGEFAVORITES"}, {WM_STARTLOGINTIMER, "WM_STARTLOGINTIMER"},
      {WM_DOWNLOADGAME, "WM_DOWNLOADGAME"},
  };
  for (const auto& [number, name] : kNames)
    if (number == message) return name;
  return std::to_string(message);
}

std::string Render(const NavDecision& d) {
  std::string s;
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
  if (d.newLeftPaneSection) add("section=" + std::to_string(*d.newLeftPaneSection));
  if (d.setHome) add("home=" + *d.setHome);
  if (d.cancel) add("cancel");
  if (d.openInTab) add("tab=" + *d.openInTab);
  if (d.goTo) add("goto=" + *d.goTo);
  if (d.refreshCurrent) add("refresh");
  if (d.post) add("post=" + MessageName(d.post->message) + "/" + std::to_string(d.post->wParam));
  if (!d.playPageFor.empty()) add("play=" + d.playPageFor);
  if (d.playPageFallback.setHome) add("else-home=" + *d.playPageFallback.setHome);
  if (d.playPageFallback.post) add("else-post=" + MessageName(d.playPageFallback.post->message));
  return s.empty() ? "proceed" : s;
}

struct Row {
  int kind;
  std::string address;
  std::string home;
  std::string expected;
};

void RunTable(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE("kind " + std::to_string(r.kind) + " address " + r.address + " home '" + r.home + "'");
    EXPECT_EQ(Render(DecideNavigation(r.kind, r.address, r.home, kFixed)), r.expected);
  }
}

const std::string kList = "file:///app/local/list.html";
const std::string kTop = "file:///app/local/top.html";

TEST(NavRules, LeftPane) {
  RunTable({
      // Section links set the section and load, because the page itself is on the pass list.
      {VIEW_LEFTPANE, kList + "#flash", "", "section=0 home=" + kList + "#flash"},
      {VIEW_LEFTPANE, kList + "#webgame", kList, "section=1"},
      {VIEW_LEFTPANE, kList + "#local", kList, "section=2"},
      {VIEW_LEFTPANE, kList + "#fav", kList, "section=3"},
      // The first fragment of the rule order wins, not the first in the address.
      {VIEW_LEFTPANE, kList + "#fav#flash", kList, "section=0"},
      // A match at the very first character does not count; the bare fragment is then no pass
      // address and goes to a tab like any other link.
      {VIEW_LEFTPANE, "#flash", kList, "cancel tab=#flash"},
      {VIEW_LEFTPANE, "FILE:///App/Local/List.HTML#FLASH", "", "section=0 home=FILE:///App/Local/List.HTML#FLASH"},
      // Both manage links post the same message.
      {VIEW_LEFTPANE, "vmrt://itemsmanage/gamelocal", kList, "cancel post=WM_MANAGEFAVORITES/0"},
      {VIEW_LEFTPANE, "vmrt://itemsmanage/gamefavorites", kList, "cancel post=WM_MANAGEFAVORITES/0"},
      // Our scheme never loads in the pane, even when it carries a pass word.
      {VIEW_LEFTPANE, "vmrt://itemsmanage/login", kList, "cancel post=WM_MANAGEFAVORITES/0"},
      {VIEW_LEFTPANE, "vmrt://other/list.html", kList, "cancel tab=vmrt://other/list.html"},
      // Frames of the sections load in place; game links open in a tab with their own spelling,
      // because a local path on this system is case-sensitive.
      {VIEW_LEFTPANE, "http://p.test/soft/left_flash.htm", kList, "proceed"},
      {VIEW_LEFTPANE, "http://p.test/game/12.html", kList, "cancel tab=http://p.test/game/12.html"},
      {VIEW_LEFTPANE, "file:///home/Ann/Velmorant/flash/Game.swf", kList,
       "cancel tab=file:///home/Ann/Velmorant/flash/Game.swf"},
  });
  for (const char* word : {"left", "login", "list.html", "lsearch"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Render(DecideNavigation(VIEW_LEFTPANE, std::string("http://x.test/") + word, "h", kFixed)), "proceed");
  }
}

TEST(NavRules, Toolbar) {
  RunTable({
      {VIEW_TOOLBAR, kTop + "#leftbar", kTop, "cancel post=WM_COMMAND/" + std::to_string(IDC_BTN_LEFTBAR)},
      {VIEW_TOOLBAR, kTop + "#refresh", kTop, "cancel refresh"},
      {VIEW_TOOLBAR, kTop + "#collect", kTop, "cancel post=WM_COLLECTGAME/0"},
      {VIEW_TOOLBAR, kTop + "#comment", kTop, "cancel post=WM_RECOMMEND/0"},
      {VIEW_TOOLBAR, kTop + "#minimize", kTop, "cancel post=WM_HIDEMAIN/0"},
      {VIEW_TOOLBAR, kTop + "#down", kTop, "cancel post=WM_DOWNLOADGAME/0"},
      {VIEW_TOOLBAR, kTop + "#DOWN", kTop, "cancel post=WM_DOWNLOADGAME/0"},
      // Rule order decides, not the position in the address.
      {VIEW_TOOLBAR, kTop + "#down#collect", kTop, "cancel post=WM_COLLECTGAME/0"},
      {VIEW_TOOLBAR, "#down", kTop, "proceed"},
      {VIEW_TOOLBAR, "http://p.test/help.html", kTop, "proceed"},
  });
}

TEST(NavRules, LoginBox) {
  const std::string ls = kFixed.loginStatus;
  RunTable({
      {VIEW_LOGIN, ls, ls, "proceed"},
      {VIEW_LOGIN, "HTTP://P.TEST/home/LoginStatus.php", ls, "proceed"},
      {VIEW_LOGIN, kFixed.regRef, ls, "proceed"},
      {VIEW_LOGIN, kFixed.logout, ls, "proceed"},
      {VIEW_LOGIN, kFixed.logout + "&t=1", ls, "proceed"},
      // REGISTER without its suffix and the member home are dropped; the box goes back.
      {VIEW_LOGIN, kFixed.reg, ls, "cancel goto=" + ls},
      {VIEW_LOGIN, kFixed.homeIndex, ls, "cancel goto=" + ls},
      // Any other page goes to a tab and the box goes back.
      {VIEW_LOGIN, "http://p.test/home/space.php?uid=3", ls, "cancel tab=http://p.test/home/space.php?uid=3 goto=" + ls},
      {VIEW_LOGIN, "http://p.test/x?r=index.php", ls, "cancel tab=http://p.test/x?r=index.php goto=" + ls},
      // The index.php go-to does not end the table: the logout rule still ends it, and the
      // navigation stays cancelled by the go-to.
      {VIEW_LOGIN, kFixed.logout + "&r=index.php", ls, "cancel goto=" + ls},
  });
}

TEST(NavRules, SearchBoxLetsEverythingThrough) {
  RunTable({
      {VIEW_SEARCH, "http://p.test/search.php?q=1", "h", "proceed"},
      {VIEW_SEARCH, kTop + "#down", "h", "proceed"},
      {VIEW_SEARCH, "http://p.test/a.swf", "", "proceed"},
      {VIEW_SEARCH, "vmrt://itemsmanage/gamelocal", "h", "proceed"},
  });
}

TEST(NavRules, ContentViews) {
  const std::string home = "http://p.test/game/7/";
  for (int kind : {VIEW_TAB, VIEW_HOME, VIEW_TOPRIGHT, 42}) {
    SCOPED_TRACE(kind);
    RunTable({
        // Category folders open their index page in a tab, after trailing separators go.
        {kind, "http://p.test/xiaoyouxi/", home, "cancel tab=http://p.test/xiaoyouxi/indexs.html"},
        {kind, "http://p.test/qipaihtml//", home, "cancel tab=http://p.test/qipaihtml/indexs.html"},
        {kind, "http://p.test/tiyuhtml/\\", home, "cancel tab=http://p.test/tiyuhtml/indexs.html"},
        // The single letter "s" makes everything under /s a category address.
        {kind, "http://p.test/search.php?q=1", home, "cancel tab=http://p.test/search.php?q=1/indexs.html"},
        // Category pages are replaced in place by their "s.html" variant, which then loads.
        {kind, "http://p.test/dongzuohtml/12.html", home, "cancel goto=http://p.test/dongzuohtml/12s.html"},
        {kind, "http://p.test/dongzuohtml/12s.html", home, "proceed"},
        {kind, "http://p.test/dongzuohtml/12s.html", "", "home=http://p.test/dongzuohtml/12s.html"},
        {kind, "http://p.test/", home, "cancel goto=http://p.test/indexs.html"},
        {kind, "HTTP://P.TEST/", home, "cancel goto=http://p.test/indexs.html"},
        {kind, kFixed.regSuccess, home, "cancel goto=" + home},
        {kind, kFixed.regSuccess, "", "cancel"},
        // A view opened on the page itself shows it: its home is where it already goes.
        {kind, kFixed.regSuccess, kFixed.regSuccess, "proceed"},
        {kind, "HTTP://P.TEST/home/RegSuccess.htm", "http://p.test/HOME/regsuccess.htm", "proceed"},
        // Game files go to a play page; without a page they load with the tail rule.
        {kind, "http://p.test/g/a.swf", home, "play=http://p.test/g/a.swf"},
        {kind, "http://p.test/g/A.SWF", "", "play=http://p.test/g/A.SWF else-home=http://p.test/g/A.SWF"},
        {kind, "file:///home/Ann/flash/b.dcr", home, "play=file:///home/Ann/flash/b.dcr"},
        {kind, "http://p.test/g/a.swf?x=1", home, "proceed"},
        // The tail: home while empty, the login timer after a registration request.
        {kind, "http://p.test/game/7/", "", "home=http://p.test/game/7/"},
        {kind, "http://p.test/indexs.html", home, "proceed"},
        {kind, kFixed.regRef, home, "post=WM_STARTLOGINTIMER/0"},
        {kind, kFixed.regRef, "", "home=" + kFixed.regRef + " post=WM_STARTLOGINTIMER/0"},
        {kind, "http://other.test/", home, "proceed"},
    });
  }
}

TEST(NavRules, EveryCategoryWordOpensItsIndex) {
  for (const char* word : {"chengrenhtml", "dongzuohtml", "ertonghtml", "maoxianhtml", "minjiehtml",
                           "qipaihtml", "shejihtml", "shuangrenhtml", "tiyuhtml", "xiuxianhtml",
                           "yizhihtml", "s", "xiaoyouxi"}) {
    SCOPED_TRACE(word);
    std::string root = "http://p.test/" + std::string(word);
    EXPECT_TRUE(IsCategoryAddress(root + "/", kFixed.portalRoot));
    EXPECT_EQ(Render(DecideNavigation(VIEW_TAB, root + "/", "h", kFixed)), "cancel tab=" + root + "/indexs.html");
  }
  EXPECT_FALSE(IsCategoryAddress("http://p.test/game/", kFixed.portalRoot));
  EXPECT_FALSE(IsCategoryAddress("http://other.test/xiaoyouxi/", kFixed.portalRoot));
}

TEST(NavRules, PlayPageResolution) {
  NavDecision d = DecideNavigation(VIEW_TAB, "http://p.test/g/a.swf", "", kFixed);
  // A written page replaces the game address.
  EXPECT_EQ(Render(ResolvePlayPage(d, "/app/flash/play1.htm")), "cancel goto=/app/flash/play1.htm");
  // No page: the navigation goes on to the game itself instead of asking again and again.
  EXPECT_EQ(Render(ResolvePlayPage(d, "http://p.test/g/a.swf")), "home=http://p.test/g/a.swf");
  // A decision without a game passes through untouched.
  NavDecision plain = DecideNavigation(VIEW_TAB, "http://p.test/x.html", "", kFixed);
  EXPECT_EQ(Render(ResolvePlayPage(plain, "anything")), "home=http://p.test/x.html");
}

TEST(NavRules, RegistrationServiceReturnsHomeOnce) {
  const std::string reg = "http://reg.test/webvmrt/webuserreg";
  struct Case {
    std::string completed, home;
    bool returned;  // the view's flag before the step
    std::optional<std::string> target;
    bool returnedAfter;
  };
  for (const Case& c : std::vector<Case>{
           {reg + "?u=1", "http://p.test/game/7/", false, "http://p.test/game/7/gm.htm", false},
           {"HTTP://REG.TEST/WebVmrt/WebUserReg", "http://p.test/game/7/", false, "http://p.test/game/7/gm.htm", false},
           // A target off the service ends the flow by itself: it is never held back.
           {reg, "http://p.test/game/7/", true, "http://p.test/game/7/gm.htm", true},
           {"http://p.test/game/7/", "http://p.test/game/7/", false, std::nullopt, false},
           {reg, "", false, std::nullopt, false},
           // A view whose home is on the service: once to its "gm.htm" page, never again.
           {reg, reg, false, reg + "gm.htm", true},
           {reg + "gm.htm", reg, true, std::nullopt, true},
           {reg + "?other", reg, true, std::nullopt, true},
           {reg, "http://reg.test/webvmrt/webuserre", false, "http://reg.test/webvmrt/webuserregm.htm", true},
       }) {
    SCOPED_TRACE(c.completed + " home " + c.home);
    bool returned = c.returned;
    EXPECT_EQ(RegistrationReturnTarget(c.completed, c.home, returned, kFixed), c.target);
    EXPECT_EQ(returned, c.returnedAfter);
  }
  // Following the go-to of every completed document: one return, never a loop.
  for (const std::string& home : {std::string("http://p.test/g/"), reg, reg + "/", std::string("http://reg.test/x")}) {
    std::string at = reg;
    bool returned = false;
    int returns = 0;
    while (auto next = RegistrationReturnTarget(at, home, returned, kFixed)) {
      at = *next;
      ASSERT_LT(++returns, 2) << home;
    }
    EXPECT_EQ(returns, 1) << home;
  }
}

TEST(NavRules, DispatcherUsesTheSettings) {
  SavedSettings saved;
  PortalBase = "http://g.test";
  RegServiceBase = "http://r.test";
  EXPECT_EQ(Render(DecideNavigation(VIEW_HOME, "http://G.test/", "h")), "cancel goto=http://g.test/indexs.html");
  bool returned = false;
  EXPECT_EQ(RegistrationReturnTarget("http://r.test/webvmrt/webuserreg", "http://g.test/a/", returned),
            std::optional<std::string>("http://g.test/a/gm.htm"));
}

}  // namespace

// A view the rules keep sending elsewhere gets a few such navigations in a row; then the rules
// stand aside until the user presses something in the view or the view has been quiet a while.
TEST(CRuleNavigationStreak, AFewInARowThenNoneUntilInputOrAQuietWhile) {
  const int kMax = CRuleNavigationStreak::kMaxInARow;
  const uint64_t kQuiet = CRuleNavigationStreak::kQuietMs;
  CRuleNavigationStreak streak;
  for (int i = 0; i < kMax; ++i) EXPECT_TRUE(streak.Take(0, 100 * i)) << i;
  EXPECT_FALSE(streak.Take(0, 100 * kMax));
  EXPECT_FALSE(streak.Take(0, 100 * kMax + 1));
  // The user's press in the view starts a new row.
  EXPECT_TRUE(streak.Take(3, 2000));
  for (int i = 1; i < kMax; ++i) EXPECT_TRUE(streak.Take(3, 2000 + i)) << i;
  EXPECT_FALSE(streak.Take(3, 2000 + kMax));
  // Refusals do not keep the row going: a quiet while after the last rule-made navigation ends it.
  EXPECT_FALSE(streak.Take(3, 2000 + kMax - 1 + kQuiet));
  EXPECT_TRUE(streak.Take(3, 2000 + kMax + kQuiet));
  // Navigations spaced just within the quiet while are one row.
  CRuleNavigationStreak slow;
  for (int i = 0; i < kMax; ++i) EXPECT_TRUE(slow.Take(0, i * kQuiet)) << i;
  EXPECT_FALSE(slow.Take(0, kMax * kQuiet));
}
