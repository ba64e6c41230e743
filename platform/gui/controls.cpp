// The standard controls, drawn by the platform: label, push button and tab strip.
#include "platform/controls.h"

#include <algorithm>
#include <utility>

#include "platform/gui/wnd_private.h"
#include "platform/gui/wnd_gtk.h"

namespace {
// The parent answers WM_CTLCOLOR with a brush pointer cast to the message result. Null, from a
// missing parent or a zero answer, means the caller fills no background.
CBrush* AskParentBrush(CWnd* ctrl, CDC* dc) {
  CWnd* parent = ctrl->GetParent();
  if (!parent) return nullptr;
  return reinterpret_cast<CBrush*>(parent->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(ctrl)));
}

// Text measurement outside painting.
SIZE MeasureText(const CFont* font, const std::string& text) {
  // One 1x1 bitmap and its device context are made on the first call and kept, as measuring needs
  // a font but no drawing area. The font is selected on each call because the previous caller's is
  // still in place.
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
    // The parent is asked before the text is drawn, because its handler receives this same device
    // context and can change the colours used on it.
    CBrush* brush = AskParentBrush(this, dc);
    RECT rc = GetClientRect();
    if (brush) dc->FillRect(rc, brush);
    dc->SelectFont(GetFont());
    dc->DrawText(GetWindowText(), rc, DT_LEFT);
    return 0;
  }
  // Reports the background as handled; WM_PAINT fills it with the parent's brush.
  if (msg == WM_ERASEBKGND) return 1;
  // A label without SS_NOTIFY leaves the mouse to the window beneath it.
  if (msg == WM_NCHITTEST && !(GetStyle() & 0x0100)) return HTTRANSPARENT_RESULT;
  return CWnd::WindowProc(msg, wParam, lParam);
}

// A press sets m_bDown until the release, while m_bInside follows whether the pointer is over the
// button. Dragging off and back therefore changes the look without ending the press, and a release
// counts as a click when both flags are set.
LRESULT CButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    // The second press of two quick clicks arrives as a double click; handling it as a press lets
    // its release count as a click too.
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
      // The outcome is taken before the flags are cleared. The parent is told last and nothing
      // touches the button afterwards, so its handler finds the button already released.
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
  // Light above and dark below looks raised; swapping the two colours makes the button look
  // sunken.
  dc->Draw3dRect(dis->rcItem, pressed ? RGB(160, 160, 160) : RGB(255, 255, 255),
                 pressed ? RGB(255, 255, 255) : RGB(160, 160, 160));
  dc->SetBkMode(TRANSPARENT);
  dc->SelectFont(GetFont());
  dc->DrawText(GetWindowText(), dis->rcItem, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

namespace {
constexpr int kStripLeft = 2;   // the first tab's left edge
constexpr int kArrowWidth = 16;  // each of the two scroll arrows
}  // namespace

// Otherwise a tab is as wide as its text plus 10 pixels on each side, but not below the minimum: a
// 30-pixel text with a minimum of 60 gives max(50, 60) = 60. The index is not checked here.
int CTabCtrl::TabWidth(int index) const {
  // Owner-drawn and fixed-width strips give every tab the item size's width.
  if ((GetStyle() & (TCS_OWNERDRAWFIXED | TCS_FIXEDWIDTH)) && m_itemSize.cx > 0) return m_itemSize.cx;
  constexpr int kPadding = 10;
  int w = MeasureText(GetFont(), m_items[static_cast<size_t>(index)].text).cx + 2 * kPadding;
  return std::max(w, m_nMinWidth);
}

// Left edge of a tab as if the strip were not scrolled. An index equal to the item count gives the
// end of the last tab: three tabs of 50 start at 2, 52 and 102 and end at 152.
int CTabCtrl::TabOffset(int index) const {
  int x = kStripLeft;
  for (int i = 0; i < index; ++i) x += TabWidth(i);
  return x;
}

bool CTabCtrl::IsScrolling() const {
  // Compares the unscrolled end with the full width, so the answer does not depend on m_nFirst or
  // on the room the arrows take.
  return GetItemCount() > 0 && TabOffset(GetItemCount()) > GetClientRect().Width();
}

// The last tabs that fit beside the arrows: scrolling further would only show empty strip.
int CTabCtrl::MaxFirst() const {
  // Counts back from the last tab, which is accepted even if it is too wide. Five tabs of 50 in a
  // strip of 200 have 200 - 32 - 2 = 166 pixels of room; tabs 4, 3 and 2 use 150 and a fourth
  // would need 200, so the result is 2.
  if (!IsScrolling()) return 0;
  int room = GetClientRect().Width() - 2 * kArrowWidth - kStripLeft;
  int first = GetItemCount() - 1;
  int used = TabWidth(first);
  while (first > 0 && used + TabWidth(first - 1) <= room) used += TabWidth(--first);
  return first;
}

void CTabCtrl::KeepSelectionVisible() {
  // When everything fits, MaxFirst is 0 and this undoes earlier scrolling.
  m_nFirst = std::clamp(m_nFirst, 0, MaxFirst());
  if (m_nSel < 0 || !IsScrolling()) return;
  if (m_nSel < m_nFirst) {
    m_nFirst = m_nSel;
    return;
  }
  // Scrolls on just until the selected tab ends before the arrows. With five tabs of 50 in 200
  // pixels, tab 3 selected and m_nFirst 0, its right edge is 202 against a limit of 168; with
  // m_nFirst 1 it is 152, so the loop stops there.
  int right = GetClientRect().Width() - 2 * kArrowWidth;
  while (m_nFirst < m_nSel && m_nFirst < MaxFirst() &&
         TabOffset(m_nSel + 1) - TabOffset(m_nFirst) + kStripLeft > right)
    ++m_nFirst;
}

RECT CTabCtrl::ScrollArrowRect(bool right) const {
  if (!IsScrolling()) return {};
  int w = GetClientRect().Width();
  int h = std::max(m_itemSize.cy - 2, 8);
  // The arrows share the right end of the strip: at a width of 200 the left one covers 168 to 184
  // and the right one 184 to 200.
  int left = w - 2 * kArrowWidth + (right ? kArrowWidth : 0);
  return {left, kStripLeft, left + kArrowWidth, kStripLeft + h};
}

int CTabCtrl::InsertItem(int index, const std::string& text, LPARAM param) {
  index = std::clamp(index, 0, GetItemCount());
  m_items.insert(m_items.begin() + index, Item{text, param});
  // With no selection, tab 0 becomes selected. Otherwise a tab inserted at or before the selected
  // one moves the index up, so the same item stays selected.
  if (m_nSel < 0) m_nSel = 0;
  else if (index <= m_nSel && GetItemCount() > 1) ++m_nSel;
  KeepSelectionVisible();
  Invalidate(TRUE);
  return index;
}

BOOL CTabCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items.erase(m_items.begin() + index);
  // The index follows the selected item when an earlier tab goes. Deleting the selected tab itself
  // leaves no selection (-1); no neighbour is chosen and the parent is not notified.
  if (index < m_nSel) --m_nSel;
  else if (index == m_nSel) m_nSel = -1;
  // With fewer tabs the furthest scroll position may be lower, or scrolling may end altogether.
  m_nFirst = std::clamp(m_nFirst, 0, MaxFirst());
  Invalidate(TRUE);
  return TRUE;
}

