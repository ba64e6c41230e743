// The self-update hand-off at start-up and the background update check (net/update_download.h).
#pragma once
#include <cstdint>
#include <stop_token>

// True when a verified new version is waiting and the updater has been started: the program
// then ends at once.
bool StartPendingUpdate();

// The update-check worker thread's body. It reaches the main window only through its handle
// `hMainWnd` (a message posted to a window that is gone is dropped): WM_UPDATECHECKED when it
// has done. It returns soon after a stop is requested: the main window requests it and waits
// for the thread before it goes.
unsigned UpdateThreadProc(std::stop_token stop, uintptr_t hMainWnd);
