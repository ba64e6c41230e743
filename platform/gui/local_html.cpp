/*
 * Reads a local page whole and hands its bytes to the engine with a type, a charset and an
 * address. VmLoadLocalHtml reads the file and makes its address, then passes both to
 * VmLoadHtmlData, which looks for a declared charset before it starts the load. If the file or the
 * address cannot be had, nothing is loaded and the view keeps what it shows.
 */
#include "platform/gui/local_html.h"

#include <cstring>

#include "platform/file_util.h"
#include "platform/text.h"

namespace {

// The charset a page declares in a meta element of its first kilobyte, or "".
std::string DeclaredCharset(std::string_view page) {
  std::string head = AsciiLower(page.substr(0, 1024));
  for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
    size_t end = head.find('>', meta);
    size_t at = head.find("charset", meta);
    // A "charset" past this tag's ">" is not this meta's. In <meta charset="gb2312"> the steps
    // below skip ="  and stop at the closing quote.
    if (at == std::string::npos || (end != std::string::npos && at > end)) continue;
    at += 7;
    while (at < head.size() && (head[at] == ' ' || head[at] == '=' || head[at] == '"' || head[at] == '\'')) ++at;
    size_t stop = at;
    while (stop < head.size() && (g_ascii_isalnum(head[stop]) || (head[stop] && strchr("_.:-", head[stop])))) ++stop;
    if (stop > at) return head.substr(at, stop - at);
  }
  return {};
}

}  // namespace

std::string VmFileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result = uri ? uri : "";
  g_free(uri);
  return result;
}

void VmLoadHtmlData(WebKitWebView* view, std::string_view html, const std::string& uri) {
  std::string charset = DeclaredCharset(html);
  GBytes* bytes = g_bytes_new(html.data(), html.size());
  webkit_web_view_load_bytes(view, bytes, "text/html", charset.empty() ? nullptr : charset.c_str(), uri.c_str());
  g_bytes_unref(bytes);
}

bool VmLoadLocalHtml(WebKitWebView* view, const std::string& path) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) return false;
  std::string uri = VmFileUri(path);
  if (uri.empty()) return false;
  VmLoadHtmlData(view, contents, uri);
  return true;
}
