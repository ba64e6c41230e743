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
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemAction = 0;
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

// Button types (the low bits of a BUTTON's style) and the styles of check boxes and edit boxes.
constexpr DWORD BS_TYPEMASK = 0x1F;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_READONLY = 0x0800;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// A check box or radio button, drawn by the toolkit with its text. Radio buttons join the group
// of the radio button created before them unless their style starts a group (WS_GROUP).
class CCheckButton : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style, const std::string& text,
              CCheckButton* groupWith);
  int GetCheck() const;
  void SetCheck(int state);
  bool IsRadio() const;
};

// An edit box drawn by the toolkit; ES_MULTILINE gives several lines, ES_READONLY refuses changes
// by the user. Line breaks are CR LF, as the system writes them.
class CEdit : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style);
  void SetText(const std::string& text);
  std::string GetText() const;
  bool IsReadOnly() const;
};

constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
// Owner-drawn tabs: the owner paints every tab, and every tab has the width of the item size.
constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr UINT ODT_TAB = 101;
constexpr UINT ODA_DRAWENTIRE = 0x0001;

// A strip of tabs that keeps its items and the selection. Tabs that do not fit scroll: two arrow
// buttons at the right end move the strip by one tab, and the selected tab is scrolled into view.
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
  CImageList* SetImageList(CImageList* list);
  CImageList* GetImageList() const { return m_pImageList; }
  // Item rectangle in client coordinates; a tab scrolled out of view lies left of the strip.
  BOOL GetItemRect(int index, RECT* rc) const;
  // Index of the visible tab under the client point, -1 for none (the arrows are no tab).
  int HitTest(POINT pt) const;
  // The first tab shown at the left end, and whether the arrows are shown.
  int GetFirstVisible() const { return m_nFirst; }
  bool IsScrolling() const;
  // The rectangles of the left and right arrow buttons (empty when the tabs fit).
  RECT ScrollArrowRect(bool right) const;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PaintOverlay(CDC* dc) override;
  // Paints one tab; the default draws a simple raised tab with its caption.
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  // Paints what lies behind the tabs; the default fills with the parent's background.
  virtual void DrawStripBackground(CDC* dc, const RECT& rc);

 private:
  struct Item {
    std::string text;
    LPARAM param;
  };
  int TabWidth(int index) const;
  int TabOffset(int index) const;  // left edge of `index` before scrolling
  int MaxFirst() const;
  void KeepSelectionVisible();
  std::vector<Item> m_items;
  int m_nSel = -1;
  int m_nFirst = 0;
  SIZE m_itemSize{0, 22};
  int m_nMinWidth = 40;
  CImageList* m_pImageList = nullptr;
};
