/*
 * Keeps one notification icon in step with m_nid, whose hIcon doubles as the record of whether the
 * icon is shown. Icon changes go through SetIconHandle, which picks the add, modify or delete
 * request and takes ownership of the handle it is given. Subclass hooks bring messages back: the
 * icon's callback reaches OnTrayNotify, and the taskbar's return reaches OnTaskbarCreated.
 * SetNotifyTarget has to come before the icon is added for that request to carry a window and
 * message.
 */
#include "app/tray_icon.h"

#include <cstring>

#include "platform/desktop.h"
#include "platform/menu.h"
#include "res/menus.h"
#include "res/strings.h"

const UINT WM_TASKBARCREATED = RegisterWindowMessage("TaskbarCreated");

namespace {
void SetTip(NOTIFYICONDATA& nid, const std::string& tip) {
  memset(nid.szTip, 0, sizeof nid.szTip);
  strncpy(nid.szTip, tip.c_str(), sizeof nid.szTip - 1);
}
}  // namespace

LRESULT CTrayNotifyHook::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // An unset callback number is 0, which would match WM_NULL; the window comparison keeps the
  // top-level hook from taking an equally numbered message for the icon's.
  if (msg == m_pOwner->m_nid.uCallbackMessage && m_pOwner->m_nid.uCallbackMessage != 0 &&
      m_hWnd == m_pOwner->m_nid.hWnd)
    m_pOwner->OnTrayNotify(wParam, lParam);
  else if (msg == WM_TASKBARCREATED)
    m_pOwner->OnTaskbarCreated(wParam, lParam);
  // The window itself still gets the message.
  return CSubclassWnd::OnMessage(msg, wParam, lParam);
}

CTrayIcon::CTrayIcon(UINT id) {
  m_nid.uID = id;
  m_hookNotifyWnd.m_pOwner = this;
  m_hookTopLevel.m_pOwner = this;
  SetTip(m_nid, LoadResString(static_cast<int>(id)));
}

CTrayIcon::~CTrayIcon() { SetIconById(0); }

void CTrayIcon::SetNotifyTarget(CWnd* wnd, UINT message) {
  m_nid.hWnd = wnd ? wnd->GetSafeHwnd() : 0;
  m_nid.uCallbackMessage = message;
  if (!wnd) {
    m_hookNotifyWnd.Subclass(0);
    return;
  }
  m_hookNotifyWnd.Subclass(0);
  m_hookNotifyWnd.Subclass(wnd->GetSafeHwnd());
  CWnd* top = wnd->GetTopLevelParent();
  // When the window is its own top level, the first hook already sees both messages.
  if (top != wnd) {
    m_hookTopLevel.Subclass(0);
    m_hookTopLevel.Subclass(top ? top->GetSafeHwnd() : 0);
  }
}

BOOL CTrayIcon::SetIconById(UINT id) {
  HICON icon = nullptr;
  if (id != 0) {
    SetTip(m_nid, LoadResString(static_cast<int>(id)));
    icon = LoadIconResource(static_cast<int>(id));
  }
  return SetIconHandle(icon, nullptr);
}

BOOL CTrayIcon::SetIconHandle(HICON icon, const char* tooltip) {
  DWORD op;
  m_nid.uFlags = 0;
  HICON old = m_nid.hIcon;
  if (icon) {
    op = m_nid.hIcon ? NIM_MODIFY : NIM_ADD;
    m_nid.hIcon = icon;
    m_nid.uFlags = NIF_ICON;
  } else {
    if (!m_nid.hIcon) return TRUE;
    op = NIM_DELETE;
  }
  if (tooltip) SetTip(m_nid, tooltip);
  if (m_nid.szTip[0]) m_nid.uFlags |= NIF_TIP;
  if (m_nid.uCallbackMessage && m_nid.hWnd) m_nid.uFlags |= NIF_MESSAGE;
  BOOL ok = Shell_NotifyIcon(op, &m_nid);
  // A refused modify clears hIcon too: with A shown and B refused, both handles are destroyed
  // below and the next icon is added afresh.
  if (op == NIM_DELETE || !ok) m_nid.hIcon = nullptr;
  if (ok && op == NIM_ADD) OfferMenu();
  // The icon picture stays alive while the tray shows it; the one it replaced goes now.
  if (old && old != m_nid.hIcon) DestroyIcon(old);
  // If the handle already shown was passed again, the line above has destroyed it.
  if (!ok && icon && icon != old) DestroyIcon(icon);
  return ok;
}

LRESULT CTrayIcon::OnTrayNotify(WPARAM id, LPARAM mouseMsg) {
  if (id != m_nid.uID) return 0;
  if (mouseMsg != WM_RBUTTONUP && mouseMsg != WM_LBUTTONDBLCLK) return 0;
  CMenu menu;
  if (!LoadMenuResource(static_cast<int>(m_nid.uID), menu)) return 0;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) {
    menu.DestroyMenu();
    return 0;
  }
  if (mouseMsg == WM_RBUTTONUP) {
    popup->SetDefaultItem(0, TRUE);
    POINT pt = GetCursorPos();
    CWnd* owner = CWnd::FromHandle(m_nid.hWnd);
    SetForegroundWindow(owner);
    if (owner) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, pt.x, pt.y, owner);
  }
  menu.DestroyMenu();
  return 1;
}

void CTrayIcon::OfferMenu() {
  CMenu menu;
  if (!LoadMenuResource(static_cast<int>(m_nid.uID), menu)) return;
  if (CMenu* popup = menu.GetSubMenu(0)) SetNotifyIconMenu(m_nid.hWnd, m_nid.uID, *popup, kTrayShowWindowText);
  menu.DestroyMenu();
}

LRESULT CTrayIcon::OnTaskbarCreated(WPARAM, LPARAM) {
  HICON icon = m_nid.hIcon;
  // With hIcon cleared, SetIconHandle chooses NIM_ADD and sees no old handle to destroy.
  m_nid.hIcon = nullptr;
  if (icon) SetIconHandle(icon, nullptr);
  return 0;
}
