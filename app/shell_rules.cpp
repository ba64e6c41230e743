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
