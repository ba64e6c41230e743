// Decisions of the program's start-up and of its hot key, apart from the code that acts on them.
#pragma once
#include <string>
#include <vector>

// The hot-key toggle: flips `hiddenByHotKey` and says whether to hide (true) or show (false).
bool ToggleHotKeyState(int& hiddenByHotKey);

// AppDir from the executable's full path: its folder without a trailing '/', "" for "/x".
std::string AppDirFromExePath(const std::string& exePath);

// What the command line asks of this start.
enum class StartAction {
  kRun,          // start, or bring the running copy of this AppDir to the front
  kToggle,       // show or hide the running copy's window (start when none runs)
  kHelp,         // print the usage and end
  kVersion,      // print the version line and end
  kBadArgument,  // an argument this program does not know; `argument` names it
};
struct StartRequest {
  StartAction action = StartAction::kRun;
  std::string argument;
};
// Reads the arguments after the program's name. One option at most; anything else is refused.
StartRequest ParseStartArguments(const std::vector<std::string>& args);

// The text --help prints: the usage and the options, each on its line.
std::string HelpText();
