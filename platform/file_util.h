// Whole-file reads and writes. The system builds every file it writes completely in memory and
// hands it over at once, so that a reader never sees half a page or half a list.
#pragma once
#include <string>
#include <string_view>

// Creates or truncates `path` (mode 0644 before the umask) and writes `bytes`. Returns false when
// the file cannot be created or not every byte reached it; a partial file may then remain.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Reads the whole file at `path` into `out`. Returns false (and leaves `out` empty) when the file
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Replaces `path` with a file holding `bytes`, whole or not at all: the bytes go to a temporary
// file beside it, reach the disk, and the temporary file is renamed over `path`. Returns false
// (leaving `path` as it was) when any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// True when `path` names an existing regular file (a link is followed).
bool IsRegularFile(const std::string& path);
