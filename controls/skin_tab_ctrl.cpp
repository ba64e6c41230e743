/*
 * Paints a tab strip itself, with bitmaps for the background and the tabs. CColorTabCtrl answers
 * WM_PAINT by filling one DRAWITEMSTRUCT per tab and calling DrawItem and then DrawTabUnderline;
 * CSkinTabCtrl answers WM_ERASEBKGND with the stretched background and draws each tab from a
 * header, a stretched middle and an end piece. The bitmaps come from LoadSkinBitmaps and the
 * caption font from SetTabFonts, so both belong before the first paint.
 */
#include "controls/skin_tab_ctrl.h"

#include "controls/skin.h"
#include "platform/desktop.h"

CColorTabCtrl::CColorTabCtrl()
    : m_crTextNormal(GetSysColor(COLOR_GRAYTEXT)), m_crTextSelected(GetSysColor(COLOR_BTNTEXT)) {}

void CColorTabCtrl::PreSubclassWindow() {
  ModifyStyle(0, TCS_OWNERDRAWFIXED);
  CTabCtrl::PreSubclassWindow();
}

LRESULT CColorTabCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // CTabCtrl does not see WM_PAINT, so everything on the tabs comes from PaintTabs.
  if (msg == WM_PAINT) {
    PaintTabs(DCFromWParam(wParam));
    return 0;
  }
  return CTabCtrl::WindowProc(msg, wParam, lParam);
}

void CColorTabCtrl::PaintTabs(CDC* dc) {
  // Without tabs only the background shows (drawn by WM_ERASEBKGND).
  int count = GetItemCount();
  if (count == 0) return;
  dc->SelectFont(GetFont());
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_TAB;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hwndItem = this;
  dis.pDC = dc;
  int sel = GetCurSel();
  auto draw = [&](int i, UINT state) {
    GetItemRect(i, &dis.rcItem);
    dis.itemID = static_cast<UINT>(i);
    dis.itemState = state;
    DrawItem(&dis);
    DrawTabUnderline(&dis);
  };
  // Right to left with the selected tab last, so that it lies over its neighbours: four tabs with
  // tab 1 selected are drawn 3, 2, 0, 1. With no selection (-1) the loop draws them all.
  for (int i = count - 1; i >= 0; --i)
    if (i != sel) draw(i, 0);
  if (sel >= 0) draw(sel, ODS_SELECTED);
}

void CSkinTabCtrl::SetTabFonts(int nWeight1, BOOL bItalic1, BOOL bUnderline1, int nWeight2, BOOL bItalic2,
                               BOOL bUnderline2) {
  m_fontBold.DeleteObject();
  m_fontText.DeleteObject();
  LOGFONT base;
  GetMenuLogFont(&base);
  LOGFONT lf = base;
  lf.lfWeight = nWeight1;
  lf.lfItalic = bItalic1;
  lf.lfUnderline = bUnderline1;
  CreateFontIndirect(m_fontBold, lf);
  lf = base;
  lf.lfWeight = nWeight2;
  lf.lfItalic = bItalic2;
  lf.lfUnderline = bUnderline2;
  CreateFontIndirect(m_fontText, lf);
  // The control gets the font of the greater weight, and m_fontText when they are equal: 700 and
  // 400 choose m_fontBold. DrawItem writes captions in m_fontText either way.
  SetFont(nWeight1 > nWeight2 ? &m_fontBold : &m_fontText, TRUE);
}

BOOL CSkinTabCtrl::LoadSkinBitmaps(const std::string& strBack, const std::string& strSelHeader,
                                   const std::string& strSelMid, const std::string& strSelEnd,
                                   const std::string& strUnselHeader, const std::string& strUnselMid,
                                   const std::string& strUnselEnd) {
  // Each entry refers to the members themselves, so the loop fills them in place; the size is
  // stored beside its bitmap for the drawing code.
  struct Piece {
    CBitmap& bmp;
    SIZE& size;
    const std::string& path;
  } pieces[] = {
      {m_bmpBack, m_sizeBack, strBack},
      {m_bmpSelHeader, m_sizeSelHeader, strSelHeader},
      {m_bmpSelMid, m_sizeSelMid, strSelMid},
      {m_bmpSelEnd, m_sizeSelEnd, strSelEnd},
      {m_bmpUnselHeader, m_sizeUnselHeader, strUnselHeader},
      {m_bmpUnselMid, m_sizeUnselMid, strUnselMid},
      {m_bmpUnselEnd, m_sizeUnselEnd, strUnselEnd},
  };
  for (Piece& p : pieces) {
    p.bmp.DeleteObject();
    p.bmp.LoadFile(p.path);
    p.size = p.bmp.GetSize();
  }
  Invalidate(TRUE);
  return TRUE;
}

