// Platform-private state of a CHtmlView, shared by its implementation files.
#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/html_view.h"
#include "platform/rate_limit.h"

// One script evaluation that a view waits for. Shared between the waiting caller and the
// engine's callback, which may arrive long after the caller gave up (a page stuck in a loop
// answers when, if ever, the loop ends).
struct ScriptCall {
  GMainLoop* loop = nullptr;  // the nested loop waiting for it, while one does
  bool answered = false;
  bool timedOut = false;
  bool abandoned = false;  // the view went away during the wait
  bool ok = false;
  std::string result;
};

// The address a view shows, for the log ("a view" before its first load).
const char* AddressForLog(WebKitWebView* view);
// A script's value as text (empty for none).
std::string JscText(JSCValue* value);

struct CHtmlViewImpl {
  // The view object of the live CHtmlView whose widget is `view` (the window layer's record of
  // its windows), or nullptr.
  static CHtmlViewImpl* OfView(WebKitWebView* view);

  CHtmlView* owner = nullptr;
  WebKitWebView* view = nullptr;  // the view's widget; owned by the window layer
  // The view this one was created related to (compared, never used), and whether it has been
  // given anything to show yet: only a fresh view related to the opener may take a new window.
  const void* relatedTo = nullptr;
  bool loadGiven = false;
  // New windows this view asked for and did not get (the log names the first of each tenfold).
  unsigned long refusedWindows = 0;
  // The serial of the last press of the user's in this view (CHtmlView::UserInputSerial), and
  // whether the navigation being decided now was asked by the user.
  unsigned long lastInput = 0;
  bool userNavigation = false;
  // Whether the last navigation decided in this view came from a press of the user's (kept after
  // the decision, for a file its answer turns out to be).
  bool lastNavigationByUser = false;
  // The address the owner last gave Navigate for the engine to load, until its navigation is
  // decided; ownNavigation is true while that navigation is being decided (it is the top
  // document's for certain).
  std::string ownLoad;
  bool ownNavigation = false;
  // The navigation being decided goes back or forward in the history.
  bool historyNavigation = false;
  // The last load ended in a cancellation or was replaced: its FINISHED is not a completion.
  bool loadInterrupted = false;
  // The local page last loaded from its file as HTML (path and file:// address), so that Refresh
  // can read it again; and the address of such a reload, which the rules do not see again.
  std::string localHtmlPath;
  std::string localHtmlUri;
  std::string reloadUri;
  // A call that timed out and has not been answered yet: the page is not asked again until it
  // answers, so a stuck page costs one timeout, not one per question.
  std::shared_ptr<ScriptCall> unanswered;
  // Calls being waited for now (nested waits are possible: a handler may run inside a wait).
  std::vector<std::shared_ptr<ScriptCall>> waiting;

  // The watch on the web process (every view) and the recovery from its failure
  // (SetWebProcessRecovery).
  bool recover = false;
  guint hangTimer = 0;   // the grace given to a process that stopped answering
  guint reloadIdle = 0;  // the reload after the process ended, waiting for an idle moment
  RateLimit reloads;
  // After the reloads are spent (or a document went past its bounds): the page is tried again
  // after a growing wait.
  BackOff retries;
  guint retryTimer = 0;
  // The periodic question that finds a hung process without the user's input: the one waiting
  // for its answer (shared with the engine's callback, which may come after the view is gone).
  struct Ping {
    CHtmlViewImpl* impl = nullptr;  // cleared when the view goes
    int64_t sentMs = 0;
    bool answered = false;
  };
  std::shared_ptr<Ping> ping;
  bool committed = false;  // the view has shown a document (pings start then)
  guint pingTimer = 0;
  // When the top document's load under way started (monotonic ms; 0 when none is).
  int64_t loadStartedMs = 0;
  // The bounds of a top document (SetDocumentLimits; 0: none), and the timer of the load's.
  unsigned documentLimitMs = 0;
  unsigned long long documentLimitBytes = 0;
  guint loadLimitTimer = 0;
  // The notice shown in place of a page whose process ended or that went past its bounds: why,
  // waiting for an idle moment; whether it is being loaded or shown, and under which address.
  guint noticeIdle = 0;
  std::string noticeWhat;
  bool noticeLoading = false;
  bool noticeShown = false;
  std::string noticeAddress;
  // Shows the notice saying `what` (not from inside an engine signal: on the next idle moment).
  void ShowNoticeLater(const char* what);
  void ShowNotice();
  // A view with recovery: the notice, and its page tried again after the back-off's wait; `why`
  // begins the log's line.
  void ShowNoticeAndRetryLater(const char* what, const char* why);
  // A top document went past its bounds: the notice, and with recovery a try again later.
  void ShowNoticeForBound(const char* what, const char* why);
  // A top document's load started or ended (its bound is watched meanwhile).
  void LoadStarted();
  void LoadEnded();
  // Loads the page again on the next idle moment (the notice's link), instead of waiting.
  void ReloadSoon();
  // Script dialogs (alert, confirm, prompt): none at all in a surface of the window's chrome;
  // elsewhere shown over the main window, a few at a time.
  bool quietDialogs = false;
  RateLimit dialogs;
  // Dialogs answered as closed without being shown (the log names the first of each tenfold).
  unsigned long closedDialogs = 0;
  // The address last asked of the view, for a view whose process ended before it showed one.
  std::string lastRequested;
  // A page given by OnPageUnavailable has been handed to the engine, and is what the view shows
  // (html_view_unavailable.cpp).
  bool ownPagePending = false;
  bool ownPageShown = false;

  CHtmlViewImpl();
  // Loads the view's page again after its process ended: the address it shows (a local page
  // read anew from its file), or the one last asked of it.
  void ReloadAfterProcessEnd();
  // Runs `script` (an expression giving a string) in the page and waits for the answer.
  // Gives nothing when the view is gone, the page fails or does not answer in time.
  bool Evaluate(const char* script, std::string* result);
  // Ends every wait at once (the view or its widget is going away).
  void AbandonWaits();
  // Loads a local file by its absolute path.
  bool LoadLocalPath(const std::string& path);
  // Hands the engine a local HTML page as data (VmLoadLocalHtml), and tells its web
  // process of the application folder when the view's pages may read local files.
  bool LoadLocalHtml(const std::string& path);
  // The engine lets a page follow a link to a local file only when its web process was told it
  // may read there, and a page handed over as data tells it only of the page's own folder: the
  // a page in one folder of the application (in local/) could not open a file in another, and after the refused
  // link the pane followed no link at all. A hidden view in the same process, given an empty
  // page based in the application folder, tells the process it may read the whole folder (and
  // nothing beyond it); a second one does so for the user's folder when that lies elsewhere.
  // Made once, and again after the process ended.
  void AllowReadingAppFolder();
  bool readsLocalFiles = false;  // set with SetFileAccessFromFileUrls
  WebKitWebView* folderAccess[2] = {nullptr, nullptr};  // the installed folder, the user's
  // Forgets the widget and disconnects from it.
  void Detach();
  ~CHtmlViewImpl();
  // The state of another view.
  static CHtmlViewImpl* Of(CHtmlView* view) { return view ? view->m_pView.get() : nullptr; }
};

// Connects the view's signals that show a page of the owner's in place of an error
// (OnPageUnavailable); called when the view is made, before its other handlers.
void VmConnectPageInPlaceOfError(CHtmlViewImpl* impl);

// The monotonic time (g_get_monotonic_time) of the user's last press in any view; 0 before one.
int64_t VmLastUserInputUs();
