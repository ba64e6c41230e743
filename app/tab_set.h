// The main window's browser tabs: the tab strip's items and their views, the view shown in the
// content area, the view prepared for the next play page, and the views waiting to go. The main
// window owns one and wires it to itself: the views are its children and report to it, it runs
// the tab set's timer (PREPARED_PLAY_TIMER_ID) and passes on WM_RETIREVIEWS.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/tab_rules.h"
#include "browser/html_view_ex.h"
#include "player/play_page.h"

class CBrowserTabCtrl;
class CViewOwner;
class CWnd;

class CTabSet {
 public:
  // `window`: the parent of the views, whose messages and timers the set uses; `strip`: the tab
  // strip; `owner`: what the views report to; `relayout`: places the views again.
  CTabSet(CWnd& window, CBrowserTabCtrl& strip, CViewOwner& owner, std::function<void()> relayout);

  // The home view: the first tab, and the web process the tabs share.
  void SetHomeView(CHtmlViewEx* home) { m_pHomeView = home; }

  // Opens `url` in a tab (an empty address: a tab without a home yet, or a new one) and returns
  // its view. With `opener` (a new window, empty address) the tab's view is a new one created
  // related to the opener, as the engine requires of a new window's view; a tab without a home
  // gets that new view in place of its old one.
  CHtmlViewEx* OpenUrlInTab(const std::string& url, CHtmlViewEx* opener = nullptr);
  // Whether a page may have one more tab now (a new window it asks for, or a tab the rules open
  // for one of its navigations). `userGesture`: the user's click or key asked for it. Windows a
  // script opens on its own, the windows of one click and the open tabs are bounded; a refusal
  // is a line in the log.
  bool MayOpenWindow(bool userGesture);
  // The tab the rules open for a navigation of `from`'s page to `url`: a tab whose home it is is
  // selected; otherwise, when MayOpenWindow(userGesture) allows, a new tab whose view shares the
  // web process of `from` (of the home view, when `from` is a surface of the window's chrome).
  // nullptr when refused.
  CHtmlViewEx* OpenTabForPage(const std::string& url, CHtmlViewEx* from, bool userGesture);
  // The tab whose home is `text` (FindHomeIndex), or -1.
  int FindTabByUrl(const std::string& text);
  // The views of the open tabs, the first tab's (the home view) included, and those kept behind
  // them.
  std::vector<CHtmlViewEx*> TabViews();
  // Shows `view` in the content area, hiding the one shown before.
  void ShowView(CHtmlViewEx* view);
  void ShowSelectedTab();
  // Closes the tab at `index` (the first tab never closes) and selects the one the rules name.
  void CloseTab(int index);
  // The tab of `view` is captioned with its title (the first tab keeps its own caption).
  void UpdateTabTitle(CHtmlViewEx* view);

  // Shows the play page `page` written for `game` in `view`: the tab of `view` (the home view's
  // included) takes the view prepared for that page in its place. A view that has shown nothing
  // yet goes; one that has shown pages is kept hidden behind the prepared view, and is shown
  // again when the user goes back past the play page (ShowViewBehind).
  void ShowPlayPage(CHtmlViewEx* view, const PlayPage& page, const std::string& game);
  // The play page `page` for `game`, written ahead for a navigation of `view` whose answer is still
  // to come (ViewReport::playPageAhead): when the prepared view is ready for it, the page goes
  // into it now, out of sight and silent, and ShowPlayPage of the same page for `view` puts it in
  // the tab; DropPlayPageAhead lets it go.
  void PlayPageAhead(CHtmlViewEx* view, const PlayPage& page, const std::string& game);
  void DropPlayPageAhead(CHtmlViewEx* view);
  // The user went back past the first page of `front`, a view put in front of another: that one
  // takes the tab again and `front` goes.
  void ShowViewBehind(CHtmlViewEx* front);
  // Prepares views for play pages once the six surfaces have their first pages: hidden, sharing
  // the home view's web process, until a play page goes into one. One for the next play page
  // file first, and once that one has its document, one for the file after it, so that a game
  // opened right after another finds its view ready too. Called by the tab set's timer, which it
  // stops once both are there.
  void PreparePlayView();
  // Destroys the views that were replaced or dropped (WM_RETIREVIEWS).
  void RetireViews();

  CHtmlViewEx* m_pCurrentView = nullptr;
  // The view prepared for the next play page (NextPlayPagePath), and the one for the page after
  // it (PlayPagePathAfterNext); either may be missing while it is made again.
  CHtmlViewEx* m_pPreparedView = nullptr;
  CHtmlViewEx* m_pPreparedAfter = nullptr;

 private:
  CWnd& m_window;
  CBrowserTabCtrl& m_strip;
  CViewOwner& m_owner;
  std::function<void()> m_relayout;
  CHtmlViewEx* m_pHomeView = nullptr;
  int m_nNextViewId = 1;
  // Views a prepared view took the place of, and prepared views dropped, destroyed on
  // WM_RETIREVIEWS: they may still be inside a wait of their own.
  std::vector<CHtmlViewEx*> m_retiredViews;
  // The prepared view given a page written ahead for `view` (PlayPageAhead), and that page's path.
  struct PageAhead {
    CHtmlViewEx* view = nullptr;
    CHtmlViewEx* shownBy = nullptr;
    std::string path;
  } m_ahead;
  // Views a play page's view was put in front of (front → behind), hidden meanwhile: the tab
  // keeps its pages to go back to.
  std::map<CHtmlViewEx*, CHtmlViewEx*> m_behind;
  // Windows opened by page scripts alone, over all views.
  CScriptedWindowLimit m_scriptedWindows;
  unsigned long m_nRefusedTabs = 0;

  CHtmlViewEx* TabView(int index);
  // A new tab view, related to `opener` when one is given.
  CHtmlViewEx* NewTabView(CHtmlViewEx* opener);
  // A hidden view in the home view's process, preparing the play page at `pagePath`.
  CHtmlViewEx* NewPreparedView(const std::string& pagePath);
  // Drops the prepared views that are prepared for nothing any more (their web process ended) and
  // prepares others later.
  void DropPreparedView();
  // Keeps the prepared views in their places after a play page was written: m_pPreparedView the
  // one for the next page, m_pPreparedAfter the one for the page after it.
  void FollowPlayPageTurn();
  // The slot of the prepared view for the page at `pagePath`.
  CHtmlViewEx** PreparedSlotFor(const std::string& pagePath);
  void Retire(CHtmlViewEx* view);
  // The strip's index of `view`, or -1.
  int TabIndexOf(CHtmlViewEx* view);
};
