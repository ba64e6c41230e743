// The one browser view class of the system: every surface of the main window is one, told
// apart by its kind, which selects the navigation rules it runs.
#pragma once
#include <string>

#include "app/messages.h"
#include "platform/html_view.h"

class CHtmlViewEx : public CHtmlView {
 public:
  CHtmlViewEx();
  ~CHtmlViewEx() override;

  std::string m_strHome;   // first address given or navigated to; set once while empty
  std::string m_strTitle;  // last non-empty document title
  int m_nKind = VIEW_TAB;

  BOOL PreTranslateMessage(MSG* pMsg);
  void OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) override;
  CHtmlView* OnNewWindow2() override;
  void OnTitleChange(const std::string& title) override;
  void OnDocumentComplete(const std::string& url) override;

 protected:
  void PostNcDestroy() override;
};
