#include "player/prepared_play_page.h"

#include <string_view>

#include "platform/desktop.h"
#include "platform/encoding.h"
#include "platform/html_view.h"

namespace {

// The smallest movie the player accepts: an uncompressed header (version 10, an empty stage,
// 12 frames a second, one frame), one frame shown and the end. The player fetches it from this
// address without touching the games' folder, and starting on it loads and instantiates the
// player's module exactly as a game would.
constexpr const char* kEmptyMovie = "data:application/x-shockwave-flash;base64,RldTChEAAAAAAAwBAEAAAAA=";

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    size_t n = Utf8CharLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace

void PreparedPlayStartLoad(CHtmlView& view, bool second) {
  // Real loads (an address, not data), which the history keeps; blank, and of no origin a page
  // could share.
  view.Navigate(second ? "data:text/html,%3C!--2--%3E" : "data:text/html,%3C!--1--%3E");
}

void PreparedPlayPageLoad(CHtmlView& view, const std::string& pagePath) {
  if (pagePath.empty() || pagePath[0] != '/') return;
  // A refresh reads the page file, as for any local page: before the page is shown it holds an
  // earlier game (or nothing), and the view is only ever shown with the page put in.
  view.LoadHtml(std::string("<html><body><embed src=\"") + kEmptyMovie +
                    "\" width=\"1\" height=\"1\" type=\"application/x-shockwave-flash\"></embed></body></html>",
                pagePath);
}

bool PreparedPlayPageShow(CHtmlView& view, const std::string& pageText, const std::string& pagePath) {
  if (!IsValidUtf8(pageText)) return false;
  // The text goes in as an argument, never as part of the script, so nothing in it can change
  // what the script does. open() empties the document (the empty movie's player goes with its
  // element) but keeps the window and the player's loaded module; write() parses the page as a
  // load would, and the player takes over its embed element as on any page.
  view.CallPageFunction("document.open(); document.write(text); document.close();", {{"text", pageText}},
                        [&view, pageText, pagePath](bool ok) {
                          if (ok) return;
                          LogMessage("a prepared play page could not take its page; it is loaded anew");
                          view.LoadHtml(pageText, pagePath);
                        });
  return true;
}
