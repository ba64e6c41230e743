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

// Browser view kinds (CHtmlViewEx::m_nKind).
constexpr int VIEW_TAB = -1;
constexpr int VIEW_LEFTPANE = 0;
constexpr int VIEW_TOOLBAR = 1;
constexpr int VIEW_HOME = 2;
constexpr int VIEW_LOGIN = 3;
constexpr int VIEW_SEARCH = 4;
constexpr int VIEW_TOPRIGHT = 5;

// Control ids of the main window (template 102).
constexpr int IDC_TAB_BROWSER = 1000;
constexpr int IDC_BTN_LEFTBAR = 1001;
constexpr int IDC_BTN_CLOSE = 1002;
constexpr int IDC_BTN_MAXIMIZE = 1003;
constexpr int IDC_BTN_MINIMIZE = 1004;
constexpr int IDC_STC_TITLE = 1005;
constexpr int IDC_BTN_APPICON = 1006;
constexpr int ID_TRAY_EXIT = 32772;

constexpr int LOGIN_TIMER_ID = 2;
constexpr UINT LOGIN_TIMER_MS = 10000;
// Looks, some time after start, for fixed surfaces whose first page never began to show.
constexpr int FIRST_PAGES_TIMER_ID = 3;
constexpr UINT FIRST_PAGES_TIMER_MS = 10000;
constexpr int FIRST_PAGES_RETRIES = 3;
// Asks the portal again while it cannot be reached (the delay grows, see PortalRetryDelayMs).
constexpr int PORTAL_RETRY_TIMER_ID = 4;
constexpr int g_nTitleBarHeight = 25;
