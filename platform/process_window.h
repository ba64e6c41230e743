// Reaching another program's window on the X display: finding the top-level window a process
// shows, and sending it a numbered message that the program's window layer hands to that
// window's procedure. Toolkit-free header; platform/x11/process_window.cpp implements it.
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "platform/win_types.h"

// Whether a display can be opened (DISPLAY set and the server answering).
bool HaveDisplay();

// The first viewable top-level window, in the display's stacking order from the bottom, that
// carries the process id `pid` (_NET_WM_PID); 0 when there is none or no display.
uintptr_t FindProcessWindow(pid_t pid);

// Sends `msg` to `window` and waits, at most `timeoutMs`, until the receiving program reports
// it handled. True when it did; false when the window went away, the program did not answer in
// time, or there is no display.
bool SendWindowMessage(uintptr_t window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs);
