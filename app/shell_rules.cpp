#include "app/shell_rules.h"

bool ToggleHotKeyState(int& hiddenByHotKey) {
  hiddenByHotKey = hiddenByHotKey ? 0 : 1;
  return hiddenByHotKey != 0;
}

std::string AppDirFromExePath(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  // A bare name (no folder at all) cannot come from the running executable's path; it gives
  // the empty folder, like an executable in the root.
  if (slash == std::string::npos) return std::string();
  std::string dir = exePath.substr(0, slash + 1);
  dir.pop_back();  // the separator kept by the cut; "/velmorant" leaves ""
  return dir;
}

StartRequest ParseStartArguments(const std::vector<std::string>& args) {
  static const std::pair<const char*, StartAction> kOptions[] = {
      {"--toggle", StartAction::kToggle}, {"--help", StartAction::kHelp}, {"--version", StartAction::kVersion}};
  auto option = [](const std::string& arg, StartAction& action) {
    for (const auto& [name, what] : kOptions)
      if (arg == name) return action = what, true;
    return false;
  };
  StartAction action = StartAction::kRun;
  for (const std::string& arg : args)
    if (!option(arg, action)) return {StartAction::kBadArgument, arg};
  // Options do not combine: the second one is named as the one not understood.
  if (args.size() > 1) return {StartAction::kBadArgument, args[1]};
  return {action, ""};
}

std::string HelpText() {
  return "Usage: velmorant [--toggle | --help | --version]\n"
         "Shows the game portal in a window of its own. Starting it again from the same folder\n"
         "brings the running window to the front instead of opening another.\n"
         "\n"
         "  --toggle   show or hide the running window (starts the program when none runs);\n"
         "             bind a desktop shortcut to it where Ctrl+D cannot be had\n"
         "  --help     print this help and end\n"
         "  --version  print the version and end\n";
}
