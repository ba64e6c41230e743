// The application object: fixes AppDir and the user's folders, gives a waiting update the chance
// to take over, loads the preferences, writes the left pane page and runs the main window
// modally. The main window's modal loop is the program's message loop.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/instance_channel.h"
#include "platform/win_types.h"

class CShellApp {
 public:
  // Makes this process the one copy of its AppDir, or hands the start to the copy that is: the
  // running window comes to the front, or is shown or hidden for `toggle`. -1 when this process
  // is to go on starting (it is the first, or no channel can be had: it then runs as before,
  // beside any other copy), otherwise the status this start ends with.
  int ClaimInstance(bool toggle);
  // Always FALSE: the program ends when the main window is gone.
  BOOL InitInstance();

 private:
  CInstanceChannel m_instance;
};

// The window that carries out what later starts and the updater ask (WM_INSTANCEREQUEST, wParam
// an InstanceRequest); 0 while there is none. Set by the main window; read on the channel's
// thread. A request that comes before the window is there is dropped: the window shows itself.
extern std::atomic<uintptr_t> g_instanceWindow;
