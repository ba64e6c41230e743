// The kinds of browser view (CHtmlViewEx::m_nKind): a tab, or one of the main window's six
// fixed surfaces. The navigation rules and the main window decide by them.
#pragma once

constexpr int VIEW_TAB = -1;
constexpr int VIEW_LEFTPANE = 0;
constexpr int VIEW_TOOLBAR = 1;
constexpr int VIEW_HOME = 2;
constexpr int VIEW_LOGIN = 3;
constexpr int VIEW_SEARCH = 4;
constexpr int VIEW_TOPRIGHT = 5;
