// The skinned look of the real main window as it reaches the screen: the tab strip painted from
// the skin folder (240-pixel tabs, close boxes, the line under the row) and the title-bar buttons
// idle, hovered and pressed. Screenshots go to $VM_SCREENSHOT_DIR (default /tmp).
#include <cstdlib>

#include "controls/skin.h"
#include "tests/support/main_window_harness.h"

namespace {

class SkinnedWindowTest : public MainWindowTest {};

// The screen's pixels now (the root window).
GdkPixbuf* Screen() {
  GdkWindow* root = gdk_get_default_root_window();
  return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
}

// The screen's pixels once `shows` holds for them (the last look after 5 s otherwise): what the
// toolkit paints reaches the screen a little after the change that asks for it.
GdkPixbuf* ScreenOnce(const std::function<bool(GdkPixbuf*)>& shows) {
  GdkPixbuf* shot = nullptr;
  WaitFor([&] {
    if (shot) g_object_unref(shot);
    shot = Screen();
    return shows(shot);
  }, 5000);
  return shot;
}

COLORREF PixelAt(GdkPixbuf* pb, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * gdk_pixbuf_get_n_channels(pb);
  return RGB(p[0], p[1], p[2]);
}

void Save(GdkPixbuf* pb, const std::string& name, RECT crop) {
  const char* dir = getenv("VM_SCREENSHOT_DIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
  crop.left = std::max(crop.left, 0);
  crop.top = std::max(crop.top, 0);
  crop.right = std::min(crop.right, gdk_pixbuf_get_width(pb));
  crop.bottom = std::min(crop.bottom, gdk_pixbuf_get_height(pb));
  GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(pb, crop.left, crop.top, crop.Width(), crop.Height());
  gdk_pixbuf_save(part, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(part);
}

TEST_F(SkinnedWindowTest, TabStripAndButtonsArePaintedFromTheSkin) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    EXPECT_EQ(g_crSkinBorder, RGB(86, 156, 206)) << "the shipped skin.ini sets the line colour";
    dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/game/1.html");
    dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/game/2.html");
    dlg.m_tabBrowser.SetItemText(1, "A & B game with a very long caption indeed");
    dlg.m_tabBrowser.SetCurSel(1);
    dlg.m_tabs.ShowSelectedTab();
    RECT strip = dlg.m_tabBrowser.GetWindowRect();
    RECT r1;
    ASSERT_TRUE(dlg.m_tabBrowser.GetItemRect(1, &r1));
    EXPECT_EQ(r1.Width(), 240);
    GdkPixbuf* shot = nullptr;
    auto at = [&](int x, int y) { return PixelAt(shot, strip.left + x, strip.top + y); };
    // Looked at once the selected tab has been painted.
    shot = ScreenOnce([&](GdkPixbuf* pb) {
      return PixelAt(pb, strip.left + r1.left + 60, strip.top + r1.top + 3) == dlg.m_tabBrowser.m_bmpSelMid.GetPixel(3, 2);
    });
    // The strip's own pixels on the screen: the selected tab's middle piece, the background at
    // the right end, the line beside the selected tab and its gap beneath it.
    EXPECT_EQ(at(r1.left + 60, r1.top + 3), dlg.m_tabBrowser.m_bmpSelMid.GetPixel(3, 2));
    EXPECT_EQ(at(strip.Width() - 3, 2), dlg.m_tabBrowser.m_bmpBack.GetPixel(1, 2));
    EXPECT_EQ(at(r1.left, r1.bottom + 3), g_crSkinBorder);
    EXPECT_EQ(at(strip.Width() - 3, r1.bottom + 3), g_crSkinBorder);
    EXPECT_NE(at(r1.left + 60, r1.bottom + 3), g_crSkinBorder);
    RECT top{strip.left - 190, 0, std::min(strip.right, strip.left + 820), strip.bottom + 40};
    Save(shot, "skinned-tabs.png", top);
    g_object_unref(shot);

    // The close button idle, hovered and pressed (released elsewhere, so nothing is clicked).
    RECT b = dlg.m_btnClose.GetWindowRect();
    RECT around{b.left - 90, b.top - 4, b.right + 4, b.bottom + 40};
    std::string centre = std::to_string((b.left + b.right) / 2) + " " + std::to_string((b.top + b.bottom) / 2);
    Run("xdotool mousemove 5 400");
    // Idle: neither lit nor pressed, as painted on the screen.
    shot = ScreenOnce([&](GdkPixbuf* pb) {
      return !dlg.m_btnClose.m_bHover && PixelAt(pb, b.left, b.top) != GetSysColor(COLOR_BTNHILIGHT);
    });
    Save(shot, "buttons-idle.png", around);
    g_object_unref(shot);
    Run("xdotool mousemove " + centre);
    // A warp alone brings the pointer in without a motion event; a real pointer always moves.
    Run("xdotool mousemove_relative 1 1");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_btnClose.m_bHover != FALSE; }));
    shot = ScreenOnce([&](GdkPixbuf* pb) { return PixelAt(pb, b.left, b.top) == GetSysColor(COLOR_BTNHILIGHT); });
    Save(shot, "buttons-hover.png", around);
    EXPECT_EQ(PixelAt(shot, b.left, b.top), GetSysColor(COLOR_BTNHILIGHT)) << "raised edge while hovered";
    g_object_unref(shot);
    Run("xdotool mousedown 1");
    shot = ScreenOnce([&](GdkPixbuf* pb) { return PixelAt(pb, b.left, b.top) == GetSysColor(COLOR_BTNSHADOW); });
    Save(shot, "buttons-pressed.png", around);
    EXPECT_EQ(PixelAt(shot, b.left, b.top), GetSysColor(COLOR_BTNSHADOW)) << "sunken edge while pressed";
    g_object_unref(shot);
    Run("xdotool mousemove 5 400 mouseup 1");
    // The release has been taken once the button no longer counts itself pressed.
    EXPECT_TRUE(WaitFor([&] { return !dlg.m_btnClose.m_bPressed; }, 5000));
    EXPECT_TRUE(dlg.IsWindowVisible()) << "a press released elsewhere is no click";
  });
}

}  // namespace
