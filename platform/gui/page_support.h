// What the generated pages need from the web engine to work as they did with their original
// players and object model:
//  - the Flash player (installed in AppDir/player) served to pages and injected into every frame,
//  - downloaded games (AppDir/flash) reached by that player through the games' scheme,
//  - a notice instead of a blank page for Shockwave games, which have no player here,
//  - the XML document object the left pane's script creates.
// The one web context gets the schemes; each view's content manager gets the scripts it needs.
#pragma once
#include <webkit2/webkit2.h>

#include <string>

// Remembers the application folder `appDir` for the scripts below. Call once, before any view
// loads a page (the schemes the scripts use are registered by game_schemes.h).
void PageSupportInitContext(const std::string& appDir);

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
