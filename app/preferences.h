// The persisted preferences: the close button's action, whether to ask, and the left pane's
// section, kept in UserDir() + "/para.dat" as three decimal numbers, each ended by CR LF.
#pragma once
#include <string>
#include <string_view>

extern int g_nCloseAction;    // 0 hide the main window, 1 exit
extern int g_bNoClosePrompt;  // nonzero: act on g_nCloseAction without asking

struct Preferences {
  int closeAction = 0;
  int noClosePrompt = 0;
  int leftPaneSection = 0;
};

// Reads the text of para.dat over `prefs`: each value it holds in range replaces the one in
// `prefs`, a value out of range or not a number becomes 0, and a text that stops early leaves
// the later values as they were.
void ParsePreferences(std::string_view text, Preferences& prefs);
// The text of para.dat: "%d\r\n%d\r\n%d\r\n".
std::string FormatPreferences(const Preferences& prefs);

// Reads para.dat once at start-up; a missing or bad file leaves the defaults.
void LoadPreferences();
// Writes para.dat (whole or not at all); called only when the program exits through its exit
// command.
void SavePreferences();
