// The page scripts of res/scripts/, compiled into the program (cmake/player.cmake).
#pragma once

// The text of the embedded script `name` (for example "activex_xml.js"), or nullptr.
const char* EmbeddedPageScript(const char* name);
