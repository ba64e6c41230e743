// CHtmlView over WebKitGTK: one WebKitWebView per view, its signals turned into the view's
// events. The document reads (title, body) live in html_view_script.cpp.
#include "platform/html_view.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/desktop.h"
#include "platform/encoding.h"
#include "platform/gui/html_view_impl.h"
#include "platform/gui/local_html.h"
#include "platform/gui/web_context.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"
#include "platform/text.h"

const char* AddressForLog(WebKitWebView* view) {
  const gchar* uri = webkit_web_view_get_uri(view);
  return uri && *uri ? uri : "a view";
}

std::string JscText(JSCValue* value) {
  if (!value) return "";
  gchar* text = jsc_value_to_string(value);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

namespace {

std::string RequestUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

constexpr const char* kTooLargeNotice = "此页面太大，已被停止。";
constexpr const char* kTooSlowNotice = "此页面载入时间过长，已被停止。";

// A top document whose answer announces more than the view's bound is not read at all: the view
// shows the notice instead.
bool DocumentTooLarge(CHtmlViewImpl* impl, WebKitResponsePolicyDecision* decision) {
  if (!impl->documentLimitBytes) return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  if (length <= impl->documentLimitBytes) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  char* why = g_strdup_printf("announced %" G_GUINT64_FORMAT " bytes, more than the %llu a page here may have; not read",
                              length, impl->documentLimitBytes);
  impl->ShowNoticeForBound(kTooLargeNotice, why);
  g_free(why);
  return true;
}

// The answer to a top document's request, offered to the owner before the engine shows it.
gboolean OnResponseDecision(CHtmlViewImpl* impl, WebKitResponsePolicyDecision* decision) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const gchar* requested = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = requested ? requested : "";
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    // What a frame cannot show (a movie file, an archive) would otherwise be saved as a download
    // without anyone asking for it: a frame's answer is shown or dropped.
    gboolean dropped = FALSE;
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
      dropped = TRUE;
    }
    // Decided first: the owner's handler is told last, and nothing of the view is touched after it.
    impl->owner->OnFrameResponse(uri);
    return dropped;
  }
  if (DocumentTooLarge(impl, decision)) return TRUE;
  if (!impl->owner->TakesMainFrameResponse(uri)) {
    // What the engine cannot show would be dropped without a word: it is offered for saving
    // instead, as any file a page asks to be saved (OnDownloadOffered).
    if (webkit_response_policy_decision_is_mime_type_supported(decision)) return FALSE;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }
  g_object_ref(decision);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  impl->owner->OnMainFrameResponseTaken(uri);
  g_object_unref(decision);
  return TRUE;
}

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  // A navigation meant for a new window belongs to that window: "create" asks for it, and its
  // first navigation is decided there. The opener's rules never see it. Responses get the
  // engine's default (show what it can, download the rest).
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return OnResponseDecision(impl, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A reload shows the address that was already let through. Running the rules on it again
  // would repeat their side effects: a page showing "list.html#section" would reset the open
  // section to 0 every time the pane is refreshed after the section changed elsewhere.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) return FALSE;
  std::string uri = RequestUri(action);
  // The notice's "重新载入" in a view with recovery loads the page as the recovery does (at once,
  // instead of after its wait).
  if (impl->recover && impl->noticeShown && uri == impl->noticeAddress) {
    webkit_policy_decision_ignore(decision);
    impl->ReloadSoon();
    return TRUE;
  }
  if (!impl->reloadUri.empty() && uri == impl->reloadUri) {
    impl->reloadUri.clear();
    return FALSE;  // a local page loaded again by Refresh, or a page loaded again from its notice
  }
  // The handler may do anything, the view's own deletion included; the decision object is ours
  // (the signal holds it), so only it is touched afterwards.
  g_object_ref(decision);
  BOOL cancel = FALSE;
  impl->userNavigation = impl->lastNavigationByUser = webkit_navigation_action_is_user_gesture(action);
  impl->ownNavigation = !impl->ownLoad.empty() && uri == impl->ownLoad &&
                        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
  if (impl->ownNavigation) impl->ownLoad.clear();
  impl->historyNavigation = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
  std::weak_ptr<void> life = impl->owner->LifeToken();
  impl->owner->OnBeforeNavigate2(uri, &cancel);
  if (!life.expired()) impl->userNavigation = impl->ownNavigation = impl->historyNavigation = false;
  g_debug("view %p: navigation to %s %s", static_cast<void*>(view), uri.c_str(), cancel ? "cancelled" : "let through");
  if (cancel) webkit_policy_decision_ignore(decision);
  g_object_unref(decision);
  return cancel ? TRUE : FALSE;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  std::string uri = RequestUri(action);
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  std::weak_ptr<void> life = impl->owner->LifeToken();
  CHtmlView* target = impl->owner->OnNewWindow2(uri, gesture);
  if (life.expired()) return nullptr;
  // The engine takes only a view that shares this view's web process, made for this window:
  // the page's window.open handle, its named target and its posted data all belong to it.
  CHtmlViewImpl* made = CHtmlViewImpl::Of(target);
  if (made && (!made->view || made->relatedTo != view || made->loadGiven)) {
    g_warning("a view not made for the new window was offered for %s; not opened", uri.c_str());
    made = nullptr;
  }
  if (!made) {
    // A runaway page asks again and again: the log says so at the 1st, 10th, 100th… refusal.
    if (IsPowerOfTen(++impl->refusedWindows))
      g_message("no new window made for %s (%s; %lu for this view so far)",
                uri.empty() ? "a blank page" : uri.c_str(), gesture ? "asked by the user" : "asked by a script",
                impl->refusedWindows);
    return nullptr;
  }
  made->loadGiven = true;
  g_debug("view %p: new window %p for %s (%s)", static_cast<void*>(view), static_cast<void*>(made->view), uri.c_str(),
          gesture ? "user" : "script");
  return GTK_WIDGET(made->view);
}

