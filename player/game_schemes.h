// The two schemes of the client's own through which pages reach files on the disk: the player's
// files for every page, the downloaded games for the local play pages only. What each handler
// serves is decided by the pure rules of player/game_scheme.h.
#pragma once
#include <string>

class CHtmlView;

// Scheme serving the player's files: "vmplayer://player/<file name>".
inline constexpr const char* kPlayerScheme = "vmplayer";
// Scheme serving downloaded games: "vmflash://local/<path below the user's flash/ folder>".
inline constexpr const char* kFlashScheme = "vmflash";

// Registers both schemes, serving the player from `appDir`/player and the games from
// `userDir`/flash (a later call changes the folders they serve): the player's for every page (answering with Access-Control-Allow-Origin: * and a
// Content-Type), the games' as a local scheme, so that the engine itself keeps every page that is
// not local away from it; its handler answers only requests from views showing a local page and
// naming no web origin, and only with files of the folder of the game the view plays. Call
// before any view loads.
void GameSchemesRegister(const std::string& appDir, const std::string& userDir);

// Opens the downloaded game named by `uri` (a kFlashScheme address) for reading, or returns -1.
// Serves only regular files below `flashDir`: no "." or ".." steps (also percent-encoded), no
// symbolic link below the folder, no NUL. Letters of the path are matched without regard to ASCII
// case when the exact name does not exist, because navigation addresses reach the play page
// lower-cased.
int GameSchemeOpenFile(const std::string& flashDir, const std::string& uri);

// The game the play page `view` shows next embeds (a local path, a file:// address, or a web
// address): the games' scheme serves that view only the files in the game's own folder, and
// nothing at all for a game from the web or a view that was told of none.
void GameSchemeSetGameOfView(const CHtmlView& view, const std::string& gameAddress);
// Forgets what was set for `view` (it is going).
void GameSchemeForgetView(const CHtmlView& view);

// How many requests the games' scheme handler has been asked so far: the engine's own guard
// (the scheme registered as local) keeps web pages' requests from reaching it at all.
unsigned GameSchemeRequestsSeen();
