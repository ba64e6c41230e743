// The real main window on a screen the toolkit scales by 2 (GDK_SCALE=2): every web view, the
// six surfaces and a tab, draws its page at the screen's scale and lays it out over its whole
// logical width.
#include <gtest/gtest.h>

#include "platform/gui/web_context.h"
#include "tests/support/main_window_harness.h"

namespace {

class HiDpiTest : public MainWindowTest {
 protected:
  static void SetUpTestSuite() {
    // Before the display is opened, which reads it once.
    setenv("GDK_SCALE", "2", 1);
    MainWindowTest::SetUpTestSuite();
  }
};

// What the page in `view` says of its scale and width, and what it should say.
std::string PageScaleAndWidth(CHtmlViewEx& view) { return Eval(view, "devicePixelRatio + ' ' + innerWidth"); }
std::string ViewScaleAndWidth(CHtmlViewEx& view) { return "2 " + std::to_string(view.GetClientRect().Width()); }

}  // namespace

TEST(RenderDevice, NamedOnlyOnAnUnscaledScreen) {
  const struct {
    std::vector<std::string> names;
    int scale;
    std::string device;
  } cases[] = {
      {{"card1", "renderD129", "renderD128", "card0"}, 1, "/dev/dri/renderD128"},
      {{"card0"}, 1, "/dev/dri/none"},
      {{}, 1, "/dev/dri/none"},
      {{"renderD128"}, 2, ""},
      {{}, 2, ""},
      {{}, 3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RenderDeviceFileFor(c.names, c.scale), c.device) << c.names.size() << " names, scale " << c.scale;
}

TEST_F(HiDpiTest, EverySurfaceAndTabDrawsAtTheScreensScaleOverItsWholeWidth) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    ASSERT_EQ(gtk_widget_get_scale_factor(WidgetOf(&dlg)), 2) << "the toolkit does not scale this screen";
    CHtmlViewEx* tab = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/xiaoyouxi/indexs.html");
    ASSERT_TRUE(WaitFor([&] { return Loaded(*tab, portal.BaseUrl() + "/xiaoyouxi/indexs.html"); }, 60000));
    const struct {
      const char* name;
      CHtmlViewEx* view;
    } views[] = {
        {"top right", dlg.m_pTopRightView}, {"search box", dlg.m_pSearchView}, {"left pane", dlg.m_pListView},
        {"toolbar", dlg.m_pTopView},        {"login box", dlg.m_pLoginView},   {"tab", tab},
    };
    for (const auto& v : views) {
      EXPECT_TRUE(WaitFor([&] { return PageScaleAndWidth(*v.view) == ViewScaleAndWidth(*v.view); }, 10000))
          << v.name << ": the page says " << PageScaleAndWidth(*v.view) << ", the view is " << ViewScaleAndWidth(*v.view);
    }
    // The home view, behind the tab until the tab closes.
    dlg.SendMessage(WM_CLOSETAB, 1);
    ASSERT_TRUE(dlg.m_pHomeView->IsWindowVisible());
    EXPECT_TRUE(WaitFor([&] { return PageScaleAndWidth(*dlg.m_pHomeView) == ViewScaleAndWidth(*dlg.m_pHomeView); }, 10000))
        << "home: the page says " << PageScaleAndWidth(*dlg.m_pHomeView) << ", the view is "
        << ViewScaleAndWidth(*dlg.m_pHomeView);
  });
}
