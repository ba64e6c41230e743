// The system's browser view reports what its rules decided to the owner the main window would
// be, here a fake one: no main window exists in these tests.
#include "browser/html_view_ex.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "browser/view_owner.h"
#include "platform/gui/wnd_gtk.h"
#include "tests/support/portal_fixture.h"
#include "settings/control_ids.h"
#include "settings/view_kinds.h"

namespace {

struct Posted {
  UINT msg;
  WPARAM wParam;
  bool operator==(const Posted&) const = default;
};

class FakeOwner : public CViewOwner {
 public:
  std::vector<std::string> opened;
  std::vector<Posted> posted;
  int refreshes = 0;
  CHtmlViewEx* NewWindowView(CHtmlViewEx*, bool) override {
    opened.push_back("");
    return nullptr;
  }
  std::string PageInPlaceOfUnavailable(CHtmlViewEx*, const std::string&, int) override { return ""; }
  std::string SavePathForDownload(CHtmlViewEx*, const std::string&, const std::string&, bool) override { return ""; }

 protected:
  void ActOn(CHtmlViewEx*, ViewReport& report) override {
    if (report.openInTab) opened.push_back(*report.openInTab);
    if (report.refreshCurrent) ++refreshes;
    if (report.post) posted.push_back({report.post->message, report.post->wParam});
  }
};

const std::map<std::string, std::string> kSite = {
    {"bar.html",
     "<html><body><a id=leftbar href='#leftbar'>left</a><a id=refresh href='#refresh'>refresh</a>"
     "<a id=collect href='#collect'>collect</a></body></html>"},
    {"list.html",
     "<html><body><a id=game href='/games/one.html'>game</a>"
     "</body></html>"},
    {"content.html", "<html><body><a id=popup target=_blank href='/games/two.html'>popup</a></body></html>"},
};

class ViewHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }
  void SetUp() override {
    site = std::make_unique<TempSite>(kSite);
    portal = std::make_unique<PortalServer>(site->Dir());
    ASSERT_TRUE(portal->Started());
    ASSERT_TRUE(parent.CreateTopLevel("view host test", RECT{0, 0, 600, 400}, WS_VISIBLE));
  }
  void TearDown() override {
    parent.DestroyWindow();
  }

  // A view of `kind` showing `path` (the view deletes itself when its window goes).
  CHtmlViewEx* Show(int kind, const std::string& path) {
    auto* v = new CHtmlViewEx;
    EXPECT_TRUE(v->Create(&parent, RECT{0, 0, 500, 300}, 100, nullptr));
    v->m_nKind = kind;
    v->m_pOwner = owned ? &host : nullptr;
    v->Navigate(portal->BaseUrl() + "/" + path);
    WebKitWebView* web = WEBKIT_WEB_VIEW(WidgetOf(v));
    EXPECT_TRUE(PumpMessagesUntil([&] { return v->HasShownADocument() && !webkit_web_view_is_loading(web); }, 15000));
    return v;
  }
  static void Click(CHtmlViewEx* v, const std::string& id) {
    std::string script = "document.getElementById('" + id + "').click()";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(WidgetOf(v)), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // What the views reported so far, carried out (a real owner's window does it on a message).
  bool Reported(const std::function<bool()>& done) {
    host.ActOnReports();
    return done();
  }

  FakeOwner host;
  bool owned = true;
  std::unique_ptr<TempSite> site;
  std::unique_ptr<PortalServer> portal;
  CWnd parent;
};

TEST_F(ViewHostTest, ToolbarActionsReachTheHost) {
  CHtmlViewEx* bar = Show(VIEW_TOOLBAR, "bar.html");
  Click(bar, "leftbar");
  Click(bar, "collect");
  Click(bar, "refresh");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Reported([&] { return host.refreshes == 1 && host.posted.size() == 2; }); }, 10000));
  EXPECT_EQ(host.posted, (std::vector<Posted>{{WM_COMMAND, IDC_BTN_LEFTBAR}, {WM_COLLECTGAME, 0}}));
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(ViewHostTest, LeftPaneLinksAndNewWindowsAskTheHostForTabs) {
  CHtmlViewEx* pane = Show(VIEW_LEFTPANE, "list.html");
  Click(pane, "game");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Reported([&] { return !host.opened.empty(); }); }, 10000));
  EXPECT_EQ(host.opened[0], portal->BaseUrl() + "/games/one.html");
  // A content page's new window asks for a tab without an address; the host here gives none.
  CHtmlViewEx* content = Show(VIEW_TAB, "content.html");
  Click(content, "popup");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Reported([&] { return host.opened.size() >= 2; }); }, 10000));
  EXPECT_EQ(host.opened[1], "");
}

TEST_F(ViewHostTest, WithoutAnOwnerTheViewActsAlone) {
  owned = false;
  CHtmlViewEx* bar = Show(VIEW_TOOLBAR, "bar.html");
  Click(bar, "leftbar");
  // The click is still cancelled (the page stays), and nothing reaches the owner of other views.
  PumpMessagesUntil([&] { return Reported([] { return false; }); }, 500);
  EXPECT_TRUE(host.posted.empty());
  EXPECT_EQ(bar->GetLocationURL(), portal->BaseUrl() + "/bar.html");
}

}  // namespace
