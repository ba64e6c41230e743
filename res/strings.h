// The program's string table by number.
#pragma once
#include <string>

constexpr int IDS_RUNNING_VERSION = 109;
// The tray icon's tooltip, the program's name.
constexpr int IDS_TRAY_TIP = 128;

// The program's name as the user sees it: the caption of its message boxes, its window's title,
// the first tab and the tray icon's tooltip.
constexpr char kProgramName[] = "Velmorant";

// String `id`, or "" if the program has none.
std::string LoadResString(int id);
