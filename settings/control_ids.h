// Control and command ids of the main window (template 102) and of the tray icon's menu, which
// the window, its rules and the resources share.
#pragma once

constexpr int IDC_TAB_BROWSER = 1000;
constexpr int IDC_BTN_LEFTBAR = 1001;
constexpr int IDC_BTN_CLOSE = 1002;
constexpr int IDC_BTN_MAXIMIZE = 1003;
constexpr int IDC_BTN_MINIMIZE = 1004;
constexpr int IDC_STC_TITLE = 1005;
constexpr int IDC_BTN_APPICON = 1006;
constexpr int ID_TRAY_EXIT = 32772;
