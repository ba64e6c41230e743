// The play pages: a game file (".swf" Flash, ".dcr" Shockwave) is never shown bare but inside a
// small generated page that embeds it at full size in the matching player.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// A play page as written: where, and its text (what a view shows of it).
struct PlayPage {
  std::string path;
  std::string text;
};

// Writes the play page for `address` to UserDir() + "/flash/play1.htm" or "…/play2.htm" (used in
// turn, so the page a tab shows is not rewritten by the very next game) and returns it. A
// downloaded game (a path or file:// address below UserDir()/flash) is named in the page by its
// address in the games' scheme, so the movie never learns the user's folders. Nothing when
// `address` does not end in ".swf" or ".dcr" (any case; nothing is written and the turn does not
// move) or when the page cannot be written (the turn has moved).
std::optional<PlayPage> MakePlayPage(const std::string& address);

// Whether `address` names a game file a play page shows (".swf" or ".dcr", any case, at its end).
bool IsGameFileAddress(std::string_view address);

// The page text for `address`: the Flash page for ".swf", the Shockwave page for ".dcr" (any
// case), "" for anything else. The address is escaped for the attribute values it is placed in.
std::string BuildPlayPage(std::string_view address);

// The path MakePlayPage writes its next page to (for a view prepared for that page), and the one
// of the page after it (the other file).
std::string NextPlayPagePath();
std::string PlayPagePathAfterNext();

// Puts the process-wide play1/play2 turn back to its start-up state (the next page is play1.htm).
void ResetPlayPageToggle();

// The caption of a tab that plays `address` (a play page has no title of its own): the game
// file's name, without query or fragment.
std::string PlayPageCaption(std::string_view address);
