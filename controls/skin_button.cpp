/*
 * Paints an icon button from its pressed, hover and transparent flags, and updates them as window
 * messages arrive. Mouse moves go through OnMouseMove, which can start hover; leaving, losing the
 * focus or a cancelled mode ends it through CancelHover. A change of hover invalidates the window,
 * and DrawItem then paints background, border and icon in that order. Because the button is kept
 * owner-drawn, its default-button state lives in m_bDefault and not in the style. The object owns
 * its two icons and the cached picture of the parent.
 */
#include "controls/skin_button.h"

namespace {
// On failure img is left untouched, so the handle still has to be destroyed by the caller.
bool FillImage(IconImage& img, HICON icon) {
  int cx = 0, cy = 0;
  if (!GetIconSize(icon, &cx, &cy)) return false;
  img.hIcon = icon;
  img.width = static_cast<unsigned>(cx);
  img.height = static_cast<unsigned>(cy);
  return true;
}
}  // namespace

POINT SkinIconOrigin(const RECT& rc, SIZE icon, bool pressed) {
  // Integer division truncates toward zero, which for an odd difference is toward the top-left.
  POINT p{rc.left + (rc.Width() - icon.cx) / 2, rc.top + (rc.Height() - icon.cy) / 2};
  if (pressed) ++p.x, ++p.y;
  return p;
}

CSkinButton::~CSkinButton() {
  FreeIcons();
  DropSnapshot();
}

void CSkinButton::FreeIcons() {
  DestroyIcon(m_iconActive.hIcon);
  DestroyIcon(m_iconIdle.hIcon);
  m_iconActive = {};
  m_iconIdle = {};
}

// The device context goes before the bitmap it draws into; plain member destruction would take
// them the other way round, as m_bmpParentBack is declared last.
void CSkinButton::DropSnapshot() {
  m_dcParentBack.reset();
  m_bmpParentBack.DeleteObject();
}

int CSkinButton::SetIcons(int idActive, int cxActive, int cyActive, int idIdle, int cxIdle, int cyIdle) {
  HICON active = LoadIconResource(idActive, cxActive, cyActive);
  HICON idle = idIdle ? LoadIconResource(idIdle, cxIdle, cyIdle) : nullptr;
  return SetIconHandles(active, idle);
}

// Takes ownership of both handles: they are destroyed here on failure, otherwise by the next call
// or the destructor. Without an active icon the idle one is dropped too and the result is still 0,
// leaving a button without a picture.
int CSkinButton::SetIconHandles(HICON active, HICON idle) {
  FreeIcons();
  if (!active) {
    DestroyIcon(idle);
    Invalidate(TRUE);
    return 0;
  }
  if (!FillImage(m_iconActive, active) || (idle && !FillImage(m_iconIdle, idle))) {
    DestroyIcon(active);
    DestroyIcon(idle);
    // m_iconActive may already hold a handle destroyed above; clearing both records keeps
    // FreeIcons from destroying it again.
    m_iconActive = {};
    m_iconIdle = {};
    return 1;
  }
  Invalidate(TRUE);
  return 0;
}

void CSkinButton::SetTransparent(BOOL bRepaint) {
  m_bTransparent = TRUE;
  DropSnapshot();
  if (bRepaint) Invalidate(TRUE);
}

void CSkinButton::CancelHover() {
  if (!m_bHover) return;
  m_bHover = FALSE;
  Invalidate(TRUE);
}

void CSkinButton::PreSubclassWindow() {
  // Must be read before the type bits are replaced below, since an owner-drawn style no longer
  // says whether the button is the default one.
  if ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) m_bDefault = TRUE;
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

BOOL CSkinButton::PreTranslateMessage(MSG* pMsg) {
  // A double click counts as a second click.
  if (pMsg->message == WM_LBUTTONDBLCLK && pMsg->hwnd == GetSafeHwnd()) pMsg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(pMsg);
}

