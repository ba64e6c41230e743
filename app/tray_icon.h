// The notification-area icon of the main window: shows an icon resource, pops up the menu of the
// same number on a right click (and offers it, after a "显示窗口" item, to tray hosts that show
// menus themselves and may never report a left click), and puts the icon back when the tray host
// restarts. It watches
// the notification window's messages through a subclass hook, so the window itself still gets
// the icon's callback message after the icon has acted on it.
#pragma once
#include "app/subclass_wnd.h"
#include "platform/tray.h"
#include "platform/wnd.h"

// The number of the message the tray host's return is announced with.
extern const UINT WM_TASKBARCREATED;

class CTrayIcon;

class CTrayNotifyHook : public CSubclassWnd {
 public:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  CTrayIcon* m_pOwner = nullptr;
};

class CTrayIcon {
 public:
  explicit CTrayIcon(UINT id);
  virtual ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // The window and message that receive icon callbacks; nullptr = none.
  void SetNotifyTarget(CWnd* wnd, UINT message);
  // Shows icon resource `id` with string `id` as tooltip (0 removes the icon).
  BOOL SetIconById(UINT id);
  // Adds, changes or removes the icon; `tooltip` nullptr keeps the current one. FALSE when the
  // tray did not take the icon; it then counts as not shown.
  BOOL SetIconHandle(HICON icon, const char* tooltip);
  bool IsShown() const { return m_nid.hIcon != nullptr; }
  // Whether a tray host shows the icon now (it may have gone since the icon was added): only
  // then can the icon bring back a hidden window.
  bool InTray() const { return IsShown() && IsNotifyIconEmbedded(m_nid.hWnd, m_nid.uID); }

  // 1 when the event was handled (the right button's popup menu, a double click), else 0.
  virtual LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMsg);
  // Adds the icon again after the tray host has come back. Always 0.
  virtual LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);

  NOTIFYICONDATA m_nid;
  CTrayNotifyHook m_hookNotifyWnd;
  CTrayNotifyHook m_hookTopLevel;

 private:
  // Gives the tray the menu of the icon's number for hosts that show it themselves.
  void OfferMenu();
};
