#include "platform/gui/page_support.h"


#include <cstring>
#include <string>
#include <string_view>

#include "platform/game_scheme.h"
#include "platform/text.h"

// Defined in the source generated from res/scripts/*.js (cmake/player.cmake).
const char* VmEmbeddedPageScript(const char* name);

namespace {

std::string g_appDir;
std::string g_renderer = "canvas";

std::string EmbeddedScript(const char* name) {
  const char* text = VmEmbeddedPageScript(name);
  if (!text) {
    g_warning("page support: script %s is not in the build", name);
    return {};
  }
  return text;
}

// ---- scripts ------------------------------------------------------------------------------------

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

WebKitUserScript* AllFramesAtStart(const std::string& source) {
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// The player's own script is about half a megabyte: read it once per process.
const std::string& PlayerScriptText() {
  static std::string text;
  static bool read = false;
  if (!read) {
    read = true;
    std::string path = g_appDir + "/player/ruffle.js";
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (g_appDir.empty()) {
      g_warning("page support: no application folder; call PageSupportInitContext first");
    } else if (g_file_get_contents(path.c_str(), &contents, &length, &error)) {
      text.assign(contents, length);
      g_free(contents);
    } else {
      g_warning("page support: the Flash player is missing (%s); games will not play",
                error->message);
      g_error_free(error);
    }
  }
  return text;
}

// The games' folder as a file:// address ending in '/', written into a script's string literal:
// only letters, digits and "/-_.~%" remain, so nothing in the folder's name can end the literal.
std::string FlashFolderAddress() { return "file://" + PercentEncodePath(g_appDir + "/flash/"); }

// The charset a page declares in a meta element of its first kilobyte, or "".
std::string DeclaredCharset(std::string_view page) {
  std::string head = AsciiLower(page.substr(0, 1024));
  for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
    size_t end = head.find('>', meta);
    size_t at = head.find("charset", meta);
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

void PageSupportInitContext(const std::string& appDir) {
  g_appDir = appDir;
  while (g_appDir.size() > 1 && g_appDir.back() == '/') g_appDir.pop_back();
}

bool PageSupportLoadLocalHtml(WebKitWebView* view, const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    g_free(contents);
    return false;
  }
  // Data handed over this way is read as UTF-8 unless told otherwise, whatever the page declares:
  // pass on the charset the page declares in its head (the left pane's is gb2312).
  std::string charset = DeclaredCharset(std::string_view(contents, length));
  GBytes* bytes = g_bytes_new_take(contents, length);
  webkit_web_view_load_bytes(view, bytes, "text/html", charset.empty() ? nullptr : charset.c_str(), uri);
  g_bytes_unref(bytes);
  g_free(uri);
  return true;
}

// The notice shown over a game of `kind` ("flash" or "shockwave") that has no player here.
static std::string NoticeScript(const char* kind) {
  std::string text = EmbeddedScript("player_notice.js");
  ReplaceAll(text, "@KIND@", kind);
  return text;
}

void PageSupportSetRenderer(const std::string& renderer) { g_renderer = renderer; }

void PageSupportAddContentScripts(WebKitUserContentManager* manager) {
  // Every content view gets the same scripts: build them once (again only if the renderer changed).
  static WebKitUserScript* player = nullptr;
  static WebKitUserScript* notice = nullptr;
  static std::string playerRenderer;
  if (!player || playerRenderer != g_renderer) {
    std::string text;
    if (PlayerScriptText().empty()) {
      // Without the player a Flash play page would stay blank: tell the user why instead.
      text = NoticeScript("flash");
    } else {
      // The markup keeper must be in place before the player replaces the first element.
      text = EmbeddedScript("keep_embed_markup.js") + "\n" + EmbeddedScript("player_config.js");
      ReplaceAll(text, "@PLAYER_BASE@", kPlayerSchemePrefix);
      ReplaceAll(text, "@FLASH_BASE@", kGameSchemePrefix);
      ReplaceAll(text, "@FLASH_FOLDER@", FlashFolderAddress());
      ReplaceAll(text, "@RENDERER@", g_renderer);
      text += "\n";
      text += PlayerScriptText();
    }
    if (player) webkit_user_script_unref(player);
    player = AllFramesAtStart(text);
    playerRenderer = g_renderer;
  }
  if (!notice) notice = AllFramesAtStart(NoticeScript("shockwave"));
  webkit_user_content_manager_add_script(manager, player);
  webkit_user_content_manager_add_script(manager, notice);
}

void PageSupportAddLeftPaneScripts(WebKitUserContentManager* manager) {
  static WebKitUserScript* shim = AllFramesAtStart(EmbeddedScript("activex_xml.js"));
  webkit_user_content_manager_add_script(manager, shim);
}
