#include "controls/browser_tab_ctrl.h"

#include "settings/messages.h"

bool CBrowserTabCtrl::InCloseBox(int index, const RECT& item, POINT pt) {
  if (index < 1) return false;
  RECT box{item.right - 22, item.top - 1, item.right - 4, item.top + 18};
  return box.Contains(pt);
}

BOOL CBrowserTabCtrl::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_LBUTTONDOWN || pMsg->hwnd != GetSafeHwnd()) return FALSE;
  POINT pt{LOWORD(static_cast<uintptr_t>(pMsg->lParam)), HIWORD(static_cast<uintptr_t>(pMsg->lParam))};
  int index = HitTest(pt);
  RECT item;
  if (index < 1 || !GetItemRect(index, &item) || !InCloseBox(index, item, pt)) return FALSE;
  // Posted to the window that owns the strip, so that the tab is closed after this press has been
  // handled completely.
  if (CWnd* owner = GetParent()) owner->PostMessage(WM_CLOSETAB, static_cast<WPARAM>(index), 0);
  return TRUE;
}