void OnTitleNotify(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  const gchar* title = webkit_web_view_get_title(view);
  impl->owner->OnTitleChange(title ? title : "");
}

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  g_debug("view %p: load of %s failed at stage %d: %s", static_cast<void*>(view), uri ? uri : "(none)",
          static_cast<int>(event), error ? error->message : "");
  // A load that was cancelled, or replaced by another navigation, did not complete: the one that
  // replaced it reports its own completion. Real failures complete on the engine's error page.
  impl->loadInterrupted = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                          g_error_matches(error, WEBKIT_POLICY_ERROR,
                                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  return FALSE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  const gchar* current = webkit_web_view_get_uri(view);
  std::string uri = current ? current : "";
  g_debug("view %p: load stage %d at %s%s", static_cast<void*>(view), static_cast<int>(event), uri.c_str(),
          impl->loadInterrupted ? " (interrupted)" : "");
  if (event == WEBKIT_LOAD_STARTED) {
    impl->loadInterrupted = false;
    impl->LoadStarted();
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    impl->committed = true;
    impl->noticeShown = impl->noticeLoading;
    impl->noticeLoading = false;
    impl->owner->OnNavigateComplete2(uri);
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  impl->LoadEnded();
  if (impl->loadInterrupted) {
    impl->loadInterrupted = false;
    return;
  }
  impl->owner->OnDocumentComplete(uri);
}

WPARAM VirtualKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    default:
      break;
  }
  guint32 ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
  return ch < 0x80 ? static_cast<WPARAM>(ch) : 0;
}

unsigned long g_inputSerial = 0;
int64_t g_lastInputUs = 0;

// Connected before the engine's own handlers: every press counts, whatever the page does with it.
gboolean OnUserPress(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<CHtmlViewImpl*>(data)->lastInput = ++g_inputSerial;
  g_lastInputUs = g_get_monotonic_time();
  return FALSE;
}

// Connected after the engine's own handler, so it sees only the keys the page left unused (the
// engine claims every key first and hands the unused ones back to the toolkit later).
gboolean OnKeyPressAfter(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  MSG msg;
  msg.hwnd = impl->owner->GetSafeHwnd();
  msg.message = WM_KEYDOWN;
  msg.wParam = VirtualKey(event->keyval);
  msg.time = event->time;
  return impl->owner->PreTranslateMessage(&msg) ? TRUE : FALSE;
}

// How long a process that the engine found not answering gets before it is ended. The engine
// itself waits a few seconds for an answer to input; together that leaves a busy machine's
// slow moment alone and ends a page stuck in a loop.
constexpr guint kHangGraceMs = 4000;
// A view's page is loaded again at most this often within the window, so that a page that
// hangs or crashes its process at every load is not loaded for ever.
constexpr int kRecoveryReloads = 3;
constexpr int64_t kRecoveryWindowMs = 5 * 60 * 1000;

// After the reloads are spent, a view with recovery tries its page again after this wait, twice
// as long after each further failure within the window above, at most kRetryMostMs.
constexpr unsigned kRetryFirstMs = 30 * 1000;
constexpr unsigned kRetryMostMs = 10 * 60 * 1000;
unsigned g_retryFirstMs = kRetryFirstMs;

