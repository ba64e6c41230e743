// A global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus), for Wayland sessions, where no program may grab keys of its own. Private to
// platform/gui: desktop.cpp's RegisterHotKey uses it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

// The `version` property of the session portal's GlobalShortcuts interface; 0 when the session
// has no portal or its portal does not offer the interface (no backend of the desktop has it).
unsigned GlobalShortcutsPortalVersion();

// One shortcut held through the portal while the object lives: a session (CreateSession), the
// shortcut bound in it (BindShortcuts, with `trigger` as the preferred keys; the desktop may
// ask the user or let the user choose others), and each `Activated` signal posted to `hwnd` as
// WM_HOTKEY with `wParam` and `lParam`. When the portal refuses or fails a step, `lostMsg` is
// posted to `hwnd` once (nothing when it is 0). Everything runs on the toolkit's main loop.
class CPortalShortcut {
 public:
  CPortalShortcut(uintptr_t hwnd, WPARAM wParam, LPARAM lParam, const std::string& trigger,
                  const std::string& description, UINT lostMsg);
  ~CPortalShortcut();
  CPortalShortcut(const CPortalShortcut&) = delete;
  CPortalShortcut& operator=(const CPortalShortcut&) = delete;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};
