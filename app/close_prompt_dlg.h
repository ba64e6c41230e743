// The prompt of the close button: hide to the notification area or exit, and whether to ask
// again. It opens showing the current choice and stores the new one only when confirmed. With no
// tray icon shown, the first choice says what the window then does: it is minimised.
#pragma once
#include "platform/dialog.h"

constexpr int IDC_RADIO_HIDE = 1014;
constexpr int IDC_RADIO_EXIT = 1015;
constexpr int IDC_CHECK_NOPROMPT = 1016;

class CClosePromptDlg : public CDialog {
 public:
  // `trayShown`: whether a tray shows the program's icon now.
  explicit CClosePromptDlg(CWnd* pParent = nullptr, bool trayShown = true);

  int m_nAction;    // 0 hide, 1 exit: the selected radio button
  int m_bNoPrompt;  // the check box
  bool m_bTrayShown;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};
