#include "app/tab_set.h"

#include <chrono>
#include <utility>

#include "app/main_dlg.h"
#include "controls/browser_tab_ctrl.h"
#include "platform/desktop.h"
#include "platform/text.h"
#include "settings/messages.h"
#include "settings/view_kinds.h"

CTabSet::CTabSet(CWnd& window, CBrowserTabCtrl& strip, CViewOwner& owner, std::function<void()> relayout)
    : m_window(window), m_strip(strip), m_owner(owner), m_relayout(std::move(relayout)) {}

CHtmlViewEx* CTabSet::TabView(int index) { return reinterpret_cast<CHtmlViewEx*>(m_strip.GetItemData(index)); }

void CTabSet::Retire(CHtmlViewEx* view) {
  m_retiredViews.push_back(view);
  m_window.PostMessage(WM_RETIREVIEWS);
}

void CTabSet::RetireViews() {
  for (CHtmlViewEx* view : std::exchange(m_retiredViews, {})) view->DestroyWindow();
}

int CTabSet::FindTabByUrl(const std::string& text) {
  std::vector<std::string> homes;
  for (int i = 0; i < m_strip.GetItemCount(); ++i) {
    auto* view = TabView(i);
    // A tab without a view matches nothing.
    homes.push_back(view ? view->m_strHome : std::string(1, '\0'));
  }
  return FindHomeIndex(homes, text);
}

std::vector<CHtmlViewEx*> CTabSet::TabViews() {
  std::vector<CHtmlViewEx*> views;
  for (int i = 0; i < m_strip.GetItemCount(); ++i)
    for (CHtmlViewEx* view = TabView(i); view;) {
      views.push_back(view);
      auto behind = m_behind.find(view);
      view = behind == m_behind.end() ? nullptr : behind->second;
    }
  return views;
}

int CTabSet::TabIndexOf(CHtmlViewEx* view) {
  for (int i = 0; i < m_strip.GetItemCount(); ++i)
    if (TabView(i) == view) return i;
  return -1;
}

void CTabSet::ShowView(CHtmlViewEx* view) {
  if (m_pCurrentView && m_pCurrentView != view) m_pCurrentView->ShowWindow(SW_HIDE);
  view->ShowWindow(SW_SHOW);
  m_pCurrentView = view;
  m_relayout();
}

CHtmlViewEx* CTabSet::NewTabView(CHtmlViewEx* opener) {
  auto* view = new CHtmlViewEx;
  view->Create(&m_window, RECT{0, 0, 1, 1}, 104 + m_nNextViewId, opener);
  view->m_pOwner = &m_owner;
  ++m_nNextViewId;
  view->ShowWindow(SW_SHOW);
  return view;
}

CHtmlViewEx* CTabSet::OpenUrlInTab(const std::string& url, CHtmlViewEx* opener) {
  // An empty address (a new window whose address the view loads next) reuses a tab that has no
  // home yet, so that blank new windows do not pile up as tabs.
  int i = FindTabByUrl(url);
  auto* found = i >= 0 ? TabView(i) : nullptr;
  if (found && opener && url.empty()) {
    // A new window's view must be made for it, sharing the opener's web process, so the tab
    // without a home takes a new view in place of its old one, which goes. The opener itself
    // stays: it is the page asking, and a new tab is made instead.
    if (found == opener) {
      found = nullptr;
    } else {
      CHtmlViewEx* view = NewTabView(opener);
      m_strip.SetItemData(i, reinterpret_cast<LPARAM>(view));
      if (m_pCurrentView == found) m_pCurrentView = nullptr;
      found->DestroyWindow();  // the view deletes itself with its window
      found = view;
    }
  }
  if (found) {
    m_strip.SetCurSel(i);
    ShowView(found);
    return found;
  }
  CHtmlViewEx* view = NewTabView(opener);
  if (!url.empty()) {
    view->Navigate(url);
    view->m_strHome = url;
  }
  int index = m_strip.InsertItem(m_strip.GetItemCount(), "", reinterpret_cast<LPARAM>(view));
  m_strip.SetCurSel(index);
  ShowView(view);
  return view;
}

bool CTabSet::MayOpenWindow(bool userGesture) {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  TabVerdict verdict =
      m_scriptedWindows.Decide(userGesture, CHtmlView::UserInputSerial(),
                               static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                               m_strip.GetItemCount());
  if (verdict == TabVerdict::Open) return true;
  // A runaway page asks again and again: the log says so at the 1st, 10th, 100th… refusal.
  if (IsPowerOfTen(++m_nRefusedTabs))
    LogMessage(std::string("a tab was not opened: ") + CScriptedWindowLimit::Reason(verdict) + " (" +
               std::to_string(m_nRefusedTabs) + " refused so far)");
  return false;
}

