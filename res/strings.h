// The program's string table by number.
#pragma once
#include <string>

constexpr int IDS_RUNNING_VERSION = 109;

// String `id`, or "" if the program has none (string 128, the tray tooltip, is one of those).
std::string LoadResString(int id);
