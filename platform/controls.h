// The framework's standard controls, drawn by the platform: a text label, a push button whose
// look a subclass may draw itself, and a tab strip that keeps its items and the selection.
// Controls report to their parent the way the system expects: BN_CLICKED as WM_COMMAND,
// TCN_SELCHANGE as WM_NOTIFY.
#pragma once
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/wnd.h"

// The parent decides a control's colours with WM_CTLCOLOR: wParam is the control's CDC*,
// lParam the control (CWnd*); the answer is a CBrush* (0: the control's own background).
inline CWnd* CtlColorWnd(LPARAM l) { return reinterpret_cast<CWnd*>(l); }

class CStatic : public CWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// One owner-drawn item, as the framework describes it to DrawItem.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;
struct DRAWITEMSTRUCT {
  UINT itemID = 0;
  UINT itemState = 0;
  CWnd* hwndItem = nullptr;
  CDC* pDC = nullptr;
  RECT rcItem;
};

class CButton : public CWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Paints the button; the default is a plain raised face with the window text.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  bool IsPressed() const { return m_bDown && m_bInside; }

 private:
  bool m_bDown = false;
  bool m_bInside = false;
};

constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);

class CTabCtrl : public CWnd {
 public:
  int InsertItem(int index, const std::string& text, LPARAM param);
  BOOL DeleteItem(int index);
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  int GetCurSel() const { return m_nSel; }
  int SetCurSel(int index);  // returns the previous selection, -1 if `index` is out of range
  LPARAM GetItemData(int index) const;
  BOOL SetItemText(int index, const std::string& text);
  std::string GetItemText(int index) const;
  SIZE SetItemSize(SIZE size);
  int SetMinTabWidth(int cx);
  BOOL GetItemRect(int index, RECT* rc) const;
  // Index of the tab under the client point, -1 for none.
  int HitTest(POINT pt) const;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Paints one tab; the default draws a simple raised tab with its caption.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  // Paints what lies behind the tabs; the default fills with the parent's background.
  virtual void DrawStripBackground(CDC* dc, const RECT& rc);
  // Room a tab needs beyond its caption and padding (a subclass's close box).
  virtual int ItemExtraWidth(int index) const { return 0; }

 private:
  struct Item {
    std::string text;
    LPARAM param;
  };
  int TabWidth(const Item& item) const;
  std::vector<Item> m_items;
  int m_nSel = -1;
  SIZE m_itemSize{0, 22};
  int m_nMinWidth = 40;
};
