// A browser surface: a child window hosting one web view. The system derives its browser view
// from it and overrides the event handlers. Toolkit-free header; platform/gui/ implements it.
//
// All views of the process live in one web context, so the registered schemes, user scripts and
// languages apply everywhere. Each view has its own settings and its own user-script set, even
// when it shares a web process with a related view, so a setting given to one view (local file
// access for the left pane) stays with that view.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/wnd.h"

struct CHtmlViewImpl;  // platform-private state (the web view, its signal connections)

class CHtmlView : public CWnd {
 public:
  CHtmlView();
  ~CHtmlView() override;

  // A visible child window of `parent` at `rc` (parent client coordinates) with control id `id`.
  // `relatedTo` (optional) shares that view's web process; nullptr gives the view its own.
  BOOL Create(CWnd* parent, const RECT& rc, int id, CHtmlView* relatedTo = nullptr);

  // Starts loading and returns at once; the events below follow. A local path (beginning with
  // "/") is loaded as a file:// address; anything else is taken as an address.
  void Navigate(const std::string& url);
  // Loads the current document again. A reload raises no OnBeforeNavigate2: the address was
  // already let through once, and running the rules again would repeat their side effects.
  void Refresh();

  // The current document: whether it is an HTML document, its title, its body's innerHTML.
  // These run a script in the page and wait for its answer in a nested main loop, at most
  // ScriptTimeoutMs(); a page that does not answer in time (stuck in a loop) gives "" / false,
  // and the view is not asked again until that late answer has arrived. While one of these
  // waits, other events of the process are handled, the deletion of this view included: a
  // handler that calls them checks LifeToken() before touching its members again.
  bool HasHtmlDocument();
  std::string GetDocumentTitle();
  // The title of an HTML document ("" for any other kind of document): both of the above in one
  // answer from the page.
  std::string GetHtmlDocumentTitle();
  std::string GetBodyInnerHTML();
  // The current document's title and body's innerHTML, read in one answer of the page, so that
  // both are of the same document. Unlike the reads above it does not wait: it returns at once,
  // and `done` gets them when the page answers, however long its process is busy (ok is false
  // when the page could not be read: its process ended, or the view shows no document). `done`
  // is not called once this view is gone. The caller bounds its own wait.
  struct DocumentText {
    bool ok = false;
    std::string title;
    std::string bodyHtml;
  };
  void ReadDocumentText(std::function<void(const DocumentText&)> done);

  // The address the view shows now, as the engine reports it ("" before the first load).
  std::string GetLocationURL() const;

  // Local pages of this view may read sibling local files (the left pane's list files). Only
  // this view: views related to it keep their own setting.
  void SetFileAccessFromFileUrls(bool allow);

  // A script run in every frame of the view's pages at document start, from the next document on
  // (give it before the first page loads), in the order given. With `onlyAt`, only in frames
  // whose address matches one of its patterns ("file:///*", "https://*.example.org/*"). Scripts
  // of the same text and patterns share one copy.
  void AddUserScript(const std::string& source, const std::vector<std::string>& onlyAt = {});

  // Loads `html` as a document at the address `baseUrl` (a local path beginning with "/", or an
  // address): its relative links resolve there. The text is read in the charset the page declares
  // in its head, UTF-8 when it declares none. A page given under a local path is read again from
  // that file by Refresh, as a local page navigated to is.
  void LoadHtml(const std::string& html, const std::string& baseUrl);

  // Calls `body` as an asynchronous function body in the main frame of the page shown, with
  // `args` as its named string arguments: the arguments are values, never script text, so
  // nothing in them can change what the script does. `done`, when given, learns whether the call
  // ran to its end without an error; it is not called once this view is gone.
  void CallPageFunction(const std::string& body, const std::vector<std::pair<std::string, std::string>>& args,
                        std::function<void(bool ok)> done = {});

