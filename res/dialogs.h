// The program's dialog templates by number (dialog units, as the windows were laid out).
#pragma once
#include "platform/dialog.h"

constexpr int IDD_MAIN_DIALOG = 102;
constexpr int IDD_FAVORITES = 156;
constexpr int IDD_GAME_EDIT = 157;
constexpr int IDD_DOWNLOAD = 161;
constexpr int IDD_RECOMMEND_DIALOG = 154;
constexpr int IDD_CLOSE_PROMPT_DIALOG = 159;

// The template with number `id`, or nullptr if the program has none.
const DlgTemplate* FindDialogTemplate(int id);
// The template with number `id`; the program's own numbers always exist.
const DlgTemplate& DialogTemplate(int id);
