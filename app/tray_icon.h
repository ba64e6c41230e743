// The notification-area icon of the main window: shows icon 128 and forwards clicks to the main
// window as its callback message. (The right-button menu and the shell restart arrive with the
// subclass hook chain.)
#pragma once
#include "platform/tray.h"
#include "platform/wnd.h"

class CTrayIcon {
 public:
  explicit CTrayIcon(UINT id);
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // The window and message that receive icon callbacks; nullptr = none.
  void SetNotifyTarget(CWnd* wnd, UINT message);
  // Shows icon resource `id` (0 removes the icon).
  BOOL SetIconById(UINT id);
  BOOL SetIconHandle(HICON icon, const char* tooltip);
  bool IsShown() const { return m_nid.hIcon != nullptr; }

 private:
  NOTIFYICONDATA m_nid;
};
