// The main window's tab strip: every tab carries its browser view as the item parameter, and
// every tab but the first has a close box. A press on a close box does not select the tab; it
// posts WM_CLOSETAB with the tab's index to the main window.
#pragma once
#include "platform/controls.h"
#include "platform/dc.h"

class CBrowserTabCtrl : public CTabCtrl {
 public:
  // Whether a client point of tab `index` (item rectangle `item`) is on its close box.
  static bool InCloseBox(int index, const RECT& item, POINT pt);

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void DrawStripBackground(CDC* dc, const RECT& rc) override;
  int ItemExtraWidth(int index) const override { return index >= 1 ? 18 : 0; }

 private:
  CBitmap m_bmpClose;  // two 16 × 16 cells: selected tab, other tabs
  bool m_bCloseLoaded = false;
};
