// What the generated pages need from the web engine to work as they did with their original
// players and object model:
//  - the Flash player (installed in AppDir/player) served to pages and injected into every frame,
//  - downloaded games (AppDir/flash) served to that player, and nothing else of the disk,
//  - a notice instead of a blank page for Shockwave games, which have no player here,
//  - the XML document object the left pane's script creates.
// The one web context gets the schemes; each view's content manager gets the scripts it needs.
#pragma once
#include <webkit2/webkit2.h>

#include <string>

// Scheme serving the player's files: "vmplayer://player/<file name>".
inline constexpr const char* kPlayerScheme = "vmplayer";
// Scheme serving downloaded games: "vmflash://local/<absolute path under AppDir/flash>". The
// player reaches it through a rewrite of file:// addresses.
inline constexpr const char* kFlashScheme = "vmflash";

// Registers both schemes on `context`: the player's for every page (answering with
// Access-Control-Allow-Origin: * and a Content-Type), the games' as a local scheme that only
// local pages may load from (answering only pages shown from file://, never with a document type
// that runs script). Remembers `appDir` for the scripts below. Call once, before any view loads
// a page.
void PageSupportInitContext(WebKitWebContext* context, const std::string& appDir);

// Scripts for views that show portal pages and play pages, in all frames at document start: the
// player's settings followed by the player itself (read once from AppDir/player/ruffle.js; when
// it is missing, a warning and instead a notice on Flash play pages), and the Shockwave notice.
void PageSupportAddContentScripts(WebKitUserContentManager* manager);

// The XML document object of the left pane's script, in all frames at document start. Its view
// must allow file access from file URLs so that the page can read the list files beside it.
void PageSupportAddLeftPaneScripts(WebKitUserContentManager* manager);

// Loads the local page at `path` into `view` as HTML, with its file:// address as the page's
// address. A file:// load lets the desktop's type detection decide how the page is parsed, and
// it calls a page with an XHTML document type (the left pane's) XHTML, whose XML parser stops at
// the first "&" or "<" of the page's scripts: such a page must be given its type. Relative names
// in the page resolve beside the file, as with a file:// load. False when the file cannot be read.
bool PageSupportLoadLocalHtml(WebKitWebView* view, const std::string& path);

// The player's renderer ("canvas", the cheapest on software rendering, or "wgpu-webgl",
// "webgl"). For measurements; takes effect for content scripts added after the call.
void PageSupportSetRenderer(const std::string& renderer);

// Opens the downloaded game named by `uri` (a kFlashScheme address) for reading, or returns -1.
// Serves only regular files under `flashDir`: no "." or ".." steps (also percent-encoded), no
// symbolic link below the folder, no NUL, nothing outside it. Letters of the path are matched
// without regard to ASCII case when the exact name does not exist, because navigation
// addresses reach the play page lower-cased.
int PageSupportOpenFlashFile(const std::string& flashDir, const std::string& uri);

// The game the play page a view shows next embeds (a local path, a file:// address, or a web
// address): the games' scheme serves that view only the files under the game's own folder, and
// nothing at all for a game from the web or a view that was told of none.
void PageSupportSetGameOfView(WebKitWebView* view, const std::string& gameAddress);
// Whether `uri` (a games' scheme address) names a file under `gameFolder` (an absolute path).
bool PageSupportGameFileAllowed(const std::string& gameFolder, const std::string& uri);
