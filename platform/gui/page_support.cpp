#include "platform/gui/page_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_util.h"

// Defined in the source generated from res/scripts/*.js (cmake/player.cmake).
const char* VmEmbeddedPageScript(const char* name);

namespace {

constexpr std::string_view kPlayerPrefix = "vmplayer://player/";
constexpr std::string_view kFlashPrefix = "vmflash://local/";
// The folder of the game a view's play page plays (a string on the view), when it is local.
constexpr const char* kGameFolderKey = "vm-game-folder";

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

// The address without its query and fragment: neither names a file.
std::string_view WithoutQuery(std::string_view s) {
  size_t end = s.find_first_of("?#");
  return end == std::string_view::npos ? s : s.substr(0, end);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict percent-decoding: a malformed escape or an encoded NUL refuses the whole address rather
// than being passed on in some half-decoded form.
bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]);
      int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Opens `name` in the folder `dirFd` without following a symbolic link. When no entry has exactly
// that name, an entry equal to it but for ASCII case is taken instead.
int OpenEntry(int dirFd, const std::string& name, int flags) {
  flags |= O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
  int fd = openat(dirFd, name.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  int scanFd = dup(dirFd);
  if (scanFd < 0) return -1;
  DIR* dir = fdopendir(scanFd);
  if (!dir) {
    close(scanFd);
    return -1;
  }
  rewinddir(dir);
  fd = -1;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      fd = openat(dirFd, entry->d_name, flags);
      break;
    }
  }
  closedir(dir);
  return fd;
}

bool SameComponent(const std::string& a, const std::string& b) {
  return a == b || strcasecmp(a.c_str(), b.c_str()) == 0;
}

// ---- responses ----------------------------------------------------------------------------------

// Answers with `body`. The streaming WebAssembly compiler needs the type in the answer's own
// headers, not only in the response's content type. `allowOrigin`, when set, is the CORS
// permission a page of another origin needs to read the answer. No answer may be sniffed into
// another type than the one given.
void Respond(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* reason,
             const char* type, const char* allowOrigin) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (allowOrigin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowOrigin);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void RespondNotFound(WebKitURISchemeRequest* request, const char* allowOrigin) {
  static const char kText[] = "not found";
  GBytes* body = g_bytes_new_static(kText, sizeof kText - 1);
  Respond(request, body, 404, "Not Found", "text/plain", allowOrigin);
  g_bytes_unref(body);
}

// The whole file open at `fd` (taken over and closed here), copied into memory, or nullptr. The
// engine reads an answer after the handler has returned; a mapping of the file would then fault
// (SIGBUS, ending the program) on every page the file lost if someone shortened it meanwhile,
// such as a game downloaded again while it plays.
GBytes* ReadAllOf(int fd) {
  auto* data = new std::string;
  if (!ReadWholeFd(fd, *data)) {
    int error = errno;
    delete data;
    errno = error;
    return nullptr;
  }
  return g_bytes_new_with_free_func(data->data(), data->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, data);
}

// Answers with the whole file open at `fd` (taken over and closed here).
void RespondWithFile(WebKitURISchemeRequest* request, int fd, const char* type, const char* allowOrigin) {
  GBytes* body = ReadAllOf(fd);
  if (!body) {
    g_warning("page support: cannot read %s: %s", webkit_uri_scheme_request_get_uri(request),
              g_strerror(errno));
    RespondNotFound(request, allowOrigin);
    return;
  }
  Respond(request, body, 200, "OK", type, allowOrigin);
  g_bytes_unref(body);
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         g_ascii_strncasecmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

// The player's files, by their names.
const char* PlayerTypeOf(std::string_view name) {
  if (EndsWith(name, ".js")) return "text/javascript";
  if (EndsWith(name, ".wasm")) return "application/wasm";
  return "application/octet-stream";
}

// What a game may load from the downloaded-games folder. Nothing there is served as a type the
// engine would show as a document with script (HTML, XML, SVG, script itself): the folder holds
// files from the web, and a document of this scheme would count as a local page.
const char* GameFileTypeOf(std::string_view name) {
  if (EndsWith(name, ".swf")) return "application/x-shockwave-flash";
  if (EndsWith(name, ".dcr")) return "application/x-director";
  if (EndsWith(name, ".png")) return "image/png";
  if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")) return "image/jpeg";
  if (EndsWith(name, ".gif")) return "image/gif";
  if (EndsWith(name, ".mp3")) return "audio/mpeg";
  return "application/octet-stream";
}

// The player folder is flat: a request names one file, in the characters the package uses.
void HandlePlayerRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* playerDir = static_cast<const std::string*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.substr(0, kPlayerPrefix.size()) != kPlayerPrefix) return RespondNotFound(request, "*");
  std::string_view name = WithoutQuery(uri.substr(kPlayerPrefix.size()));
  bool plain = !name.empty() && name[0] != '.';
  for (char c : name) plain = plain && (g_ascii_isalnum(c) || c == '.' || c == '_' || c == '-');
  if (!plain) return RespondNotFound(request, "*");
  std::string path = *playerDir + "/" + std::string(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return RespondNotFound(request, "*");
  // Any page may use the player: it is the same for every page and holds nothing of the user's.
  RespondWithFile(request, fd, PlayerTypeOf(name), "*");
}

