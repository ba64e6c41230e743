// The game library's operations as the main window starts them. Each returns what came of it:
// whether a list changed (and which section of the left pane is to show it) and what the user is
// to be told. The window shows the message and writes the pane again; nothing is kept between
// two operations.
#pragma once
#include <string>
#include <utility>

class CWnd;

struct LibraryOutcome {
  LibraryOutcome(bool changed = false, int section = 0, std::string text = "", std::string noticeText = "")
      : listChanged(changed), paneSection(section), message(std::move(text)), notice(std::move(noticeText)) {}
  // A list file changed: the left pane is written again with this section open (2: downloaded
  // games, 3: favourites).
  bool listChanged;
  int paneSection;
  // What the user is told in a message box, "" for nothing.
  std::string message;
  // What a desktop notice says when the main window is out of sight, "" for nothing.
  std::string notice;
};

// Collects the page shown (`home`, titled `title`) into the favourites. The portal's start page
// (`portalStart`) is never collected.
LibraryOutcome CollectFavorite(const std::string& title, const std::string& home, const std::string& portalStart);

// Runs the favourites manager modal to `owner`. The manager writes back the whole list it showed:
// while it runs nothing else may change that list, so a second manager, a collect or a download
// asked for meanwhile does nothing (FavoritesManagerRunning).
LibraryOutcome ManageFavorites(CWnd* owner);
bool FavoritesManagerRunning();

// Downloads the game the page whose body markup is `bodyHtml` embeds, with a progress dialog
// modal to `owner`, and records it in the downloaded games under the page's `title` (a page
// without one, such as a play page, gives the file's name). Title and markup must come from one
// read of one document, so that the name recorded is that of the page whose game is downloaded.
// A game whose local name is taken goes to a free name beside it; the same game fetched again
// keeps its one file and its one entry; a game recorded gives a notice naming it. A page that embeds no game, or one whose address cannot be downloaded,
// gives a message saying so.
LibraryOutcome DownloadGameOfPage(CWnd* owner, const std::string& bodyHtml, const std::string& title);

// What the user is told when the page shown could not be read for its game: it gave no answer
// within the time the window waits (a page stuck in a loop), or it went (`pageGone`: its tab
// was closed) before it answered.
LibraryOutcome GamePageNotRead(bool pageGone);

// Cancels a download still running and waits for its worker (the window is going).
void EndGameDownloads();
