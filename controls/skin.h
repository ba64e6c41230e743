// The skin folder's settings: the colour of the line under the tab row, read from skin.ini.
#pragma once
#include <string>

#include "platform/dc.h"

// The colour of the line under the tab row; RGB(99,160,212) until skin.ini gives another.
extern COLORREF g_crSkinBorder;
constexpr COLORREF kDefaultSkinBorder = RGB(99, 160, 212);

// Sets `*color` from the line of `text` that begins with `key` (letter case ignored): the key
// counts only at the start of a line after the first, and only with a CR LF after its value;
// the value is "(red, green, blue)", each number taken modulo 256. FALSE leaves `*color` alone.
BOOL ParseSkinColor(std::string text, std::string key, COLORREF* color);
// Reads skin.ini at `path` into g_crSkinBorder; a missing file leaves the colour as it is.
void ReadSkinIni(const std::string& path);
