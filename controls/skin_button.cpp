#include "controls/skin_button.h"

namespace {
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kHilight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(160, 160, 160);

bool FillImage(IconImage& img, HICON icon) {
  int cx = 0, cy = 0;
  if (!GetIconSize(icon, &cx, &cy)) return false;
  img.hIcon = icon;
  img.width = static_cast<unsigned>(cx);
  img.height = static_cast<unsigned>(cy);
  return true;
}
}  // namespace

CSkinButton::~CSkinButton() { FreeIcons(); }

void CSkinButton::FreeIcons() {
  DestroyIcon(m_iconActive.hIcon);
  DestroyIcon(m_iconIdle.hIcon);
  m_iconActive = {};
  m_iconIdle = {};
}

int CSkinButton::SetIcons(int idActive, int cxActive, int cyActive, int idIdle, int cxIdle, int cyIdle) {
  HICON active = LoadIconResource(idActive, cxActive, cyActive);
  HICON idle = idIdle ? LoadIconResource(idIdle, cxIdle, cyIdle) : nullptr;
  return SetIconHandles(active, idle);
}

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
    m_iconActive = {};
    m_iconIdle = {};
    return 1;
  }
  Invalidate(TRUE);
  return 0;
}

void CSkinButton::SetTransparent(BOOL bRepaint) {
  m_bTransparent = TRUE;
  if (bRepaint) Invalidate(TRUE);
}

void CSkinButton::CancelHover() {
  if (!m_bHover) return;
  m_bHover = FALSE;
  Invalidate(TRUE);
}

LRESULT CSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      // Hover does not begin during a drag that started elsewhere.
      if ((wParam & MK_LBUTTON) && !m_bHover) return r;
      if (!m_bHover) {
        m_bHover = TRUE;
        Invalidate(TRUE);
      }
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
    default:
      return CButton::WindowProc(msg, wParam, lParam);
  }
}

void CSkinButton::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  const RECT& rc = dis->rcItem;
  m_bPressed = (dis->itemState & ODS_SELECTED) != 0;
  dc->SetBkMode(TRANSPARENT);
  // A transparent button leaves the parent's painting in place behind its icon.
  if (!m_bTransparent) dc->FillSolidRect(rc, kFace);
  if (m_bPressed) dc->Draw3dRect(rc, kShadow, kHilight);
  else if (m_bHover) dc->Draw3dRect(rc, kHilight, kShadow);
  if (!m_iconActive.hIcon) return;
  const IconImage& img = (m_bPressed || m_bHover || !m_iconIdle.hIcon) ? m_iconActive : m_iconIdle;
  int x = rc.left + (rc.Width() - static_cast<int>(img.width)) / 2;
  int y = rc.top + (rc.Height() - static_cast<int>(img.height)) / 2;
  if (m_bPressed) ++x, ++y;
  dc->DrawIcon(x, y, img.hIcon);
}