// A view's process is asked a trivial question this often, once the view has shown a document (a
// process still starting up on a busy machine may take seconds); one that has not answered after
// kPingAnswerMs counts as not answering, as if the engine had found it so at an input.
constexpr guint kPingEveryMs = 2000;
constexpr int64_t kPingAnswerMs = 5000;
// A process reading a large document may be slow to answer: while a top document's load is
// younger than this (or than the view's own bound on a document's time), it is not judged.
constexpr int64_t kLoadGraceMs = 30 * 1000;

bool PingUnanswered(const CHtmlViewImpl* impl) { return impl->ping && !impl->ping->answered; }

bool LoadIsYoung(const CHtmlViewImpl* impl, int64_t nowMs) {
  const int64_t grace = impl->documentLimitMs ? impl->documentLimitMs : kLoadGraceMs;
  return impl->loadStartedMs && nowMs - impl->loadStartedMs < grace;
}

gboolean OnHangGraceOver(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->hangTimer = 0;
  // The process may have answered in the meantime, or have been ended and replaced through a
  // view that shares it (this view then shows its page again in a new process).
  if (impl->view && (!webkit_web_view_get_is_web_process_responsive(impl->view) || PingUnanswered(impl))) {
    g_warning("the page process of %s still does not answer; ending it", AddressForLog(impl->view));
    webkit_web_view_terminate_web_process(impl->view);
  }
  return G_SOURCE_REMOVE;
}

void OnResponsiveNotify(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    if (impl->hangTimer) g_source_remove(impl->hangTimer);
    impl->hangTimer = 0;
    return;
  }
  // A process busy reading a document is judged by the pings once its load has had its time.
  if (impl->hangTimer || LoadIsYoung(impl, g_get_monotonic_time() / 1000)) return;
  g_warning("the page process of %s does not answer", AddressForLog(view));
  impl->hangTimer = g_timeout_add(kHangGraceMs, OnHangGraceOver, impl);
}

void OnPingAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* ping = static_cast<std::shared_ptr<CHtmlViewImpl::Ping>*>(data);
  // An error (no document yet, the process ended) is an answer too: the process is not stuck.
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
    g_object_unref(value);
  (*ping)->answered = true;
  CHtmlViewImpl* impl = (*ping)->impl;
  if (impl && impl->hangTimer && webkit_web_view_get_is_web_process_responsive(impl->view)) {
    g_source_remove(impl->hangTimer);
    impl->hangTimer = 0;
  }
  delete ping;
}

gboolean OnPingTimer(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  if (!impl->committed) return G_SOURCE_CONTINUE;
  int64_t now = g_get_monotonic_time() / 1000;
  if (PingUnanswered(impl)) {
    if (now - impl->ping->sentMs >= kPingAnswerMs && !impl->hangTimer && !LoadIsYoung(impl, now)) {
      g_warning("the page process of %s does not answer", AddressForLog(impl->view));
      impl->hangTimer = g_timeout_add(kHangGraceMs, OnHangGraceOver, impl);
    }
    return G_SOURCE_CONTINUE;
  }
  impl->ping = std::make_shared<CHtmlViewImpl::Ping>();
  impl->ping->impl = impl;
  impl->ping->sentMs = now;
  webkit_web_view_evaluate_javascript(impl->view, "0", -1, nullptr, nullptr, nullptr, OnPingAnswered,
                                      new std::shared_ptr<CHtmlViewImpl::Ping>(impl->ping));
  return G_SOURCE_CONTINUE;
}

// Script dialogs. A surface of the window's chrome is a strip a few pixels high or a narrow
// column: a dialog drawn inside it could be neither read nor closed, and it would hold up every
// surface of its process until it was. There the page gets the answer of a closed dialog. Other
// views show a proper dialog over the main window; a page that asks for one after another gets
// the closed dialog's answer beyond a few within a while.
constexpr int kDialogsShown = 3;
constexpr int64_t kDialogWindowMs = 10000;

