// The skinned tab strip below the main window's browser tabs. CColorTabCtrl makes the strip
// owner-drawn and paints all tabs, the selected one last so that it lies over its neighbours;
// CSkinTabCtrl draws the strip and every tab from the skin bitmaps, with the coloured line
// under the row interrupted beneath the selected tab.
#pragma once
#include <string>

#include "platform/controls.h"
#include "platform/dc.h"

class CColorTabCtrl : public CTabCtrl {
 public:
  CColorTabCtrl();

  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override {}
  virtual void DrawTabUnderline(DRAWITEMSTRUCT* dis) {}

  COLORREF m_crTextNormal;
  COLORREF m_crTextSelected;

 protected:
  // The painting loop: every tab but the selected one from the last to the first, then the
  // selected one, each followed by its part of the line under the row.
  void PaintTabs(CDC* dc);
};

class CSkinTabCtrl : public CColorTabCtrl {
 public:
  // Fonts from the desktop's menu font: the first with (nWeight1, bItalic1, bUnderline1), the
  // second with the other three. The control measures with the heavier of the two; captions are
  // always drawn with the second.
  void SetTabFonts(int nWeight1, BOOL bItalic1, BOOL bUnderline1, int nWeight2, BOOL bItalic2, BOOL bUnderline2);
  // Loads the seven skin bitmaps; a file that cannot be read leaves its piece empty (0 × 0,
  // drawn as nothing). Always TRUE.
  BOOL LoadSkinBitmaps(const std::string& strBack, const std::string& strSelHeader, const std::string& strSelMid,
                       const std::string& strSelEnd, const std::string& strUnselHeader,
                       const std::string& strUnselMid, const std::string& strUnselEnd);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void DrawTabUnderline(DRAWITEMSTRUCT* dis) override;
  // Header at its own size at the left, end at its own size at the right, middle stretched
  // between them; each as high as its bitmap.
  void DrawTabPieces(CDC* pDC, const RECT& prc, BOOL bSelected);

  CBitmap m_bmpBack;
  CBitmap m_bmpSelHeader;
  CBitmap m_bmpSelMid;
  CBitmap m_bmpSelEnd;
  CBitmap m_bmpUnselHeader;
  CBitmap m_bmpUnselMid;
  CBitmap m_bmpUnselEnd;
  SIZE m_sizeBack;
  SIZE m_sizeSelHeader;
  SIZE m_sizeSelMid;
  SIZE m_sizeSelEnd;
  SIZE m_sizeUnselHeader;
  SIZE m_sizeUnselMid;
  SIZE m_sizeUnselEnd;
  CFont m_fontBold;
  CFont m_fontText;
};
