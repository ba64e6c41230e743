// What the browser views need of the window that hosts them. The main window sets itself as the
// host at start-up and clears it before it goes; until then, and afterwards, the views act
// alone (nothing is opened, posted or refreshed).
#pragma once
#include <string>

#include "platform/win_types.h"

class CHtmlViewEx;

class CViewHost {
 public:
  // Opens `url` in a tab (an empty address: a tab without a home yet, or a new one) and returns
  // its view; nullptr when no tab can be made. With `opener` (a new window, empty address) the
  // tab's view is a new one created related to the opener, as the engine requires of a new
  // window's view; a tab without a home gets that new view in place of its old one.
  virtual CHtmlViewEx* OpenUrlInTab(const std::string& url, CHtmlViewEx* opener = nullptr) = 0;
  // Whether a page may have one more tab now (a new window it asks for, or a tab the rules open
  // for one of its navigations). `userGesture`: the user's click or key asked for it. Windows a
  // script opens on its own, the windows of one click and the open tabs are bounded; a refusal
  // is a line in the log.
  virtual bool MayOpenWindow(bool userGesture) = 0;
  // The tab the rules open for a navigation of `from`'s page to `url`: a tab whose home it is is
  // selected; otherwise, when MayOpenWindow(userGesture) allows, a new tab whose view shares the
  // web process of `from` (of the home view, when `from` is a surface of the window's chrome).
  // nullptr when refused.
  virtual CHtmlViewEx* OpenTabForPage(const std::string& url, CHtmlViewEx* from, bool userGesture) = 0;
  // Posts a message to the hosting window; nothing happens once that window is gone.
  virtual void PostToHost(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // Reloads the view shown in the content area.
  virtual void RefreshCurrentView() = 0;
  // A document of `view` on the web could not be had (CHtmlView::OnPageUnavailable): the page
  // to show in its place, or "" for what the engine shows.
  virtual std::string PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status) { return ""; }
  // `view` is about to load the play page just written at `page` (a local path) for `game`. True
  // when the host shows that page in a view it prepared for it (CHtmlView::PreparePlayPage)
  // instead, which takes `view`'s place; `view` then cancels its navigation and is left to the
  // host, which destroys it once its handlers have returned.
  virtual bool ShowPlayPageInPreparedView(CHtmlViewEx* view, const std::string& page, const std::string& game) {
    return false;
  }
  // A file `view` would save rather than show (CHtmlView::OnDownloadOffered): the local path to
  // save it at, or "" to save nothing.
  virtual std::string SavePathForDownload(CHtmlViewEx* view, const std::string& url, const std::string& name,
                                          bool userAsked) {
    return "";
  }
  // `view` has finished showing a document that is not a page given in place of an error.
  virtual void DocumentShown(CHtmlViewEx* view, const std::string& url) {}

 protected:
  ~CViewHost() = default;
};

void SetViewHost(CViewHost* host);
CViewHost* ViewHost();
