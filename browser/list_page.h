// The left pane page, local/list.html among the user's files: an accordion of four sections (small games,
// web games, downloaded games, favourites) with exactly one open. The two game lists are filled
// in by the page's own script from the list files beside it.
#pragma once
#include <string>
#include <string_view>

// The page text in UTF-8 with `section` open (values other than 1, 2 and 3 open section 0) and
// the portal frames of the first two sections under `portalBase`; without `portalFrames` (the
// portal cannot be reached) those two sections show a quiet note instead. `installedBase` is the
// address of the folder holding the style sheet and pictures (ending in '/'), empty when the
// page lies beside them.
std::string BuildListPage(int section, std::string_view portalBase, bool portalFrames = true,
                          std::string_view installedBase = {});

// The page as written to disk: BuildListPage encoded as GB18030, the superset of the GB2312 the
// page declares. False when the text cannot be encoded (portalBase not valid UTF-8).
bool BuildListPageBytes(int section, std::string_view portalBase, std::string& out, bool portalFrames = true,
                        std::string_view installedBase = {});

// Where the page is written: UserDir() + "/local/list.html".
std::string ListPagePath();

// Writes the page for LeftPaneSection and PortalBase in one write. On failure nothing is
// reported to the user: the pane keeps showing the page it has. The result is for tests and
// diagnostics only.
bool WriteListPage();
// Whether WriteListPage gives the first two sections their portal frames (the default) or the
// note that the portal cannot be reached.
void SetListPagePortalFrames(bool shown);