CHtmlViewEx* CTabSet::OpenTabForPage(const std::string& url, CHtmlViewEx* from, bool userGesture) {
  if (url.empty()) return nullptr;
  // Selecting the tab that already shows the address opens nothing.
  if (FindTabByUrl(url) >= 0) return OpenUrlInTab(url);
  if (!MayOpenWindow(userGesture)) return nullptr;
  // The tab shares the process of the page that asked for it, so a page cannot start processes
  // without end. The chrome's processes stay the chrome's: tabs its surfaces ask for share the
  // home view's.
  bool fromContent = from && (from == m_pHomeView || from->m_nKind < 0 || from->m_nKind > VIEW_TOPRIGHT);
  return OpenUrlInTab(url, fromContent ? from : m_pHomeView);
}

void CTabSet::ShowSelectedTab() {
  auto* view = TabView(m_strip.GetCurSel());
  if (!view) return;
  ShowView(view);
}

void CTabSet::CloseTab(int index) {
  CloseTabPlan plan = PlanCloseTab(index, m_strip.GetCurSel(), m_strip.GetItemCount());
  if (plan.ignore) return;
  auto* view = TabView(index);
  m_strip.DeleteItem(index);
  if (m_ahead.view == view) DropPlayPageAhead(view);
  while (view) {
    if (view == m_pCurrentView) m_pCurrentView = nullptr;
    auto behind = m_behind.find(view);
    CHtmlViewEx* next = behind == m_behind.end() ? nullptr : behind->second;
    if (behind != m_behind.end()) m_behind.erase(behind);
    view->DestroyWindow();  // the view deletes itself with its window
    view = next;
  }
  if (!plan.changeSelection) return;
  m_strip.SetCurSel(plan.newSelected);
  auto* next = TabView(plan.newSelected);
  if (!next) {
    m_strip.SetCurSel(0);
    next = m_pHomeView;
  }
  ShowView(next);
  return;
}

void CTabSet::UpdateTabTitle(CHtmlViewEx* view) {
  if (!view) return;
  // The view is looked for among the tabs before it is touched: a closed tab's view is gone.
  for (int i = 0; i < m_strip.GetItemCount(); ++i) {
    if (TabView(i) != view) continue;
    if (i == 0) return;
    m_strip.SetItemText(i, TabCaptionFromTitle(view->m_strTitle));
    return;
  }
  return;
}


// The views prepared for play pages. A game's first frame is mostly the player's own start (its
// WebAssembly module fetched, compiled and started anew for every document), so hidden views keep
// a document at a play page's address with the player started: one for each of the two files the
// play pages alternate between, so that a second game opened right after a first finds its view
// ready as well. A tab whose page becomes a play page hands the page to the view prepared for its
// file, which takes the tab's place.
void CTabSet::PreparePlayView() {
  // Not before the six surfaces have their first pages: preparing compiles the player, which
  // would otherwise compete with the start-up for the processor.
  constexpr unsigned kAllFixedViews = (1u << (VIEW_TOPRIGHT + 1)) - 1;
  if ((CHtmlViewEx::FirstDocumentsSeen() & kAllFixedViews) != kAllFixedViews) return;
  if (!m_pHomeView) return;
  DropPreparedView();
  FollowPlayPageTurn();
  if (!m_pPreparedView) {
    m_pPreparedView = NewPreparedView(NextPlayPagePath());
    // The view for the page after comes a while after this one has its document: two players
    // compiling at once on a small machine would each be ready later.
    m_window.SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
    return;
  }
  if (!m_pPreparedAfter) {
    if (!m_pPreparedView->IsPreparedFor(NextPlayPagePath())) return;
    m_pPreparedAfter = NewPreparedView(PlayPagePathAfterNext());
  }
  m_window.KillTimer(PREPARED_PLAY_TIMER_ID);
}

CHtmlViewEx* CTabSet::NewPreparedView(const std::string& pagePath) {
  // Related to the home view, as the tabs are: it shares their web process, so it costs a
  // document's memory and no process of its own.
  CHtmlViewEx* view = NewTabView(m_pHomeView);
  view->ShowWindow(SW_HIDE);
  view->PreparePageSupport();
  view->PreparePlayPage(pagePath);
  TraceStartup("prepared play view made");
  return view;
}

void CTabSet::DropPreparedView() {
  bool dropped = false;
  for (CHtmlViewEx** slot : {&m_pPreparedView, &m_pPreparedAfter}) {
    if (!*slot || !(*slot)->PreparedPlayPage().empty()) continue;
    Retire(std::exchange(*slot, nullptr));
    dropped = true;
  }
  if (dropped) m_window.SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
}

void CTabSet::FollowPlayPageTurn() {
  const std::string next = NextPlayPagePath();
  if (m_pPreparedView ? m_pPreparedView->PreparedPlayPage() != next
                      : m_pPreparedAfter && m_pPreparedAfter->PreparedPlayPage() == next)
    std::swap(m_pPreparedView, m_pPreparedAfter);
}

