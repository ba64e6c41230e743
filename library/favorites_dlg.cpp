/*
 * Edits one list of games, a name and an address per row, and saves it as a whole. The manager's
 * list control is the working copy: it is filled from a CGameList on opening, the buttons change
 * only its rows, and OK writes them back, so Cancel drops every edit. Adding and modifying pass
 * the two strings through the edit dialog, set before it runs and read after IDOK. LeftPaneSection
 * picks the file both when loading and when saving, so it must not change while the manager is
 * open.
 */
#include "library/favorites_dlg.h"

#include "settings/settings.h"
#include "res/dialogs.h"
#include "res/strings.h"
#include "library/game_list.h"
#include "platform/desktop.h"

namespace {
constexpr int IDC_GAME_LIST = 1010;
constexpr int IDC_BTN_ADD = 1008;
constexpr int IDC_BTN_MODIFY = 1011;
constexpr int IDC_BTN_DELETE = 1009;
// Same number as IDC_BTN_MODIFY, without a clash because the two controls sit in different
// dialogs.
constexpr int IDC_EDIT_NAME = 1011;
constexpr int IDC_EDIT_URL = 1006;
}  // namespace

CGameEditDlg::CGameEditDlg(CWnd* pParent) : CDialog(DialogTemplate(IDD_GAME_EDIT), pParent) {}

void CGameEditDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_EDIT_NAME, m_editName);
  DDX_Control(pDX, IDC_EDIT_URL, m_editUrl);
  if (pDX->m_bSaveAndValidate) {
    m_strName = m_editName.GetWindowText();
    m_strUrl = m_editUrl.GetWindowText();
  } else {
    m_editName.SetWindowText(m_strName);
    m_editUrl.SetWindowText(m_strUrl);
  }
}

BOOL CGameEditDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_editName.SetFocus();
  return TRUE;
}

void CGameEditDlg::OnOK() {
  // Must run before the dialog ends: it copies the controls into the strings the caller reads.
  // Empty text is accepted.
  UpdateData(TRUE);
  EndDialog(IDOK);
}

CFavoritesDlg::CFavoritesDlg(CWnd* pParent) : CDialog(DialogTemplate(IDD_FAVORITES), pParent) {}

void CFavoritesDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_GAME_LIST, m_list); }

BOOL CFavoritesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CGameList list;
  list.Load();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, "游戏名", LVCFMT_LEFT, 120);
  m_list.InsertColumn(1, LeftPaneSection == 3 ? "游戏地址" : "文件地址", LVCFMT_LEFT, 320);
  for (int i = 0; i < list.GetCount(); ++i) {
    m_list.InsertItem(i, list.GetItem(i).m_strName);
    m_list.SetItemText(i, 1, list.GetItem(i).m_strUrl);
  }
  return TRUE;
}

LRESULT CFavoritesDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDC_BTN_ADD: OnAdd(); return 0;
      case IDC_BTN_MODIFY: OnModify(); return 0;
      case IDC_BTN_DELETE: OnDelete(); return 0;
      default: break;
    }
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CFavoritesDlg::OnAdd() {
  CGameEditDlg dlg(this);
  dlg.m_strUrl = LeftPaneSection == 3 ? "http://" : "";
  if (RunEditDialog(dlg) != IDOK) return;
  int row = m_list.InsertItem(m_list.GetItemCount(), dlg.m_strName);
  m_list.SetItemText(row, 1, dlg.m_strUrl);
}

void CFavoritesDlg::OnModify() {
  // Searching from -1 finds the first selected row; with several selected, only that one is
  // edited.
  int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CGameEditDlg dlg(this);
  dlg.m_strName = m_list.GetItemText(row, 0);
  dlg.m_strUrl = m_list.GetItemText(row, 1);
  if (RunEditDialog(dlg) != IDOK) return;
  m_list.SetItemText(row, 0, dlg.m_strName);
  m_list.SetItemText(row, 1, dlg.m_strUrl);
}

void CFavoritesDlg::OnDelete() {
  // Each deletion moves later rows up, so the search restarts from the top: with rows 1 and 2
  // selected, deleting 1 turns 2 into 1, which is found next.
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(-1, LVNI_SELECTED))
    m_list.DeleteItem(row);
}

void CFavoritesDlg::OnOK() {
  // Deliberately not loaded: Add appends, so loaded items would be saved in addition to the rows.
  CGameList list;
  for (int i = 0; i < m_list.GetItemCount(); ++i) list.Add(m_list.GetItemText(i, 0), m_list.GetItemText(i, 1));
  // The rows exist nowhere else: when they cannot be written the manager stays open with them.
  if (!list.Save()) {
    MessageBox(this, "无法保存列表，请检查磁盘空间。", kProgramName);
    return;
  }
  EndDialog(IDOK);
}
