// The standard controls, drawn by the platform: label, push button and tab strip.
#include "platform/controls.h"

#include <algorithm>
#include <utility>

#include "platform/gui/wnd_private.h"

namespace {
CBrush* AskParentBrush(CWnd* ctrl, CDC* dc) {
  CWnd* parent = ctrl->GetParent();
  if (!parent) return nullptr;
  return reinterpret_cast<CBrush*>(parent->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(ctrl)));
}

// Text measurement outside painting.
SIZE MeasureText(const CFont* font, const std::string& text) {
  static CBitmap scratch;
  static std::unique_ptr<CDC> dc = CDC::ForBitmap(scratch, 1, 1);
  dc->SelectFont(font);
  return dc->GetTextExtent(text);
}
}  // namespace

LRESULT CStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    CDC* dc = DCFromWParam(wParam);
    dc->SetBkMode(TRANSPARENT);
    CBrush* brush = AskParentBrush(this, dc);
    RECT rc = GetClientRect();
    if (brush) dc->FillRect(rc, brush);
    dc->SelectFont(GetFont());
    dc->DrawText(GetWindowText(), rc, DT_LEFT);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  // A label without SS_NOTIFY leaves the mouse to the window beneath it.
  if (msg == WM_NCHITTEST && !(GetStyle() & 0x0100)) return HTTRANSPARENT_RESULT;
  return CWnd::WindowProc(msg, wParam, lParam);
}

LRESULT CButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!m_bDown) {
        m_bDown = m_bInside = true;
        Invalidate(TRUE);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (m_bDown) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool inside = GetClientRect().Contains(p);
        if (inside != m_bInside) {
          m_bInside = inside;
          Invalidate(TRUE);
        }
      }
      return CWnd::WindowProc(msg, wParam, lParam);
    case WM_LBUTTONUP: {
      bool click = m_bDown && m_bInside;
      m_bDown = m_bInside = false;
      Invalidate(TRUE);
      if (click && GetParent())
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), static_cast<LPARAM>(GetSafeHwnd()));
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      DRAWITEMSTRUCT dis;
      dis.itemState = IsPressed() ? ODS_SELECTED : 0;
      dis.hwndItem = this;
      dis.pDC = DCFromWParam(wParam);
      dis.rcItem = GetClientRect();
      DrawItem(&dis);
      return 0;
    }
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

void CButton::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  bool pressed = dis->itemState & ODS_SELECTED;
  dc->FillSolidRect(dis->rcItem, RGB(240, 240, 240));
  dc->Draw3dRect(dis->rcItem, pressed ? RGB(160, 160, 160) : RGB(255, 255, 255),
                 pressed ? RGB(255, 255, 255) : RGB(160, 160, 160));
  dc->SetBkMode(TRANSPARENT);
  dc->SelectFont(GetFont());
  dc->DrawText(GetWindowText(), dis->rcItem, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

int CTabCtrl::TabWidth(const Item& item) const {
  constexpr int kPadding = 10;
  int index = static_cast<int>(&item - m_items.data());
  int w = MeasureText(GetFont(), item.text).cx + 2 * kPadding + ItemExtraWidth(index);
  return std::max(w, m_nMinWidth);
}

int CTabCtrl::InsertItem(int index, const std::string& text, LPARAM param) {
  index = std::clamp(index, 0, GetItemCount());
  m_items.insert(m_items.begin() + index, Item{text, param});
  if (m_nSel < 0) m_nSel = 0;
  else if (index <= m_nSel && GetItemCount() > 1) ++m_nSel;
  Invalidate(TRUE);
  return index;
}

BOOL CTabCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items.erase(m_items.begin() + index);
  if (index < m_nSel) --m_nSel;
  else if (index == m_nSel) m_nSel = -1;
  Invalidate(TRUE);
  return TRUE;
}

int CTabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return -1;
  int prev = m_nSel;
  m_nSel = index;
  Invalidate(TRUE);
  return prev;
}

LPARAM CTabCtrl::GetItemData(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[index].param : 0;
}

BOOL CTabCtrl::SetItemText(int index, const std::string& text) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items[index].text = text;
  Invalidate(TRUE);
  return TRUE;
}

std::string CTabCtrl::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[index].text : std::string();
}

SIZE CTabCtrl::SetItemSize(SIZE size) {
  SIZE prev = m_itemSize;
  m_itemSize = size;
  Invalidate(TRUE);
  return prev;
}

int CTabCtrl::SetMinTabWidth(int cx) { return std::exchange(m_nMinWidth, cx); }

BOOL CTabCtrl::GetItemRect(int index, RECT* rc) const {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  int x = 2;
  for (int i = 0; i < index; ++i) x += TabWidth(m_items[i]);
  *rc = {x, 2, x + TabWidth(m_items[index]), 2 + m_itemSize.cy};
  return TRUE;
}

int CTabCtrl::HitTest(POINT pt) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    RECT rc;
    GetItemRect(i, &rc);
    if (rc.Contains(pt)) return i;
  }
  return -1;
}

LRESULT CTabCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      int i = HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (i >= 0 && i != m_nSel) {
        m_nSel = i;
        Invalidate(TRUE);
        NMHDR nm;
        nm.hwndFrom = GetSafeHwnd();
        nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.code = TCN_SELCHANGE;
        if (GetParent())
          GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
      }
      return 0;
    }
    case WM_ERASEBKGND:
      DrawStripBackground(DCFromWParam(wParam), GetClientRect());
      return 1;
    case WM_PAINT: {
      CDC* dc = DCFromWParam(wParam);
      dc->SelectFont(GetFont());
      auto draw = [&](int i, UINT state) {
        DRAWITEMSTRUCT dis;
        dis.itemID = static_cast<UINT>(i);
        dis.itemState = state;
        dis.hwndItem = this;
        dis.pDC = dc;
        GetItemRect(i, &dis.rcItem);
        DrawItem(&dis);
      };
      // The selected tab is drawn last so that it lies over its neighbours.
      for (int i = GetItemCount() - 1; i >= 0; --i)
        if (i != m_nSel) draw(i, 0);
      if (m_nSel >= 0) draw(m_nSel, ODS_SELECTED);
      return 0;
    }
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

void CTabCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  RECT rc = dis->rcItem;
  bool sel = dis->itemState & ODS_SELECTED;
  dc->FillSolidRect(rc, sel ? RGB(255, 255, 255) : RGB(225, 232, 240));
  dc->Draw3dRect(rc, RGB(160, 170, 180), RGB(160, 170, 180));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(sel ? RGB(0, 0, 0) : RGB(109, 109, 109));
  RECT text{rc.left + 6, rc.top, rc.right - 6, rc.bottom};
  dc->DrawText(GetItemText(static_cast<int>(dis->itemID)), text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void CTabCtrl::DrawStripBackground(CDC*, const RECT&) {}
