// The program's string table by number.
#pragma once
#include <string>

constexpr int IDS_RUNNING_VERSION = 109;
// The tray icon's tooltip, the program's name.
constexpr int IDS_TRAY_TIP = 128;

// The program's name as the user sees it: the caption of its message boxes, its window's title,
// the first tab and the tray icon's tooltip.
constexpr char kProgramName[] = "Velmorant";

// The close prompt's first choice when no tray shows the icon: the window is minimised, since a
// hidden window could not be brought back from the tray.
constexpr char kCloseMinimizesText[] = "最小化到任务栏，不退出";

// The first item of the tray icon's menu where the tray shows that menu itself and may open it on
// a left click: it brings the window back as a left click on the icon does elsewhere.
constexpr char kTrayShowWindowText[] = "显示窗口";

// String `id`, or "" if the program has none.
std::string LoadResString(int id);
