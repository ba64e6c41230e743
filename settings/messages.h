// The main window's custom messages and the ids and numbers that browser views, the tab strip,
// the notification-area icon and the updater use to reach it.
#pragma once
#include "platform/self_update.h"  // WM_UPDATERCLOSE, which the updater sends
#include "platform/win_types.h"

constexpr UINT WM_RELAYOUT = WM_USER + 1001;         // 2025
constexpr UINT WM_CLOSETAB = WM_USER + 1002;         // 2026, wParam = tab index
constexpr UINT WM_UPDATETABTITLE = WM_USER + 1003;   // 2027, wParam = CHtmlViewEx*
constexpr UINT WM_COLLECTGAME = WM_USER + 1004;      // 2028
constexpr UINT WM_RECOMMEND = WM_USER + 1005;        // 2029
constexpr UINT WM_HIDEMAIN = WM_USER + 1006;         // 2030
constexpr UINT WM_TRAYNOTIFY = WM_USER + 1007;       // 2031, wParam = icon id, lParam = mouse message
constexpr UINT WM_MANAGEFAVORITES = WM_USER + 1008;  // 2032
constexpr UINT WM_STARTLOGINTIMER = WM_USER + 1010;  // 2034
constexpr UINT WM_RESERVED2035 = WM_USER + 1011;     // 2035
constexpr UINT WM_DOWNLOADGAME = WM_USER + 1012;     // 2036
constexpr UINT WM_DOWNLOADDONE = WM_USER + 1013;     // 2037
// The portal answers again after it could not be reached; the desktop's network came back.
constexpr UINT WM_PORTALANSWERED = WM_USER + 1020;   // 2044
constexpr UINT WM_NETWORKBACK = WM_USER + 1021;      // 2045
// A surface could not reach the portal (posted while it shows its offline page).
constexpr UINT WM_PORTALUNREACHED = WM_USER + 1022;  // 2046
// A view a prepared play page took the place of is to go, now that its handlers have returned.
constexpr UINT WM_RETIREVIEWS = WM_USER + 1023;      // 2047
// The views have reported what their pages and the rules decided (CViewOwner::ActOnReports).
constexpr UINT WM_VIEWREPORTS = WM_USER + 1024;      // 2048
// The update check's thread has returned (posted by that thread).
constexpr UINT WM_UPDATECHECKED = WM_USER + 1025;    // 2049
// The page a game download was asked for has answered the window's read of it.
constexpr UINT WM_GAMEPAGEREAD = WM_USER + 1026;     // 2050
// A later start of the same AppDir, or the updater, asked something of the running copy
// (posted by the single-instance channel's thread); wParam = InstanceRequest.
constexpr UINT WM_INSTANCEREQUEST = WM_USER + 1027;  // 2051
// The desktop refused the global hot key it was asked for (RegisterHotKey's lostMsg).
constexpr UINT WM_HOTKEYLOST = WM_USER + 1028;       // 2052
// A view prepared for play pages has shown a start document: the next one is loaded
// (posted to the view itself; a load asked while the start document's end is being told would
// take its place in the history).
constexpr UINT WM_LOADPREPAREDPAGE = WM_USER + 1030;  // 2054
