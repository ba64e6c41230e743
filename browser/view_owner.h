// What a browser view tells the window that owns it. A view reports what its pages and the rules
// decided; the owner carries it out once the view's event handler has returned, never from
// inside it (a handler of the engine's must not see views made, moved or destroyed under it).
// Only the questions the engine needs answered at once go to the owner directly.
#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "browser/nav_rules.h"
#include "player/play_page.h"
#include "platform/win_types.h"

class CHtmlViewEx;
class CWnd;

// One report of a view; the parts that are set are carried out in this order.
struct ViewReport {
  // The view cancelled a navigation to `game` and is to show `page`, written for it.
  std::optional<PlayPage> playPage;
  std::string game;
  // With playPage: the page is written ahead, at the navigation to `game`, whose answer is still to
  // tell whether the view's top document or one of its frames navigates. It may be made ready
  // out of sight and silent; a report of the same page without this flag follows when the top
  // document's answer comes, and playPageDropped when a frame's does.
  bool playPageAhead = false;
  // The page written ahead is not to be shown: a frame navigated, or the top document went
  // elsewhere.
  bool playPageDropped = false;
  // A tab for a navigation of the view's page (OpenTabForPage); `userGesture`: the user asked.
  std::optional<std::string> openInTab;
  bool userGesture = false;
  // Reload the view shown in the content area.
  bool refreshCurrent = false;
  // A message for the owner window (an action of the rules: download, collect, …).
  std::optional<NavPost> post;
  // The view has a new title (m_strTitle).
  bool titleChanged = false;
  // The user went back past the first page of a view prepared for play pages: the view it was
  // put in front of is to be shown again.
  bool backBeforeStart = false;
  // The view has finished showing `documentShown`, a document that is not a page given in place
  // of an error.
  std::optional<std::string> documentShown;
};

class CViewOwner {
 public:
  // Queues `report` of `view`; the owner's window is sent its message once, and ActOnReports
  // carries out every report queued by then.
  void Report(CHtmlViewEx* view, ViewReport report);
  // Carries out the queued reports of views that still exist, in the order they came.
  void ActOnReports();

  // Questions the engine needs answered before the view's handler returns:
  // the view that is to show a new window `opener`'s page asks for (made related to it), or
  // nullptr to refuse it;
  virtual CHtmlViewEx* NewWindowView(CHtmlViewEx* opener, bool userGesture) = 0;
  // the page to show in place of a document of `view` on the web that could not be had
  // (CHtmlView::OnPageUnavailable), or "" for what the engine shows;
  virtual std::string PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status) = 0;
  // the local path to save a file at that `view` would save rather than show
  // (CHtmlView::OnDownloadOffered), or "" to save nothing.
  virtual std::string SavePathForDownload(CHtmlViewEx* view, const std::string& url, const std::string& name,
                                          bool userAsked) = 0;

 protected:
  ~CViewOwner() = default;
  // The window whose message `message` (posted) makes it call ActOnReports.
  void BindReports(CWnd* window, UINT message);
  virtual void ActOn(CHtmlViewEx* view, ViewReport& report) = 0;

 private:
  struct Queued {
    CHtmlViewEx* view;
    std::weak_ptr<void> life;
    ViewReport report;
  };
  std::deque<Queued> m_reports;
  CWnd* m_pWindow = nullptr;
  UINT m_nMessage = 0;
  bool m_bPosted = false;
};