  // Every view watches its web process: the engine notices a process that stops answering when
  // it is sent input (a click or a key) and has no answer within a few seconds, and once the
  // view has shown a document it asks the page a trivial question every two seconds and notices
  // when five seconds pass without an answer (not while a top document has been loading for less
  // than its time bound, or thirty seconds without one: a large page being read is not a hang).
  // A process that still does not answer four seconds later is ended, for every view it serves.
  // When a view's process ends for any reason (a crash, its memory limit, ended for hanging), a
  // view shows a notice in place of its page, under the page's address, with a "重新载入" link
  // that loads it again. Each step is logged.
  //
  // With recovery on, the view instead loads its page again on the next idle moment, at most
  // three times within five minutes; past that it shows the notice and tries the page again
  // after 30 s, then twice as long after each further failure within five minutes of the one
  // before, at most 10 minutes apart. Views sharing a process each see the same incident once,
  // so each is loaded again once. Off by default.
  void SetWebProcessRecovery(bool on);
  // The first wait before a view with recovery tries its page again, process-wide (tests
  // shorten it).
  static void SetRecoveryRetryMs(unsigned firstMs);

  // Bounds the view's top documents: a load still under way after `maxMs` whose document is not
  // yet all read, or whose answer announces more than `maxBytes`, is stopped and the view shows
  // the notice above (and, with recovery, tries the page again later); a load whose document is
  // read but whose parts (pictures, frames) are still coming after `maxMs` has those parts
  // stopped. 0 leaves that bound off (the default).
  void SetDocumentLimits(unsigned maxMs, unsigned long long maxBytes);

  // Whether the page's script dialogs (alert, confirm, prompt) are shown: as a dialog over the
  // main window (the default; a page that asks for more than three within ten seconds gets the
  // answer of a closed dialog for the rest), or not at all, the page getting the answer of a
  // closed dialog and the log a line (the window's chrome, whose surfaces are too small to
  // show one and would be held up until it was closed).
  void SetScriptDialogsShown(bool shown);

  // Whether the view's pages are silent (their sound and media muted) or heard (the default).
  void SetMuted(bool muted);

  // The folders of the application: `installed`, its own files, and `user`, the files it writes
  // for the user (the same folder when it keeps everything beside the executable). Views that
  // may read local files may read both, a page given in place of an error is based in `user`,
  // and the engine keeps its cookies and storage in `webData` and its cache in `webCache`.
  struct Folders {
    std::string installed, user, webData, webCache;
  };
  // Takes effect only before the first view is created; until then everything is in the folder
  // of the running executable (the engine's data below it in "webdata").
  static void SetAppFolders(const Folders& folders);
  // Everything in `appDir`, the engine's data in its "webdata".
  static void SetAppFolder(const std::string& appDir);
  // The user's folder.
  static std::string AppFolder();

  // A scheme of the application's own ("name:" addresses), answered by `handler` on the
  // user-interface thread. Register before the first view loads; a second registration of a name
  // is ignored.
  struct SchemeRequest {
    std::string uri;
    std::optional<std::string> origin;  // the request's Origin header, when it has one
    std::string pageUri;                 // the address the asking view shows ("" when unknown)
    const CHtmlView* view = nullptr;     // the asking view, when it is one of ours
  };
  struct SchemeResponse {
    int status = 404;
    std::string contentType = "text/plain";
    std::string body = "not found";
    // The CORS permission a page of another origin needs to read the answer; none when empty.
    std::string allowOrigin;
  };
  enum SchemeFlags : unsigned {
    kSchemeSecure = 1,  // https pages may use it without a mixed-content block
    kSchemeLocal = 2,   // the engine lets only local (file://) pages load from it
  };
  using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;
  // Answers are served with the type given, never sniffed, and not cached.
  static void RegisterScheme(const std::string& name, unsigned flags, SchemeHandler handler);

  // Input of the user's: every press of a mouse button or a key in any view counts one more, in
  // the order they come. UserInputSerial() is the number of the last press in any view,
  // LastInputSerial() that of the last press in this view (0 before the first).
  static unsigned long UserInputSerial();
  unsigned long LastInputSerial() const;
  // During OnBeforeNavigate2: whether the user's click or key asked for the navigation being
  // decided (a link the user followed), rather than a page's script, a redirect or the program.
  // Valid during OnBeforeNavigate2: true when the navigation is the load this view was given
  // with Navigate (the top document's for certain; a page's own navigations may be a frame's).
  bool IsOwnNavigation() const;
  bool IsUserNavigation() const;
  // Valid during OnBeforeNavigate2: true when the navigation goes back or forward in the view's
  // history (the user's Back, or a page's history.back()).
  bool IsHistoryNavigation() const;

