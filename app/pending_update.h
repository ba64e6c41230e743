// The self-update hand-off at start-up and the background update check.
#pragma once

// True when a verified new version is waiting and the updater has been started: the program
// then ends at once.
bool StartPendingUpdate();

// The update-check worker thread's body; `param` is the main window.
unsigned UpdateThreadProc(void* param);
