/*
 * Builds the text that recommends the program and shows it in a dialog whose button puts it on the
 * clipboard again.
 */
#include "app/recommend_dlg.h"

#include "app/main_dlg.h"
#include "platform/desktop.h"
#include "res/dialogs.h"
#include "res/strings.h"

std::string g_strRecommendText;

// Both file names bring their own slash, so `portalBase` must come without a trailing one.
std::string MakeRecommendText(const std::string& portalBase) {
  return "Velmorant软件包含大量好玩的游戏，下载地址:\r\n" + portalBase + "/velmorant.exe\r\n绿色版\r\n" + portalBase +
         "/velmorant.rar";
}

CRecommendDlg::CRecommendDlg(CWnd* pParent) : CDialog(DialogTemplate(IDD_RECOMMEND_DIALOG), pParent ? pParent : g_pMainDlg) {}

void CRecommendDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_EDIT_RECOMMEND, m_strText);
}

LRESULT CRecommendDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The button's command ends here; the base class gets every other message.
  if (msg == WM_COMMAND && LOWORD(wParam) == IDC_BTN_COPY) {
    OnCopy();
    return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CRecommendDlg::OnCopy() {
  // The constant is copied, not what the edit box shows.
  CopyTextToClipboard(g_strRecommendText);
  MessageBox(this, "复制成功", kProgramName);
}