const char* DialogKind(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return "an alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return "a confirmation";
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return "a prompt";
    default:
      return "a leave-page confirmation";
  }
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  bool confirmation = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  if (impl->quietDialogs || !impl->dialogs.Take(g_get_monotonic_time() / 1000)) {
    // A page that asks in a loop asks thousands of times a second: the log says so at the 1st,
    // 10th, 100th… time.
    if (IsPowerOfTen(++impl->closedDialogs))
      g_message("%s asked for %s (\"%.80s\"); not shown, answered as closed (%lu for this view so far)",
                AddressForLog(view), DialogKind(type), webkit_script_dialog_get_message(dialog), impl->closedDialogs);
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* box = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                          GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirmation ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE,
                                          "%s", webkit_script_dialog_get_message(dialog));
  const UINT buttons = confirmation ? MB_OKCANCEL : MB_OK;
  AddMessageBoxButtons(GTK_DIALOG(box), buttons);
  // The title names the page's site (a whole address does not fit a small dialog's title bar).
  const gchar* uri = webkit_web_view_get_uri(view);
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  std::string title = host && *host ? std::string(host) + " 上的网页" : "网页";
  if (parsed) g_uri_unref(parsed);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_widget_set_size_request(box, 360, -1);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
  }
  // The page waits for the answer; the dialog runs its own loop meanwhile, in which the view may go.
  g_object_ref(view);
  bool ok = MessageBoxAnswer(buttons, gtk_dialog_run(GTK_DIALOG(box))) == IDOK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  if (entry && ok) webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  gtk_widget_destroy(box);
  EndWebViewHoversAwayFromPointer();
  g_object_unref(view);
  return TRUE;
}

gboolean OnReloadIdle(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->reloadIdle = 0;
  impl->ReloadAfterProcessEnd();
  return G_SOURCE_REMOVE;
}

gboolean OnNoticeIdle(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->noticeIdle = 0;
  impl->ShowNotice();
  return G_SOURCE_REMOVE;
}

gboolean OnRetryTimer(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->retryTimer = 0;
  if (impl->view) g_warning("trying the page of %s again", AddressForLog(impl->view));
  impl->ReloadAfterProcessEnd();
  return G_SOURCE_REMOVE;
}

const char* EndedNotice(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "此页面占用的内存超过了限度，已被停止。"
         : reason == WEBKIT_WEB_PROCESS_CRASHED              ? "此页面意外停止了。"
                                                             : "此页面已被停止。";
}

// The load of a bounded top document has run for its time: a document not yet all read is
// stopped and the notice shown; the parts of one that is read (pictures, frames) are stopped.
struct LoadCheck {
  std::weak_ptr<void> life;
  CHtmlViewImpl* impl;
  int64_t loadStartedMs;
};

void OnReadyStateAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LoadCheck> check(static_cast<LoadCheck*>(data));
  std::string state;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    state = JscText(value);
    g_object_unref(value);
  }
  CHtmlViewImpl* impl = check->impl;
  if (check->life.expired() || !impl->view || impl->loadStartedMs != check->loadStartedMs) return;
  const unsigned seconds = impl->documentLimitMs / 1000;
  webkit_web_view_stop_loading(impl->view);
  if (state == "interactive" || state == "complete") {
    g_message("%s is read; what it still loaded after %u s is stopped", AddressForLog(impl->view), seconds);
    return;
  }
  char* why = g_strdup_printf("was still loading after %u s; stopped", seconds);
  impl->ShowNoticeForBound(kTooSlowNotice, why);
  g_free(why);
}

gboolean OnLoadLimit(gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->loadLimitTimer = 0;
  if (!impl->view || !impl->loadStartedMs) return G_SOURCE_REMOVE;
  // A page that does not answer at all is left to the watch on its process, whose grace for a
  // load is over now.
  webkit_web_view_evaluate_javascript(impl->view, "document.readyState", -1, nullptr, nullptr, nullptr,
                                      OnReadyStateAnswered,
                                      new LoadCheck{impl->owner->LifeToken(), impl, impl->loadStartedMs});
  return G_SOURCE_REMOVE;
}

