#include "browser/view_owner.h"

#include "browser/html_view_ex.h"
#include "platform/wnd.h"

void CViewOwner::BindReports(CWnd* window, UINT message) {
  m_pWindow = window;
  m_nMessage = message;
}

void CViewOwner::Report(CHtmlViewEx* view, ViewReport report) {
  m_reports.push_back({view, view->LifeToken(), std::move(report)});
  if (m_bPosted || !m_pWindow) return;
  m_bPosted = true;
  m_pWindow->PostMessage(m_nMessage);
}

void CViewOwner::ActOnReports() {
  m_bPosted = false;
  // Acting may queue more (a tab opened navigates at once): those are carried out in turn.
  while (!m_reports.empty()) {
    Queued next = std::move(m_reports.front());
    m_reports.pop_front();
    if (next.life.expired()) continue;
    ActOn(next.view, next.report);
  }
}