LRESULT CSkinTabCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT rc = GetClientRect();
    DCFromWParam(wParam)->StretchBlt(0, 0, rc.Width(), rc.Height(), m_bmpBack, 0, 0, m_sizeBack.cx, m_sizeBack.cy);
    // A nonzero result tells the system that the background is erased.
    return 1;
  }
  return CColorTabCtrl::WindowProc(msg, wParam, lParam);
}

// The header and end keep their own width and the middle fills the rest: a tab 100 wide with
// pieces of 6 and 8 stretches the middle to 86. Heights come from the bitmaps; prc.bottom is not
// used.
void CSkinTabCtrl::DrawTabPieces(CDC* pDC, const RECT& prc, BOOL bSelected) {
  const CBitmap& header = bSelected ? m_bmpSelHeader : m_bmpUnselHeader;
  const CBitmap& mid = bSelected ? m_bmpSelMid : m_bmpUnselMid;
  const CBitmap& end = bSelected ? m_bmpSelEnd : m_bmpUnselEnd;
  SIZE sh = bSelected ? m_sizeSelHeader : m_sizeUnselHeader;
  SIZE sm = bSelected ? m_sizeSelMid : m_sizeUnselMid;
  SIZE se = bSelected ? m_sizeSelEnd : m_sizeUnselEnd;
  pDC->BitBlt(prc.left, prc.top, sh.cx, sh.cy, header, 0, 0);
  pDC->BitBlt(prc.right - se.cx, prc.top, se.cx, se.cy, end, 0, 0);
  pDC->StretchBlt(prc.left + sh.cx, prc.top, prc.right - prc.left - sh.cx - se.cx, sm.cy, mid, 0, 0, sm.cx, sm.cy);
}

void CSkinTabCtrl::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = dis->pDC;
  const RECT& r = dis->rcItem;
  int i = static_cast<int>(dis->itemID);
  bool sel = i == GetCurSel();
  // An unselected tab starts three pixels lower than the selected one and reaches one pixel
  // further left, into the tab before it.
  RECT pieces = sel ? RECT{r.left, r.top + 1, r.right, r.bottom} : RECT{r.left - 1, r.top + 4, r.right, r.bottom};
  DrawTabPieces(dc, pieces, sel);
  RECT text = sel ? RECT{r.left + 3, r.top + 6, r.right - 15, r.bottom + 1}
                  : RECT{r.left + 2, r.top + 8, r.right - 15, r.bottom + 2};
  std::string caption = GetItemText(i);
  // The first tab gets no image, matching CBrowserTabCtrl::InCloseBox, which gives it no close
  // box.
  if (i != 0) {
    if (CImageList* images = GetImageList())
      images->Draw(dc, sel ? 0 : 1, sel ? POINT{r.right - 22, r.top + 5} : POINT{r.right - 21, r.top + 7}, ILD_TRANSPARENT);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(sel ? m_crTextSelected : m_crTextNormal);
  const CFont* old = dc->SelectFont(&m_fontText);
  dc->DrawText(caption, text, DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
  // PaintTabs selects its font once for all tabs, so each call puts it back.
  dc->SelectFont(old);
}

// Draws a line one pixel high on both sides of the selected tab and leaves a gap beneath it. In a
// client area from 0 to 500 with the tab from 100 to 200, it covers 0 to 101 and 199 to 500. With
// no tab selected no line is drawn.
void CSkinTabCtrl::DrawTabUnderline(DRAWITEMSTRUCT* dis) {
  if (static_cast<int>(dis->itemID) != GetCurSel()) return;
  const RECT& r = dis->rcItem;
  RECT c = GetClientRect();
  dis->pDC->FillSolidRect({c.left, r.bottom + 3, r.left + 1, r.bottom + 4}, g_crSkinBorder);
  dis->pDC->FillSolidRect({r.right - 1, r.bottom + 3, c.right, r.bottom + 4}, g_crSkinBorder);
}