void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  const char* how = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                                          : "was ended";
  // A question the page left unanswered never will be answered now: the view may be asked again.
  impl->unanswered.reset();
  if (impl->ping) impl->ping->impl = nullptr;
  impl->ping.reset();
  // The folder access went with the process; the view's next process is told again.
  for (WebKitWebView*& access : impl->folderAccess) {
    if (access) g_object_unref(access);
    access = nullptr;
  }
  std::weak_ptr<void> life = impl->owner->LifeToken();
  impl->owner->OnWebProcessEnded();
  if (life.expired()) return;
  if (impl->hangTimer) g_source_remove(impl->hangTimer);
  impl->hangTimer = 0;
  impl->LoadEnded();
  if (!impl->recover) {
    g_warning("the page process of %s %s; a notice is shown in its place", AddressForLog(view), how);
    // A blank view would leave the user guessing: it says what happened and offers the page
    // again.
    impl->ShowNoticeLater(EndedNotice(reason));
    return;
  }
  // One incident reaches each view of the process once; a reload already waiting covers it, and
  // a view waiting to try its page again shows its notice again meanwhile.
  if (impl->reloadIdle) return;
  if (impl->retryTimer) {
    impl->ShowNoticeLater(EndedNotice(reason));
    return;
  }
  int64_t now = g_get_monotonic_time() / 1000;
  if (!impl->reloads.Take(now)) {
    char* why = g_strdup_printf(
        "the page process of %s %s; the page is not loaded again now: it was loaded again %d times in the last %d "
        "minutes",
        AddressForLog(view), how, impl->reloads.Used(now), static_cast<int>(kRecoveryWindowMs / 60000));
    impl->ShowNoticeAndRetryLater(EndedNotice(reason), why);
    g_free(why);
    return;
  }
  g_warning("the page process of %s %s; loading the page again", AddressForLog(view), how);
  // Not from inside the engine's signal, which it raises for every view of the process in turn.
  impl->reloadIdle = g_idle_add(OnReloadIdle, impl);
}

void OnViewDestroyed(GtkWidget*, gpointer data) {
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->Detach();
}

}  // namespace

CHtmlViewImpl::CHtmlViewImpl()
    : reloads(kRecoveryReloads, kRecoveryWindowMs),
      retries(g_retryFirstMs, kRetryMostMs, kRecoveryWindowMs),
      dialogs(kDialogsShown, kDialogWindowMs) {}

CHtmlViewImpl::~CHtmlViewImpl() {
  for (WebKitWebView* access : folderAccess)
    if (access) g_object_unref(access);
}

bool CHtmlViewImpl::LoadLocalHtml(const std::string& path) {
  if (!VmLoadLocalHtml(view, path)) return false;
  if (readsLocalFiles) AllowReadingAppFolder();
  return true;
}

void CHtmlViewImpl::AllowReadingAppFolder() {
  if (!view) return;
  const CHtmlView::Folders folders = VmAppFolders();
  const std::string names[] = {folders.installed, folders.user};
  for (size_t i = 0; i < std::size(names); ++i) {
    // One folder in the portable layout: it is told once.
    if (folderAccess[i] || names[i].empty() || (i > 0 && names[i] == names[0])) continue;
    gchar* uri = g_filename_to_uri((names[i] + "/").c_str(), nullptr, nullptr);
    if (!uri) continue;
    folderAccess[i] = WEBKIT_WEB_VIEW(g_object_ref_sink(VmNewWebView(view)));
    webkit_web_view_load_html(folderAccess[i], "", uri);
    g_free(uri);
  }
}

void CHtmlViewImpl::ShowNoticeLater(const char* what) {
  noticeWhat = what;
  if (!noticeIdle) noticeIdle = g_idle_add(OnNoticeIdle, this);
}

void CHtmlViewImpl::ShowNoticeAndRetryLater(const char* what, const char* why) {
  const unsigned waitMs = retries.Next(g_get_monotonic_time() / 1000);
  g_warning("%s; a notice is shown and the page is tried again in %u s", why, (waitMs + 999) / 1000);
  ShowNoticeLater(what);
  if (retryTimer) g_source_remove(retryTimer);
  retryTimer = g_timeout_add(waitMs, OnRetryTimer, this);
}

void CHtmlViewImpl::ShowNoticeForBound(const char* what, const char* why) {
  char* line = g_strdup_printf("the page %s %s", view ? AddressForLog(view) : "of a view", why);
  if (recover) {
    ShowNoticeAndRetryLater(what, line);
  } else {
    g_warning("%s; a notice is shown in its place", line);
    ShowNoticeLater(what);
  }
  g_free(line);
}

void CHtmlViewImpl::LoadStarted() {
  if (loadLimitTimer) g_source_remove(loadLimitTimer);
  loadLimitTimer = 0;
  loadStartedMs = g_get_monotonic_time() / 1000;
  // The notice is the client's own small page.
  if (documentLimitMs && !noticeLoading) loadLimitTimer = g_timeout_add(documentLimitMs, OnLoadLimit, this);
}

void CHtmlViewImpl::LoadEnded() {
  if (loadLimitTimer) g_source_remove(loadLimitTimer);
  loadLimitTimer = 0;
  loadStartedMs = 0;
}

void CHtmlViewImpl::ReloadSoon() {
  if (retryTimer) g_source_remove(retryTimer);
  retryTimer = 0;
  if (!reloadIdle) reloadIdle = g_idle_add(OnReloadIdle, this);
}

