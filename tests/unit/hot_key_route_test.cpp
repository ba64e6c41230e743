// How the global hot key is had on each kind of desktop, and the key's two written forms.
#include <gtest/gtest.h>

#include "platform/desktop.h"

TEST(ChooseHotKeyRoute, GrabsOnX11AndAsksThePortalInAWaylandSession) {
  struct Case {
    bool x11Display, waylandSession;
    unsigned portalVersion;
    HotKeyRoute route;
  };
  const Case cases[] = {
      {true, false, 0, HotKeyRoute::kKeyGrab},
      {true, false, 1, HotKeyRoute::kKeyGrab},  // an X11 desktop's grab needs no portal
      {true, true, 1, HotKeyRoute::kPortal},    // XWayland in a Wayland session
      {false, true, 2, HotKeyRoute::kPortal},
      {true, true, 0, HotKeyRoute::kKeyGrabOwnWindows},
      {false, true, 0, HotKeyRoute::kNone},
      {false, false, 1, HotKeyRoute::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseHotKeyRoute(c.x11Display, c.waylandSession, c.portalVersion), c.route)
        << c.x11Display << c.waylandSession << c.portalVersion;
}

TEST(HotKeyText, WritesTheToolkitsAcceleratorAndThePortalsTrigger) {
  struct Case {
    UINT modifiers, vk;
    const char* accelerator;
    const char* trigger;
  };
  const Case cases[] = {
      {MOD_CONTROL, 'D', "<Ctrl>d", "CTRL+d"},
      {MOD_CONTROL | MOD_SHIFT | MOD_ALT, '7', "<Ctrl><Alt><Shift>7", "CTRL+ALT+SHIFT+7"},
      {0, 'Z', "z", "z"},
      {MOD_CONTROL, 0x70, "", ""},  // a function key has no name here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotKeyText(c.modifiers, c.vk, false), c.accelerator) << c.accelerator;
    EXPECT_EQ(HotKeyText(c.modifiers, c.vk, true), c.trigger) << c.trigger;
  }
}
