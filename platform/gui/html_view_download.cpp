// Files the engine would save on its own (CHtmlView::OnDownloadOffered). Left to itself, the
// engine saves a link's file with the download attribute, or an answer sent as an attachment,
// unasked into the user's download folder: any page could put files there, one after another,
// without the user knowing. Each such file is offered to the view it is for instead, which names
// the place to save it or refuses it.
#include "platform/gui/html_view_impl.h"
#include "platform/gui/web_context.h"
#include "platform/html_view.h"

namespace {

// A press this recent may well be what led to the file (a click on a link whose server takes
// a moment to answer, or that opened the file in a new tab).
constexpr int64_t kUserAskedWithinUs = 5 * G_USEC_PER_SEC;

struct Offer {
  WebKitDownload* download;  // a reference of ours
  std::string name;
  bool userAsked;
};

gboolean AskOwner(gpointer data) {
  auto* offer = static_cast<Offer*>(data);
  WebKitDownload* download = offer->download;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  CHtmlViewImpl* impl = view ? CHtmlViewImpl::OfView(view) : nullptr;
  bool userAsked = offer->userAsked || (impl && impl->lastNavigationByUser);
  // The owner may ask the user, in a dialog with a loop of its own: nothing of the view is
  // touched after it returns.
  std::string path = impl && impl->owner ? impl->owner->OnDownloadOffered(url, offer->name, userAsked) : "";
  gchar* destination = path.empty() ? nullptr : g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (destination) {
    // The user chose the place, and was asked before a file already there was replaced.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination);
    g_free(destination);
  } else {
    g_message("%.200s was not saved (%s)", url.c_str(),
              userAsked ? "the user did not choose a place" : "no press of the user's led to it");
    webkit_download_cancel(download);
  }
  g_object_unref(download);
  delete offer;
  return G_SOURCE_REMOVE;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  const int64_t lastInput = VmLastUserInputUs();
  bool recentPress = lastInput != 0 && g_get_monotonic_time() - lastInput < kUserAskedWithinUs;
  // Decided from the main loop, not inside the engine's signal; the download waits until then.
  g_idle_add(AskOwner, new Offer{WEBKIT_DOWNLOAD(g_object_ref(download)), suggested ? suggested : "", recentPress});
  return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

}  // namespace

void VmWatchDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}