void CSkinButton::OnMouseMove(WPARAM keys, LPARAM point) {
  POINT pt{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  ClientToScreen(&pt);
  // A move can arrive for a point outside the button while the mouse is captured, so the window
  // really under the pointer decides.
  CWnd* under = WindowFromPoint(pt);
  // Hover does not begin during a drag that started elsewhere; once begun, holding the button
  // keeps it.
  if ((keys & MK_LBUTTON) && !m_bHover) return;
  if (under == this) {
    if (m_bHover) return;
    m_bHover = TRUE;
    Invalidate(TRUE);
    // The platform reports WM_MOUSELEAVE when the pointer leaves a window it entered.
    return;
  }
  CancelHover();
}

LRESULT CSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      OnMouseMove(wParam, lParam);
      return r;
    }
    case WM_MOUSELEAVE:
      CancelHover();
      return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      CancelHover();
      return r;
    }
    case WM_LBUTTONUP:
      // A click gives the button the keyboard focus before the parent hears of it.
      if (IsPressed()) SetFocus();
      return CButton::WindowProc(msg, wParam, lParam);
    case WM_SYSCOLORCHANGE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      DropSnapshot();
      Invalidate(TRUE);
      return r;
    }
    case WM_GETDLGCODE:
      return CButton::WindowProc(msg, wParam, lParam) | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    // Handled without CButton. Types other than the two push-button ones leave m_bDefault as it
    // was, and WM_GETDLGCODE reports that flag.
    case BM_SETSTYLE: {
      DWORD type = static_cast<DWORD>(wParam) & BS_TYPEMASK;
      if (type == BS_DEFPUSHBUTTON) m_bDefault = TRUE;
      else if (type == BS_PUSHBUTTON) m_bDefault = FALSE;
      // The button stays owner-drawn whatever style it is given.
      ModifyStyle(BS_TYPEMASK, ((static_cast<DWORD>(wParam) & ~0x14u) | BS_OWNERDRAW) & BS_TYPEMASK);
      if (lParam) Invalidate(TRUE);
      return 0;
    }
    default:
      return CButton::WindowProc(msg, wParam, lParam);
  }
}

void CSkinButton::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  const RECT& rc = dis->rcItem;
  // Set before DrawBorder, which takes no pressed argument and reads this member.
  m_bPressed = (dis->itemState & ODS_SELECTED) != 0;
  dc->SetBkMode(TRANSPARENT);
  if (m_bTransparent) PaintParentBackground(dc);
  else DrawBackground(dc, rc);
  DrawBorder(dc, rc);
  if (m_iconActive.hIcon) DrawIconImage(dc, rc, m_bPressed);
}

void CSkinButton::DrawBackground(CDC* dc, const RECT& rc) { dc->FillSolidRect(rc, GetSysColor(COLOR_BTNFACE)); }

void CSkinButton::DrawBorder(CDC* dc, const RECT& rc) {
  if (m_bPressed) dc->Draw3dRect(rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHILIGHT));
  else if (m_bHover) dc->Draw3dRect(rc, GetSysColor(COLOR_BTNHILIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void CSkinButton::DrawIconImage(CDC* dc, const RECT& rc, BOOL bPressed) {
  // Without an idle icon the active one serves every state.
  const IconImage& img = (bPressed || m_bHover || !m_iconIdle.hIcon) ? m_iconActive : m_iconIdle;
  POINT at = SkinIconOrigin(rc, {static_cast<int>(img.width), static_cast<int>(img.height)}, bPressed);
  dc->DrawIcon(at.x, at.y, img.hIcon);
}

void CSkinButton::PaintParentBackground(CDC* dc) {
  CWnd* parent = GetParent();
  RECT client = GetClientRect();
  if (!parent || client.Width() <= 0 || client.Height() <= 0) return;
  if (!m_dcParentBack) {
    // What the parent paints at the button's place, drawn once off-screen and then reused.
    POINT at{0, 0};
    // Finds the button's origin in the parent's client coordinates. For a button at (40, 6) the
    // viewport moves by (-40, -6), so what the parent paints at (40, 6) lands at (0, 0) of the
    // bitmap; the shift is undone afterwards.
    ClientToScreen(&at);
    parent->ScreenToClient(&at);
    m_dcParentBack = CDC::ForBitmap(m_bmpParentBack, client.Width(), client.Height());
    m_dcParentBack->OffsetViewportOrg(-at.x, -at.y);
    PrintClient(parent, m_dcParentBack.get());
    m_dcParentBack->OffsetViewportOrg(at.x, at.y);
  }
  dc->BitBlt(0, 0, client.Width(), client.Height(), m_bmpParentBack, 0, 0);
}
