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
  BOOL SetItemData(int index, LPARAM param);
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

// Controls that are a toolkit widget of their own (a list, an edit, a progress bar) rather than
// a window the platform paints. A dialog template creates them with Create.
class CNativeCtrl : public CWnd {
 public:
  // A visible child of `parent` at `rc` (client coordinates) with control id `id`.
  virtual BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style) = 0;
};

// A report-style list: columns with headings, rows of texts, several rows selectable, the
// selection shown also when the list has no focus, headings not clickable.
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_SELECTED = 0x0002;
constexpr UINT LVIS_SELECTED = 0x0002;

class CListCtrl : public CNativeCtrl {
 public:
  BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style) override;
  DWORD GetExtendedStyle() const { return m_dwExStyle; }
  DWORD SetExtendedStyle(DWORD exStyle);
  // Appends a column (at most eight); returns its index, -1 on failure.
  int InsertColumn(int col, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
  int GetColumnCount() const { return static_cast<int>(m_headings.size()); }
  std::string GetColumnHeading(int col) const;
  int GetColumnWidth(int col) const;
  // Inserts a row with `text` in column 0 at `index` (clamped to the end); returns its index.
  int InsertItem(int index, const std::string& text);
  BOOL SetItemText(int item, int subItem, const std::string& text);
  std::string GetItemText(int item, int subItem) const;
  int GetItemCount() const;
  BOOL DeleteItem(int item);
  // With LVNI_SELECTED the first selected row after `start` (-1: from the first row), else the
  // next row; -1 when there is none.
  int GetNextItem(int start, int flags) const;
  int GetSelectedCount() const;
  // Selects or unselects a row (mask and state LVIS_SELECTED).
  BOOL SetItemState(int item, UINT state, UINT mask);

 private:
  DWORD m_dwExStyle = 0;
  std::vector<std::string> m_headings;
  std::vector<int> m_widths;
};

// An edit box drawn by the toolkit: one line that scrolls horizontally (Enter confirms the
// dialog), or with ES_MULTILINE several lines; ES_READONLY refuses changes by the user. Its text
// is the widget's: use these, not the CWnd versions, through a CEdit.
class CEdit : public CNativeCtrl {
 public:
  BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style) override;
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  bool IsReadOnly() const;
};

// A horizontal progress bar. PBM_SETPOS may be posted to it from any thread (by handle).
constexpr UINT PBM_SETRANGE = WM_USER + 1;  // lParam = MAKELPARAM(lower, upper)
constexpr UINT PBM_SETPOS = WM_USER + 2;    // wParam = position
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETMARQUEE = WM_USER + 10;  // wParam = on, lParam = pulse interval in ms (0: 100)

class CProgressCtrl : public CNativeCtrl {
 public:
  BOOL Create(CWnd* parent, const RECT& rc, int id, DWORD style) override;
  void SetRange(int lower, int upper);
  int SetPos(int pos);  // returns the previous position
  int GetPos() const { return m_nPos; }
  // A bar that pulses instead of showing a position (for work of unknown size); SetPos ends it.
  void SetMarquee(bool on, UINT intervalMs = 100);
  bool IsMarquee() const { return m_bMarquee; }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Show();
  bool m_bMarquee = false;
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
};