  // Expires when this object is destroyed.
  std::weak_ptr<void> LifeToken() const { return m_pLife; }

  // How long the document reads above wait for the page, process-wide (tests shorten it).
  static unsigned ScriptTimeoutMs();
  static void SetScriptTimeoutMs(unsigned ms);
  // How many times a document read has waited for a page's answer, process-wide. Tests use it to
  // see that a page which left one read unanswered is not waited for again.
  static unsigned long ScriptWaitCount();

  // Events, raised on the user-interface thread.
  // Before a navigation of this view starts (top documents and frames alike): set *pbCancel to
  // TRUE to stop it. A navigation meant for a new window is not seen here: it is the new
  // window's first navigation, raised on the view that shows it.
  virtual void OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) {}
  // A page asks for a new window (a link or form with a target, window.open) to load `url` (""
  // when it names none). `userGesture` tells whether the user's click or key asked for it rather
  // than a script on its own. Return
  // the view that is to show it, created during this call with Create(…, this) and given no
  // address: the engine then loads the request (posted data included) into it, names it after
  // the target, and the page's window.open gets it as a window whose opener is the page.
  // nullptr refuses the window (window.open gives null). A view of another kind is refused too.
  virtual CHtmlView* OnNewWindow2(const std::string& url, bool userGesture) { return nullptr; }
  // The answer to a top document's request has come (the engine tells a top document's navigation
  // from a frame's only here). Return true to take it: the view then shows nothing of it and
  // OnMainFrameResponseTaken follows, in which the view may navigate elsewhere.
  virtual bool TakesMainFrameResponse(const std::string& url) { return false; }
  virtual void OnMainFrameResponseTaken(const std::string& url) {}
  // The answer to a frame's request for its document has come: a navigation to `url` that the
  // view let through was a frame's, not the top document's.
  virtual void OnFrameResponse(const std::string& url) {}
  virtual void OnTitleChange(const std::string& title) {}
  // A top document has been committed: the view now shows it, while its parts may still load.
  virtual void OnNavigateComplete2(const std::string& url) {}
  // A top document has finished loading (also when it ended on an error page). Not raised for a
  // load that was cancelled or replaced by another one.
  virtual void OnDocumentComplete(const std::string& url) {}
  // The view's web process has ended (a crash, its memory limit, ended for hanging): what it
  // showed is gone, and so is any state the page held.
  virtual void OnWebProcessEnded() {}
  // A top document on the web could not be had: its server did not answer (no connection, no
  // such host; `status` 0) or answered with a server error (`status` 500–599). Return the HTML
  // of a page to show in its place, or "" for what the engine shows itself (its error page, or
  // the server's own page). The page is based in the application folder (relative links and
  // links to its files work) while the view keeps the failed address, so a reload asks for it
  // again. The events above follow for that page as for any other.
  virtual std::string OnPageUnavailable(const std::string& url, int status) { return ""; }
  // The engine would save a file this view asked for instead of showing it (an answer it cannot
  // display, a link with a download attribute). Return the local path to save it at, or "" to
  // save nothing (the default: left to itself the engine would save it unasked in the user's
  // download folder). `userAsked`: the user pressed a key or a button in the last few seconds, or
  // the navigation that led to it came from a press; else a page asked for the file on its own.
  virtual std::string OnDownloadOffered(const std::string& url, const std::string& suggestedName, bool userAsked) {
    return "";
  }
  // Whether the view shows, or is about to show, a page given by OnPageUnavailable; false again
  // once another document has been committed.
  bool ShowsPageInPlaceOfError() const;

  // A key press (WM_KEYDOWN with the virtual key in wParam) that the page did not use, before it
  // goes on to the parent windows. Returning TRUE keeps it in this view: the parents (the main
  // dialog's Enter/Escape handling) never see it. The page always sees every key first.
  virtual BOOL PreTranslateMessage(MSG* pMsg) { return FALSE; }

 private:
  friend struct CHtmlViewImpl;
  std::unique_ptr<CHtmlViewImpl> m_pView;
  std::shared_ptr<int> m_pLife = std::make_shared<int>(0);
};
