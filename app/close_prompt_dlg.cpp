/*
 * Runs the question asked at closing as a modal dialog: the constructor copies the two preference
 * globals into members, the data exchange moves those to and from the controls, and only OnOK
 * writes them back, so a cancelled prompt changes nothing.
 */
#include "app/close_prompt_dlg.h"

#include "app/preferences.h"
#include "res/dialogs.h"
#include "res/strings.h"

CClosePromptDlg::CClosePromptDlg(CWnd* pParent, bool trayShown)
    : CDialog(DialogTemplate(IDD_CLOSE_PROMPT_DIALOG), pParent),
      m_nAction(g_nCloseAction),
      m_bNoPrompt(g_bNoClosePrompt),
      m_bTrayShown(trayShown) {}

BOOL CClosePromptDlg::OnInitDialog() {
  BOOL result = CDialog::OnInitDialog();
  if (!m_bTrayShown)
    if (CWnd* hide = GetDlgItem(IDC_RADIO_HIDE)) hide->SetWindowText(kCloseMinimizesText);
  return result;
}

void CClosePromptDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_RADIO_HIDE, m_nAction);
  DDX_Check(pDX, IDC_CHECK_NOPROMPT, m_bNoPrompt);
}

void CClosePromptDlg::OnOK() {
  // Must come first: without it the lines below would store the values the dialog opened with.
  UpdateData(TRUE);
  // A group with nothing checked cannot come from the prompt; it would mean "hide".
  g_nCloseAction = m_nAction == 1 ? 1 : 0;
  g_bNoClosePrompt = m_bNoPrompt ? 1 : 0;
  EndDialog(IDOK);
}