void CHtmlViewImpl::ShowNotice() {
  if (!view) return;
  const gchar* current = webkit_web_view_get_uri(view);
  std::string address = current && *current ? current : lastRequested;
  if (address.empty()) return;
  const std::string href = EscapeHtml(address);
  // A surface of the window's chrome may be a strip a few pixels high: there the notice is one
  // line at its top.
  const char* body = recover ? "font:12px sans-serif;margin:2px 4px;white-space:nowrap;overflow:hidden"
                             : "font:14px sans-serif;margin:40px";
  const char* line = recover ? "display:inline;margin:0 8px 0 0" : "";
  const char* button = recover ? "padding:0 8px;border:1px solid #888;border-radius:3px;background:#eee;color:#000;"
                                 "text-decoration:none"
                               : "display:inline-block;padding:6px 18px;border:1px solid #888;border-radius:3px;"
                                 "background:#eee;color:#000;text-decoration:none";
  std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页面已停止</title></head>"
                                 "<body style=\"") +
                     body + "\"><p id=\"ended\" style=\"" + line + "\">" + noticeWhat + "</p><p style=\"" + line +
                     "\"><a id=\"reload\" href=\"" + href + "\" style=\"" + button + "\">重新载入</a></p></body></html>";
  // Shown under the page's own address, which the rules already let through once: the link
  // loads it again without asking them (the engine asks no decision for the notice itself).
  reloadUri = address;
  noticeAddress = address;
  noticeLoading = true;
  webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

void CHtmlViewImpl::Detach() {
  for (guint* source : {&hangTimer, &reloadIdle, &pingTimer, &noticeIdle, &retryTimer, &loadLimitTimer}) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }
  if (ping) ping->impl = nullptr;
  ping.reset();
  if (!view) return;
  g_signal_handlers_disconnect_by_data(view, this);
  view = nullptr;
  AbandonWaits();
}

CHtmlView::CHtmlView() : m_pView(std::make_unique<CHtmlViewImpl>()) { m_pView->owner = this; }

CHtmlView::~CHtmlView() {
  // The widget may outlive this object for a moment (the window layer destroys it after us);
  // no signal may reach the handlers of a view that is gone.
  m_pLife.reset();
  m_pView->Detach();
}

BOOL CHtmlView::Create(CWnd* parent, const RECT& rc, int id, CHtmlView* relatedTo) {
  if (m_pView->view) return FALSE;
  WebKitWebView* related = relatedTo ? relatedTo->m_pView->view : nullptr;
  WebKitWebView* view = VmNewWebView(related);
  if (!AttachChildWidget(this, parent, GTK_WIDGET(view), rc, id)) return FALSE;
  CHtmlViewImpl* impl = m_pView.get();
  impl->view = view;
  impl->relatedTo = related;
  // Before the handlers below, so that the events they raise already know whether the view shows
  // a page of its own in place of an error.
  VmConnectPageInPlaceOfError(impl);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), impl);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), impl);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitleNotify), impl);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), impl);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), impl);
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnUserPress), impl);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnUserPress), impl);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(OnKeyPressAfter), impl);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), impl);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), impl);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveNotify), impl);
  g_signal_connect(view, "destroy", G_CALLBACK(OnViewDestroyed), impl);
  // The engine notices a hung process only at an input; a page that hangs its process while
  // nobody touches it (a loop on a timer) is found by asking it something now and then.
  impl->pingTimer = g_timeout_add(kPingEveryMs, OnPingTimer, impl);
  return TRUE;
}

namespace {

bool IsHtmlFileName(const std::string& path) {
  return EndsWithIgnoringAsciiCase(path, ".html") || EndsWithIgnoringAsciiCase(path, ".htm");
}

// The address without its fragment: a jump inside a page keeps the document it is in.
std::string WithoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

}  // namespace

bool CHtmlViewImpl::LoadLocalPath(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  std::string fileUri = uri;
  g_free(uri);
  // The system's own pages are HTML whatever their document type says; a plain file load would
  // let the desktop's type detection take an XHTML document type for XML, and the XML parser
  // stops at the first "&" or "<" of a page script. Other local files (a movie, a picture) are
  // loaded as they are.
  if (IsHtmlFileName(path) && LoadLocalHtml(path)) {
    localHtmlPath = path;
    localHtmlUri = fileUri;
    return true;
  }
  // Also a page that cannot be read: the engine shows its error page for it.
  webkit_web_view_load_uri(view, fileUri.c_str());
  return true;
}

