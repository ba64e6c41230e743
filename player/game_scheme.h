// The addresses of the downloaded games' scheme, and which of them a play page may load: the
// security-sensitive decisions of the scheme's handler, as pure functions tested by tables.
//
// A downloaded game is played from "vmflash://local/<path below the user's flash/ folder>", never from its
// file:// address: the address a movie is played from is visible to the movie (and to every
// server it talks to), and the user's folder names are nobody's business.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kGameSchemePrefix = "vmflash://local/";
// The player's files, by name: "vmplayer://player/<file name>".
inline constexpr std::string_view kPlayerSchemePrefix = "vmplayer://player/";

// The steps of the path `uri` names below the games' folder, percent-decoded; nullopt for an
// address of any other form, a malformed or NUL escape, a "." or ".." step or no step at all.
// Query and fragment name no file and are dropped.
std::optional<std::vector<std::string>> GameSchemeSteps(std::string_view uri);

// The steps below `flashDir` of `local` (an absolute path or a file:// address), matching the
// folder's names without regard to ASCII case (navigation addresses may arrive lower-cased);
// nullopt when `local` does not lie below the folder or has a "." or ".." step.
std::optional<std::vector<std::string>> StepsBelow(std::string_view flashDir, std::string_view local);

// The games' scheme address of `local` (see StepsBelow), or "" when it is not below `flashDir`.
std::string GameSchemeAddressOf(std::string_view flashDir, std::string_view local);

// Whether a play page that embeds the game `gameSteps` (its steps below the games' folder) may
// load the file `steps`: only files in the game's own folder or below it; a game stored directly
// in the games' folder (which holds the other games and the play pages) only its own file.
bool GameFileAllowed(const std::vector<std::string>& gameSteps, const std::vector<std::string>& steps);

// The content type a game's file is served with. Nothing is served as a type the engine would
// show as a document with script (HTML, XML, SVG, script itself): the folder holds files from
// the web, and a document of this scheme would count as a local page.
const char* GameFileTypeOf(std::string_view name);

// Whether `name` may be asked of the player's flat folder: letters, digits, '.', '_', '-', not
// starting with '.'.
bool PlayerFileNameAllowed(std::string_view name);
// The content type of one of the player's files (script, WebAssembly, or plain bytes).
const char* PlayerFileTypeOf(std::string_view name);

// Whether a request for a downloaded game may be answered at all: the view shows a local page
// (`pageUri` is a file:// address) and the request names no web origin (`origin` absent, "null"
// or a file:// one), so that a web page framed in a local one gets nothing either.
bool GameRequestFromLocalPage(std::string_view pageUri, const char* origin);
