#include "controls/browser_tab_ctrl.h"

#include "settings/messages.h"

namespace {
constexpr COLORREF kLine = RGB(99, 160, 212);
constexpr COLORREF kSelected = RGB(255, 255, 255);
constexpr COLORREF kUnselectedTop = RGB(226, 240, 250);
constexpr COLORREF kUnselectedText = RGB(90, 100, 110);
}  // namespace

bool CBrowserTabCtrl::InCloseBox(int index, const RECT& item, POINT pt) {
  if (index < 1) return false;
  RECT box{item.right - 22, item.top, item.right - 4, item.top + 18};
  return box.Contains(pt);
}

BOOL CBrowserTabCtrl::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_LBUTTONDOWN || pMsg->hwnd != GetSafeHwnd()) return FALSE;
  POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
  int index = HitTest(pt);
  RECT item;
  if (index < 1 || !GetItemRect(index, &item) || !InCloseBox(index, item, pt)) return FALSE;
  // Posted to the window that owns the strip, so that the tab is closed after this press has been
  // handled completely.
  if (CWnd* owner = GetParent()) owner->PostMessage(WM_CLOSETAB, static_cast<WPARAM>(index), 0);
  return TRUE;
}

void CBrowserTabCtrl::DrawStripBackground(CDC* dc, const RECT& rc) {
  int sel = GetCurSel();
  RECT selRect{};
  if (sel >= 0) GetItemRect(sel, &selRect);
  int y = 2 + 22;  // under the row of tabs
  // The line under the row is interrupted beneath the selected tab.
  if (sel >= 0) {
    dc->FillSolidRect({rc.left, y, selRect.left + 1, y + 1}, kLine);
    dc->FillSolidRect({selRect.right - 1, y, rc.right, y + 1}, kLine);
  } else {
    dc->FillSolidRect({rc.left, y, rc.right, y + 1}, kLine);
  }
}

void CBrowserTabCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  RECT rc = dis->rcItem;
  int index = static_cast<int>(dis->itemID);
  bool sel = dis->itemState & ODS_SELECTED;
  RECT body{rc.left, rc.top + (sel ? 0 : 2), rc.right, rc.bottom + (sel ? 1 : 0)};
  dc->FillSolidRect(body, sel ? kSelected : kUnselectedTop);
  dc->FillSolidRect({body.left, body.top, body.right, body.top + 1}, kLine);
  dc->FillSolidRect({body.left, body.top, body.left + 1, body.bottom}, kLine);
  dc->FillSolidRect({body.right - 1, body.top, body.right, body.bottom}, kLine);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(sel ? RGB(0, 0, 0) : kUnselectedText);
  RECT text{rc.left + 8, body.top, rc.right - (index >= 1 ? 24 : 8), body.bottom};
  dc->DrawText(GetItemText(index), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (index < 1) return;
  if (!m_bCloseLoaded) {
    m_bCloseLoaded = true;
    if (m_bmpClose.LoadBitmap(131)) m_bmpClose.MakeTransparent(RGB(255, 0, 255));
  }
  int cell = sel ? 0 : 1;
  dc->StretchBlt(rc.right - 21, rc.top + 3, 16, 16, m_bmpClose, cell * 16, 0, 16, 16);
}
