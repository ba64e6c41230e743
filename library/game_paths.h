// Where a game shown in a page comes from and where it goes: the first embedded game file of a
// page's body, its address, and its place under the user's flash/ folder.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The source of the first `<embed src="…"` in `html` (exact case, as the body's markup is
// serialised), with the character references of the attribute value decoded; nothing when the
// markup has none or the value is not closed.
std::optional<std::string> FindEmbedSourceIn(std::string_view html);

struct GameTarget {
  std::string url;        // where to download from, in the case the page gave
  std::string localPath;  // where the file goes, always below appDir + "/flash", lower case
};

// The game address and local path for an embed source:
//  - "http://host/…" (or https) is downloaded from as given and stored under a folder named
//    after the host ("host_port" with a port);
//  - any other source is a path on the portal: portalBase + the path; a path beginning with
//    "/d" keeps only its file name, any other keeps its folders.
// The local path is lower case; the query and fragment are not part of it. A source that could
// name a place outside the game folder (a ".." step, NUL or control characters, another scheme)
// or names no file gives nothing.
std::optional<GameTarget> GameTargetFromSource(std::string_view source, std::string_view appDir,
                                               std::string_view portalBase);

// Whether `firstBytes`, the start of a downloaded file, is a game of the kind the file's name
// says: ".swf" a Flash movie ("FWS", "CWS" or "ZWS"), ".dcr" (and the other Director names
// ".dir", ".dxr", ".cct") a Shockwave movie ("RIFX" or "XFIR"); a name of any other kind takes
// either. An error page served as the game, or an empty file, is none of them.
bool LooksLikeGameFile(std::string_view path, std::string_view firstBytes);

// The names a file of `path` may have, in order: `path` itself, then "name-2.ext",
// "name-3.ext", … in the same folder (the extension kept, so the file still plays as what it
// is), up to the ten-thousandth. Gives the first that `accept` takes, "" when it takes none.
std::string FirstNumberedPath(const std::string& path, const std::function<bool(const std::string&)>& accept);

// The first of those names that `taken` says is free; "" when all are taken.
std::string FreeFilePath(const std::string& path, const std::function<bool(const std::string&)>& taken);

// The game already stored that a download of `localPath` just written to `target` (a name
// FreeFilePath gave for `localPath`) repeats: the first regular file among the names before
// `target` that holds exactly the bytes of `target`. `target` itself when there is none.
std::string StoredCopyOf(const std::string& localPath, const std::string& target);
