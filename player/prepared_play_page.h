// A play page made ready before its game is known. Most of the time between a play page's
// address and its game's first frame goes to the player: fetching, compiling and starting its
// 14 MB WebAssembly module, again for every document, since the engine keeps no compiled module
// from one document to the next. A view prepared at an idle moment holds a document at the
// address of the next play page in which the player has already started (on an empty movie);
// when the page is written, its text is put into that document, which keeps its script realm
// and with it the started player, so only the game itself is left to load.
#pragma once
#include <string>

class CHtmlView;

// The two blank documents a view prepared for play pages loads first, one after the other, so
// that its history holds an entry before the play page (the prepared document itself, handed over
// as data, takes no entry of its own): the user's Back from the play page goes to the first, which
// the view's owner takes as a return to whatever the view was put in front of. `second` selects
// the second one; load the prepared document once it is shown.
void PreparedPlayStartLoad(CHtmlView& view, bool second);

// Loads into `view` a document at the address of `pagePath` (the play page that is written
// next) in which the player starts on an empty movie. The view needs the player
// (GamePlayerAddTo); like any local page, it is handed over as data, so its web process may
// read the page's folder only.
void PreparedPlayPageLoad(CHtmlView& view, const std::string& pagePath);

// Replaces the prepared document's content with `pageText`, the play page's text as it was
// written at `pagePath`, as a page replaces its own document: the address, the scripts' realm
// and the player stay. When the document cannot take it (its web process has ended since), the
// page is loaded from its text as any local page instead. False (and nothing done) when the
// text is not UTF-8, which the written page would have been read as.
bool PreparedPlayPageShow(CHtmlView& view, const std::string& pageText, const std::string& pagePath);
