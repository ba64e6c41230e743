// What the play pages and the portal's pages need from a view to play games as they did with
// their original players: the Flash player (installed in AppDir/player, served through the
// player's scheme) with its settings, injected into every frame, and a notice instead of a blank
// page for games that have no player here (Shockwave; Flash too when the player is missing).
#pragma once
#include <string>

class CHtmlView;

// Remembers the application folder `appDir`, whose player/ holds the player's files, and the
// user's folder `userDir`, whose flash/ holds the downloaded games, and registers the schemes that serve them (player/game_schemes.h).
// Call before the first view loads a page.
void GamePlayerInstall(const std::string& appDir, const std::string& userDir);

// Gives `view` the player's settings followed by the player itself (read once from
// AppDir/player/ruffle.js; when it is missing, a warning and instead a notice on Flash play
// pages), and the Shockwave notice, in all frames at document start. Give it before the view's
// first page.
void GamePlayerAddTo(CHtmlView& view);

// The player's renderer ("canvas", the cheapest on software rendering, or "wgpu-webgl",
// "webgl"). For measurements; takes effect for views given the player after the call.
void GamePlayerSetRenderer(const std::string& renderer);
