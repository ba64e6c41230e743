// The main window's tab strip: every tab carries its browser view as the item parameter, and
// every tab but the first has a close box. A press on a close box does not select the tab; it
// posts WM_CLOSETAB with the tab's index to the main window.
#pragma once
#include "controls/skin_tab_ctrl.h"

class CBrowserTabCtrl : public CSkinTabCtrl {
 public:
  // Whether a client point of tab `index` (item rectangle `item`) is on its close box: 18 × 19
  // pixels from (right − 22, top − 1), on every tab but the first.
  static bool InCloseBox(int index, const RECT& item, POINT pt);

  BOOL PreTranslateMessage(MSG* pMsg) override;
};
