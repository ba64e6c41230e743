// The document reads of CHtmlView. The engine answers a script only asynchronously, while the
// system reads a title or a page body synchronously from inside its event handlers; so the call
// runs a nested main loop until the answer comes or a timeout ends it. Without the timeout a
// page stuck in a loop (which never answers, and which no cancellation reaches) would freeze the
// whole user interface. ReadDocumentText is the one read that does not wait: its answer is handed
// on whenever it comes, for a caller that can go on without it meanwhile.
#include <algorithm>
#include <utility>

#include "platform/gui/html_view_impl.h"
#include "platform/html_view.h"

namespace {

unsigned g_nScriptTimeoutMs = 2000;
unsigned long g_nScriptWaits = 0;

// The scripts run in a world of their own: they see the page's document, but no property the
// page's scripts may have redefined on it.
constexpr const char* kWorld = "velmorant-host";

void OnScriptDone(GObject* source, GAsyncResult* res, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<ScriptCall>*>(data);
  std::shared_ptr<ScriptCall> call = *holder;
  delete holder;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value) {
    if (jsc_value_is_string(value)) {
      call->result = JscText(value);
      call->ok = true;
    }
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  call->answered = true;
  if (call->loop) g_main_loop_quit(call->loop);
}

// A document read that nobody waits for in a loop: its answer goes to `done` when it comes,
// while the view lives.
struct DocumentTextRead {
  std::weak_ptr<void> life;
  std::function<void(const CHtmlView::DocumentText&)> done;
};

std::string StringProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text = value && jsc_value_is_string(value) ? JscText(value) : "";
  if (value) g_object_unref(value);
  return text;
}

void OnDocumentTextRead(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<DocumentTextRead> read(static_cast<DocumentTextRead*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  CHtmlView::DocumentText text;
  if (value && jsc_value_is_object(value)) {
    text.ok = true;
    text.title = StringProperty(value, "title");
    text.bodyHtml = StringProperty(value, "body");
  }
  if (value) g_object_unref(value);
  if (error) {
    g_message("the document of %s could not be read: %s", AddressForLog(WEBKIT_WEB_VIEW(source)), error->message);
    g_error_free(error);
  }
  if (read->done && !read->life.expired()) read->done(text);
}

gboolean OnScriptTimeout(gpointer data) {
  auto* call = static_cast<ScriptCall*>(data);
  call->timedOut = true;
  if (call->loop) g_main_loop_quit(call->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

unsigned CHtmlView::ScriptTimeoutMs() { return g_nScriptTimeoutMs; }
void CHtmlView::SetScriptTimeoutMs(unsigned ms) { g_nScriptTimeoutMs = ms; }
unsigned long CHtmlView::ScriptWaitCount() { return g_nScriptWaits; }

bool CHtmlViewImpl::Evaluate(const char* script, std::string* result) {
  if (!view) return false;
  if (unanswered && !unanswered->answered) return false;
  unanswered.reset();
  if (!webkit_web_view_get_is_web_process_responsive(view)) return false;

  auto call = std::make_shared<ScriptCall>();
  webkit_web_view_evaluate_javascript(view, script, -1, kWorld, nullptr, nullptr, OnScriptDone,
                                      new std::shared_ptr<ScriptCall>(call));
  if (!call->answered) {
    ++g_nScriptWaits;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    call->loop = loop;
    guint timer = g_timeout_add(g_nScriptTimeoutMs, OnScriptTimeout, call.get());
    waiting.push_back(call);
    g_main_loop_run(loop);
    call->loop = nullptr;
    g_main_loop_unref(loop);
    if (!call->timedOut) g_source_remove(timer);
    // The view may have been destroyed while the loop ran (a handler that ran in it deleted it);
    // AbandonWaits then ended the wait, and nothing of `this` may be touched any more.
    if (call->abandoned) return false;
    waiting.erase(std::find(waiting.begin(), waiting.end(), call));
    if (!call->answered) {
      unanswered = call;
      return false;
    }
  }
  if (!call->ok) return false;
  *result = call->result;
  return true;
}

void CHtmlViewImpl::AbandonWaits() {
  for (auto& call : waiting) {
    call->abandoned = true;
    if (call->loop) g_main_loop_quit(call->loop);
  }
  waiting.clear();
}

bool CHtmlView::HasHtmlDocument() {
  std::string answer;
  return m_pView->Evaluate("(document instanceof HTMLDocument) ? '1' : ''", &answer) && answer == "1";
}

std::string CHtmlView::GetDocumentTitle() {
  std::string title;
  m_pView->Evaluate("String(document.title)", &title);
  return title;
}

std::string CHtmlView::GetHtmlDocumentTitle() {
  std::string title;
  m_pView->Evaluate("(document instanceof HTMLDocument) ? String(document.title) : ''", &title);
  return title;
}

std::string CHtmlView::GetBodyInnerHTML() {
  std::string html;
  m_pView->Evaluate("document.body ? document.body.innerHTML : ''", &html);
  return html;
}

void CHtmlView::ReadDocumentText(std::function<void(const DocumentText&)> done) {
  // Title and body in one answer: two questions could be answered by two documents, when the
  // view goes on to another page between them.
  static constexpr const char* kScript =
      "({title: String(document.title), body: document.body ? document.body.innerHTML : ''})";
  if (!m_pView->view) {
    if (done) done({});
    return;
  }
  // The engine holds the view until it answers, and answers a busy page once its script engine
  // is free: there is no timeout here, and no nested loop.
  webkit_web_view_evaluate_javascript(m_pView->view, kScript, -1, kWorld, nullptr, nullptr, OnDocumentTextRead,
                                      new DocumentTextRead{LifeToken(), std::move(done)});
}