// Only local pages (the play pages and the left pane) need the downloaded games. A web page
// asking for them could learn which games the user has and, from a play page, the user's folder
// names. The engine already keeps every page that is not local away from the scheme (it is
// registered as local); here the view the request comes from must show a local page, and a
// request naming a web origin (a web page framed in a local one) is refused as well.
bool FromLocalPage(WebKitURISchemeRequest* request, const char*& origin) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!page || !g_str_has_prefix(page, "file:")) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || strcmp(origin, "null") == 0 || g_str_has_prefix(origin, "file:");
}

void HandleFlashRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* flashDir = static_cast<const std::string*>(data);
  // A local page's fetch is cross-origin here and carries its origin ("null"): the answer names
  // exactly that origin, never any origin at all.
  const char* origin = nullptr;
  if (!FromLocalPage(request, origin)) return RespondNotFound(request, nullptr);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Only the game the view's play page embeds, and what lies in its own folder: a movie may not
  // read the other games, nor anything else of the folder.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* gameFolder = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kGameFolderKey)) : nullptr;
  if (!gameFolder || !PageSupportGameFileAllowed(gameFolder, uri)) {
    g_message("page support: %s refused: not in the folder of the game the page plays", uri.c_str());
    return RespondNotFound(request, origin);
  }
  int fd = PageSupportOpenFlashFile(*flashDir, uri);
  if (fd < 0) return RespondNotFound(request, origin);
  RespondWithFile(request, fd, GameFileTypeOf(WithoutQuery(uri)), origin);
}

void DeleteString(gpointer data) { delete static_cast<std::string*>(data); }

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

// The charset a page declares in a meta element of its first kilobyte, or "".
std::string DeclaredCharset(std::string_view page) {
  std::string head(page.substr(0, 1024));
  for (char& c : head) c = g_ascii_tolower(c);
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

int PageSupportOpenFlashFile(const std::string& flashDir, const std::string& uri) {
  if (uri.compare(0, kFlashPrefix.size(), kFlashPrefix) != 0) return -1;
  std::string path;
  if (!PercentDecode(WithoutQuery(std::string_view(uri).substr(kFlashPrefix.size())), path)) {
    return -1;
  }
  std::vector<std::string> parts = SplitPath(path);
  std::vector<std::string> base = SplitPath(flashDir);
  if (flashDir.empty() || flashDir[0] != '/' || parts.size() <= base.size()) return -1;
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return -1;
  }
  for (size_t i = 0; i < base.size(); ++i) {
    if (!SameComponent(parts[i], base[i])) return -1;
  }
  int fd = open(flashDir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  for (size_t i = base.size(); fd >= 0 && i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    // A FIFO must not block the engine's thread: open without waiting, check the type after.
    int next = OpenEntry(fd, parts[i], last ? O_NONBLOCK : O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool PageSupportGameFileAllowed(const std::string& gameFolder, const std::string& uri) {
  if (uri.compare(0, kFlashPrefix.size(), kFlashPrefix) != 0) return false;
  std::string path;
  if (!PercentDecode(WithoutQuery(std::string_view(uri).substr(kFlashPrefix.size())), path)) return false;
  std::vector<std::string> parts = SplitPath(path);
  std::vector<std::string> base = SplitPath(gameFolder);
  if (gameFolder.empty() || gameFolder[0] != '/' || parts.size() <= base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (!SameComponent(parts[i], base[i])) return false;
  return true;
}

void PageSupportSetGameOfView(WebKitWebView* view, const std::string& gameAddress) {
  // A local game: a path, or a file:// address. A game from the web gets nothing local.
  std::string folder;
  if (!gameAddress.empty() && gameAddress[0] == '/') {
    folder = gameAddress;
  } else if (g_str_has_prefix(gameAddress.c_str(), "file:")) {
    gchar* path = g_filename_from_uri(gameAddress.c_str(), nullptr, nullptr);
    if (path) folder = path;
    g_free(path);
  }
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
  if (folder.empty())
    g_object_set_data(G_OBJECT(view), kGameFolderKey, nullptr);
  else
    g_object_set_data_full(G_OBJECT(view), kGameFolderKey, g_strdup(folder.c_str()), g_free);
}

void PageSupportInitContext(WebKitWebContext* context, const std::string& appDir) {
  g_appDir = appDir;
  while (g_appDir.size() > 1 && g_appDir.back() == '/') g_appDir.pop_back();

  // The engine refuses a second registration of a scheme on the same context.
  static std::set<WebKitWebContext*> registered;
  if (!registered.insert(context).second) return;

  webkit_web_context_register_uri_scheme(context, kPlayerScheme, HandlePlayerRequest,
                                         new std::string(g_appDir + "/player"), DeleteString);
  webkit_web_context_register_uri_scheme(context, kFlashScheme, HandleFlashRequest,
                                         new std::string(g_appDir + "/flash"), DeleteString);
  // Both secure, so that https pages may use them without a mixed-content block. The player's
  // scheme is for every page; the games' is local: the engine lets only local pages (file://,
  // as the play pages and the left pane are) load from it, whatever the request carries.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPlayerScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFlashScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kFlashScheme);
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
      ReplaceAll(text, "@PLAYER_BASE@", kPlayerPrefix);
      ReplaceAll(text, "@FLASH_BASE@", kFlashPrefix);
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