void CTabSet::PlayPageAhead(CHtmlViewEx* view, const PlayPage& page, const std::string& game) {
  // One page ahead at a time: an earlier one's view goes.
  if (m_ahead.shownBy) Retire(std::exchange(m_ahead, {}).shownBy);
  CHtmlViewEx** slot = PreparedSlotFor(page.path);
  CHtmlViewEx* prepared = *slot;
  if (!prepared || view == prepared || TabIndexOf(view) < 0 || !prepared->IsPreparedFor(page.path)) return;
  // The game loads while the answer comes; it is not heard before it is seen.
  *slot = nullptr;
  FollowPlayPageTurn();
  prepared->SetMuted(true);
  prepared->ShowPlayPage(page, game);
  m_ahead = {view, prepared, page.path};
}

void CTabSet::DropPlayPageAhead(CHtmlViewEx* view) {
  if (view && m_ahead.view == view) {
    Retire(std::exchange(m_ahead, {}).shownBy);
    m_window.SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
  }
  // The page was written for nothing: the prepared views follow the turn of the files (a view
  // not ready in time to take it waits for the file's next turn).
  DropPreparedView();
  FollowPlayPageTurn();
}

CHtmlViewEx** CTabSet::PreparedSlotFor(const std::string& pagePath) {
  // The next file's view until now, or the one after when two pages were written before the
  // first was shown.
  return m_pPreparedAfter && m_pPreparedAfter->PreparedPlayPage() == pagePath ? &m_pPreparedAfter : &m_pPreparedView;
}

void CTabSet::ShowPlayPage(CHtmlViewEx* view, const PlayPage& page, const std::string& game) {
  // A page written ahead is in its view already; any other goes to the view prepared for its file.
  CHtmlViewEx* ahead = m_ahead.view == view && m_ahead.path == page.path ? std::exchange(m_ahead, {}).shownBy : nullptr;
  int index = TabIndexOf(view);
  if (ahead && index < 0) Retire(std::exchange(ahead, nullptr));
  CHtmlViewEx** slot = PreparedSlotFor(page.path);
  CHtmlViewEx* prepared = ahead ? ahead : *slot;
  bool replaceable = prepared && view != prepared && index >= 0 && (ahead || prepared->IsPreparedFor(page.path));
  if (!replaceable) {
    // Every play page is shown through here: the prepared views follow the turn of the files, and
    // those whose process ended go.
    DropPreparedView();
    FollowPlayPageTurn();
    view->ShowPlayPage(page, game);
    return;
  }
  if (ahead) {
    prepared->SetMuted(false);
  } else {
    *slot = nullptr;
    FollowPlayPageTurn();
  }
  if (!view->m_strHome.empty()) prepared->m_strHome = view->m_strHome;
  prepared->m_strTitle = view->m_strTitle;
  if (!ahead) prepared->ShowPlayPage(page, game);
  m_strip.SetItemData(index, reinterpret_cast<LPARAM>(prepared));
  if (m_pCurrentView == view) {
    view->ShowWindow(SW_HIDE);
    m_pCurrentView = nullptr;
    ShowView(prepared);
  }
  if (view->HasShownADocument()) {
    // The tab keeps what it showed (the home view its place): hidden, until the user goes back.
    m_behind[prepared] = view;
    // Play pages take turns between two files, so a third one in a row is written over the file
    // of the first. A view further behind that still shows that page would show the new game's
    // page, whose game its player may not read, once it loaded its page again: it leaves the
    // tab, and Back goes past it to the view behind it.
    const std::string written = "file://" + PercentEncodePath(page.path);
    for (CHtmlViewEx* front = view;;) {
      auto older = m_behind.find(front);
      if (older == m_behind.end()) break;
      if (older->second->GetLocationURL() != written) {
        front = older->second;
        continue;
      }
      CHtmlViewEx* stale = older->second;
      auto further = m_behind.find(stale);
      if (further == m_behind.end()) {
        m_behind.erase(older);
      } else {
        older->second = further->second;
        m_behind.erase(further);
      }
      Retire(stale);
    }
  } else {
    // A tab's first view that has shown nothing may still be inside a wait of its own (a document
    // read): it goes once the message loop is back.
    if (auto behind = m_behind.find(view); behind != m_behind.end()) {
      m_behind[prepared] = behind->second;
      m_behind.erase(behind);
    }
    Retire(view);
  }
  UpdateTabTitle(prepared);
  // Another view is prepared for this file once the game has started.
  m_window.SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
}

void CTabSet::ShowViewBehind(CHtmlViewEx* front) {
  auto behind = m_behind.find(front);
  int index = TabIndexOf(front);
  if (behind == m_behind.end() || index < 0) return;
  CHtmlViewEx* earlier = behind->second;
  m_behind.erase(behind);
  m_strip.SetItemData(index, reinterpret_cast<LPARAM>(earlier));
  if (m_pCurrentView == front) {
    front->ShowWindow(SW_HIDE);
    m_pCurrentView = nullptr;
    ShowView(earlier);
  }
  // The play page's view reported from its own handler: it goes once the message loop is back.
  Retire(front);
  UpdateTabTitle(earlier);
}
