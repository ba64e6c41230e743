// The recommend dialog: says that the recommendation text is on the clipboard, shows it, and
// copies it again on request.
#pragma once
#include <string>

#include "platform/dialog.h"

// The recommendation text: four lines joined by CR LF, none after the last. Built once at start
// from the portal address (MakeRecommendText).
extern std::string g_strRecommendText;
std::string MakeRecommendText(const std::string& portalBase);

constexpr int IDC_EDIT_RECOMMEND = 1006;
constexpr int IDC_BTN_COPY = 1012;

class CRecommendDlg : public CDialog {
 public:
  explicit CRecommendDlg(CWnd* pParent = nullptr);

  std::string m_strText;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnCopy();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
