#include "player/page_scripts.h"

#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/file_util.h"
#include "platform/html_view.h"
#include "platform/text.h"
#include "player/game_scheme.h"
#include "player/game_schemes.h"
#include "res/page_scripts.h"

namespace {

std::string g_appDir;
std::string g_userDir;
std::string g_renderer = "canvas";

std::string EmbeddedScript(const char* name) {
  const char* text = EmbeddedPageScript(name);
  if (!text) {
    LogMessage(std::string("page support: script ") + name + " is not in the build");
    return {};
  }
  return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The player's own script is about half a megabyte: read it once per process.
const std::string& PlayerScriptText() {
  static std::string text;
  static bool read = false;
  if (!read) {
    read = true;
    if (g_appDir.empty()) {
      LogMessage("page support: no application folder; call GamePlayerInstall first");
    } else if (!ReadWholeFile(g_appDir + "/player/ruffle.js", text)) {
      text.clear();
      LogMessage("page support: the Flash player is missing (" + g_appDir + "/player/ruffle.js); games will not play");
    }
  }
  return text;
}

// The games' folder as a file:// address ending in '/', written into a script's string literal:
// only letters, digits and "/-_.~%" remain, so nothing in the folder's name can end the literal.
std::string FlashFolderAddress() { return "file://" + PercentEncodePath(g_userDir + "/flash/"); }

// The notice shown over a game of `kind` ("flash" or "shockwave") that has no player here.
std::string NoticeScript(const char* kind) {
  std::string text = EmbeddedScript("player_notice.js");
  ReplaceAll(text, "@KIND@", kind);
  return text;
}

// The player's scripts for the renderer asked for now: its settings (with the keeper of the
// page's markup, which must be in place before the player replaces the first element), the rule
// that sends a local page's games through the games' scheme, and the player itself. Without the
// player, a notice on Flash play pages instead of a blank page, and nothing else.
struct PlayerScripts {
  std::string settings, localGames, player;
};
const PlayerScripts& PlayerScript() {
  static PlayerScripts scripts;
  static std::string renderer;
  static bool made = false;
  if (!made || renderer != g_renderer) {
    made = true;
    renderer = g_renderer;
    if (PlayerScriptText().empty()) {
      scripts = {NoticeScript("flash"), "", ""};
      return scripts;
    }
    scripts.settings = EmbeddedScript("keep_embed_markup.js") + "\n" + EmbeddedScript("player_config.js");
    ReplaceAll(scripts.settings, "@PLAYER_BASE@", kPlayerSchemePrefix);
    ReplaceAll(scripts.settings, "@RENDERER@", g_renderer);
    scripts.localGames = EmbeddedScript("player_local_games.js");
    ReplaceAll(scripts.localGames, "@FLASH_BASE@", kGameSchemePrefix);
    ReplaceAll(scripts.localGames, "@FLASH_FOLDER@", FlashFolderAddress());
    scripts.player = PlayerScriptText();
  }
  return scripts;
}

}  // namespace

void GamePlayerInstall(const std::string& appDir, const std::string& userDir) {
  g_appDir = appDir;
  g_userDir = userDir;
  for (std::string* dir : {&g_appDir, &g_userDir})
    while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  GameSchemesRegister(g_appDir, g_userDir);
}

void GamePlayerSetRenderer(const std::string& renderer) { g_renderer = renderer; }

void GamePlayerAddTo(CHtmlView& view) {
  static const std::string shockwave = NoticeScript("shockwave");
  const PlayerScripts& scripts = PlayerScript();
  view.AddUserScript(scripts.settings);
  // The games' folder is named to local pages only (the engine injects it into file:// frames).
  view.AddUserScript(scripts.localGames, {"file:///*"});
  view.AddUserScript(scripts.player);
  view.AddUserScript(shockwave);
}
