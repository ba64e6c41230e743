#include "player/game_schemes.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_util.h"
#include "platform/html_view.h"
#include "platform/text.h"
#include "player/game_scheme.h"

namespace {

std::string g_flashDir;
std::string g_playerDir;

// The path below the games' folder of the game each view's play page plays, when it is local.
std::map<const CHtmlView*, std::vector<std::string>>& GamesOfViews() {
  static auto* games = new std::map<const CHtmlView*, std::vector<std::string>>;
  return *games;
}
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

using Request = CHtmlView::SchemeRequest;
using Response = CHtmlView::SchemeResponse;

Response NotFound(std::string allowOrigin) {
  Response r;
  r.allowOrigin = std::move(allowOrigin);
  return r;
}

// Answers with the whole file open at `fd` (taken over and closed here), copied into memory.
// The engine reads an answer after the handler has returned; a mapping of the file would then
// fault (SIGBUS, ending the program) on every page the file lost if someone shortened it
// meanwhile, such as a game downloaded again while it plays.
Response FileAnswer(const std::string& uri, int fd, const char* type, std::string allowOrigin) {
  Response r;
  r.allowOrigin = std::move(allowOrigin);
  if (!ReadWholeFd(fd, r.body)) {
    LogMessage("page support: cannot read " + uri + ": " + std::strerror(errno));
    return NotFound(r.allowOrigin);
  }
  r.status = 200;
  r.contentType = type;
  return r;
}

// The player folder is flat: a request names one file, in the characters the package uses.
Response HandlePlayerRequest(const Request& request) {
  std::string_view uri = request.uri;
  // Any page may use the player: it is the same for every page and holds nothing of the user's.
  if (uri.substr(0, kPlayerSchemePrefix.size()) != kPlayerSchemePrefix) return NotFound("*");
  std::string_view name = WithoutQueryOrFragment(uri.substr(kPlayerSchemePrefix.size()));
  if (!PlayerFileNameAllowed(name)) return NotFound("*");
  std::string path = g_playerDir + "/" + std::string(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return NotFound("*");
  return FileAnswer(request.uri, fd, PlayerFileTypeOf(name), "*");
}

// Only local pages (the play pages and the left pane) need the downloaded games. A web page
// asking for them could learn which games the user has and, from a play page, the user's folder
// names. The engine already keeps every page that is not local away from the scheme (it is
// registered as local); here the view the request comes from must show a local page, and a
// request naming a web origin (a web page framed in a local one) is refused as well.
Response HandleFlashRequest(const Request& request) {
  ++g_gameRequests;
  const char* origin = request.origin ? request.origin->c_str() : nullptr;
  if (request.pageUri.empty() || !GameRequestFromLocalPage(request.pageUri, origin)) return NotFound("");
  // A local page's fetch is cross-origin here and carries its origin ("null"): the answer names
  // exactly that origin, never any origin at all.
  std::string allow = origin ? origin : "";
  // Only the game the view's play page embeds, and what lies in its own folder: a movie may not
  // read the other games, nor anything else of the folder.
  auto game = request.view ? GamesOfViews().find(request.view) : GamesOfViews().end();
  std::optional<std::vector<std::string>> steps = GameSchemeSteps(request.uri);
  if (game == GamesOfViews().end() || !steps || !GameFileAllowed(game->second, *steps)) {
    LogMessage("page support: " + request.uri + " refused: not in the folder of the game the page plays");
    return NotFound(allow);
  }
  int fd = GameSchemeOpenFile(g_flashDir, request.uri);
  if (fd < 0) return NotFound(allow);
  return FileAnswer(request.uri, fd, GameFileTypeOf(WithoutQueryOrFragment(request.uri)), allow);
}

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

void GameSchemeSetGameOfView(const CHtmlView& view, const std::string& gameAddress) {
  // A local game below the games' folder: a path, or a file:// address. A game from the web gets
  // nothing local.
  std::optional<std::vector<std::string>> steps = StepsBelow(g_flashDir, gameAddress);
  if (!steps) {
    GamesOfViews().erase(&view);
    return;
  }
  GamesOfViews()[&view] = std::move(*steps);
}

void GameSchemeForgetView(const CHtmlView& view) { GamesOfViews().erase(&view); }

unsigned GameSchemeRequestsSeen() { return g_gameRequests.load(); }

void GameSchemesRegister(const std::string& appDir, const std::string& userDir) {
  auto withoutSlash = [](std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  };
  g_flashDir = withoutSlash(userDir) + "/flash";
  g_playerDir = withoutSlash(appDir) + "/player";
  // Both secure, so that https pages may use them without a mixed-content block. The player's
  // scheme is for every page; the games' is local: the engine lets only local pages (file://,
  // as the play pages and the left pane are) load from it, whatever the request carries.
  CHtmlView::RegisterScheme(kPlayerScheme, CHtmlView::kSchemeSecure, HandlePlayerRequest);
  CHtmlView::RegisterScheme(kFlashScheme, CHtmlView::kSchemeSecure | CHtmlView::kSchemeLocal, HandleFlashRequest);
}
