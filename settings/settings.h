// Process-wide settings shared by the subsystems. Set on the user-interface thread during start-up
// (AppDir before any other thread exists); the build settings may be overwritten by tests.
#pragma once
#include <string>

// Folder of the running executable, without a trailing separator ("" for an executable in "/").
// It holds the installed files (player/, skin/, the page templates and pictures in local/).
extern std::string AppDir;

// Folder of the user's own files (the lists and list page in local/, flash/, para.dat, the
// engine's web data), and of the engine's cache. Both empty in the portable layout, where
// everything lies beside the executable; otherwise the user's data and cache folders
// (settings/folders.h decides at start-up). Code asks the functions below, never these two.
extern std::string DataDir;
extern std::string CacheDir;

// The folder of the user's files: DataDir, or AppDir in the portable layout.
std::string UserDir();
// The engine's cookies and local storage, and its cache.
std::string WebDataDir();
std::string WebCacheDir();
// Whether the client keeps the portable layout and so may update itself in place.
bool PortableLayout();

// Portal server and registration service: scheme and host, lower case, no trailing slash.
extern std::string PortalBase;
extern std::string RegServiceBase;

// Open section of the left pane: 0 small games, 1 web games, 2 downloaded games, 3 favourites.
extern int LeftPaneSection;

// Player servers named by the generated play pages (scheme and host).
extern std::string g_strSwCabHost;
extern std::string g_strSwGetHost;
extern std::string g_strFlCabHost;
extern std::string g_strFlGetHost;

// The running version (string resource 109).
const char* RunningVersion();

// Timeout of the HTTP client's blocking operations, in milliseconds.
extern unsigned g_nHttpTimeoutMs;

// How long a game download may go without receiving a byte before it fails, in milliseconds.
extern unsigned g_nDownloadStallMs;

// The release key's public half (64 hex digits) that a downloaded update must be signed with.
// Empty: the client never updates itself.
extern std::string g_strUpdatePublicKey;
