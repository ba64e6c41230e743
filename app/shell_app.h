// The application object: fixes AppDir and the user's folders, gives a waiting update the chance
// to take over, loads the preferences, writes the left pane page and runs the main window
// modally. The main window's modal loop is the program's message loop.
#pragma once
#include "platform/win_types.h"

class CShellApp {
 public:
  // Always FALSE: the program ends when the main window is gone.
  BOOL InitInstance();
};
