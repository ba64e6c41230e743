// Placeholder for the preferences file: the values keep their defaults and nothing is written
// until the close-prompt work replaces this file with the reader and writer of para.dat.
#include "app/preferences.h"

int g_nCloseAction = 0;
int g_bNoClosePrompt = 0;

void LoadPreferences() {}
void SavePreferences() {}
