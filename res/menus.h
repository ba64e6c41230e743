// The program's menu resources by number.
#pragma once
#include "platform/menu.h"

constexpr int IDR_TRAY_MENU = 128;

// Builds menu `id` into `menu` (a menu bar of popups); false if the program has no such menu.
bool LoadMenuResource(int id, CMenu& menu);
