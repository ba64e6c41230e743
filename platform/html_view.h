// A browser surface: a child window hosting one web view. The system derives its browser view
// from it and overrides the event handlers. Toolkit-free header; platform/gui/ implements it.
//
// All views of the process live in one web context, so the registered schemes, user scripts and
// languages apply everywhere. Each view has its own settings and its own user-script set, even
// when it shares a web process with a related view, so a setting given to one view (local file
// access for the left pane) stays with that view.
#pragma once
#include <memory>
#include <string>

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

  // The address the view shows now, as the engine reports it ("" before the first load).
  std::string GetLocationURL() const;

  // Local pages of this view may read sibling local files (the left pane's list files). Only
  // this view: views related to it keep their own setting.
  void SetFileAccessFromFileUrls(bool allow);

  // What the pages of this view need beyond the web, given before its first page loads: the game
  // player of the play pages (and the notice for games without a player), or the XML document
  // object of the left pane's script. Each is added once; later calls do nothing.
  void EnableGamePlayer();
  void EnableXmlDocumentObject();

  // Keeps the view's page through a failing web process. A process that stops answering (the
  // engine notices when it is sent input, a click or a key, and has no answer within a few
  // seconds; once it has shown a document, the view itself asks it a trivial question every two
  // seconds and notices when five seconds pass without an answer) and still does not answer four seconds later is ended; when the process ends for
  // any reason (a crash, its memory limit, ended for hanging), the view loads its page again,
  // on the next idle moment, at most three times within five minutes (then it stays blank).
  // Each step is logged. Views sharing a process each see the same incident once, so each is
  // loaded again once. Off by default.
  void SetWebProcessRecovery(bool on);

  // The game that the play page this view is about to show embeds ("" when it shows none): the
  // page's player may read that game and the files in the game's own folder, nothing else of the
  // games folder, and nothing at all when the game comes from the web.
  void SetPlayedGame(const std::string& gameAddress);

  // A play page made ready ahead, for the next play page the window shows. PreparePlayPage
  // loads, at the address of `pagePath` (the play page file written next), a document in which
  // the game player (EnableGamePlayer) starts on an empty movie, so that its code is fetched,
  // compiled and started before any game is asked for. ShowPreparedPlayPage then reads the page
  // written at that path meanwhile and puts its text into the prepared document, which keeps the
  // started player: the game's first frame follows in a fraction of the time a new document
  // needs. It returns false, doing nothing, when the view was not prepared for that page or the
  // file cannot be read; the view then no longer counts as prepared either way.
  void PreparePlayPage(const std::string& pagePath);
  const std::string& PreparedPlayPage() const;
  bool ShowPreparedPlayPage();

  // Whether the page's script dialogs (alert, confirm, prompt) are shown: as a dialog over the
  // main window (the default; a page that asks for more than three within ten seconds gets the
  // answer of a closed dialog for the rest), or not at all, the page getting the answer of a
  // closed dialog and the log a line (the window's chrome, whose surfaces are too small to
  // show one and would be held up until it was closed).
  void SetScriptDialogsShown(bool shown);

  // The application folder whose player and game folders pages may reach. Takes effect only
  // before the first view is created; until then it is the folder of the running executable.
  static void SetAppFolder(const std::string& appDir);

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
  // A page asks for a new window (a link or form with a target, window.open). `userGesture`
  // tells whether the user's click or key asked for it rather than a script on its own. Return
  // the view that is to show it, created during this call with Create(…, this) and given no
  // address: the engine then loads the request (posted data included) into it, names it after
  // the target, and the page's window.open gets it as a window whose opener is the page.
  // nullptr refuses the window (window.open gives null). A view of another kind is refused too.
  virtual CHtmlView* OnNewWindow2(bool userGesture) { return nullptr; }
  // The answer to a top document's request has come (the engine tells a top document's navigation
  // from a frame's only here). Return true to take it: the view then shows nothing of it and
  // OnMainFrameResponseTaken follows, in which the view may navigate elsewhere.
  virtual bool TakesMainFrameResponse(const std::string& url) { return false; }
  virtual void OnMainFrameResponseTaken(const std::string& url) {}
  virtual void OnTitleChange(const std::string& title) {}
  // A top document has been committed: the view now shows it, while its parts may still load.
  virtual void OnNavigateComplete2(const std::string& url) {}
  // A top document has finished loading (also when it ended on an error page). Not raised for a
  // load that was cancelled or replaced by another one.
  virtual void OnDocumentComplete(const std::string& url) {}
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
