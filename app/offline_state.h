// The main window while the portal cannot be reached: each surface shows a quiet page of its own
// (the home view one with the downloaded games), the left pane its sections without the portal's
// frames, and the surfaces ask for their pages again, after a growing delay or at once when the
// network comes back, until the portal answers; then every surface shows its own page again.
// A tab whose portal page gets no answer shows the home view's page, and its own page again once
// the portal answers. The window owns one, gives it the surfaces that show the portal and the
// views of its tabs, and passes on its messages and its timer.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/offline_pages.h"

class CHtmlViewEx;
class CWnd;

class COfflineState {
 public:
  // `window` runs the retry timer (PORTAL_RETRY_TIMER_ID) and hears WM_PORTALUNREACHED and
  // WM_PORTALANSWERED; `rewriteLeftPane` writes the left pane again for its portal frames;
  // `tabViews` gives the views of the tabs open now.
  COfflineState(CWnd& window, std::function<void()> rewriteLeftPane,
                std::function<std::vector<CHtmlViewEx*>()> tabViews);

  // The fixed surfaces whose pages come from the portal.
  void SetPortalSurfaces(std::vector<CHtmlViewEx*> surfaces) { m_surfaces = std::move(surfaces); }

  bool Unreached() const { return m_bUnreached; }
  int Retries() const { return m_nRetries; }
  // The delay before the first retry, from which the later ones grow (PortalRetryDelayMs);
  // tests shorten it.
  void SetFirstRetryDelayMs(unsigned ms) { m_nFirstRetryMs = ms; }
  unsigned NextRetryDelayMs() const { return PortalRetryDelayMs(m_nRetries, m_nFirstRetryMs); }

  // The page `view` shows in place of a document on the web that could not be had, or "" for
  // what the engine shows; the window hears WM_PORTALUNREACHED when it is one of the offline pages.
  std::string PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status);
  // `view` showed a document: one on the portal while it was unreached means it is back.
  void DocumentShown(CHtmlViewEx* view, const std::string& url);

  // WM_PORTALUNREACHED: the left pane loses its portal frames and the first retry is due.
  void OnUnreached();
  // WM_PORTALANSWERED: every surface and tab still on its offline page loads its own page again.
  void OnAnswered();
  // The desktop's network came back: ask at once, the delays starting again from the shortest.
  void OnNetworkBack();
  // The retry timer: every surface that shows its offline page asks for its own page again.
  void Retry();

 private:
  CWnd& m_window;
  std::function<void()> m_rewriteLeftPane;
  std::function<std::vector<CHtmlViewEx*>()> m_tabViews;
  std::vector<CHtmlViewEx*> m_surfaces;
  bool m_bUnreached = false;
  int m_nRetries = 0;
  unsigned m_nFirstRetryMs = kPortalFirstRetryMs;
  // The surfaces asked for their page by the last try and not yet answered either way: when the
  // portal answers, they are on their way already and are not asked again.
  std::vector<CHtmlViewEx*> m_asked;
};