void CHtmlView::Navigate(const std::string& url) {
  WebKitWebView* view = m_pView->view;
  if (!view || url.empty()) return;
  m_pView->loadGiven = true;
  g_debug("view %p: asked to load %s", static_cast<void*>(view), url.c_str());
  m_pView->lastRequested = url;
  if (url[0] == '/') {
    // A local path: every character that has a meaning in an address ('#', '?', '%', spaces,
    // non-ASCII names) is escaped, so the file named is the file loaded.
    m_pView->LoadLocalPath(url);
    return;
  }
  m_pView->ownLoad = url;
  webkit_web_view_load_uri(view, url.c_str());
}

void CHtmlView::Refresh() {
  CHtmlViewImpl* impl = m_pView.get();
  if (!impl->view) return;
  // A local page was handed to the engine as data, and an engine reload would show that same
  // data again; the left pane's refresh must read the page file anew (it has just been
  // rewritten). So such a page is loaded again from its file, as a reload.
  const gchar* current = webkit_web_view_get_uri(impl->view);
  if (!impl->localHtmlPath.empty() && current && WithoutFragment(current) == impl->localHtmlUri) {
    impl->reloadUri = impl->localHtmlUri;
    std::string path = impl->localHtmlPath;
    if (impl->LoadLocalHtml(path)) return;
    impl->reloadUri.clear();
  }
  webkit_web_view_reload(impl->view);
}

std::string CHtmlView::GetLocationURL() const {
  const gchar* uri = m_pView->view ? webkit_web_view_get_uri(m_pView->view) : nullptr;
  return uri ? uri : "";
}

void CHtmlViewImpl::ReloadAfterProcessEnd() {
  if (!view) return;
  const gchar* current = webkit_web_view_get_uri(view);
  // A web page whose notice is shown is asked for anew (an engine reload would show the notice
  // again); a local page is read again from its file by Refresh.
  const bool fromNotice = noticeShown || noticeLoading;
  noticeShown = noticeLoading = false;
  if (fromNotice && !noticeAddress.empty() && WithoutFragment(noticeAddress) != localHtmlUri) {
    reloadUri = noticeAddress;
    webkit_web_view_load_uri(view, noticeAddress.c_str());
  } else if (current && *current) {
    owner->Refresh();
  } else if (!lastRequested.empty()) {
    owner->Navigate(lastRequested);
  }
}

unsigned long CHtmlView::UserInputSerial() { return g_inputSerial; }

namespace {
void CollectShownWebViews(GtkWidget* w, gpointer data) {
  if (!gtk_widget_get_mapped(w)) return;
  if (WEBKIT_IS_WEB_VIEW(w)) static_cast<std::vector<GtkWidget*>*>(data)->push_back(w);
  else if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), CollectShownWebViews, data);
}
}  // namespace

void EndWebViewHoversAwayFromPointer() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  std::vector<GtkWidget*> views;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) CollectShownWebViews(GTK_WIDGET(l->data), &views);
  g_list_free(tops);
  int rootX = 0, rootY = 0;
  gdk_device_get_position(pointer, nullptr, &rootX, &rootY);
  GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  for (GtkWidget* w : views) {
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) continue;
    if (under && gdk_window_get_toplevel(under) == gdk_window_get_toplevel(gw)) {
      int x = 0, y = 0;
      gdk_window_get_device_position(gw, pointer, &x, &y, nullptr);
      if (x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(w) && y < gtk_widget_get_allocated_height(w))
        continue;
    }
    // A leave at a point outside the view: the engine tells the page the pointer is gone.
    GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
    leave->crossing.window = GDK_WINDOW(g_object_ref(gw));
    leave->crossing.send_event = TRUE;
    leave->crossing.time = GDK_CURRENT_TIME;
    leave->crossing.x = -1;
    leave->crossing.y = -1;
    leave->crossing.x_root = rootX;
    leave->crossing.y_root = rootY;
    leave->crossing.mode = GDK_CROSSING_NORMAL;
    leave->crossing.detail = GDK_NOTIFY_NONLINEAR;
    gdk_event_set_device(leave, pointer);
    gtk_widget_event(w, leave);
    gdk_event_free(leave);
  }
}

CHtmlViewImpl* CHtmlViewImpl::OfView(WebKitWebView* view) {
  auto* owner = dynamic_cast<CHtmlView*>(FindWindowOfWidget(GTK_WIDGET(view)));
  return owner ? owner->m_pView.get() : nullptr;
}

int64_t VmLastUserInputUs() { return g_lastInputUs; }
unsigned long CHtmlView::LastInputSerial() const { return m_pView->lastInput; }
bool CHtmlView::IsUserNavigation() const { return m_pView->userNavigation; }

