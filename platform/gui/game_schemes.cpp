#include "platform/gui/game_schemes.h"

#include <dirent.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_util.h"
#include "platform/game_scheme.h"
#include "platform/text.h"

namespace {

// The path below the games' folder of the game a view's play page plays (a string on the view),
// when it is local.
constexpr const char* kGameStepsKey = "vm-game-steps";

std::string g_flashDir;
std::atomic<unsigned> g_gameRequests{0};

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

// The player folder is flat: a request names one file, in the characters the package uses.
void HandlePlayerRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* playerDir = static_cast<const std::string*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (uri.substr(0, kPlayerSchemePrefix.size()) != kPlayerSchemePrefix) return RespondNotFound(request, "*");
  std::string_view name = WithoutQueryOrFragment(uri.substr(kPlayerSchemePrefix.size()));
  if (!PlayerFileNameAllowed(name)) return RespondNotFound(request, "*");
  std::string path = *playerDir + "/" + std::string(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return RespondNotFound(request, "*");
  // Any page may use the player: it is the same for every page and holds nothing of the user's.
  RespondWithFile(request, fd, PlayerFileTypeOf(name), "*");
}

// Only local pages (the play pages and the left pane) need the downloaded games. A web page
// asking for them could learn which games the user has and, from a play page, the user's folder
// names. The engine already keeps every page that is not local away from the scheme (it is
// registered as local); here the view the request comes from must show a local page, and a
// request naming a web origin (a web page framed in a local one) is refused as well.
bool FromLocalPage(WebKitURISchemeRequest* request, const char*& origin) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return page && GameRequestFromLocalPage(page, origin);
}

void HandleFlashRequest(WebKitURISchemeRequest* request, gpointer) {
  ++g_gameRequests;
  // A local page's fetch is cross-origin here and carries its origin ("null"): the answer names
  // exactly that origin, never any origin at all.
  const char* origin = nullptr;
  if (!FromLocalPage(request, origin)) return RespondNotFound(request, nullptr);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Only the game the view's play page embeds, and what lies in its own folder: a movie may not
  // read the other games, nor anything else of the folder.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto* gameSteps =
      view ? static_cast<const std::vector<std::string>*>(g_object_get_data(G_OBJECT(view), kGameStepsKey)) : nullptr;
  std::optional<std::vector<std::string>> steps = GameSchemeSteps(uri);
  if (!gameSteps || !steps || !GameFileAllowed(*gameSteps, *steps)) {
    g_message("page support: %s refused: not in the folder of the game the page plays", uri.c_str());
    return RespondNotFound(request, origin);
  }
  int fd = GameSchemeOpenFile(g_flashDir, uri);
  if (fd < 0) return RespondNotFound(request, origin);
  RespondWithFile(request, fd, GameFileTypeOf(WithoutQueryOrFragment(uri)), origin);
}

void DeleteString(gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

int GameSchemeOpenFile(const std::string& flashDir, const std::string& uri) {
  std::optional<std::vector<std::string>> steps = GameSchemeSteps(uri);
  if (!steps || flashDir.empty() || flashDir[0] != '/') return -1;
  int fd = open(flashDir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  for (size_t i = 0; fd >= 0 && i < steps->size(); ++i) {
    bool last = i + 1 == steps->size();
    // A FIFO must not block the engine's thread: open without waiting, check the type after.
    int next = OpenEntry(fd, (*steps)[i], last ? O_NONBLOCK : O_DIRECTORY);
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

void GameSchemeSetGameOfView(WebKitWebView* view, const std::string& gameAddress) {
  // A local game below the games' folder: a path, or a file:// address. A game from the web gets
  // nothing local.
  std::optional<std::vector<std::string>> steps = StepsBelow(g_flashDir, gameAddress);
  if (!steps) {
    g_object_set_data(G_OBJECT(view), kGameStepsKey, nullptr);
    return;
  }
  g_object_set_data_full(G_OBJECT(view), kGameStepsKey, new std::vector<std::string>(std::move(*steps)),
                         [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
}

unsigned GameSchemeRequestsSeen() { return g_gameRequests.load(); }

void GameSchemesRegister(WebKitWebContext* context, const std::string& appDir) {
  std::string app = appDir;
  while (app.size() > 1 && app.back() == '/') app.pop_back();
  g_flashDir = app + "/flash";

  // The engine refuses a second registration of a scheme on the same context.
  static std::set<WebKitWebContext*> registered;
  if (!registered.insert(context).second) return;

  webkit_web_context_register_uri_scheme(context, kPlayerScheme, HandlePlayerRequest,
                                         new std::string(app + "/player"), DeleteString);
  webkit_web_context_register_uri_scheme(context, kFlashScheme, HandleFlashRequest, nullptr, nullptr);
  // Both secure, so that https pages may use them without a mixed-content block. The player's
  // scheme is for every page; the games' is local: the engine lets only local pages (file://,
  // as the play pages and the left pane are) load from it, whatever the request carries.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPlayerScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFlashScheme);
  webkit_security_manager_register_uri_scheme_as_local(security, kFlashScheme);
}