// Returns the previous selection; -1 means either a bad index or that nothing was selected before.
// Unlike a click, this sends no TCN_SELCHANGE.
int CTabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return -1;
  int prev = m_nSel;
  m_nSel = index;
  KeepSelectionVisible();
  Invalidate(TRUE);
  return prev;
}

LPARAM CTabCtrl::GetItemData(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].param : 0;
}

BOOL CTabCtrl::SetItemData(int index, LPARAM param) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items[static_cast<size_t>(index)].param = param;
  return TRUE;
}

BOOL CTabCtrl::SetItemText(int index, const std::string& text) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  m_items[static_cast<size_t>(index)].text = text;
  Invalidate(TRUE);
  return TRUE;
}

std::string CTabCtrl::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].text : std::string();
}

SIZE CTabCtrl::SetItemSize(SIZE size) {
  SIZE prev = m_itemSize;
  m_itemSize = size;
  // The size can change the tab widths, and with them whether the strip scrolls and how far.
  KeepSelectionVisible();
  Invalidate(TRUE);
  return prev;
}

int CTabCtrl::SetMinTabWidth(int cx) { return std::exchange(m_nMinWidth, cx); }

CImageList* CTabCtrl::SetImageList(CImageList* list) {
  Invalidate(TRUE);
  return std::exchange(m_pImageList, list);
}

BOOL CTabCtrl::GetItemRect(int index, RECT* rc) const {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  // Shifts the strip so that tab m_nFirst starts at kStripLeft. With tabs of 50 and m_nFirst 2 the
  // shift is 100: tab 3 starts at 52, and tab 1 at -48, out of view.
  int x = TabOffset(index) - (TabOffset(m_nFirst) - kStripLeft);
  *rc = {x, kStripLeft, x + TabWidth(index), kStripLeft + m_itemSize.cy};
  return TRUE;
}

int CTabCtrl::HitTest(POINT pt) const {
  // Tabs can reach beneath the arrows, so that area is ruled out first. The search starts at
  // m_nFirst because earlier tabs are scrolled off.
  if (IsScrolling() && pt.x >= GetClientRect().Width() - 2 * kArrowWidth) return -1;
  for (int i = m_nFirst; i < GetItemCount(); ++i) {
    RECT rc;
    GetItemRect(i, &rc);
    if (rc.Contains(pt)) return i;
  }
  return -1;
}

