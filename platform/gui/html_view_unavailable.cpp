// A page of the owner's in place of the engine's error page, for a top document on the web that
// could not be had (CHtmlView::OnPageUnavailable).
#include <cstring>

#include "platform/html_view.h"
#include "platform/gui/html_view_impl.h"
#include "platform/gui/web_context.h"

namespace {

bool IsWebAddress(const char* uri) {
  return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

// Asks the owner for its page and shows it. The page is based in the application folder: the
// engine then lets its links reach the folder's files (the application's own), which a page of the
// web may never do, and the owner's style sheets load by relative address.
bool ShowOwnPage(CHtmlViewImpl* impl, const std::string& uri, int status) {
  std::weak_ptr<void> life = impl->owner->LifeToken();
  std::string page = impl->owner->OnPageUnavailable(uri, status);
  if (life.expired() || page.empty() || !impl->view) return false;
  std::string folder = VmAppFolder();
  gchar* base = folder.empty() ? nullptr : g_filename_to_uri((folder + "/").c_str(), nullptr, nullptr);
  g_message("%s could not be had (%s); the view shows a page of its own", uri.c_str(),
            status ? "server error" : "no answer");
  impl->ownPagePending = true;
  // The address was let through once; the rules do not see it again as the page is shown.
  impl->reloadUri = base ? base : "";
  webkit_web_view_load_alternate_html(impl->view, page.c_str(), uri.c_str(), base);
  g_free(base);
  return true;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  // Only a document that never began to show: a page that broke off half-way keeps what it has.
  if (event != WEBKIT_LOAD_STARTED || !IsWebAddress(uri) || !error) return FALSE;
  // A load that was cancelled, replaced or refused by a policy is not a failure of the server.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return FALSE;
  return ShowOwnPage(static_cast<CHtmlViewImpl*>(data), uri, 0) ? TRUE : FALSE;
}

gboolean OnResponsePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  const gchar* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  if (status < 500 || status > 599 || !IsWebAddress(uri)) return FALSE;
  // The owner may do anything while it is asked; the decision object is ours until unreferenced.
  g_object_ref(decision);
  std::string address = uri;
  bool shown = ShowOwnPage(static_cast<CHtmlViewImpl*>(data), address, static_cast<int>(status));
  if (shown) webkit_policy_decision_ignore(decision);
  g_object_unref(decision);
  return shown ? TRUE : FALSE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* impl = static_cast<CHtmlViewImpl*>(data);
  impl->ownPageShown = impl->ownPagePending;
  impl->ownPagePending = false;
}

}  // namespace

void VmConnectPageInPlaceOfError(CHtmlViewImpl* impl) {
  g_signal_connect(impl->view, "load-failed", G_CALLBACK(OnLoadFailed), impl);
  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(OnResponsePolicy), impl);
  g_signal_connect(impl->view, "load-changed", G_CALLBACK(OnLoadChanged), impl);
}

bool CHtmlView::ShowsPageInPlaceOfError() const { return m_pView->ownPagePending || m_pView->ownPageShown; }
