// The persisted preferences: the close button's action, whether to ask, and the left pane's
// section, kept in AppDir + "/para.dat".
#pragma once

extern int g_nCloseAction;    // 0 hide the main window, 1 exit
extern int g_bNoClosePrompt;  // nonzero: act on g_nCloseAction without asking

// Reads para.dat once at start-up; a missing or bad file leaves the defaults.
void LoadPreferences();
// Writes para.dat; called only when the program exits through its exit command.
void SavePreferences();
