#include "platform/gui/prepared_play_page.h"

#include "platform/gui/page_support.h"

namespace {

// The smallest movie the player accepts: an uncompressed header (version 10, an empty stage,
// 12 frames a second, one frame), one frame shown and the end. The player fetches it from this
// address without touching the games' folder, and starting on it loads and instantiates the
// player's module exactly as a game would.
constexpr const char* kEmptyMovie = "data:application/x-shockwave-flash;base64,RldTChEAAAAAAAwBAEAAAAA=";

}  // namespace

void PreparedPlayPageLoad(WebKitWebView* view, const std::string& pagePath) {
  gchar* uri = g_filename_to_uri(pagePath.c_str(), nullptr, nullptr);
  if (!uri) return;
  std::string html = std::string("<html><body><embed src=\"") + kEmptyMovie +
                     "\" width=\"1\" height=\"1\" type=\"application/x-shockwave-flash\"></embed></body></html>";
  GBytes* bytes = g_bytes_new(html.data(), html.size());
  webkit_web_view_load_bytes(view, bytes, "text/html", "UTF-8", uri);
  g_bytes_unref(bytes);
  g_free(uri);
}

bool PreparedPlayPageShow(WebKitWebView* view, const std::string& pageText, const std::string& pagePath) {
  if (!g_utf8_validate(pageText.data(), static_cast<gssize>(pageText.size()), nullptr)) return false;
  // The text goes in as an argument, never as part of the script, so nothing in it can change
  // what the script does. open() empties the document (the empty movie's player goes with its
  // element) but keeps the window and the player's loaded module; write() parses the page as a
  // load would, and the player takes over its embed element as on any page.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "text", "s", pageText.c_str());
  // The call holds the view until it answers.
  webkit_web_view_call_async_javascript_function(
      view, "document.open(); document.write(text); document.close();", -1, g_variant_dict_end(&args), nullptr,
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* path = static_cast<std::string*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          g_warning("a prepared play page could not take its page (%s); it is loaded anew", error->message);
          g_error_free(error);
          PageSupportLoadLocalHtml(WEBKIT_WEB_VIEW(source), *path);
        }
        delete path;
      },
      new std::string(pagePath));
  return true;
}
