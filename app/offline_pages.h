// What the main window shows while the portal cannot be reached, and when it asks again: pure
// functions, so that the pages and the schedule are tested by tables.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "library/game_list.h"
#include "settings/view_kinds.h"

// How long to wait before asking the portal again after `attempt` failed tries (0 = the first
// failure): `firstMs` (5 s), doubling, at most 5 minutes.
constexpr unsigned kPortalFirstRetryMs = 5000;
unsigned PortalRetryDelayMs(int attempt, unsigned firstMs = kPortalFirstRetryMs);

// True when `url` is an address on the portal `portalBase` ("http://host:port", no trailing
// slash); compared without regard to ASCII case.
bool IsPortalAddress(std::string_view url, std::string_view portalBase);

// Whether a view of kind `kind` (VIEW_*) whose load of `url` failed with `status` (0: no
// answer; 500–599: a server error) shows a page of its own: the tabs and the fixed surfaces that
// show the portal (home, login box, search box, the strip), for any portal address that gets no
// answer, and for a server error on the view's own address `home`. Another site's failure keeps
// what the engine shows.
bool ShowsOfflinePage(int kind, std::string_view url, std::string_view home, int status,
                      std::string_view portalBase);

// The quiet page of a chrome surface (VIEW_LOGIN, VIEW_SEARCH, VIEW_TOPRIGHT) while the portal
// cannot be reached.
std::string BuildOfflineSurfacePage(int kind);

// The page of the home view and of the tabs while the portal cannot be reached: a retry button
// that asks for `retryUrl` again, and the downloaded `games` as links that open their play pages in a tab.
// Only games whose address is a local absolute path become links; names and addresses are
// escaped for the page.
std::string BuildOfflineHomePage(const std::vector<GameItem>& games, std::string_view retryUrl);
