#include "app/tray_icon.h"

#include <cstring>

#include "res/strings.h"

CTrayIcon::CTrayIcon(UINT id) {
  m_nid.uID = id;
  std::string tip = LoadResString(static_cast<int>(id));
  strncpy(m_nid.szTip, tip.c_str(), sizeof m_nid.szTip - 1);
}

CTrayIcon::~CTrayIcon() { SetIconById(0); }

void CTrayIcon::SetNotifyTarget(CWnd* wnd, UINT message) {
  m_nid.hWnd = wnd ? wnd->GetSafeHwnd() : 0;
  m_nid.uCallbackMessage = message;
}

BOOL CTrayIcon::SetIconById(UINT id) {
  HICON icon = nullptr;
  if (id != 0) {
    std::string tip = LoadResString(static_cast<int>(id));
    memset(m_nid.szTip, 0, sizeof m_nid.szTip);
    strncpy(m_nid.szTip, tip.c_str(), sizeof m_nid.szTip - 1);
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
  if (tooltip) {
    memset(m_nid.szTip, 0, sizeof m_nid.szTip);
    strncpy(m_nid.szTip, tooltip, sizeof m_nid.szTip - 1);
  }
  if (m_nid.szTip[0]) m_nid.uFlags |= NIF_TIP;
  if (m_nid.uCallbackMessage && m_nid.hWnd) m_nid.uFlags |= NIF_MESSAGE;
  BOOL ok = Shell_NotifyIcon(op, &m_nid);
  if (op == NIM_DELETE || !ok) m_nid.hIcon = nullptr;
  // The icon picture stays alive while the tray shows it; the one it replaced goes now.
  if (old && old != m_nid.hIcon) DestroyIcon(old);
  if (!ok && icon && icon != old) DestroyIcon(icon);
  return ok;
}
