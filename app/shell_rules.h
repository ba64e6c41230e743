// Decisions of the program's start-up and of its hot key, apart from the code that acts on them.
#pragma once
#include <string>

// The hot-key toggle: flips `hiddenByHotKey` and says whether to hide (true) or show (false).
bool ToggleHotKeyState(int& hiddenByHotKey);

// AppDir from the executable's full path: its folder without a trailing '/', "" for "/x".
std::string AppDirFromExePath(const std::string& exePath);
