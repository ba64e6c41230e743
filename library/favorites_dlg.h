// The favourites manager (template 156) and the dialog that edits one game (template 157). The
// manager edits the list that LeftPaneSection names (3: the favourites, else the downloaded
// games) and writes it back on OK; the caller then rewrites the left pane and refreshes it.
#pragma once
#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"

class CGameEditDlg : public CDialog {
 public:
  explicit CGameEditDlg(CWnd* pParent = nullptr);
  std::string m_strName;
  std::string m_strUrl;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CEdit m_editName;
  CEdit m_editUrl;
};

class CFavoritesDlg : public CDialog {
 public:
  explicit CFavoritesDlg(CWnd* pParent = nullptr);
  CListCtrl m_list;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The button handlers. Edits run a CGameEditDlg through RunEditDialog.
  void OnAdd();
  void OnModify();
  void OnDelete();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Writes the rows, in their order, as the whole list file, then closes with IDOK.
  void OnOK() override;
  // Runs the edit dialog modally; tests replace it to answer for the user.
  virtual intptr_t RunEditDialog(CGameEditDlg& dlg) { return dlg.DoModal(); }
};