LRESULT CTabCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The arrows are tried before the tabs. A click scrolls by one tab and stops at either end;
      // the selection is not brought back into view here, so it may scroll out of sight.
      for (bool right : {false, true}) {
        if (!ScrollArrowRect(right).Contains(pt)) continue;
        m_nFirst = std::clamp(m_nFirst + (right ? 1 : -1), 0, MaxFirst());
        Invalidate(TRUE);
        return 0;
      }
      int i = HitTest(pt);
      // Clicking the tab already selected changes nothing and sends nothing.
      if (i >= 0 && i != m_nSel) {
        m_nSel = i;
        KeepSelectionVisible();
        Invalidate(TRUE);
        // The parent is notified after m_nSel has changed, so a handler asking for the selection
        // gets the new one. The record lives on this stack and is valid only during the
        // SendMessage call.
        NMHDR nm;
        nm.hwndFrom = GetSafeHwnd();
        nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.code = TCN_SELCHANGE;
        if (GetParent())
          GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
      }
      return 0;
    }
    case WM_SIZE:
      // A new width changes how many tabs fit, so the scroll position is corrected before the base
      // class handles the message.
      KeepSelectionVisible();
      return CWnd::WindowProc(msg, wParam, lParam);
    case WM_ERASEBKGND:
      DrawStripBackground(DCFromWParam(wParam), GetClientRect());
      return 1;
    case WM_PAINT: {
      CDC* dc = DCFromWParam(wParam);
      dc->SelectFont(GetFont());
      auto draw = [&](int i, UINT state) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_TAB;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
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
      // With a selection of -1 the loop above has already drawn all the tabs.
      if (m_nSel >= 0) draw(m_nSel, ODS_SELECTED);
      return 0;
    }
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

void CTabCtrl::PaintOverlay(CDC* dc) {
  if (!IsScrolling()) return;
  // Two small raised buttons with a triangle each, grey when that way cannot scroll further.
  for (bool right : {false, true}) {
    RECT r = ScrollArrowRect(right);
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(r, GetSysColor(COLOR_BTNHILIGHT), GetSysColor(COLOR_BTNSHADOW));
    bool can = right ? m_nFirst < MaxFirst() : m_nFirst > 0;
    COLORREF c = can ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNSHADOW);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Builds the triangle from four one-pixel columns with heights 7, 5, 3 and 1. The right arrow
    // runs from cx - 2 to its tip at cx + 1, the left one from cx + 1 to its tip at cx - 2.
    for (int k = 0; k < 4; ++k) {
      int x = right ? cx - 2 + k : cx + 1 - k;
      dc->FillSolidRect({x, cy - 3 + k, x + 1, cy + 4 - k}, c);
    }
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
  // Text too wide for the tab ends in an ellipsis, and DT_NOPREFIX shows an "&" as it is instead
  // of underlining the next letter.
  dc->DrawText(GetItemText(static_cast<int>(dis->itemID)), text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void CTabCtrl::DrawStripBackground(CDC*, const RECT&) {}

BOOL CCheckButton::Create(CWnd* parent, const RECT& rc, int id, DWORD style, const std::string& text,
                          CCheckButton* groupWith) {
  DWORD type = style & BS_TYPEMASK;
  GtkWidget* w = nullptr;
  if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    // A radio button joins the group of groupWith; a null leader, also used when groupWith is not
    // a radio button, starts a new group. GTK then keeps one button of the group active.
    GtkRadioButton* leader = groupWith && groupWith->IsRadio() ? GTK_RADIO_BUTTON(WidgetOf(groupWith)) : nullptr;
    w = gtk_radio_button_new_with_label_from_widget(leader, text.c_str());
  } else {
    w = gtk_check_button_new_with_label(text.c_str());
  }
  Impl()->style = style | WS_CHILD | WS_VISIBLE;
  Impl()->text = text;
  if (!AttachChildWidget(this, parent, w, rc, id)) return FALSE;
  return TRUE;
}

// Also false before Create, when there is no widget, so Create can test groupWith before casting
// its widget.
bool CCheckButton::IsRadio() const { return WidgetOf(this) && GTK_IS_RADIO_BUTTON(WidgetOf(this)); }

int CCheckButton::GetCheck() const {
  GtkWidget* w = WidgetOf(this);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? BST_CHECKED : BST_UNCHECKED;
}

void CCheckButton::SetCheck(int state) {
  // States other than BST_CHECKED clear the button. GTK emits its toggled signal when the state
  // changes, just as for a user's click, and does not clear the active radio button of a group
  // unless another one is set.
  if (GtkWidget* w = WidgetOf(this)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), state == BST_CHECKED);
}