bool CHtmlView::IsOwnNavigation() const { return m_pView->ownNavigation; }
bool CHtmlView::IsHistoryNavigation() const { return m_pView->historyNavigation; }

void CHtmlView::SetWebProcessRecovery(bool on) { m_pView->recover = on; }

void CHtmlView::SetRecoveryRetryMs(unsigned firstMs) { g_retryFirstMs = firstMs; }

void CHtmlView::SetDocumentLimits(unsigned maxMs, unsigned long long maxBytes) {
  m_pView->documentLimitMs = maxMs;
  m_pView->documentLimitBytes = maxBytes;
}

void CHtmlView::SetScriptDialogsShown(bool shown) { m_pView->quietDialogs = !shown; }

void CHtmlView::SetMuted(bool muted) {
  if (m_pView->view) webkit_web_view_set_is_muted(m_pView->view, muted);
}

void CHtmlView::SetFileAccessFromFileUrls(bool allow) {
  if (!m_pView->view) return;
  m_pView->readsLocalFiles = allow;
  // Each view has a settings object of its own (see VmNewWebView), so this reaches no other view.
  webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(m_pView->view), allow);
  // The grant goes to the view's web process at once, not with the next local page: a page
  // loaded before this call (the pane's first, at start-up) would otherwise leave the process
  // unable to follow a link into the application folder until something loaded the page again.
  if (allow) m_pView->AllowReadingAppFolder();
}

namespace {

// User scripts by their text and patterns: a large script (a whole library) given to many views
// is made once.
WebKitUserScript* SharedUserScript(const std::string& source, const std::vector<std::string>& onlyAt) {
  static auto* scripts = new std::map<std::pair<std::string, std::vector<std::string>>, WebKitUserScript*>;
  auto key = std::make_pair(source, onlyAt);
  auto it = scripts->find(key);
  if (it != scripts->end()) return it->second;
  std::vector<const gchar*> allow;
  for (const std::string& pattern : onlyAt) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, onlyAt.empty() ? nullptr : allow.data(), nullptr);
  scripts->emplace(std::move(key), script);
  return script;
}

struct PageCall {
  std::weak_ptr<void> life;
  std::function<void(bool)> done;
};

}  // namespace

void CHtmlView::AddUserScript(const std::string& source, const std::vector<std::string>& onlyAt) {
  if (!m_pView->view || source.empty()) return;
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(m_pView->view),
                                         SharedUserScript(source, onlyAt));
}

void CHtmlView::LoadHtml(const std::string& html, const std::string& baseUrl) {
  CHtmlViewImpl* impl = m_pView.get();
  if (!impl->view || baseUrl.empty()) return;
  impl->loadGiven = true;
  impl->lastRequested = baseUrl;
  std::string uri = baseUrl;
  if (baseUrl[0] == '/') {
    uri = VmFileUri(baseUrl);
    if (uri.empty()) return;
    // Refresh reads the page from its file, as for a local page navigated to.
    impl->localHtmlPath = baseUrl;
    impl->localHtmlUri = uri;
  }
  VmLoadHtmlData(impl->view, html, uri);
}

void CHtmlView::CallPageFunction(const std::string& body, const std::vector<std::pair<std::string, std::string>>& args,
                                 std::function<void(bool ok)> done) {
  if (!m_pView->view) return;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  for (const auto& [name, value] : args) g_variant_dict_insert(&dict, name.c_str(), "s", value.c_str());
  // The engine holds the view until it answers; the owner may be gone by then.
  webkit_web_view_call_async_javascript_function(
      m_pView->view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PageCall> call(static_cast<PageCall*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          g_message("a call into the page of %s failed: %s", AddressForLog(WEBKIT_WEB_VIEW(source)), error->message);
          g_error_free(error);
        }
        if (call->done && !call->life.expired()) call->done(error == nullptr);
      },
      new PageCall{LifeToken(), std::move(done)});
}

void CHtmlView::RegisterScheme(const std::string& name, unsigned flags, SchemeHandler handler) {
  VmRegisterScheme(name, flags, std::move(handler));
}

std::string CHtmlView::AppFolder() { return VmAppFolder(); }

void CHtmlView::SetAppFolder(const std::string& appDir) {
  VmSetAppFolders({appDir, appDir, appDir + "/webdata/data", appDir + "/webdata/cache"});
}

void CHtmlView::SetAppFolders(const Folders& folders) { VmSetAppFolders(folders); }
